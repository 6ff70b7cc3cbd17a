// A local stand-in of the hosted account service, for running the shell on this machine: the
// same token, profile, picture, function and update-feed forms, users kept in SQLite, and no
// mail: every code it would send is written to its log instead.
//
//   account-service --data <folder> [--port N] [--key <client key>] [--version <v>]
//
// It prints "listening on http://127.0.0.1:<port>" once it accepts requests.
#include <httplib.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <mutex>
#include <string>

#include "base/file.h"
#include "base/json.h"
#include "base/phc.h"
#include "store.h"

namespace {

namespace fs = std::filesystem;
using base::Json;

struct Options {
    fs::path data;
    int port = 0;
    std::string key = "sb_publishable_vyreshell_desktop_client_key_01";
    std::string version = "0.3.20";
};

std::mutex g_log_lock;
fs::path g_log;

void log_line(const std::string& line) {
    std::lock_guard g(g_log_lock);
    std::cout << line << std::endl;
    std::ofstream(g_log, std::ios::app) << line << "\n";
}

void reply(httplib::Response& res, int status, const Json& body) {
    res.status = status;
    res.set_content(base::dump_compact(body), "application/json");
}

void refuse(httplib::Response& res, int status, const std::string& code, const std::string& msg) {
    reply(res, status, {{"code", status}, {"error_code", code}, {"msg", msg}});
}

Json body_of(const httplib::Request& req) {
    auto v = base::parse_json(req.body);
    return v && v->is_object() ? *v : Json::object();
}

std::string text(const Json& o, const char* key) {
    auto it = o.find(key);
    return it != o.end() && it->is_string() ? it->get<std::string>() : std::string();
}

Json user_json(const service::User& u) {
    return {
        {"id", u.id}, {"email", u.email}, {"user_metadata", {{"display_name", u.display_name}}}};
}

Json session_json(const service::Tokens& t, const service::User& u) {
    return {{"access_token", t.access},
            {"refresh_token", t.refresh},
            {"token_type", "bearer"},
            {"expires_in", t.expires_in},
            {"user", user_json(u)}};
}

std::string bearer(const httplib::Request& req) {
    const std::string h = req.get_header_value("Authorization");
    return h.starts_with("Bearer ") ? h.substr(7) : std::string();
}

// The id of "id=eq.<id>" in the query, decoded.
std::string row_id(const httplib::Request& req) {
    const std::string v = req.get_param_value("id");
    return v.starts_with("eq.") ? v.substr(3) : std::string();
}

bool parse_options(int argc, char** argv, Options& o) {
    for (int i = 1; i + 1 < argc; i += 2) {
        const std::string flag = argv[i];
        const std::string value = argv[i + 1];
        if (flag == "--data")
            o.data = value;
        else if (flag == "--port")
            o.port = std::atoi(value.c_str());
        else if (flag == "--key")
            o.key = value;
        else if (flag == "--version")
            o.version = value;
        else
            return false;
    }
    return !o.data.empty() && argc % 2 == 1;
}

}  // namespace

int main(int argc, char** argv) {
    Options o;
    if (!parse_options(argc, argv, o)) {
        std::cerr << "usage: account-service --data <folder> [--port N] [--key K] [--version V]\n";
        return 2;
    }
    std::error_code ec;
    fs::create_directories(o.data / "avatars", ec);
    g_log = o.data / "account-service.log";
    service::Store store((o.data / "users.sqlite").string());
    if (!store.ok()) {
        std::cerr << "cannot open " << (o.data / "users.sqlite") << "\n";
        return 1;
    }

    httplib::Server server;
    std::string base_url;
    server.set_pre_routing_handler([&](const httplib::Request& req, httplib::Response& res) {
        if (req.path.starts_with("/storage/v1/object/public/") || req.path.starts_with("/updates/"))
            return httplib::Server::HandlerResponse::Unhandled;
        if (req.get_header_value("apikey") != o.key) {
            reply(res, 401, {{"message", "Invalid API key"}});
            return httplib::Server::HandlerResponse::Handled;
        }
        return httplib::Server::HandlerResponse::Unhandled;
    });

    server.Post("/auth/v1/signup", [&](const httplib::Request& req, httplib::Response& res) {
        const Json b = body_of(req);
        const std::string email = text(b, "email");
        const std::string password = text(b, "password");
        if (email.empty() || password.size() < 6)
            return refuse(res, 422, "weak_password", "Password should be at least 6 characters.");
        const std::string name = b.contains("data") ? text(b["data"], "display_name") : "";
        auto hash = base::phc_hash(password);
        if (!hash)
            return refuse(res, 500, "unexpected_failure", hash.error());
        auto user = store.add_user(email, *hash, name);
        if (!user)
            return refuse(res, 422, "user_already_exists", "User already registered");
        log_line("signed up " + email + " (confirmed at once: this service sends no mail)");
        reply(res, 200, session_json(store.new_session(user->id), *user));
    });

    server.Post("/auth/v1/token", [&](const httplib::Request& req, httplib::Response& res) {
        const Json b = body_of(req);
        const std::string grant = req.get_param_value("grant_type");
        if (grant == "password") {
            auto user = store.user_by_email(text(b, "email"));
            if (!user || !base::verify_phc(user->hash, text(b, "password")))
                return reply(res, 400,
                             {{"error", "invalid_grant"},
                              {"error_description", "Invalid login credentials"}});
            return reply(res, 200, session_json(store.new_session(user->id), *user));
        }
        if (grant == "refresh_token") {
            auto renewed = store.refresh(text(b, "refresh_token"));
            auto user = renewed ? store.user_by_id(renewed->second) : std::nullopt;
            if (!user)
                return reply(res, 400,
                             {{"error", "invalid_grant"},
                              {"error_description", "Invalid Refresh Token: Already Used"}});
            return reply(res, 200, session_json(renewed->first, *user));
        }
        refuse(res, 400, "validation_failed", "unsupported grant_type");
    });

    server.Post("/auth/v1/recover", [&](const httplib::Request& req, httplib::Response& res) {
        const std::string email = text(body_of(req), "email");
        if (store.user_by_email(email)) {
            const std::string code =
                std::to_string(100000 + std::stoul(service::random_hex(3), nullptr, 16) % 900000);
            store.set_code(email, code);
            log_line("recovery code for " + email + ": " + code);
        }
        reply(res, 200, Json::object());
    });

    server.Post("/auth/v1/verify", [&](const httplib::Request& req, httplib::Response& res) {
        const Json b = body_of(req);
        const std::string email = text(b, "email");
        auto user = store.user_by_email(email);
        if (text(b, "type") != "recovery" || !user || !store.take_code(email, text(b, "token")))
            return refuse(res, 403, "otp_expired", "Token has expired or is invalid");
        reply(res, 200, session_json(store.new_session(user->id), *user));
    });

    server.Put("/auth/v1/user", [&](const httplib::Request& req, httplib::Response& res) {
        auto user = store.user_by_access(bearer(req));
        if (!user)
            return refuse(res, 401, "bad_jwt", "invalid JWT: token is expired");
        const std::string password = text(body_of(req), "password");
        if (password.size() < 6)
            return refuse(res, 422, "weak_password", "Password should be at least 6 characters.");
        if (base::verify_phc(user->hash, password))
            return refuse(res, 422, "same_password",
                          "New password should be different from the old password.");
        auto hash = base::phc_hash(password);
        if (!hash)
            return refuse(res, 500, "unexpected_failure", hash.error());
        store.set_hash(user->id, *hash);
        reply(res, 200, user_json(*user));
    });

    server.Post("/auth/v1/logout", [&](const httplib::Request& req, httplib::Response& res) {
        store.end_session(bearer(req));
        res.status = 204;
    });

    server.Get("/rest/v1/profiles", [&](const httplib::Request& req, httplib::Response& res) {
        if (!store.user_by_access(bearer(req)))
            return refuse(res, 401, "bad_jwt", "invalid JWT");
        auto row = store.user_by_id(row_id(req));
        Json rows = Json::array();
        if (row)
            rows.push_back(
                {{"display_name", row->display_name},
                 {"avatar_url", row->avatar_url.empty() ? Json() : Json(row->avatar_url)}});
        reply(res, 200, rows);
    });

    server.Patch("/rest/v1/profiles", [&](const httplib::Request& req, httplib::Response& res) {
        auto user = store.user_by_access(bearer(req));
        if (!user || user->id != row_id(req))
            return refuse(res, 401, "bad_jwt", "permission denied for table profiles");
        const Json b = body_of(req);
        std::optional<std::string> name, avatar;
        if (b.contains("display_name") && b["display_name"].is_string())
            name = b["display_name"].get<std::string>();
        if (b.contains("avatar_url") && b["avatar_url"].is_string())
            avatar = b["avatar_url"].get<std::string>();
        store.set_profile(user->id, name, avatar);
        res.status = 204;
    });

    server.Post(R"(/storage/v1/object/avatars/([A-Za-z0-9-]+)\.png)",
                [&](const httplib::Request& req, httplib::Response& res) {
                    auto user = store.user_by_access(bearer(req));
                    if (!user || user->id != req.matches[1].str())
                        return refuse(res, 403, "unauthorized",
                                      "new row violates row-level security policy");
                    if (auto written = base::write_file_atomic(
                            o.data / "avatars" / (user->id + ".png"), req.body);
                        !written)
                        return refuse(res, 500, "internal", written.error());
                    reply(res, 200, {{"Key", "avatars/" + user->id + ".png"}});
                });

    server.Get(R"(/storage/v1/object/public/avatars/([A-Za-z0-9-]+)\.png)",
               [&](const httplib::Request& req, httplib::Response& res) {
                   auto bytes =
                       base::read_file(o.data / "avatars" / (req.matches[1].str() + ".png"));
                   if (!bytes)
                       return reply(res, 404, {{"message", "Object not found"}});
                   res.set_header("Access-Control-Allow-Origin", "*");
                   res.set_content(*bytes, "image/png");
               });

    server.Post("/functions/v1/delete-account",
                [&](const httplib::Request& req, httplib::Response& res) {
                    auto user = store.user_by_access(bearer(req));
                    if (!user)
                        return refuse(res, 401, "bad_jwt", "invalid JWT");
                    if (text(body_of(req), "confirm") != "DELETE")
                        return reply(res, 400, {{"ok", false}});
                    std::filesystem::remove(o.data / "avatars" / (user->id + ".png"), ec);
                    store.delete_user(user->id);
                    log_line("deleted the account of " + user->email);
                    reply(res, 200, {{"ok", true}});
                });

    // The feed names the running version, so a shell pointed here is always up to date.
    server.Get("/updates/latest.json", [&](const httplib::Request&, httplib::Response& res) {
        reply(res, 200,
              {{"version", o.version},
               {"date", "2026-11-23"},
               {"title", "This version"},
               {"url", base_url + "/updates/Vyreshell-Setup-" + o.version + ".exe"},
               {"sha256", ""},
               {"size", 0}});
    });

    const int port = o.port ? (server.bind_to_port("127.0.0.1", o.port) ? o.port : -1)
                            : server.bind_to_any_port("127.0.0.1");
    if (port <= 0) {
        std::cerr << "cannot listen on 127.0.0.1:" << o.port << "\n";
        return 1;
    }
    base_url = "http://127.0.0.1:" + std::to_string(port);
    log_line("listening on " + base_url);
    return server.listen_after_bind() ? 0 : 1;
}
