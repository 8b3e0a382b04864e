#include "tests/support/mosquitto_broker.h"

#include <pwd.h>
#include <unistd.h>

#include <chrono>
#include <csignal>
#include <system_error>
#include <thread>

#include "tests/support/loopback.h"
#include "tests/support/text_files.h"

namespace testsupport {

namespace {

constexpr const char *kMosquitto = "/usr/sbin/mosquitto";
constexpr const char *kMosquittoPasswd = "/usr/bin/mosquitto_passwd";
// The system broker's port, which a test never takes even when it is free.
constexpr int kSystemBrokerPort = 1883;

std::string ConfigurationFor(const std::filesystem::path &folder, const BrokerOptions &options,
                             int port) {
    std::string text = "listener " + std::to_string(port) + " 127.0.0.1\n";
    if (options.keepSessions) {
        text += "persistence true\npersistence_location " + folder.string() +
                "/\nautosave_interval 1\n";
    } else {
        text += "persistence false\n";
    }
    text += "log_dest stderr\nlog_type error\nlog_type warning\nlog_type notice\n"
            "log_type information\nconnection_messages true\n";
    // Run as root, mosquitto would become user "mosquitto", who may not read the test's folder.
    if (const passwd *user = ::getpwuid(::getuid()); user != nullptr) {
        text += std::string("user ") + user->pw_name + "\n";
    }
    if (options.users.empty()) {
        text += "allow_anonymous true\n";
    } else {
        text += "allow_anonymous false\npassword_file " + (folder / "passwords").string() + "\n";
    }
    text += options.moreConfiguration;
    if (options.tls) {
        text += "cafile " + options.tls->caFile.string() + "\n";
        text += "certfile " + options.tls->server.certificate.string() + "\n";
        text += "keyfile " + options.tls->server.key.string() + "\n";
        if (options.tls->requireCertificate) text += "require_certificate true\n";
    }
    return text;
}

// A free loopback port that is not the system broker's.
int FreePort() {
    for (;;) {
        const int port = UnusedLoopbackPort();
        if (port != kSystemBrokerPort) return port;
    }
}

}  // namespace

bool MosquittoBroker::Start(const std::filesystem::path &folder, const BrokerOptions &options) {
    folder_ = folder;
    tls_ = options.tls.has_value();
    std::error_code error;
    std::filesystem::create_directories(folder_, error);
    bool firstUser = true;
    for (const auto &[user, password] : options.users) {
        ChildProcess passwd;
        std::vector<std::string> arguments = {"-b"};
        if (firstUser) arguments.push_back("-c");
        arguments.insert(arguments.end(), {(folder_ / "passwords").string(), user, password});
        firstUser = false;
        if (!passwd.Start(kMosquittoPasswd, arguments, {.stdoutPath = "/dev/null"}) ||
            passwd.WaitForExit() != 0) {
            problem_ = std::string(kMosquittoPasswd) + " could not make the password file";
            return false;
        }
    }
    // A port that was free a moment ago may be taken by the time the broker binds it: then it
    // ends at once and another port is tried.
    for (int attempt = 0; attempt < 5; ++attempt) {
        port_ = FreePort();
        WriteBytes(folder_ / "mosquitto.conf", ConfigurationFor(folder_, options, port_));
        if (Launch()) return true;
    }
    return false;
}

bool MosquittoBroker::Launch() {
    ++runs_;
    broker_ = std::make_unique<ToolProcess>();
    const std::string log = (folder_ / ("broker-" + std::to_string(runs_) + ".log")).string();
    if (!broker_->StartTool(kMosquitto, {"-c", (folder_ / "mosquitto.conf").string()},
                            {.stderrPath = log})) {
        problem_ = std::string(kMosquitto) + " could not be started";
        return false;
    }
    const auto deadline = std::chrono::steady_clock::now() + kPatience;
    while (std::chrono::steady_clock::now() < deadline) {
        if (!broker_->Running()) {
            problem_ = "mosquitto ended at its start: " + Log();
            broker_.reset();
            return false;
        }
        if (ConnectToLoopback(port_)) return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    problem_ = "mosquitto did not take connections in time: " + Log();
    return false;
}

void MosquittoBroker::Kill() {
    if (!broker_) return;
    broker_->Signal(SIGKILL);
    broker_->WaitForExit();
}

bool MosquittoBroker::Restart() {
    Kill();
    return Launch();
}

std::string MosquittoBroker::Url() const {
    return tls_ ? "mqtts://localhost:" + std::to_string(port_)
                : "mqtt://127.0.0.1:" + std::to_string(port_);
}

std::string MosquittoBroker::Log() const {
    return ReadBytes(folder_ / ("broker-" + std::to_string(runs_) + ".log"));
}

}  // namespace testsupport
