#pragma once

#include <condition_variable>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <thread>
#include <unordered_map>

#include "platform/HttpClient.h"

namespace clikora::platform::linux {

struct CurlLibrary;

// HTTP over libcurl: one transfer thread drives a multi handle (whose connection cache all
// requests share). The first request starts the thread, which loads libcurl, so that a program
// that sends nothing never loads it and the caller (the main loop, which carries input) never
// waits for the load. With no transfer under way the thread sleeps until a request
// arrives; while one is, it wakes only for its sockets and libcurl's own timers. Only http and
// https are spoken, redirects are not followed, TLS peers are verified, and an answer larger
// than maxResponseBody ends its transfer with an error.
class CurlHttpClient final : public HttpClient {
public:
    static constexpr std::size_t maxResponseBody = 1 << 20;

    // Told, on the transfer thread, how long each sleep may last: none means until woken.
    using SleepObserver = std::function<void(std::optional<long> milliseconds)>;
    // Loads the library, on the transfer thread; none when it cannot be loaded.
    using Loader = std::function<const CurlLibrary*()>;

    explicit CurlHttpClient(SleepObserver observeSleep = {}, Loader load = {});
    // Ends the requests still under way (their completions report an error) and stops.
    ~CurlHttpClient() override;
    CurlHttpClient(const CurlHttpClient&) = delete;
    CurlHttpClient& operator=(const CurlHttpClient&) = delete;

    void post(HttpRequest request, Executor* queue, Completion completion) override;
    // Loads the library on the caller's thread: not for the main loop.
    bool canParseUrl(std::string_view text) const override;

private:
    struct Transfer;

    // Under mutex_: starts the thread the first time.
    void startOnce();
    void threadMain();
    // On the transfer thread: loads the library and makes the multi handle; false when either
    // fails, after ending every request that waits.
    bool load();
    std::optional<long> sleepLimit() const;
    void startTransfer(std::unique_ptr<Transfer> transfer);
    void finishTransfers();
    void cancelAll();
    static void complete(std::unique_ptr<Transfer> transfer, HttpResponse response);

    SleepObserver observeSleep_;
    Loader load_;
    std::mutex mutex_;
    bool started_ = false;
    // Set once by the transfer thread, under mutex_.
    const CurlLibrary* curl_ = nullptr;
    void* multi_ = nullptr;  // CURLM*
    bool loadFailed_ = false;
    std::deque<std::unique_ptr<Transfer>> incoming_;
    bool stopping_ = false;
    // Owned by the transfer thread, keyed by the easy handle.
    std::unordered_map<void*, std::unique_ptr<Transfer>> running_;
    std::thread thread_;
};

}  // namespace clikora::platform::linux
