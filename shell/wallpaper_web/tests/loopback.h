#pragma once
// A cpp-httplib server on 127.0.0.1 for the tests of the web features, with a gate that holds
// slow handlers until the test is done with them.
#include <httplib.h>

#include <condition_variable>
#include <memory>
#include <mutex>
#include <string>
#include <thread>

namespace wallpaper_test {

class Loopback {
  public:
    explicit Loopback(std::unique_ptr<httplib::Server> server = std::make_unique<httplib::Server>())
        : server_(std::move(server)) {
        port_ = server_->bind_to_any_port("127.0.0.1");
        thread_ = std::thread([this] { server_->listen_after_bind(); });
        while (!server_->is_running())
            std::this_thread::yield();
    }
    ~Loopback() {
        server_->stop();
        thread_.join();
    }
    httplib::Server* operator->() { return server_.get(); }
    std::string url(const std::string& path = "") const {
        return "http://127.0.0.1:" + std::to_string(port_) + path;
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
        std::lock_guard lock(m_);
        open_ = true;
        cv_.notify_all();
    }
    void wait() {
        std::unique_lock lock(m_);
        cv_.wait(lock, [this] { return open_; });
    }

  private:
    std::mutex m_;
    std::condition_variable cv_;
    bool open_ = false;
};

}  // namespace wallpaper_test
