#include "platform/linux/StopSignals.h"

#include <poll.h>
#include <pthread.h>
#include <signal.h>
#include <sys/eventfd.h>
#include <sys/signalfd.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>

namespace clikora::platform::linux {

namespace {

sigset_t stopSet() {
    sigset_t set;
    sigemptyset(&set);
    sigaddset(&set, SIGINT);
    sigaddset(&set, SIGTERM);
    sigaddset(&set, SIGHUP);
    return set;
}

// Dies of the signal as if it had never been caught, so that whoever sent it sees it so.
[[noreturn]] void endNow(int signal) {
    ::signal(signal, SIG_DFL);
    sigset_t one;
    sigemptyset(&one);
    sigaddset(&one, signal);
    // Only this thread takes it: every other one keeps it blocked.
    pthread_sigmask(SIG_UNBLOCK, &one, nullptr);
    ::raise(signal);
    ::_exit(128 + signal);
}

}  // namespace

StopSignals::StopSignals(BeforeHandler beforeHandler) : beforeHandler_(beforeHandler) {
    ::signal(SIGPIPE, SIG_IGN);
    const sigset_t set = stopSet();
    pthread_sigmask(SIG_BLOCK, &set, nullptr);
    signalFd_ = ::signalfd(-1, &set, SFD_CLOEXEC);
    wakeFd_ = ::eventfd(0, EFD_CLOEXEC);
    if (signalFd_ < 0 || wakeFd_ < 0) {
        // Nothing could take the requests: let them end the process as they would by default,
        // rather than leave a program that cannot be stopped.
        pthread_sigmask(SIG_UNBLOCK, &set, nullptr);
    }
    waiter_ = std::thread([this] { wait(); });
}

StopSignals::~StopSignals() {
    const std::uint64_t one = 1;
    if (wakeFd_ >= 0) {
        while (::write(wakeFd_, &one, sizeof one) < 0 && errno == EINTR) {
        }
    }
    waiter_.join();
    if (signalFd_ >= 0) ::close(signalFd_);
    if (wakeFd_ >= 0) ::close(wakeFd_);
}

bool StopSignals::requested() const {
    std::lock_guard guard(mutex_);
    return requested_;
}

void StopSignals::onRequest(std::function<void()> stop) {
    std::unique_lock lock(mutex_);
    handlerSet_ = true;
    if (!requested_) {
        stop_ = std::move(stop);
        return;
    }
    lock.unlock();
    stop();
}

void StopSignals::wait() {
    if (signalFd_ < 0 || wakeFd_ < 0) return;
    pollfd fds[2] = {{signalFd_, POLLIN, 0}, {wakeFd_, POLLIN, 0}};
    for (;;) {
        if (::poll(fds, 2, -1) < 0) {
            if (errno == EINTR) continue;
            return;
        }
        if (fds[1].revents != 0) return;  // the owner is going
        if (fds[0].revents == 0) continue;
        signalfd_siginfo info;
        if (::read(signalFd_, &info, sizeof info) != sizeof info) continue;
        std::function<void()> stop;
        bool handlerSet = false;
        {
            std::lock_guard guard(mutex_);
            if (requested_) continue;  // a second request changes nothing
            requested_ = true;
            stop = std::move(stop_);
            handlerSet = handlerSet_;
        }
        if (!handlerSet && beforeHandler_ == BeforeHandler::endProcess) endNow(int(info.ssi_signo));
        if (stop) stop();
    }
}

}  // namespace clikora::platform::linux
