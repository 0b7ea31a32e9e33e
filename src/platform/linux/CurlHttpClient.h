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
// requests share). The first request loads libcurl and starts the thread, so that a program that
// sends nothing never loads it. With no transfer under way the thread sleeps until a request
// arrives; while one is, it wakes only for its sockets and libcurl's own timers. Only http and
// https are spoken, redirects are not followed, TLS peers are verified, and an answer larger
// than maxResponseBody ends its transfer with an error.
class CurlHttpClient final : public HttpClient {
public:
    static constexpr std::size_t maxResponseBody = 1 << 20;

    // Told, on the transfer thread, how long each sleep may last: none means until woken.
    using SleepObserver = std::function<void(std::optional<long> milliseconds)>;

    explicit CurlHttpClient(SleepObserver observeSleep = {});
    // Ends the requests still under way (their completions report an error) and stops.
    ~CurlHttpClient() override;
    CurlHttpClient(const CurlHttpClient&) = delete;
    CurlHttpClient& operator=(const CurlHttpClient&) = delete;

    void post(HttpRequest request, Executor* queue, Completion completion) override;
    bool canParseUrl(std::string_view text) const override;

private:
    struct Transfer;

    // Under mutex_: loads the library and starts the thread the first time; whether it runs.
    bool startOnce();
    void threadMain();
    std::optional<long> sleepLimit() const;
    void startTransfer(std::unique_ptr<Transfer> transfer);
    void finishTransfers();
    void cancelAll();
    static void complete(std::unique_ptr<Transfer> transfer, HttpResponse response);

    SleepObserver observeSleep_;
    bool started_ = false;
    const CurlLibrary* curl_ = nullptr;
    void* multi_ = nullptr;  // CURLM*
    std::mutex mutex_;
    std::deque<std::unique_ptr<Transfer>> incoming_;
    bool stopping_ = false;
    // Owned by the transfer thread, keyed by the easy handle.
    std::unordered_map<void*, std::unique_ptr<Transfer>> running_;
    std::thread thread_;
};

}  // namespace clikora::platform::linux
