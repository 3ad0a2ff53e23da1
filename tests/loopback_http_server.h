// A web server on the loopback interface for the tests of downloads: one answer
// per path (404 for others), served from a thread of its own, stopped with the
// object.
#pragma once

#include <boost/test/unit_test.hpp>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdint>
#include <map>
#include <mutex>
#include <string>
#include <thread>

// A socket listening on 127.0.0.1 at a free port (given back in port); it takes
// connections into its backlog even while nobody accepts them.
inline int loopback_listener(int& port) {
    const int listener = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    BOOST_TEST_REQUIRE(::bind(listener, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0);
    BOOST_TEST_REQUIRE(::listen(listener, 4) == 0);
    socklen_t size = sizeof address;
    ::getsockname(listener, reinterpret_cast<sockaddr*>(&address), &size);
    port = ntohs(address.sin_port);
    return listener;
}

// An HTTP server on 127.0.0.1 with its own thread (the download blocks the GUI
// thread): one answer per path, 404 for others. A body with a pause is sent in
// pieces, the pause before each, so that the user has time to stop it.
class Threaded_Server {
public:
    struct Answer {
        std::string body;
        int pieces = 1;
        std::chrono::milliseconds pause{0};
        // Instead of body: a body of this many bytes, made as it is sent (never held),
        // of which no more than sent_at_most are sent before the connection is closed.
        std::int64_t made_size = 0;
        std::int64_t sent_at_most = 0;
    };

    Threaded_Server() {
        listener_ = loopback_listener(port_);
        thread_ = std::thread([this] { serve(); });
    }
    ~Threaded_Server() {
        stopping_ = true;
        ::shutdown(listener_, SHUT_RDWR);
        ::close(listener_);
        thread_.join();
    }
    std::string url(const std::string& path) const {
        return "http://127.0.0.1:" + std::to_string(port_) + path;
    }
    // The same server by another name: "http://0.0.0.0:port" reaches it too (Linux
    // connects such an address to the loopback), but it is no loopback name.
    std::string unnamed_url(const std::string& path) const {
        return "http://0.0.0.0:" + std::to_string(port_) + path;
    }
    // How many requests asked for path.
    int hits(const std::string& path) {
        const std::lock_guard hold(lock_);
        return hits_[path];
    }
    // How many requests came at all, for any path.
    int requests() {
        const std::lock_guard hold(lock_);
        int n = 0;
        for (const auto& [path, count] : hits_)
            n += count;
        return n;
    }
    // How many body bytes of made answers were handed to the connection.
    std::int64_t made_bytes_sent() const { return made_sent_.load(); }
    void add(const std::string& path, Answer answer) {
        const std::lock_guard hold(lock_);
        answers_[path] = std::move(answer);
    }

private:
    void serve() {
        while (!stopping_) {
            const int client = ::accept4(listener_, nullptr, nullptr, SOCK_CLOEXEC);
            if (client < 0) return;
            answer(client);
            ::close(client);
        }
    }
    void answer(int client) {
        std::string request;
        char buffer[4096];
        std::size_t end = std::string::npos;
        while (end == std::string::npos) {
            const ssize_t n = ::recv(client, buffer, sizeof buffer, 0);
            if (n <= 0) return;
            request.append(buffer, static_cast<std::size_t>(n));
            end = request.find("\r\n\r\n");
        }
        // A request with a body (the service's) is read whole before the answer.
        const std::size_t length_at = request.find("Content-Length: ");
        const std::size_t length =
            length_at == std::string::npos ? 0 : std::stoul(request.substr(length_at + 16));
        while (request.size() < end + 4 + length) {
            const ssize_t n = ::recv(client, buffer, sizeof buffer, 0);
            if (n <= 0) return;
            request.append(buffer, static_cast<std::size_t>(n));
        }
        const std::size_t path_at = request.find(' ') + 1;
        const std::string path = request.substr(path_at, request.find(' ', path_at) - path_at);
        Answer a;
        {
            const std::lock_guard hold(lock_);
            ++hits_[path];
            const auto found = answers_.find(path);
            if (found == answers_.end()) {
                send_all(client, "HTTP/1.1 404 Not Found\r\nContent-Length: 0\r\nConnection: close\r\n\r\n");
                return;
            }
            a = found->second;
        }
        if (a.made_size > 0) {
            send_made(client, a);
            return;
        }
        send_all(client, "HTTP/1.1 200 OK\r\nContent-Type: application/octet-stream\r\nContent-Length: " +
                             std::to_string(a.body.size()) + "\r\nConnection: close\r\n\r\n");
        const std::size_t piece = a.body.size() / static_cast<std::size_t>(a.pieces) + 1;
        for (std::size_t at = 0; at < a.body.size() && !stopping_; at += piece) {
            std::this_thread::sleep_for(a.pause);
            if (!send_all(client, a.body.substr(at, piece))) return;
        }
    }
    void send_made(int client, const Answer& a) {
        send_all(client, "HTTP/1.1 200 OK\r\nContent-Type: application/octet-stream\r\nContent-Length: " +
                             std::to_string(a.made_size) + "\r\nConnection: close\r\n\r\n");
        const std::string piece(1 << 16, 'x');
        const std::int64_t end = std::min(a.made_size, a.sent_at_most > 0 ? a.sent_at_most : a.made_size);
        for (std::int64_t at = 0; at < end && !stopping_;) {
            const std::size_t n = static_cast<std::size_t>(std::min<std::int64_t>(end - at, piece.size()));
            if (!send_all(client, piece.substr(0, n))) return;
            at += static_cast<std::int64_t>(n);
            made_sent_ += static_cast<std::int64_t>(n);
        }
    }
    static bool send_all(int client, const std::string& data) {
        for (std::size_t at = 0; at < data.size();) {
            const ssize_t n = ::send(client, data.data() + at, data.size() - at, MSG_NOSIGNAL);
            if (n <= 0) return false;
            at += static_cast<std::size_t>(n);
        }
        return true;
    }

    std::mutex lock_;
    std::map<std::string, Answer> answers_;
    std::map<std::string, int> hits_;
    int listener_ = -1;
    int port_ = 0;
    std::atomic<bool> stopping_{false};
    std::atomic<std::int64_t> made_sent_{0};
    std::thread thread_;
};
