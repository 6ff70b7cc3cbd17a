/*
 * Serves test requests from a background thread on a free port: handlers go in through operator->,
 * start() binds and listens, and base() then gives the address to call.
 */
#pragma once
// A cpp-httplib server on 127.0.0.1 for the tests' requests.
#include <httplib.h>

#include <memory>
#include <string>
#include <thread>

namespace browser::data {

class Loopback {
  public:
    Loopback() : server_(std::make_unique<httplib::Server>()) {}
    ~Loopback() {
        server_->stop();
        if (thread_.joinable()) {
            thread_.join();
        }
    }
    httplib::Server* operator->() { return server_.get(); }
    // Call after the handlers are set.
    void start() {
        port_ = server_->bind_to_any_port("127.0.0.1");
        thread_ = std::thread([this] { server_->listen_after_bind(); });
        // stop() does nothing on a server that is not yet running, so without this wait an early
        // destructor could hang in join().
        while (!server_->is_running()) {
            std::this_thread::yield();
        }
    }
    std::string base() const { return "http://127.0.0.1:" + std::to_string(port_); }

  private:
    std::unique_ptr<httplib::Server> server_;
    int port_ = 0;
    std::thread thread_;
};

}  // namespace browser::data
