#include "platform/ui/signals.h"

#include "platform/interrupt.h"

#include "platform/ui/dispatch.h"
#include "platform/ui/registry.h"

#include <QSocketNotifier>

#include <fcntl.h>
#include <unistd.h>

#include <array>
#include <csignal>

namespace platform::ui {
namespace {

std::array<int, 2> gPipe = {-1, -1};
volatile std::sig_atomic_t gUnhandled = 0;

constexpr std::array<int, 2> kSignals = {SIGTERM, SIGINT};

extern "C" void OnTerminationSignal(int signalNumber) {
    if (gUnhandled != 0) {
        // The first request was never taken up: stop the way the signal normally does.
        std::signal(signalNumber, SIG_DFL);
        std::raise(signalNumber);
        return;
    }
    gUnhandled = 1;
    // Whatever wait the program's thread is in (a serial read, a relay's reply) ends now.
    platform::detail::RaiseInterrupt();
    const auto byte = static_cast<unsigned char>(signalNumber);
    [[maybe_unused]] const ssize_t written = ::write(gPipe[1], &byte, 1);
}

}  // namespace

SignalWatcher::SignalWatcher(Registry &registry, Dispatcher &dispatcher)
    : registry_(registry), dispatcher_(dispatcher) {
    platform::detail::PrepareInterrupt();
    if (::pipe2(gPipe.data(), O_CLOEXEC | O_NONBLOCK) != 0) {
        gPipe = {-1, -1};
        return;
    }
    notifier_ = std::make_unique<QSocketNotifier>(gPipe[0], QSocketNotifier::Read);
    connect(notifier_.get(), &QSocketNotifier::activated, this, &SignalWatcher::OnSignal);
    struct sigaction action {};
    action.sa_handler = OnTerminationSignal;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_RESTART;
    for (const int signalNumber : kSignals) {
        sigaction(signalNumber, &action, nullptr);
    }
}

SignalWatcher::~SignalWatcher() {
    for (const int signalNumber : kSignals) {
        std::signal(signalNumber, SIG_DFL);
    }
    notifier_.reset();
    for (int &fd : gPipe) {
        if (fd >= 0) {
            ::close(fd);
            fd = -1;
        }
    }
}

void SignalWatcher::OnSignal() {
    std::array<unsigned char, 16> bytes{};
    int received = SIGTERM;
    for (ssize_t count = 0; (count = ::read(gPipe[0], bytes.data(), bytes.size())) > 0;) {
        received = bytes[static_cast<std::size_t>(count - 1)];
    }
    const int mainPanel = registry_.MainPanel();
    if (mainPanel == 0) {
        // No panel to close: nothing of the program's own would end it; end the default way.
        std::signal(received, SIG_DFL);
        std::raise(received);
        return;
    }
    // A modal dialog keeps the main panel from closing: the request stays not taken up, so a
    // second signal ends the process.
    if (!dispatcher_.BlockedByPopup(mainPanel)) {
        gUnhandled = 0;
    }
    dispatcher_.PostClose(mainPanel);
}

}  // namespace platform::ui
