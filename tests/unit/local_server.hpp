#pragma once
// A plain HTTP server on 127.0.0.1 for the transport's tests: it takes one
// connection at a time, reads the request, and hands the connection to the
// test's `serve`, which writes what the case needs (or nothing) and pauses
// where the case stalls. The requests are kept as they came.

#include <atomic>
#include <chrono>
#include <functional>
#include <mutex>
#include <stdexcept>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

namespace kestrix::testing_support {

class LocalServer {
public:
    class Connection {
    public:
        Connection(int fd, const std::atomic<bool>& stopping) : fd_(fd), stopping_(stopping) {}
        // Sends bytes as they are; a peer that has gone is no failure here.
        void send(std::string_view bytes) const {
            while (!bytes.empty()) {
                const ssize_t sent = ::send(fd_, bytes.data(), bytes.size(), MSG_NOSIGNAL);
                if (sent <= 0) return;
                bytes.remove_prefix(static_cast<std::size_t>(sent));
            }
        }
        // Waits `seconds`, or less when the peer closes or the server stops.
        void pause(double seconds) const {
            const auto until = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
            while (!stopping_ && std::chrono::steady_clock::now() < until) {
                pollfd peer{fd_, POLLIN, 0};
                if (::poll(&peer, 1, 20) > 0) {
                    char byte;
                    if (::recv(fd_, &byte, 1, MSG_PEEK | MSG_DONTWAIT) <= 0) return;
                }
            }
        }

    private:
        int fd_;
        const std::atomic<bool>& stopping_;
    };
    using Serve = std::function<void(const Connection& connection, const std::string& request)>;

    explicit LocalServer(Serve serve) : serve_(std::move(serve)) {
        listener_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        socklen_t size = sizeof address;
        if (listener_ < 0 || ::bind(listener_, reinterpret_cast<sockaddr*>(&address), size) != 0 ||
            ::listen(listener_, 8) != 0 ||
            ::getsockname(listener_, reinterpret_cast<sockaddr*>(&address), &size) != 0) {
            throw std::runtime_error("cannot listen on 127.0.0.1");
        }
        port_ = ntohs(address.sin_port);
        thread_ = std::thread([this] { run(); });
    }
    LocalServer(const LocalServer&) = delete;
    LocalServer& operator=(const LocalServer&) = delete;
    ~LocalServer() {
        stopping_ = true;
        thread_.join();
        ::close(listener_);
    }

    std::string url(const std::string& path) const {
        return "http://127.0.0.1:" + std::to_string(port_) + path;
    }
    std::vector<std::string> requests() const {
        const std::lock_guard lock(mutex_);
        return requests_;
    }

private:
    void run() {
        while (!stopping_) {
            pollfd waiting{listener_, POLLIN, 0};
            if (::poll(&waiting, 1, 20) <= 0) continue;
            const int fd = ::accept4(listener_, nullptr, nullptr, SOCK_CLOEXEC);
            if (fd < 0) continue;
            const std::string request = read_request(fd);
            {
                const std::lock_guard lock(mutex_);
                requests_.push_back(request);
            }
            serve_(Connection(fd, stopping_), request);
            ::close(fd);
        }
    }

    // The head up to its blank line, and as many bytes of body as it announces.
    std::string read_request(int fd) const {
        std::string request;
        std::size_t wanted = std::string::npos;
        while (!stopping_ && request.size() < wanted) {
            pollfd peer{fd, POLLIN, 0};
            if (::poll(&peer, 1, 20) <= 0) continue;
            char buffer[4096];
            const ssize_t got = ::recv(fd, buffer, sizeof buffer, 0);
            if (got <= 0) break;
            request.append(buffer, static_cast<std::size_t>(got));
            const auto end = request.find("\r\n\r\n");
            if (end == std::string::npos) continue;
            const auto length = request.find("Content-Length: ");
            wanted = end + 4 + (length < end ? std::stoul(request.substr(length + 16)) : 0);
        }
        return request;
    }

    Serve serve_;
    int listener_ = -1;
    int port_ = 0;
    std::atomic<bool> stopping_ = false;
    mutable std::mutex mutex_;
    std::vector<std::string> requests_;
    std::thread thread_;
};

}  // namespace kestrix::testing_support
