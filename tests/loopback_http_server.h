// A web server on the loopback interface for the tests of downloads: one answer
// per path (404 for others), served from a thread of its own, stopped with the
// object.
#pragma once

#include <boost/test/unit_test.hpp>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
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
    // How many requests asked for path.
    int hits(const std::string& path) {
        const std::lock_guard hold(lock_);
        return hits_[path];
    }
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
        send_all(client, "HTTP/1.1 200 OK\r\nContent-Type: application/octet-stream\r\nContent-Length: " +
                             std::to_string(a.body.size()) + "\r\nConnection: close\r\n\r\n");
        const std::size_t piece = a.body.size() / static_cast<std::size_t>(a.pieces) + 1;
        for (std::size_t at = 0; at < a.body.size() && !stopping_; at += piece) {
            std::this_thread::sleep_for(a.pause);
            if (!send_all(client, a.body.substr(at, piece))) return;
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
    std::thread thread_;
};
