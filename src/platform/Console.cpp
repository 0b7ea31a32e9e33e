#include "platform/Console.h"

#include <limits.h>
#include <poll.h>
#include <pthread.h>
#include <signal.h>
#include <sys/eventfd.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdint>
#include <optional>

namespace clikora::platform {

namespace {

// Lines gathered into one write, so that a burst costs few system calls.
constexpr std::size_t kBatchBytes = 4096;

}  // namespace

StandardOutputConsole::StandardOutputConsole(int fd)
    : fd_(fd), wakeFd_(::eventfd(0, EFD_CLOEXEC)), slots_(queueCapacity) {
    for (auto& slot : slots_) slot.reserve(reservedLineLength);
    writer_ = std::thread([this] { run(); });
}

StandardOutputConsole::~StandardOutputConsole() {
    {
        std::lock_guard guard(mutex_);
        stopping_ = true;
    }
    wake_.notify_one();
    if (wakeFd_ >= 0) {
        const std::uint64_t one = 1;
        while (::write(wakeFd_, &one, sizeof one) < 0 && errno == EINTR) {
        }
    }
    writer_.join();
    if (wakeFd_ >= 0) ::close(wakeFd_);
}

void StandardOutputConsole::print(std::string_view line) {
    std::unique_lock lock(mutex_);
    if (closed_) return;
    if (count_ == slots_.size()) {
        ++dropped_;
        return;
    }
    slots_[(head_ + count_) % slots_.size()].assign(line);
    ++count_;
    ++queued_;
    const bool wake = writerWaiting_;
    lock.unlock();
    if (wake) wake_.notify_one();
}

void StandardOutputConsole::flush() {
    std::unique_lock lock(mutex_);
    const std::uint64_t target = queued_;
    done_.wait(lock, [&] { return closed_ || handled_ >= target; });
}

StandardOutputConsole& StandardOutputConsole::shared() {
    static StandardOutputConsole console(STDOUT_FILENO);
    return console;
}

void StandardOutputConsole::run() {
    // A reader that went away makes write() fail with EPIPE; the signal it would also raise is
    // kept pending on this thread instead of ending the process.
    sigset_t pipeSignal;
    sigemptyset(&pipeSignal);
    sigaddset(&pipeSignal, SIGPIPE);
    pthread_sigmask(SIG_BLOCK, &pipeSignal, nullptr);

    std::string batch;
    batch.reserve(kBatchBytes + reservedLineLength);
    std::unique_lock lock(mutex_);
    for (;;) {
        if (count_ == 0 && dropped_ == 0) {
            if (stopping_) return;
            writerWaiting_ = true;
            wake_.wait(lock);
            writerWaiting_ = false;
            continue;
        }
        batch.clear();
        std::uint64_t taken = 0;
        while (count_ > 0 && batch.size() < kBatchBytes) {
            std::string& slot = slots_[head_];
            batch.append(slot).push_back('\n');
            slot.clear();
            head_ = (head_ + 1) % slots_.size();
            --count_;
            ++taken;
        }
        // The lines lost while the queue was full were newer than those just taken.
        const std::uint64_t dropped = dropped_;
        dropped_ = 0;
        lock.unlock();
        if (dropped > 0) {
            batch += "\xE2\x80\xA6 " + std::to_string(dropped) +
                     (dropped == 1 ? " console line dropped\n" : " console lines dropped\n");
        }
        const bool ok = writeOut(batch);
        lock.lock();
        handled_ += taken;
        if (!ok) {
            // Nobody reads any more (or the output is stuck at exit): stop writing, not the
            // program.
            closed_ = true;
            handled_ += count_;
            count_ = 0;
            dropped_ = 0;
        }
        done_.notify_all();
        if (closed_) {
            if (stopping_) return;
            // Later lines are refused by print(); wait for the end.
            wake_.wait(lock, [this] { return stopping_; });
            return;
        }
    }
}

bool StandardOutputConsole::writeOut(std::string_view text) {
    using Clock = std::chrono::steady_clock;
    std::optional<Clock::time_point> deadline;
    while (!text.empty()) {
        pollfd fds[2] = {{fd_, POLLOUT, 0}, {wakeFd_, POLLIN, 0}};
        int timeout = -1;
        if (deadline) {
            const auto left =
                std::chrono::duration_cast<std::chrono::milliseconds>(*deadline - Clock::now());
            if (left.count() <= 0) return false;
            timeout = int(left.count());
        }
        // Once the owner is stopping, its wake-up stays readable: leave it out and count down.
        const int ready = ::poll(fds, deadline || wakeFd_ < 0 ? 1 : 2, timeout);
        if (ready < 0) {
            if (errno == EINTR) continue;
            return false;
        }
        if (ready == 0) return false;  // stuck past the deadline
        if (!deadline && fds[1].revents != 0) {
            deadline = Clock::now() + std::chrono::milliseconds(finalWaitMilliseconds);
        }
        if (fds[0].revents == 0) continue;
        // No more than a pipe takes at once, so that a write after POLLOUT does not block.
        const ssize_t n = ::write(fd_, text.data(), std::min<std::size_t>(text.size(), PIPE_BUF));
        if (n < 0) {
            if (errno == EINTR || errno == EAGAIN) continue;
            return false;
        }
        text.remove_prefix(std::size_t(n));
    }
    return true;
}

void RecordingConsole::print(std::string_view line) {
    std::lock_guard guard(mutex_);
    lines_.emplace_back(line);
}

std::vector<std::string> RecordingConsole::lines() const {
    std::lock_guard guard(mutex_);
    return lines_;
}

void RecordingConsole::clear() {
    std::lock_guard guard(mutex_);
    lines_.clear();
}

}  // namespace clikora::platform
