#include "service.h"

#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstdlib>

#include "shell/account/account_commands.h"
#include "shell/account/account_session.h"
#include "shell/account/profile.h"

namespace account_test {

Answer json(int status, const base::Json& body) {
    return {status, base::dump_compact(body)};
}

base::Json token_reply(const std::string& access, const std::string& refresh, const std::string& id,
                       const std::string& email, int64_t expires_in) {
    return {{"access_token", access},
            {"refresh_token", refresh},
            {"expires_in", expires_in},
            {"token_type", "bearer"},
            {"user", {{"id", id}, {"email", email}, {"user_metadata", base::Json::object()}}}};
}

// The server is told to start later, because the routes have to be registered first. It is also
// declared before the scheme, so it already exists when its type is examined.
Service::Service(std::unique_ptr<httplib::Server> server)
    : server_(test_support::Loopback::later, std::move(server)),
      scheme_(dynamic_cast<httplib::SSLServer*>(&*server_) ? "https" : "http") {
    auto handle = [this](const httplib::Request& req, httplib::Response& res) {
        Seen s;
        s.method = req.method;
        // This is the target as sent, with its query and escapes. The route below uses the decoded
        // path without the query, so a request for u%2F1.png finds the handler for u/1.png.
        s.path = req.target;
        s.body = req.body;
        s.authorization = req.get_header_value("Authorization");
        s.apikey = req.get_header_value("apikey");
        s.user_agent = req.get_header_value("User-Agent");
        std::function<Answer(const Seen&)> handler;
        {
            // The lock is released before the handler runs, so a slow handler doesn't hold up
            // other requests and a handler may call seen() itself.
            std::lock_guard g(lock_);
            seen_.push_back(s);
            const std::string route = req.method + " " + req.path;
            // The loop doesn't stop at a match, so the handler added last wins and a test can
            // replace an earlier one.
            for (auto& [r, h] : handlers_)
                if (r == route)
                    handler = h;
        }
        Answer a = handler ? handler(s) : json(404, {{"message", "no route"}});
        res.status = a.status;
        if (!a.body.empty())
            res.set_content(a.body, a.type);
    };
    for (auto* m : {"GET", "POST", "PUT", "PATCH", "DELETE"}) {
        const std::string method = m;
        if (method == "GET")
            server_->Get(".*", handle);
        else if (method == "POST")
            server_->Post(".*", handle);
        else if (method == "PUT")
            server_->Put(".*", handle);
        else if (method == "PATCH")
            server_->Patch(".*", handle);
        else
            server_->Delete(".*", handle);
    }
    server_.start();
}

// The handlers use what is declared after the server, so it stops first.
Service::~Service() {
    server_.stop();
}

void Service::on(const std::string& route, std::function<Answer(const Seen&)> handler) {
    std::lock_guard g(lock_);
    handlers_.emplace_back(route, std::move(handler));
}

std::vector<Seen> Service::seen() const {
    std::lock_guard g(lock_);
    return seen_;
}

std::vector<Seen> Service::seen(const std::string& route) const {
    std::vector<Seen> out;
    // This loops over a copy taken under the lock; taking the lock here as well would deadlock.
    // Paths are compared as sent, so unlike in on(), an escaped character must be written escaped
    // in the route.
    for (auto& s : seen()) {
        const std::string path = s.path.substr(0, s.path.find('?'));
        if (s.method + " " + path == route)
            out.push_back(s);
    }
    return out;
}

std::string Service::url() const {
    return server_.url("", scheme_);
}

Fixture::Fixture(std::unique_ptr<httplib::Server> server) : service(std::move(server)) {
    ::setenv("VYRE_ACCOUNT_URL", service.url().c_str(), 1);
    ::setenv("VYRE_ACCOUNT_KEY", "vyre_clientkey_testkey_0123456789012345678901", 1);
    // These values belong to the process, so an earlier test's unlock, wrong codes or greeting
    // would otherwise carry over.
    shell::account::pin_unlocked = false;
    shell::account::test_hooks::reset_pin_counts();
    shell::account::test_hooks::reset_greeting();
}

Fixture::~Fixture() {
    ::unsetenv("VYRE_ACCOUNT_URL");
    ::unsetenv("VYRE_ACCOUNT_KEY");
}

std::string unreachable_url() {
    // A port that was free a moment ago: bound, then closed.
    const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
    // The port stays 0, which asks the system for a free one; getsockname then reads which it
    // chose.
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    ::bind(fd, reinterpret_cast<sockaddr*>(&a), sizeof a);
    socklen_t len = sizeof a;
    ::getsockname(fd, reinterpret_cast<sockaddr*>(&a), &len);
    ::close(fd);
    return "http://127.0.0.1:" + std::to_string(ntohs(a.sin_port));
}

}  // namespace account_test
