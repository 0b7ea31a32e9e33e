#include "platform/linux/CurlHttpClient.h"

#include <curl/curl.h>
#include <pthread.h>

#include <csignal>

#include <algorithm>
#include <cmath>
#include <limits>

#include "platform/Executor.h"
#include "platform/linux/CurlLibrary.h"

namespace clikora::platform::linux {

namespace {

bool isValidHeader(const std::string& name, const std::string& value) {
    // A line break would let a value smuggle in headers of its own.
    auto hasBreak = [](const std::string& text) {
        return text.find_first_of("\r\n", 0) != std::string::npos ||
               text.find('\0') != std::string::npos;
    };
    return !name.empty() && name.find(':') == std::string::npos && !hasBreak(name) &&
           !hasBreak(value);
}

long timeoutMilliseconds(double seconds, double fallback) {
    // Zero would mean "no time-out" to libcurl; an unusable value gets the default instead.
    if (!(seconds > 0) || std::isinf(seconds)) seconds = fallback;
    const double ms = std::ceil(seconds * 1000.0);
    if (ms >= double(std::numeric_limits<long>::max())) return std::numeric_limits<long>::max();
    return std::max(1L, static_cast<long>(ms));
}

HttpResponse failure(std::string error) {
    HttpResponse response;
    response.error = std::move(error);
    return response;
}

}  // namespace

struct CurlHttpClient::Transfer {
    const CurlLibrary* curl = nullptr;  // once a handle or header list is made
    HttpRequest request;
    Executor* queue = nullptr;
    Completion completion;
    CURL* easy = nullptr;
    curl_slist* headers = nullptr;
    std::string responseBody;
    bool responseTooLarge = false;
    char errorBuffer[CURL_ERROR_SIZE] = {};

    Transfer() = default;
    Transfer(const Transfer&) = delete;
    Transfer& operator=(const Transfer&) = delete;
    ~Transfer() {
        if (easy) curl->easy_cleanup(easy);
        if (headers) curl->slist_free_all(headers);
    }

    static std::size_t writeBody(char* data, std::size_t size, std::size_t count, void* user) {
        auto* self = static_cast<Transfer*>(user);
        const std::size_t length = size * count;
        // Ending the transfer, rather than reading on and dropping, keeps a hostile server from
        // holding the connection and the thread's time for as long as it likes.
        if (length > maxResponseBody - self->responseBody.size()) {
            self->responseTooLarge = true;
            return 0;
        }
        self->responseBody.append(data, length);
        return length;
    }
};

CurlHttpClient::CurlHttpClient(SleepObserver observeSleep, Loader load)
    : observeSleep_(std::move(observeSleep)),
      load_(load ? std::move(load) : Loader(&CurlLibrary::get)) {}

void CurlHttpClient::startOnce() {
    if (started_) return;
    started_ = true;
    thread_ = std::thread([this] { threadMain(); });
}

CurlHttpClient::~CurlHttpClient() {
    {
        std::lock_guard guard(mutex_);
        stopping_ = true;
        if (multi_) curl_->multi_wakeup(static_cast<CURLM*>(multi_));
    }
    if (thread_.joinable()) thread_.join();
    cancelAll();
    if (multi_) curl_->multi_cleanup(static_cast<CURLM*>(multi_));
}

void CurlHttpClient::post(HttpRequest request, Executor* queue, Completion completion) {
    auto transfer = std::make_unique<Transfer>();
    transfer->request = std::move(request);
    transfer->queue = queue;
    transfer->completion = std::move(completion);
    std::string refusal;
    {
        std::lock_guard guard(mutex_);
        if (!stopping_ && !loadFailed_) {
            startOnce();
            incoming_.push_back(std::move(transfer));
            // Under the lock, so that a destructor running now cannot free the handle first.
            // Before the handle exists the thread takes the request as soon as it has one.
            if (multi_) curl_->multi_wakeup(static_cast<CURLM*>(multi_));
            return;
        }
        refusal = loadFailed_ ? "libcurl could not be loaded" : "The HTTP client is not running";
    }
    complete(std::move(transfer), failure(refusal));
}

bool CurlHttpClient::canParseUrl(std::string_view text) const {
    const CurlLibrary* curl = load_();
    if (!curl || text.find('\0') != std::string_view::npos) return false;
    CURLU* url = curl->url();
    if (!url) return false;
    const bool parsed =
        curl->url_set(url, CURLUPART_URL, std::string(text).c_str(), 0) == CURLUE_OK;
    curl->url_cleanup(url);
    return parsed;
}

void CurlHttpClient::threadMain() {
    // A write to a connection the peer has closed raises SIGPIPE in the writing thread, which
    // would end the process; blocked here it stays pending and harmless.
    sigset_t pipe;
    sigemptyset(&pipe);
    sigaddset(&pipe, SIGPIPE);
    pthread_sigmask(SIG_BLOCK, &pipe, nullptr);

    if (!load()) return;
    auto* multi = static_cast<CURLM*>(multi_);
    for (;;) {
        std::deque<std::unique_ptr<Transfer>> arrived;
        {
            std::lock_guard guard(mutex_);
            if (stopping_) return;
            arrived.swap(incoming_);
        }
        for (auto& transfer : arrived) startTransfer(std::move(transfer));
        int stillRunning = 0;
        curl_->multi_perform(multi, &stillRunning);
        finishTransfers();
        const std::optional<long> limit = sleepLimit();
        if (observeSleep_) observeSleep_(limit);
        // Returns for socket activity, libcurl's own timers, or a wake-up from post() or the
        // destructor. libcurl takes no "for ever"; the longest wait it takes stands in for it.
        const long milliseconds = std::min<long>(limit.value_or(std::numeric_limits<int>::max()),
                                                 std::numeric_limits<int>::max());
        curl_->multi_poll(multi, nullptr, 0, static_cast<int>(milliseconds), nullptr);
    }
}

bool CurlHttpClient::load() {
    const CurlLibrary* curl = load_();
    void* multi = curl ? curl->multi_init() : nullptr;
    std::deque<std::unique_ptr<Transfer>> refused;
    {
        std::lock_guard guard(mutex_);
        curl_ = curl;
        multi_ = multi;
        loadFailed_ = multi == nullptr;
        if (multi) return true;
        refused.swap(incoming_);
    }
    for (auto& transfer : refused) {
        complete(std::move(transfer), failure("libcurl could not be loaded"));
    }
    return false;
}

std::optional<long> CurlHttpClient::sleepLimit() const {
    // With nothing under way there is nothing to time: only a new request may wake the thread.
    if (running_.empty()) return std::nullopt;
    // Without a timer of libcurl's (or without an answer) the sockets alone wake the thread.
    long milliseconds = -1;
    if (curl_->multi_timeout(static_cast<CURLM*>(multi_), &milliseconds) != CURLM_OK ||
        milliseconds < 0) {
        return std::nullopt;
    }
    return milliseconds;
}

void CurlHttpClient::startTransfer(std::unique_ptr<Transfer> transfer) {
    transfer->curl = curl_;
    const HttpRequest& request = transfer->request;
    for (const auto& [name, value] : request.headers) {
        if (!isValidHeader(name, value)) {
            complete(std::move(transfer), failure("Invalid header"));
            return;
        }
        curl_slist* extended =
            curl_->slist_append(transfer->headers, (name + ": " + value).c_str());
        if (!extended) {
            complete(std::move(transfer), failure("Out of memory"));
            return;
        }
        transfer->headers = extended;
    }
    // Without this libcurl may hold larger bodies back for a "100 Continue" first.
    if (curl_slist* extended = curl_->slist_append(transfer->headers, "Expect:")) {
        transfer->headers = extended;
    }

    transfer->easy = curl_->easy_init();
    CURL* easy = transfer->easy;
    if (!easy) {
        complete(std::move(transfer), failure("Out of memory"));
        return;
    }
    CURLcode rc = CURLE_OK;
    auto set = [&rc](CURLcode result) {
        if (rc == CURLE_OK) rc = result;
    };
    set(curl_->easy_setopt(easy, CURLOPT_URL, request.url.c_str()));
    set(curl_->easy_setopt(easy, CURLOPT_PROTOCOLS_STR, "http,https"));
    set(curl_->easy_setopt(easy, CURLOPT_NOSIGNAL, 1L));
    if (request.method == HttpRequest::Method::get) {
        set(curl_->easy_setopt(easy, CURLOPT_HTTPGET, 1L));
    } else {
        set(curl_->easy_setopt(easy, CURLOPT_POST, 1L));
        set(curl_->easy_setopt(easy, CURLOPT_POSTFIELDSIZE_LARGE, curl_off_t(request.body.size())));
        set(curl_->easy_setopt(easy, CURLOPT_POSTFIELDS, request.body.data()));
    }
    set(curl_->easy_setopt(easy, CURLOPT_HTTPHEADER, transfer->headers));
    set(curl_->easy_setopt(easy, CURLOPT_TIMEOUT_MS,
                           timeoutMilliseconds(request.timeout, HttpRequest{}.timeout)));
    set(curl_->easy_setopt(
        easy, CURLOPT_CONNECTTIMEOUT_MS,
        timeoutMilliseconds(request.connectTimeout, HttpRequest{}.connectTimeout)));
    set(curl_->easy_setopt(easy, CURLOPT_WRITEFUNCTION, &Transfer::writeBody));
    set(curl_->easy_setopt(easy, CURLOPT_WRITEDATA, transfer.get()));
    set(curl_->easy_setopt(easy, CURLOPT_ERRORBUFFER, transfer->errorBuffer));
    if (rc != CURLE_OK) {
        complete(std::move(transfer), failure(curl_->easy_strerror(rc)));
        return;
    }
    if (curl_->multi_add_handle(static_cast<CURLM*>(multi_), easy) != CURLM_OK) {
        complete(std::move(transfer), failure("The request could not be started"));
        return;
    }
    running_.emplace(easy, std::move(transfer));
}

void CurlHttpClient::finishTransfers() {
    auto* multi = static_cast<CURLM*>(multi_);
    int left = 0;
    while (CURLMsg* message = curl_->multi_info_read(multi, &left)) {
        if (message->msg != CURLMSG_DONE) continue;
        // The message does not survive the removal of its handle.
        CURL* easy = message->easy_handle;
        const CURLcode result = message->data.result;
        curl_->multi_remove_handle(multi, easy);
        auto found = running_.find(easy);
        if (found == running_.end()) continue;
        auto transfer = std::move(found->second);
        running_.erase(found);

        HttpResponse response;
        if (transfer->responseTooLarge) {
            response.error =
                "The answer is larger than " + std::to_string(maxResponseBody) + " bytes";
        } else if (result == CURLE_OK) {
            long status = 0;
            curl_->easy_getinfo(easy, CURLINFO_RESPONSE_CODE, &status);
            response.status = static_cast<int>(status);
            response.body = std::move(transfer->responseBody);
        } else {
            response.error = transfer->errorBuffer[0] != '\0' ? std::string(transfer->errorBuffer)
                                                              : curl_->easy_strerror(result);
        }
        complete(std::move(transfer), std::move(response));
    }
}

void CurlHttpClient::cancelAll() {
    auto* multi = static_cast<CURLM*>(multi_);
    for (auto& [easy, transfer] : running_) {
        curl_->multi_remove_handle(multi, static_cast<CURL*>(easy));
        complete(std::move(transfer), failure("Cancelled"));
    }
    running_.clear();
    std::deque<std::unique_ptr<Transfer>> waiting;
    {
        std::lock_guard guard(mutex_);
        waiting.swap(incoming_);
    }
    for (auto& transfer : waiting) complete(std::move(transfer), failure("Cancelled"));
}

void CurlHttpClient::complete(std::unique_ptr<Transfer> transfer, HttpResponse response) {
    Completion completion = std::move(transfer->completion);
    Executor* queue = transfer->queue;
    transfer.reset();
    if (!completion) return;
    if (queue) {
        queue->post([completion = std::move(completion), response = std::move(response)] {
            completion(response);
        });
        return;
    }
    try {
        completion(response);
    } catch (...) {
        // A failing completion must not take the transfer thread, and with it the process, down.
    }
}

}  // namespace clikora::platform::linux
