#include "platform/interrupt.h"

#include <fcntl.h>
#include <unistd.h>

#include <csignal>

namespace platform::detail {
namespace {

int pipeEnds[2] = {-1, -1};
volatile std::sig_atomic_t raised = 0;

}  // namespace

bool PrepareInterrupt() {
    if (pipeEnds[0] >= 0) {
        return true;
    }
    if (::pipe2(pipeEnds, O_CLOEXEC | O_NONBLOCK) != 0) {
        pipeEnds[0] = pipeEnds[1] = -1;
        return false;
    }
    return true;
}

void RaiseInterrupt() {
    if (raised != 0) {
        return;
    }
    raised = 1;
    if (pipeEnds[1] >= 0) {
        const char byte = 1;
        [[maybe_unused]] const ssize_t written = ::write(pipeEnds[1], &byte, 1);
    }
}

int InterruptFd() {
    return pipeEnds[0];
}

bool InterruptRaised() {
    return raised != 0;
}

void ClearInterrupt() {
    char bytes[16];
    if (pipeEnds[0] >= 0) {
        while (::read(pipeEnds[0], bytes, sizeof bytes) > 0) {
        }
    }
    raised = 0;
}

}  // namespace platform::detail
