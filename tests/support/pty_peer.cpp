#include "tests/support/pty_peer.h"

#include <fcntl.h>
#include <poll.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <filesystem>
#include <memory>
#include <system_error>

#include "platform/raw_line.h"

namespace testsupport {

namespace {

constexpr char kStop = 's';
constexpr char kCatchUp = 'r';

// Writes all of `bytes`; gives up when the descriptor takes nothing more (a line gone, or a
// non-blocking one that is full).
void WriteAll(int fd, std::string_view bytes) {
    while (!bytes.empty()) {
        const ssize_t put = ::write(fd, bytes.data(), bytes.size());
        if (put < 0 && errno == EINTR) continue;
        if (put <= 0) return;
        bytes.remove_prefix(static_cast<std::size_t>(put));
    }
}

}  // namespace

PtyPeer::Responder PtyPeer::PerFrame(FrameScript script) {
    // The frame being gathered lives with the responder: the serving thread is its only caller.
    struct Gathering {
        std::string frame;
        bool inFrame = false;
    };
    return [script = std::move(script),
            state = std::make_shared<Gathering>()](std::string_view bytes) {
        std::string answer;
        for (const char byte : bytes) {
            if (byte == '\x00') {
                state->frame.clear();
                state->inFrame = true;
            } else if (byte == '\x01' && state->inFrame) {
                state->inFrame = false;
                answer += script(state->frame);
            } else if (state->inFrame) {
                state->frame.push_back(byte);
            }
        }
        return answer;
    };
}

PtyPeer::PtyPeer(Responder responder, PeerOptions options)
    : options_(std::move(options)), responder_(std::move(responder)) {
    if (!MakePipe(doorbellRead_, doorbellWrite_, O_NONBLOCK)) return;
    if (line_.Ok() && PlaceLink()) StartServing();
}

PtyPeer::~PtyPeer() {
    StopServing();
    if (!options_.linkPath.empty()) {
        std::error_code ignored;
        std::filesystem::remove(options_.linkPath, ignored);
    }
}

bool PtyPeer::Ok() const {
    return line_.Ok() && serving_.load();
}

const std::string &PtyPeer::Path() const {
    return options_.linkPath.empty() ? line_.Name() : options_.linkPath;
}

bool PtyPeer::PlaceLink() const {
    if (options_.linkPath.empty()) return true;
    // Made beside the link and renamed over it, so that the path never names nothing while the
    // line is there.
    const std::string fresh = options_.linkPath + ".new";
    std::error_code error;
    std::filesystem::remove(fresh, error);
    std::filesystem::create_symlink(line_.Name(), fresh, error);
    if (!error) std::filesystem::rename(fresh, options_.linkPath, error);
    return !error;
}

void PtyPeer::StartServing() {
    if (thread_.joinable() || !line_.Ok()) return;
    // A doorbell rung for a thread that is gone means nothing to the next one.
    std::array<char, 64> stale{};
    while (::read(doorbellRead_.get(), stale.data(), stale.size()) > 0) {
    }
    serving_ = true;
    thread_ = std::thread([this] {
        Serve();
        {
            const std::lock_guard lock(receivedMutex_);
            serving_ = false;
        }
        changed_.notify_all();
    });
}

void PtyPeer::StopServing() {
    if (!thread_.joinable()) return;
    const char stop = kStop;
    (void)!::write(doorbellWrite_.get(), &stop, 1);
    thread_.join();
}

std::string PtyPeer::Received() {
    std::unique_lock lock(receivedMutex_);
    if (serving_) {
        // The thread reads what is on the line now before it answers the doorbell.
        const long asked = ++catchUpsAsked_;
        const char catchUp = kCatchUp;
        (void)!::write(doorbellWrite_.get(), &catchUp, 1);
        changed_.wait_for(lock, kPatience, [&] { return catchUpsDone_ >= asked || !serving_; });
    }
    return received_;
}

std::string PtyPeer::Received(std::size_t atLeast, std::chrono::milliseconds timeout) {
    {
        std::unique_lock lock(receivedMutex_);
        changed_.wait_for(lock, timeout, [&] { return received_.size() >= atLeast; });
    }
    return Received();
}

void PtyPeer::Answer(Responder responder) {
    StopServing();
    farLine_.reset();
    responder_ = std::move(responder);
    StartServing();
}

bool PtyPeer::ForwardTo(const std::string &path) {
    StopServing();
    responder_ = nullptr;
    farLine_.reset(::open(path.c_str(), O_RDWR | O_NOCTTY | O_CLOEXEC | O_NONBLOCK));
    if (farLine_) platform::detail::MakeRawLine(farLine_.get());
    StartServing();
    return static_cast<bool>(farLine_);
}

void PtyPeer::Detach() {
    Answer(nullptr);
}

void PtyPeer::SetSilent(bool silent) {
    silent_ = silent;
}

void PtyPeer::SetNoise(double share) {
    noiseShare_ = share;
}

void PtyPeer::HangUp() {
    StopServing();
    line_.Close();
    if (!options_.linkPath.empty()) {
        std::error_code ignored;
        std::filesystem::remove(options_.linkPath, ignored);
    }
}

bool PtyPeer::ComeBack() {
    StopServing();
    line_ = PseudoTerminal();
    if (!line_.Ok() || !PlaceLink()) return false;
    StartServing();
    return true;
}

bool PtyPeer::AnswerDoorbell() {
    std::array<char, 64> rung{};
    bool catchUp = false;
    for (ssize_t got; (got = ::read(doorbellRead_.get(), rung.data(), rung.size())) > 0;) {
        const auto end = rung.begin() + got;
        if (std::find(rung.begin(), end, kStop) != end) return false;
        catchUp = catchUp || std::find(rung.begin(), end, kCatchUp) != end;
    }
    if (catchUp) {
        long asked = 0;
        {
            const std::lock_guard lock(receivedMutex_);
            asked = catchUpsAsked_;
        }
        TakeWaiting();
        {
            const std::lock_guard lock(receivedMutex_);
            catchUpsDone_ = asked;
        }
        changed_.notify_all();
    }
    return true;
}

void PtyPeer::Serve() {
    std::array<char, 4096> chunk{};
    for (;;) {
        // poll passes over the far line's entry while it is -1.
        std::array<pollfd, 3> watched = {{{doorbellRead_.get(), POLLIN, 0},
                                          {line_.MasterFd(), POLLIN, 0},
                                          {farLine_.get(), POLLIN, 0}}};
        if (::poll(watched.data(), watched.size(), -1) < 0) continue;
        if (watched[0].revents != 0) {
            if (!AnswerDoorbell()) return;
            continue;  // catching up may have taken what the line had: look again
        }
        if ((watched[1].revents & POLLIN) != 0) {
            const ssize_t got = ::read(line_.MasterFd(), chunk.data(), chunk.size());
            if (got > 0) Heard(std::string_view(chunk.data(), static_cast<std::size_t>(got)));
        } else if (watched[1].revents != 0) {
            return;  // the pair broke: there is nothing more to serve
        }
        if (watched[2].revents != 0) PassBackFromFarLine();
    }
}

void PtyPeer::TakeWaiting() {
    const std::string waiting = line_.ReceiveWaiting();
    if (!waiting.empty()) Heard(waiting);
}

void PtyPeer::Heard(std::string_view bytes) {
    requests_ += static_cast<long>(std::count(bytes.begin(), bytes.end(), '\x01'));
    if (options_.keepReceived) {
        {
            const std::lock_guard lock(receivedMutex_);
            received_.append(bytes);
        }
        changed_.notify_all();
    }
    if (silent_) return;
    AddNoiseAfterRequests(bytes);
    if (farLine_) {
        WriteAll(farLine_.get(), bytes);
    } else if (responder_) {
        const std::string answer = responder_(bytes);
        if (!answer.empty()) WriteAll(line_.MasterFd(), answer);
    }
}

void PtyPeer::AddNoiseAfterRequests(std::string_view bytes) {
    const double share = noiseShare_;
    if (share <= 0.0) return;
    for (const char byte : bytes) {
        if (byte != '\x01' || std::uniform_real_distribution<double>(0, 1)(random_) >= share) {
            continue;
        }
        std::string noise(
            static_cast<std::size_t>(std::uniform_int_distribution<int>(1, 16)(random_)), '\0');
        for (char &noisy : noise) {
            noisy = static_cast<char>(std::uniform_int_distribution<int>(0, 255)(random_));
        }
        WriteAll(line_.MasterFd(), noise);
        ++noiseBursts_;
    }
}

void PtyPeer::PassBackFromFarLine() {
    std::array<char, 4096> chunk{};
    const ssize_t got = ::read(farLine_.get(), chunk.data(), chunk.size());
    if (got > 0) {
        if (!silent_) {
            WriteAll(line_.MasterFd(),
                     std::string_view(chunk.data(), static_cast<std::size_t>(got)));
        }
    } else if (got == 0 || (errno != EAGAIN && errno != EINTR)) {
        // The far line is gone (its process ended): the program's line just falls silent.
        farLine_.reset();
    }
}

}  // namespace testsupport
