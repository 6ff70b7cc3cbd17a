#pragma once
// A cpp-httplib server on 127.0.0.1 for the length of one test, and a gate that holds slow
// handlers until the test is done with them. Every native test that talks HTTP serves through it.
#include <httplib.h>

#include <chrono>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <string>
#include <thread>

namespace test_support {

class Loopback {
  public:
    // Set the handlers first and call start() after, when the routes must be in place before the
    // first request can arrive.
    struct Later {};
    static constexpr Later later{};

    // Serves at once on a free port.
    explicit Loopback(std::unique_ptr<httplib::Server> server = std::make_unique<httplib::Server>())
        : server_(std::move(server)) {
        start();
    }
    explicit Loopback(Later,
                      std::unique_ptr<httplib::Server> server = std::make_unique<httplib::Server>())
        : server_(std::move(server)) {}
    ~Loopback() { stop(); }
    Loopback(const Loopback&) = delete;
    Loopback& operator=(const Loopback&) = delete;

    // Binds to `port` (a free one when 0) and serves; false when the port is taken or the server
    // is not up within ten seconds.
    bool start(int port = 0) {
        if (port == 0) {
            port_ = server_->bind_to_any_port("127.0.0.1");
        } else if (server_->bind_to_port("127.0.0.1", port)) {
            port_ = port;
        } else {
            return false;
        }
        if (port_ <= 0) {
            return false;
        }
        thread_ = std::thread([this] { server_->listen_after_bind(); });
        // stop() only acts on a running server.
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
        while (!server_->is_running() && std::chrono::steady_clock::now() < deadline) {
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
        return server_->is_running();
    }
    void stop() {
        if (thread_.joinable()) {
            server_->stop();
            thread_.join();
        }
    }

    httplib::Server& operator*() { return *server_; }
    httplib::Server* operator->() { return server_.get(); }
    int port() const { return port_; }
    std::string url(const std::string& path = "", const std::string& scheme = "http",
                    const std::string& host = "127.0.0.1") const {
        return scheme + "://" + host + ":" + std::to_string(port_) + path;
    }

  private:
    std::unique_ptr<httplib::Server> server_;
    int port_ = 0;
    std::thread thread_;
};

// Declared after the server, so it opens before the server stops.
class Gate {
  public:
    ~Gate() { open(); }
    void open() {
        {
            std::lock_guard g(lock_);
            open_ = true;
        }
        cv_.notify_all();
    }
    // Bounded, so a test that never opens it fails instead of hanging.
    void wait() {
        std::unique_lock l(lock_);
        cv_.wait_for(l, std::chrono::seconds(60), [&] { return open_; });
    }

  private:
    std::mutex lock_;
    std::condition_variable cv_;
    bool open_ = false;
};

}  // namespace test_support
