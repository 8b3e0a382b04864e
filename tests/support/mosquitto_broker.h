// The real mosquitto broker as the tests and benchmarks run it: on a free port of both loopback
// addresses (127.0.0.1 and ::1, so that "localhost" reaches it whichever the machine's resolver
// gives first), or of the ones a test names, with a configuration of its own in a folder of the
// test's, anonymous or with a password file, plain or TLS, nothing kept on disk unless asked. It
// can be killed and started again on the same port.
#pragma once

#include <filesystem>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "tests/support/test_certificates.h"
#include "tests/support/tool_process.h"

namespace testsupport {

struct BrokerTls {
    std::filesystem::path caFile;  // the CA its clients' certificates are checked against
    CertificateFiles server;       // the broker's own certificate and key
    bool requireCertificate = false;
};

struct BrokerOptions {
    // User name -> password, put in a password file with mosquitto_passwd; none: anonymous
    // clients are let in.
    std::map<std::string, std::string> users{};
    // A TLS listener in place of the plain one.
    std::optional<BrokerTls> tls{};
    // Sessions (a subscriber's subscriptions and the messages queued for it) kept on disk, saved
    // every second, so that they outlive Kill and Restart as they would a crash of a broker
    // that keeps them.
    bool keepSessions = false;
    // More configuration lines, as mosquitto.conf takes them.
    std::string moreConfiguration{};
    // The loopback addresses it listens on; empty: 127.0.0.1, and ::1 where the machine has
    // it.
    std::vector<std::string> listenOn{};
};

// Whether this machine has the IPv6 loopback address ::1 to listen on.
bool HasIpv6Loopback();

class MosquittoBroker {
public:
    // Writes the configuration into `folder` (made when missing) and starts the broker on a free
    // port; returns once the port takes connections. False with Problem() when it did not come
    // up (mosquitto missing, a configuration it refused: its log then in Problem()).
    bool Start(const std::filesystem::path &folder, const BrokerOptions &options = {});
    // Ends it with SIGKILL, as a crash would: clients see their connections drop.
    void Kill();
    // Starts it again where it was, after Kill.
    bool Restart();

    int Port() const { return port_; }
    // Its process id while it runs, else 0.
    int Pid() const { return broker_ ? broker_->Pid() : 0; }
    // "mqtt://127.0.0.1:PORT" (the first address it listens on), or for TLS
    // "mqtts://localhost:PORT" (the name its certificate holds).
    std::string Url() const;
    // What the broker has logged in its current run.
    std::string Log() const;
    const std::string &Problem() const { return problem_; }

private:
    bool Launch();

    std::filesystem::path folder_;
    bool tls_ = false;
    std::vector<std::string> addresses_;
    int port_ = 0;
    int runs_ = 0;
    std::unique_ptr<ToolProcess> broker_;
    std::string problem_;
};

}  // namespace testsupport
