#include "tests/support/test_certificates.h"

#include <system_error>
#include <vector>

#include "tests/support/child_process.h"
#include "tests/support/text_files.h"

namespace testsupport {

namespace {

constexpr const char *kOpenssl = "/usr/bin/openssl";

// Elliptic-curve keys: made at once, where RSA keys would cost the sanitized tests seconds.
const std::vector<std::string> kNewKey = {"-newkey", "ec", "-pkeyopt",
                                          "ec_paramgen_curve:prime256v1", "-nodes"};

}  // namespace

CertificateFiles TestCertificates::FilesOf(const std::string &name) const {
    return {folder_ / (name + ".crt"), folder_ / (name + ".key")};
}

bool TestCertificates::RunOpenssl(const std::string &step,
                                  const std::vector<std::string> &arguments) {
    const std::filesystem::path log = folder_ / "openssl.log";
    ChildProcess openssl;
    if (!openssl.Start(kOpenssl, arguments,
                       {.stdoutPath = log.string() + ".out", .stderrPath = log.string()})) {
        problem_ = step + ": " + kOpenssl + " could not be started";
        return false;
    }
    const int code = openssl.WaitForExit();
    if (code != 0) {
        problem_ = step + ": openssl exited with " + std::to_string(code) + ": " + ReadBytes(log);
        return false;
    }
    return true;
}

bool TestCertificates::MakeAuthority(const std::string &name, const std::string &commonName,
                                     CertificateFiles *made) {
    const CertificateFiles files = FilesOf(name);
    std::vector<std::string> arguments = {"req", "-x509", "-new"};
    arguments.insert(arguments.end(), kNewKey.begin(), kNewKey.end());
    arguments.insert(arguments.end(),
                     {"-keyout", files.key.string(), "-out", files.certificate.string(), "-days",
                      "3650", "-subj", "/O=GKM72 tests/CN=" + commonName});
    if (!RunOpenssl("the CA " + name, arguments)) return false;
    *made = files;
    return true;
}

bool TestCertificates::Issue(const CertificateRequest &request, const CertificateFiles &signer,
                             CertificateFiles *made) {
    const CertificateFiles files = FilesOf(request.name);
    const std::filesystem::path csr = folder_ / (request.name + ".csr");
    const std::filesystem::path extensions = folder_ / (request.name + ".ext");
    std::string text = "basicConstraints=CA:FALSE\nkeyUsage=digitalSignature,keyEncipherment\n";
    text += request.server ? "extendedKeyUsage=serverAuth\n" : "extendedKeyUsage=clientAuth\n";
    if (!request.subjectAltName.empty()) text += "subjectAltName=" + request.subjectAltName + "\n";
    WriteBytes(extensions, text);

    std::vector<std::string> newRequest = {"req", "-new"};
    newRequest.insert(newRequest.end(), kNewKey.begin(), kNewKey.end());
    newRequest.insert(newRequest.end(), {"-keyout", files.key.string(), "-out", csr.string(),
                                         "-subj", "/O=GKM72 tests/CN=" + request.commonName});
    if (!RunOpenssl("the request of " + request.name, newRequest)) return false;
    // -days -1 puts "not after" a day before "not before" (now): expired from the start.
    if (!RunOpenssl("signing " + request.name,
                    {"x509", "-req", "-in", csr.string(), "-CA", signer.certificate.string(),
                     "-CAkey", signer.key.string(), "-set_serial", std::to_string(nextSerial_++),
                     "-days", std::to_string(request.days), "-extfile", extensions.string(), "-out",
                     files.certificate.string()})) {
        return false;
    }
    *made = files;
    return true;
}

bool TestCertificates::Make(const std::filesystem::path &folder) {
    folder_ = folder;
    std::error_code error;
    std::filesystem::create_directories(folder_, error);
    const std::string localhost = "DNS:localhost,IP:127.0.0.1";
    return MakeAuthority("ca", "GKM72 Test CA", &authority) &&
           Issue({"server", "localhost", localhost, true}, authority, &server) &&
           Issue({"client", "gkm72 station"}, authority, &client) &&
           Issue({"expired-client", "gkm72 expired station", {}, false, -1}, authority,
                 &expiredClient) &&
           MakeAuthority("other-ca", "Unrelated CA", &otherAuthority) &&
           Issue({"other-server", "localhost", localhost, true}, otherAuthority, &otherServer) &&
           Issue({"other-client", "stranger"}, otherAuthority, &otherClient);
}

}  // namespace testsupport
