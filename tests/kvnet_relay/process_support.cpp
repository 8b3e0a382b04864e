#include "process_support.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <pty.h>
#include <sys/socket.h>
#include <termios.h>
#include <unistd.h>

#include <array>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <stdexcept>

namespace {

// Reads exactly `count` bytes within kWaitMs in all.
bool ReadExactly(int fd, char *into, std::size_t count) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(kWaitMs);
    std::size_t got = 0;
    while (got < count) {
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
                              deadline - std::chrono::steady_clock::now())
                              .count();
        pollfd readable{fd, POLLIN, 0};
        if (left <= 0 || ::poll(&readable, 1, static_cast<int>(left)) != 1) return false;
        const ssize_t read = ::recv(fd, into + got, count - got, 0);
        if (read <= 0) return false;
        got += static_cast<std::size_t>(read);
    }
    return true;
}

}  // namespace

ToolProcess::~ToolProcess() {
    if (!stderrPath_.empty()) std::remove(stderrPath_.c_str());
}

bool ToolProcess::StartTool(const std::string &tool, const std::vector<std::string> &arguments) {
    if (!stderrPath_.empty()) return false;
    std::string stderrTemplate = "/tmp/kvnet-relay-test-XXXXXX";
    const int errFd = ::mkstemp(stderrTemplate.data());
    if (errFd < 0) return false;
    ::close(errFd);
    stderrPath_ = stderrTemplate;
    return Start(std::string(GKM72_BIN_DIR) + "/" + tool, arguments, {.stderrPath = stderrPath_});
}

std::string ToolProcess::Stderr() const {
    std::ifstream file(stderrPath_);
    std::stringstream text;
    text << file.rdbuf();
    return text.str();
}

int StartRelay(ToolProcess &relay, const std::string &device, std::vector<std::string> more) {
    std::vector<std::string> arguments = {"--device", device, "--listen", "127.0.0.1:0"};
    arguments.insert(arguments.end(), more.begin(), more.end());
    if (!relay.StartTool("kvnet-relay", arguments)) return 0;
    const std::string line = relay.ReadLine(kWait);
    const std::string prefix = "LISTEN 127.0.0.1:";
    if (line.rfind(prefix, 0) != 0) return 0;
    return std::atoi(line.c_str() + prefix.size());
}

PtyInstrument::PtyInstrument(Responder responder) : responder_(std::move(responder)) {
    termios raw{};
    ::cfmakeraw(&raw);
    std::array<char, 256> name{};
    if (::openpty(&master_, &slave_, name.data(), &raw, nullptr) != 0 ||
        ::pipe2(stopPipe_, O_CLOEXEC) != 0) {
        throw std::runtime_error("cannot create a pseudo-terminal");
    }
    // A relay started later must not inherit our ends: unplugging would not hang the line up.
    ::fcntl(master_, F_SETFD, FD_CLOEXEC);
    ::fcntl(slave_, F_SETFD, FD_CLOEXEC);
    device_ = name.data();
    thread_ = std::thread([this] { Serve(); });
}

PtyInstrument::~PtyInstrument() {
    StopServing();
    for (int fd : {master_, slave_, stopPipe_[0], stopPipe_[1]}) {
        if (fd >= 0) ::close(fd);
    }
}

void PtyInstrument::StopServing() {
    if (!thread_.joinable()) return;
    const char stop = 's';
    (void)!::write(stopPipe_[1], &stop, 1);
    thread_.join();
}

void PtyInstrument::Unplug() {
    StopServing();
    ::close(master_);
    ::close(slave_);
    master_ = slave_ = -1;
}

std::string PtyInstrument::Received(std::size_t atLeast) {
    std::unique_lock lock(mutex_);
    arrived_.wait_for(lock, std::chrono::milliseconds(kWaitMs),
                      [&] { return received_.size() >= atLeast; });
    return received_;
}

void PtyInstrument::Serve() {
    std::string frame;
    bool inFrame = false;
    std::array<char, 2048> chunk{};
    for (;;) {
        std::array<pollfd, 2> watched = {{{master_, POLLIN, 0}, {stopPipe_[0], POLLIN, 0}}};
        if (::poll(watched.data(), watched.size(), -1) < 0) continue;
        if (watched[1].revents != 0) return;
        const ssize_t got = ::read(master_, chunk.data(), chunk.size());
        if (got <= 0) return;
        {
            std::lock_guard lock(mutex_);
            received_.append(chunk.data(), static_cast<std::size_t>(got));
        }
        arrived_.notify_all();
        for (ssize_t i = 0; i < got; ++i) {
            const char byte = chunk[static_cast<std::size_t>(i)];
            if (byte == '\x00') {
                frame.clear();
                inFrame = true;
            } else if (byte == '\x01' && inFrame) {
                inFrame = false;
                const std::string answer = responder_(frame);
                if (!answer.empty()) (void)!::write(master_, answer.data(), answer.size());
            } else if (inFrame) {
                frame.push_back(byte);
            }
        }
    }
}

RawClient::RawClient(int port) {
    fd_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    address.sin_port = htons(static_cast<std::uint16_t>(port));
    if (::connect(fd_, reinterpret_cast<sockaddr *>(&address), sizeof address) != 0) Close();
}

RawClient::~RawClient() {
    Close();
}

void RawClient::Close() {
    if (fd_ >= 0) ::close(fd_);
    fd_ = -1;
}

void RawClient::Send(const std::string &bytes) const {
    (void)!::send(fd_, bytes.data(), bytes.size(), MSG_NOSIGNAL);
}

std::string RawClient::Reply() const {
    std::array<char, 6> header{};
    if (!ReadExactly(fd_, header.data(), 5)) return "";
    const unsigned long length =
        std::strtoul(std::string(header.data() + 1, 4).c_str(), nullptr, 16);
    std::string content(length, '\0');
    if (!ReadExactly(fd_, content.data(), length)) return "";
    return std::string(header.data(), 5) + content;
}

bool RawClient::ClosedByRelay() const {
    pollfd readable{fd_, POLLIN, 0};
    if (::poll(&readable, 1, kWaitMs) != 1) return false;
    char byte = 0;
    return ::recv(fd_, &byte, 1, 0) == 0;
}

std::string Packet(const std::string &content, char letter) {
    char header[8];
    std::snprintf(header, sizeof header, "%c%04X", letter, static_cast<unsigned>(content.size()));
    return header + content;
}
