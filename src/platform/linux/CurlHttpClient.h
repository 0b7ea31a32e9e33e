#pragma once

#include <condition_variable>
#include <deque>
#include <memory>
#include <mutex>
#include <thread>
#include <unordered_map>

#include "platform/HttpClient.h"

namespace clikora::platform::linux {

// HTTP over libcurl: one transfer thread drives a multi handle (whose connection cache all
// requests share), woken when a request arrives. Only http and https are spoken, redirects are
// not followed and TLS peers are verified.
class CurlHttpClient final : public HttpClient {
public:
    CurlHttpClient();
    // Ends the requests still under way (their completions report an error) and stops.
    ~CurlHttpClient() override;
    CurlHttpClient(const CurlHttpClient&) = delete;
    CurlHttpClient& operator=(const CurlHttpClient&) = delete;

    void post(HttpRequest request, Executor* queue, Completion completion) override;
    bool canParseUrl(std::string_view text) const override;

private:
    struct Transfer;

    void threadMain();
    void startTransfer(std::unique_ptr<Transfer> transfer);
    void finishTransfers();
    void cancelAll();
    static void complete(std::unique_ptr<Transfer> transfer, HttpResponse response);

    void* multi_ = nullptr;  // CURLM*
    std::mutex mutex_;
    std::deque<std::unique_ptr<Transfer>> incoming_;
    bool stopping_ = false;
    // Owned by the transfer thread, keyed by the easy handle.
    std::unordered_map<void*, std::unique_ptr<Transfer>> running_;
    std::thread thread_;
};

}  // namespace clikora::platform::linux
