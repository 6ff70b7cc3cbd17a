#pragma once
// A stand-in of the account service on 127.0.0.1 for one test: it answers in the service's forms
// from handlers the test sets and records every request it gets.
#include <httplib.h>

#include <filesystem>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "base/json.h"
#include "tests/support/loopback.h"
#include "win/sim/sim.h"

namespace account_test {

struct Seen {
    std::string method;
    std::string path;  // with its query, as sent
    std::string body;
    std::string authorization;
    std::string apikey;
    std::string user_agent;
};

struct Answer {
    int status = 200;
    std::string body;
    std::string type = "application/json";
};

Answer json(int status, const base::Json& body);
// A token reply for user id with its e-mail and a session that expires in `expires_in` seconds.
base::Json token_reply(const std::string& access, const std::string& refresh, const std::string& id,
                       const std::string& email, int64_t expires_in = 3600);

class Service {
  public:
    // Plain http, or TLS when given an httplib::SSLServer.
    explicit Service(std::unique_ptr<httplib::Server> server = std::make_unique<httplib::Server>());
    ~Service();
    // Handlers by "METHOD /path" (without the query); unknown requests get 404 with a JSON body.
    void on(const std::string& route, std::function<Answer(const Seen&)> handler);
    std::vector<Seen> seen() const;
    std::vector<Seen> seen(const std::string& route) const;
    std::string url() const;

  private:
    test_support::Loopback server_;
    std::string scheme_;
    mutable std::mutex lock_;
    std::vector<Seen> seen_;
    std::vector<std::pair<std::string, std::function<Answer(const Seen&)>>> handlers_;
};

// A stand-in root, the service's address in the environment, and this run's counts forgotten.
class Fixture {
  public:
    explicit Fixture(std::unique_ptr<httplib::Server> server = std::make_unique<httplib::Server>());
    ~Fixture();
    Service service;
    const std::filesystem::path& root() const { return root_.path(); }

  private:
    win::sim::TestRoot root_;
};

// An address where nothing listens.
std::string unreachable_url();

}  // namespace account_test
