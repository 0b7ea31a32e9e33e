#pragma once

#include <httplib.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <nlohmann/json.hpp>
#include <string>
#include <thread>
#include <vector>

namespace clikora::testing {

struct RecordedRequest {
    std::string method;
    std::string path;
    httplib::Headers headers;
    std::string body;

    std::string header(const std::string& name) const {
        auto found = headers.find(name);
        return found == headers.end() ? std::string() : found->second;
    }
    nlohmann::json json() const { return nlohmann::json::parse(body, nullptr, false); }
};

// An HTTP server on 127.0.0.1 (a free port) that records every request it gets. It answers with
// the status set, at once, or, while responses are held, only once they are released.
class LoopbackServer {
public:
    LoopbackServer() {
        const auto handler = [this](const httplib::Request& request, httplib::Response& response) {
            handle(request, response);
        };
        server_.Post(".*", handler);
        server_.Get(".*", handler);
        // One request per connection and threads to spare: an idle kept-alive connection would
        // hold a server thread for seconds, and held answers hold one each.
        server_.set_keep_alive_max_count(1);
        server_.new_task_queue = [] { return new httplib::ThreadPool(32); };
        port_ = server_.bind_to_any_port("127.0.0.1");
        thread_ = std::thread([this] { server_.listen_after_bind(); });
        // Connections already queue on the bound socket; stop() needs the loop to be running.
        while (!server_.is_running()) std::this_thread::yield();
    }

    ~LoopbackServer() {
        {
            std::lock_guard guard(mutex_);
            closing_ = true;
        }
        changed_.notify_all();
        server_.stop();
        thread_.join();
    }

    int port() const { return port_; }
    std::string baseUrl() const { return "http://127.0.0.1:" + std::to_string(port_); }

    void setStatus(int status) {
        std::lock_guard guard(mutex_);
        status_ = status;
    }

    // Answers with a body of `size` bytes from now on.
    void setBodySize(std::size_t size) {
        std::lock_guard guard(mutex_);
        body_ = std::string(size, 'x');
        endless_ = false;
    }

    // Answers with a body that never ends, sent as long as the client reads it.
    void sendEndlessBodies() {
        std::lock_guard guard(mutex_);
        endless_ = true;
    }

    // Waits, in real time, until no endless body is being sent any more.
    bool waitForEndlessBodiesToStop(double seconds = 10.0) {
        std::unique_lock lock(mutex_);
        return changed_.wait_for(lock, std::chrono::duration<double>(seconds),
                                 [&] { return endlessSending_ == 0; });
    }

    // Requests arriving from now on wait until release() (or the server's end) to be answered.
    void holdResponses() {
        std::lock_guard guard(mutex_);
        holding_ = true;
    }

    // Answers every request held so far and stops holding.
    void release() {
        {
            std::lock_guard guard(mutex_);
            holding_ = false;
            releasedGeneration_ = generation_;
        }
        changed_.notify_all();
    }

    // Waits, in real time, for the n-th request: the network is not on the virtual clock.
    bool waitForRequests(std::size_t count, double seconds = 10.0) {
        std::unique_lock lock(mutex_);
        return changed_.wait_for(lock, std::chrono::duration<double>(seconds),
                                 [&] { return requests_.size() >= count; });
    }

    std::vector<RecordedRequest> requests() const {
        std::lock_guard guard(mutex_);
        return requests_;
    }

    std::size_t requestCount() const {
        std::lock_guard guard(mutex_);
        return requests_.size();
    }

private:
    void handle(const httplib::Request& request, httplib::Response& response) {
        std::unique_lock lock(mutex_);
        requests_.push_back({request.method, request.path, request.headers, request.body});
        const std::uint64_t generation = ++generation_;
        changed_.notify_all();
        if (holding_) {
            changed_.wait(lock, [&] { return closing_ || releasedGeneration_ >= generation; });
        }
        response.status = status_;
        if (!endless_) {
            response.set_content(body_, "application/json");
            return;
        }
        ++endlessSending_;
        response.set_chunked_content_provider(
            "application/json",
            [this, chunk = std::string(64 * 1024, 'x')](std::size_t, httplib::DataSink& sink) {
                {
                    std::lock_guard guard(mutex_);
                    if (closing_) return false;
                }
                return sink.write(chunk.data(), chunk.size());
            },
            [this](bool) {
                {
                    std::lock_guard guard(mutex_);
                    --endlessSending_;
                }
                changed_.notify_all();
            });
    }

    httplib::Server server_;
    int port_ = 0;
    std::thread thread_;
    mutable std::mutex mutex_;
    std::condition_variable changed_;
    std::vector<RecordedRequest> requests_;
    int status_ = 200;
    std::string body_ = "{}";
    bool endless_ = false;
    int endlessSending_ = 0;
    bool holding_ = false;
    bool closing_ = false;
    std::uint64_t generation_ = 0;
    std::uint64_t releasedGeneration_ = 0;
};

// A port on 127.0.0.1 held by a socket of this test: bound only, connections are refused;
// listening, they are accepted by the system and never answered.
class ReservedPort {
public:
    explicit ReservedPort(bool listening) {
        fd_ = ::socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        ::bind(fd_, reinterpret_cast<sockaddr*>(&address), sizeof address);
        if (listening) ::listen(fd_, 16);
        socklen_t length = sizeof address;
        ::getsockname(fd_, reinterpret_cast<sockaddr*>(&address), &length);
        port_ = ntohs(address.sin_port);
    }
    ~ReservedPort() { ::close(fd_); }
    ReservedPort(const ReservedPort&) = delete;
    ReservedPort& operator=(const ReservedPort&) = delete;

    std::string baseUrl() const { return "http://127.0.0.1:" + std::to_string(port_); }
    int port() const { return port_; }
    int fd() const { return fd_; }

private:
    int fd_ = -1;
    int port_ = 0;
};

// A port on 127.0.0.1 that cannot be reached: its listening socket's queue is full, filled by
// connections of this test, so the system drops every further attempt to connect.
class UnreachablePort {
public:
    UnreachablePort() : listener_(false) {
        ::listen(listener_.fd(), 0);
        for (int& fd : fillers_) {
            fd = ::socket(AF_INET, SOCK_STREAM | SOCK_NONBLOCK, 0);
            sockaddr_in address{};
            address.sin_family = AF_INET;
            address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
            address.sin_port = htons(static_cast<std::uint16_t>(listener_.port()));
            ::connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address);
        }
    }
    ~UnreachablePort() {
        for (int fd : fillers_) ::close(fd);
    }
    UnreachablePort(const UnreachablePort&) = delete;
    UnreachablePort& operator=(const UnreachablePort&) = delete;

    std::string baseUrl() const { return listener_.baseUrl(); }

private:
    ReservedPort listener_;
    int fillers_[2] = {-1, -1};
};

}  // namespace clikora::testing
