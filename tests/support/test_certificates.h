// Certificates made at test time with the openssl command, in a folder of the test's: a CA, a
// server certificate for localhost, client certificates, a second CA that nothing trusts, and
// an expired client certificate. The TLS cases of any server (the broker, a relay) take theirs
// from here, and Issue makes further ones for a case that needs its own.
#pragma once

#include <filesystem>
#include <string>
#include <vector>

namespace testsupport {

// A certificate and its private key (PEM files, the key unencrypted).
struct CertificateFiles {
    std::filesystem::path certificate;
    std::filesystem::path key;
};

// What Issue puts in a certificate.
struct CertificateRequest {
    std::string name;                 // file names in the folder: <name>.crt and <name>.key
    std::string commonName;           // the subject's CN
    std::string subjectAltName = {};  // "DNS:localhost,IP:127.0.0.1"; empty: none
    bool server = false;              // extendedKeyUsage serverAuth, else clientAuth
    int days = 365;                   // -1: expired already (not after lies before now)
};

class TestCertificates {
public:
    // Makes the whole set in `folder` (made when missing). False when openssl failed; Problem()
    // then says which step and what it printed.
    bool Make(const std::filesystem::path &folder);
    const std::string &Problem() const { return problem_; }

    // A CA of its own (self-signed) named `name`, or a leaf certificate signed by `signer`.
    bool MakeAuthority(const std::string &name, const std::string &commonName,
                       CertificateFiles *made);
    bool Issue(const CertificateRequest &request, const CertificateFiles &signer,
               CertificateFiles *made);

    // The trusted CA, and what it signed: the broker's certificate for localhost (SAN
    // DNS:localhost and IP:127.0.0.1), a client certificate and an expired client certificate.
    CertificateFiles authority, server, client, expiredClient;
    // A CA nobody trusts, with a server certificate for localhost and a client certificate of
    // its own.
    CertificateFiles otherAuthority, otherServer, otherClient;

private:
    // Runs openssl with `arguments` in the folder; false (and Problem) when it did not exit 0.
    bool RunOpenssl(const std::string &step, const std::vector<std::string> &arguments);
    CertificateFiles FilesOf(const std::string &name) const;

    std::filesystem::path folder_;
    std::string problem_;
    int nextSerial_ = 1;
};

}  // namespace testsupport
