/*
 * Writes a mosquitto configuration into a folder, runs the broker on it and waits until a
 * connection is accepted. Start makes the password file first, then picks a port, writes the
 * configuration and calls Launch, up to five times over. Restart goes through Launch too, but with
 * the port and configuration that Start left, so Start must have come first. The run counter ties
 * each launch to its own log file, which Log reads back and which failure messages quote.
 */
#include "tests/support/mosquitto_broker.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <pwd.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <csignal>
#include <cstdint>
#include <system_error>
#include <thread>

#include "tests/support/loopback.h"
#include "tests/support/text_files.h"

namespace testsupport {

namespace {

constexpr const char *kMosquitto = "/usr/sbin/mosquitto";
// A full path is needed because ChildProcess starts programs with execve, which does not search
// PATH.
constexpr const char *kMosquittoPasswd = "/usr/bin/mosquitto_passwd";
// The system broker's port, which a test never takes even when it is free.
constexpr int kSystemBrokerPort = 1883;

// Where the broker listens: the addresses asked for, or both loopback addresses.
std::vector<std::string> ListenAddresses(const BrokerOptions &options) {
    // The order matters: Launch probes the first address and Url names it.
    std::vector<std::string> addresses = options.listenOn;
    if (addresses.empty()) {
        addresses.push_back("127.0.0.1");
        if (HasIpv6Loopback()) addresses.push_back("::1");
    }
    return addresses;
}

// A listener on each address, each with the TLS settings, which mosquitto keeps per listener.
std::string ListenersFor(const BrokerOptions &options, const std::vector<std::string> &addresses,
                         int port) {
    std::string text;
    for (const std::string &address : addresses) {
        text += "listener " + std::to_string(port) + " " + address + "\n";
        if (options.tls) {
            text += "cafile " + options.tls->caFile.string() + "\n";
            text += "certfile " + options.tls->server.certificate.string() + "\n";
            text += "keyfile " + options.tls->server.key.string() + "\n";
            if (options.tls->requireCertificate) text += "require_certificate true\n";
        }
    }
    return text;
}

std::string ConfigurationFor(const std::filesystem::path &folder, const BrokerOptions &options,
                             int port) {
    std::string text;
    if (options.keepSessions) {
        // Kill leaves the broker no chance to save on its way out, so what a restart finds is what
        // the last autosave wrote; hence the shortest interval, one second.
        text += "persistence true\npersistence_location " + folder.string() +
                "/\nautosave_interval 1\n";
    } else {
        text += "persistence false\n";
    }
    // The log goes to stderr because Launch directs stderr into the file that Log reads.
    text += "log_dest stderr\nlog_type error\nlog_type warning\nlog_type notice\n"
            "log_type information\nconnection_messages true\n";
    // Run as root, mosquitto would become user "mosquitto", who may not read the test's folder.
    if (const passwd *user = ::getpwuid(::getuid()); user != nullptr) {
        text += std::string("user ") + user->pw_name + "\n";
    }
    if (options.users.empty()) {
        text += "allow_anonymous true\n";
    } else {
        // The same path that Start hands to mosquitto_passwd; the two must stay in step.
        text += "allow_anonymous false\npassword_file " + (folder / "passwords").string() + "\n";
    }
    // These lines come before the first listener, since mosquitto applies listener settings to the
    // listener named last. They must end in a line feed, or the first "listener" would run on from
    // their last line.
    text += options.moreConfiguration;
    return text + ListenersFor(options, ListenAddresses(options), port);
}

// Whether a connection to `address`:`port` is taken.
bool Answers(const std::string &address, int port) {
    sockaddr_in6 v6{};
    sockaddr_in v4{};
    const bool isV6 = ::inet_pton(AF_INET6, address.c_str(), &v6.sin6_addr) == 1;
    if (!isV6 && ::inet_pton(AF_INET, address.c_str(), &v4.sin_addr) != 1) return false;
    v6.sin6_family = AF_INET6;
    v6.sin6_port = htons(static_cast<std::uint16_t>(port));
    v4.sin_family = AF_INET;
    v4.sin_port = htons(static_cast<std::uint16_t>(port));
    platform::detail::UniqueFd probe(
        ::socket(isV6 ? AF_INET6 : AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0));
    return probe &&
           (isV6 ? ::connect(probe.get(), reinterpret_cast<sockaddr *>(&v6), sizeof v6)
                 : ::connect(probe.get(), reinterpret_cast<sockaddr *>(&v4), sizeof v4)) == 0;
}

// A free loopback port that is not the system broker's.
int FreePort() {
    for (;;) {
        const int port = UnusedLoopbackPort();
        if (port != kSystemBrokerPort) return port;
    }
}

}  // namespace

bool HasIpv6Loopback() {
    // Probed once per process; later calls return the stored result.
    static const bool has = [] {
        platform::detail::UniqueFd probe(::socket(AF_INET6, SOCK_STREAM | SOCK_CLOEXEC, 0));
        sockaddr_in6 address{};
        address.sin6_family = AF_INET6;
        address.sin6_addr = in6addr_loopback;
        // The port in `address` is 0, so bind cannot fail over a port in use: the result depends
        // on the address itself.
        return probe &&
               ::bind(probe.get(), reinterpret_cast<sockaddr *>(&address), sizeof address) == 0;
    }();
    return has;
}

bool MosquittoBroker::Start(const std::filesystem::path &folder, const BrokerOptions &options) {
    folder_ = folder;
    tls_ = options.tls.has_value();
    addresses_ = ListenAddresses(options);
    // Taking an error code keeps a failure to make the folder from throwing here.
    std::error_code error;
    std::filesystem::create_directories(folder_, error);
    bool firstUser = true;
    for (const auto &[user, password] : options.users) {
        ChildProcess passwd;
        std::vector<std::string> arguments = {"-b"};
        // -c creates the password file afresh, so only the first user may have it: with two users,
        // a second -c would drop the first one's entry.
        if (firstUser) arguments.push_back("-c");
        arguments.insert(arguments.end(), {(folder_ / "passwords").string(), user, password});
        firstUser = false;
        // WaitForExit gives -1 on a timeout, so a tool that hangs counts as failed just like one
        // that reports an error.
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
        // Written anew for each attempt, because the port is part of every listener line.
        WriteBytes(folder_ / "mosquitto.conf", ConfigurationFor(folder_, options, port_));
        if (Launch()) return true;
    }
    return false;
}

bool MosquittoBroker::Launch() {
    // Counted before the log is named, so a first launch writes broker-1.log and a restart after
    // it broker-2.log, leaving the earlier log intact. Failed attempts use up a number too.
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
        // Without this check, a broker that refused its configuration would be waited for until
        // the full deadline.
        if (!broker_->Running()) {
            // The log has to be read before the next launch raises runs_ and Log turns to another
            // file.
            problem_ = "mosquitto ended at its start: " + Log();
            broker_.reset();
            return false;
        }
        if (Answers(addresses_.front(), port_)) return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    problem_ = "mosquitto did not take connections in time: " + Log();
    return false;
}

void MosquittoBroker::Kill() {
    if (!broker_) return;
    broker_->Signal(SIGKILL);
    // Waiting reaps the old process, whose listening sockets close with it, so that Restart can
    // bind the same port.
    broker_->WaitForExit();
}

// No other port is tried here, so a Url handed out earlier still holds after a successful restart.
bool MosquittoBroker::Restart() {
    Kill();
    return Launch();
}

std::string MosquittoBroker::Url() const {
    if (tls_) return "mqtts://localhost:" + std::to_string(port_);
    const std::string &address = addresses_.front();
    return "mqtt://" + (address.find(':') != std::string::npos ? "[" + address + "]" : address) +
           ":" + std::to_string(port_);
}

std::string MosquittoBroker::Log() const {
    return ReadBytes(folder_ / ("broker-" + std::to_string(runs_) + ".log"));
}

}  // namespace testsupport
