#pragma once

#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace clikora::platform {

class Executor;

// A request: a POST of `body`, or a GET. The time-outs are real time: the network does not follow
// a virtual clock.
struct HttpRequest {
    enum class Method { post, get };
    Method method = Method::post;
    std::string url;
    std::vector<std::pair<std::string, std::string>> headers;
    std::string body;
    // From the start of the request to the end of its answer.
    double timeout = 60.0;
    // For reaching the server (name lookup, TCP and TLS handshakes); part of `timeout`.
    double connectTimeout = 30.0;
};

// How an exchange ended. A status means the server answered (any status, 2xx or not); without
// one, `error` says why no answer came (refused, timed out, malformed URL, an answer too large
// to keep, cancelled ...).
struct HttpResponse {
    std::optional<int> status;
    std::string body;
    std::string error;
};

// The HTTP service. Failures are answers: nothing here throws or ends the process.
class HttpClient {
public:
    using Completion = std::function<void(const HttpResponse&)>;

    virtual ~HttpClient() = default;

    // Starts the request and returns at once. `completion` runs exactly once, whatever the outcome:
    // on `queue` when one is given (it must outlive the request), otherwise on the client's own
    // transfer thread, where it must return quickly and never wait (it may post work or wake a
    // waiter). Requests still under way when the client is destroyed end with an error.
    virtual void post(HttpRequest request, Executor* queue, Completion completion) = 0;

    // Whether `text` is a URL that a request could be sent to.
    virtual bool canParseUrl(std::string_view text) const = 0;
};

}  // namespace clikora::platform
