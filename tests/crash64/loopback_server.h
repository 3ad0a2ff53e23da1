// A one-thread HTTP server on 127.0.0.1 for the client tests: it answers each
// connection with the next canned reply and keeps what was asked. Requests are
// read up to a bound and with a time limit; the destructor stops the thread.
#pragma once

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <cstdint>
#include <cstring>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

// Listens on a port the kernel picks and serves it from one background thread until destruction.
// Connections are handled one after another: read the request, store it, send the reply, close.
// Since a request is stored before its reply goes out, a client that has its answer finds its
// request in requests(). That list is guarded by a mutex; the replies and the port are set before
// the thread starts and stay unchanged.
class Loopback_Server {
public:
    struct Request {
        std::string head;
        std::string body;
    };

    explicit Loopback_Server(std::vector<std::string> replies) : replies_(std::move(replies)) {
        listener_ = ::socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        ::bind(listener_, reinterpret_cast<sockaddr*>(&address), sizeof address);
        ::listen(listener_, 8);
        // The port was left 0 for bind, so the kernel chose a free one; reading the address back
        // tells url() which.
        socklen_t length = sizeof address;
        ::getsockname(listener_, reinterpret_cast<sockaddr*>(&address), &length);
        port_ = ntohs(address.sin_port);
        // Started last: serve() also uses members declared after thread_, such as lock_, and they
        // are all built once this body runs.
        thread_ = std::thread([this] { serve(); });
    }
    // The join comes before the close, so serve() does not poll a closed descriptor. Idle, it sees
    // the flag within about 50 ms; a request in progress is finished first.
    ~Loopback_Server() {
        stop_ = true;
        thread_.join();
        ::close(listener_);
    }

    std::string url(const std::string& path = "/report") const {
        return "http://127.0.0.1:" + std::to_string(port_) + path;
    }
    std::vector<Request> requests() {
        const std::lock_guard lock(lock_);
        return requests_;
    }

private:
    static constexpr std::size_t max_request_bytes = 8u << 20;

    void serve() {
        std::size_t next = 0;
        while (!stop_) {
            pollfd p{listener_, POLLIN, 0};
            if (::poll(&p, 1, 50) <= 0) continue;
            const int fd = ::accept(listener_, nullptr, nullptr);
            if (fd < 0) continue;
            Request r = read_request(fd);
            {
                const std::lock_guard lock(lock_);
                requests_.push_back(r);
            }
            // Replies go out in order and the last one repeats: with two, the indexes are 0, 1, 1,
            // 1. With none, the client sees a close without a byte.
            const std::string& reply =
                replies_.empty() ? empty_ : replies_[std::min(next++, replies_.size() - 1)];
            std::size_t sent = 0;
            while (sent < reply.size()) {
                // send may take part of the data, hence the loop; MSG_NOSIGNAL turns a client that
                // hung up into an error instead of a SIGPIPE.
                const ssize_t n = ::send(fd, reply.data() + sent, reply.size() - sent, MSG_NOSIGNAL);
                if (n <= 0) break;
                sent += static_cast<std::size_t>(n);
            }
            ::shutdown(fd, SHUT_WR);
            ::close(fd);
        }
    }

    static Request read_request(int fd) {
        std::string data;
        std::size_t body_length = 0;
        std::size_t head_end = std::string::npos;
        char buffer[4096];
        while (data.size() < max_request_bytes) {
            // Complete once head, four-byte separator and announced body are in: a 60-byte head
            // with Content-Length 10 ends at 74 bytes. Without that header the body length counts
            // as 0.
            if (head_end != std::string::npos && data.size() >= head_end + 4 + body_length) break;
            pollfd p{fd, POLLIN, 0};
            if (::poll(&p, 1, 2000) <= 0) break;
            const ssize_t n = ::recv(fd, buffer, sizeof buffer, 0);
            if (n <= 0) break;
            data.append(buffer, static_cast<std::size_t>(n));
            if (head_end == std::string::npos && (head_end = data.find("\r\n\r\n")) != std::string::npos) {
                std::string lower = data.substr(0, head_end);
                for (char& c : lower)
                    c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
                const auto at = lower.find("content-length:");
                if (at != std::string::npos)
                    body_length = std::strtoull(lower.c_str() + at + 15, nullptr, 10);
            }
        }
        Request r;
        if (head_end == std::string::npos) {
            r.head = data;
        } else {
            r.head = data.substr(0, head_end);
            r.body = data.substr(head_end + 4);
        }
        return r;
    }

    std::vector<std::string> replies_;
    const std::string empty_;
    int listener_ = -1;
    std::uint16_t port_ = 0;
    std::atomic<bool> stop_{false};
    std::thread thread_;
    std::mutex lock_;
    std::vector<Request> requests_;
};

inline std::string http_reply(const std::string& status_line, const std::string& body,
                              const std::string& type = "application/json") {
    return status_line + "\r\nContent-Type: " + type + "\r\nContent-Length: " + std::to_string(body.size()) +
           "\r\nConnection: close\r\n\r\n" + body;
}
