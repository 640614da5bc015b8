#pragma once

// Loopback servers for tests of code that speaks HTTP: a cpp-httplib server on an ephemeral
// port, a listener that accepts connections and never answers, and a port nobody listens on.

#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <httplib.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>
#include <zlib.h>

#include <chrono>
#include <stdexcept>
#include <string>
#include <string_view>
#include <thread>

#include "platform/http/http_client.hpp"

namespace tarnwick::testing {

// Limits short enough that a stalled request fails within seconds.
inline HttpLimits ShortLimits() {
    HttpLimits limits;
    limits.connect_timeout = std::chrono::seconds(2);
    limits.low_speed_time = std::chrono::seconds(2);
    return limits;
}

// A cpp-httplib server on 127.0.0.1 and a port of its own. Register handlers on `routes()`
// first, then call Start(); the destructor stops the server.
class FakeHttpServer {
  public:
    FakeHttpServer() {
        port_ = server_.bind_to_any_port("127.0.0.1");
        if (port_ <= 0) {
            throw std::runtime_error("the fake HTTP server could not bind a loopback port");
        }
        // Kept-alive connections of a test's client are dropped soon after the test.
        server_.set_keep_alive_timeout(1);
    }
    FakeHttpServer(const FakeHttpServer&) = delete;
    FakeHttpServer& operator=(const FakeHttpServer&) = delete;

    ~FakeHttpServer() {
        if (thread_.joinable()) {
            server_.stop();
            thread_.join();
        }
    }

    httplib::Server& routes() { return server_; }

    void Start() {
        thread_ = std::thread([this] { server_.listen_after_bind(); });
        // stop() only takes effect on a running server, so wait (boundedly) until it runs.
        const auto give_up = std::chrono::steady_clock::now() + std::chrono::seconds(10);
        while (!server_.is_running() && std::chrono::steady_clock::now() < give_up) {
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
        ASSERT_TRUE(server_.is_running()) << "the fake HTTP server did not start";
    }

    int port() const { return port_; }
    std::string BaseUrl() const { return "http://127.0.0.1:" + std::to_string(port_); }

  private:
    httplib::Server server_;
    int port_ = 0;
    std::thread thread_;
};

// A loopback socket bound to `port` (0 for any); closed with the object.
class LoopbackSocket {
  public:
    explicit LoopbackSocket(int port = 0) : fd_(::socket(AF_INET, SOCK_STREAM, 0)) {
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        address.sin_port = htons(static_cast<uint16_t>(port));
        socklen_t length = sizeof(address);
        if (fd_ < 0 || ::bind(fd_, reinterpret_cast<sockaddr*>(&address), length) != 0 ||
            ::getsockname(fd_, reinterpret_cast<sockaddr*>(&address), &length) != 0) {
            throw std::runtime_error("could not bind a loopback socket");
        }
        port_ = ntohs(address.sin_port);
    }
    LoopbackSocket(const LoopbackSocket&) = delete;
    LoopbackSocket& operator=(const LoopbackSocket&) = delete;
    ~LoopbackSocket() { ::close(fd_); }

    int fd() const { return fd_; }
    int port() const { return port_; }
    std::string BaseUrl() const { return "http://127.0.0.1:" + std::to_string(port_); }

  private:
    int fd_;
    int port_ = 0;
};

// Accepts connections (the kernel completes them) but never reads or answers: a stalled server.
class SilentServer {
  public:
    SilentServer() {
        if (::listen(socket_.fd(), 16) != 0) {
            throw std::runtime_error("could not listen on a loopback socket");
        }
    }
    std::string BaseUrl() const { return socket_.BaseUrl(); }

  private:
    LoopbackSocket socket_;
};

// A bound port that does not listen: every connection to it is refused.
class RefusingServer {
  public:
    std::string BaseUrl() const { return socket_.BaseUrl(); }

  private:
    LoopbackSocket socket_;
};

// `plain` compressed in the gzip format.
inline std::string Gzip(std::string_view plain) {
    z_stream stream{};
    if (deflateInit2(&stream, Z_BEST_COMPRESSION, Z_DEFLATED, 15 + 16, 8, Z_DEFAULT_STRATEGY) !=
        Z_OK) {
        throw std::runtime_error("deflateInit2 failed");
    }
    std::string packed(deflateBound(&stream, plain.size()), '\0');
    stream.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(plain.data()));
    stream.avail_in = static_cast<uInt>(plain.size());
    stream.next_out = reinterpret_cast<Bytef*>(packed.data());
    stream.avail_out = static_cast<uInt>(packed.size());
    const int outcome = deflate(&stream, Z_FINISH);
    packed.resize(stream.total_out);
    deflateEnd(&stream);
    if (outcome != Z_STREAM_END) {
        throw std::runtime_error("deflate failed");
    }
    return packed;
}

}  // namespace tarnwick::testing
