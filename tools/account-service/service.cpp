/*
 * Registers the HTTP routes of an account service on an httplib server: sign-up, sessions,
 * recovery, profiles, pictures and an update feed. A request passes the key check first, then
 * reaches its route; with_body gives JSON routes a parsed object, and routes for a signed-in user
 * turn the bearer token into a user through the store. The handlers keep references to the Service
 * and its store and read them at request time, so both must outlive the server, while base_url may
 * be set after add_routes. read_setup_file hashes and measures the setup program beforehand, and
 * the feed repeats those figures.
 */
#include "service.h"

#include <fstream>
#include <memory>
#include <system_error>

#include "address.h"
#include "base/codec_bytes.h"
#include "base/file.h"
#include "base/json.h"
#include "base/phc.h"

namespace service {
namespace {

using base::Json;

// No request of this service nests deeper than a few levels; a deeper body is refused before
// anything walks it.
constexpr size_t k_body_depth = 16;

void reply(httplib::Response& res, int status, const Json& body) {
    res.status = status;
    res.set_content(base::dump_compact(body), "application/json");
}

// The status goes out twice, as the HTTP status and as "code" in the body. Failed grants on the
// token route do not use this form: they answer with "error" and "error_description" instead.
void refuse(httplib::Response& res, int status, const std::string& code, const std::string& msg) {
    reply(res, status, {{"code", status}, {"error_code", code}, {"msg", msg}});
}

void refuse_address(httplib::Response& res) {
    refuse(res, 400, "validation_failed", "Unable to validate email address: invalid format");
}

using BodyHandler = std::function<void(const httplib::Request&, httplib::Response&, const Json&)>;

// A handler of a request whose body is a JSON object.
httplib::Server::Handler with_body(BodyHandler handler) {
    // The returned lambda owns the handler, because the server calls it long after with_body has
    // returned. The handler runs only with a parsed object, so it can look up keys without
    // checking the type of the body again.
    return [handler = std::move(handler)](const httplib::Request& req, httplib::Response& res) {
        auto body = base::parse_json_strict(req.body, k_body_depth);
        if (!body || !body->is_object())
            return refuse(res, 400, "bad_json",
                          "Could not parse request body as JSON: it must be one object, nested "
                          "at most " +
                              std::to_string(k_body_depth) + " levels.");
        handler(req, res, *body);
    };
}

// A missing key, a value of another type and an empty string all come back as empty. Handlers
// therefore need one check for the three cases: a sign-up without "password" fails the length test
// like one with a short password.
std::string text(const Json& o, const char* key) {
    auto it = o.find(key);
    return it != o.end() && it->is_string() ? it->get<std::string>() : std::string();
}

// Shared by the session replies and the password change. It picks its fields by name, so the
// password hash in User stays out of every reply built from it.
Json user_json(const User& u) {
    return {
        {"id", u.id}, {"email", u.email}, {"user_metadata", {{"display_name", u.display_name}}}};
}

Json session_json(const Tokens& t, const User& u) {
    return {{"access_token", t.access},
            {"refresh_token", t.refresh},
            {"token_type", "bearer"},
            {"expires_in", t.expires_in},
            {"user", user_json(u)}};
}

// The scheme is matched with its exact case and one space, seven characters in all. Any other
// header, or none, gives an empty token, which the callers hand to the store like any other.
std::string bearer(const httplib::Request& req) {
    const std::string h = req.get_header_value("Authorization");
    return h.starts_with("Bearer ") ? h.substr(7) : std::string();
}

// The id of "id=eq.<id>" in the query, decoded.
std::string row_id(const httplib::Request& req) {
    const std::string v = req.get_param_value("id");
    return v.starts_with("eq.") ? v.substr(3) : std::string();
}

// Both the feed's address and the download route build the name here, so the two agree: version
// 0.3.20 gives "Vyreshell-Setup-0.3.20.exe". The version may hold only letters, digits, dots and
// hyphens, or the download route's pattern does not match the address the feed gives.
std::string setup_file_name(const std::string& version) {
    return "Vyreshell-Setup-" + version + ".exe";
}

}  // namespace

std::string build_version() {
    return VYRE_VERSION;
}

base::Result<SetupFile> read_setup_file(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    if (!in)
        return base::err("cannot read the setup program " + path.string());
    base::Sha256 digest;
    SetupFile f{path, "", 0};
    std::string block(1 << 20, '\0');
    while (in) {
        // The last read usually comes up short and sets the fail bit, but gcount still tells how
        // many bytes arrived, so they are hashed and counted before the loop ends. A file of 2.5
        // MiB takes blocks of 1 MiB, 1 MiB and 0.5 MiB; one of exactly 2 MiB ends with a read of 0
        // bytes.
        in.read(block.data(), static_cast<std::streamsize>(block.size()));
        const auto n = static_cast<size_t>(in.gcount());
        digest.add(std::string_view(block.data(), n));
        f.size += n;
    }
    // End of file also leaves the stream failed, so only bad() tells a real read error from a
    // normal end. Without this check a partly read file would be offered with the hash and size of
    // its first part.
    if (in.bad())
        return base::err("cannot read the setup program " + path.string());
    f.sha256 = digest.hex();
    return f;
}

void add_routes(httplib::Server& server, Service& s) {
    Store& store = s.store;
    // A failed database step ends its request with an error, never with a reply that claims it.
    server.set_exception_handler([](const httplib::Request&, httplib::Response& res,
                                    std::exception_ptr ep) {
        std::string what = "unknown error";
        // The exception arrives as a pointer and must be thrown again to reach its message.
        // Something not derived from std::exception keeps the text "unknown error".
        try {
            std::rethrow_exception(ep);
        } catch (const std::exception& e) {
            what = e.what();
        } catch (...) {
        }
        refuse(res, 500, "unexpected_failure", "The account database couldn't be used: " + what);
    });
    server.set_pre_routing_handler([&s](const httplib::Request& req, httplib::Response& res) {
        // Public pictures and the update routes are served without the client key. Unhandled lets
        // httplib go on to the routes; Handled ends the request with the reply already set.
        if (req.path.starts_with("/storage/v1/object/public/") || req.path.starts_with("/updates/"))
            return httplib::Server::HandlerResponse::Unhandled;
        if (req.get_header_value("apikey") != s.key) {
            reply(res, 401, {{"message", "Invalid API key"}});
            return httplib::Server::HandlerResponse::Handled;
        }
        return httplib::Server::HandlerResponse::Unhandled;
    });

    server.Post(
        "/auth/v1/signup",
        with_body([&](const httplib::Request&, httplib::Response& res, const Json& b) {
            const std::string email = text(b, "email");
            const std::string password = text(b, "password");
            if (!is_address(email))
                return refuse_address(res);
            if (password.size() < 6)
                return refuse(res, 422, "weak_password",
                              "Password should be at least 6 characters.");
            // The contains check must come first, since operator[] on a const Json needs the key
            // to exist. If "data" is there but is no object, find inside text finds nothing and
            // the name stays empty.
            const std::string name = b.contains("data") ? text(b["data"], "display_name") : "";
            auto hash = base::phc_hash(password);
            if (!hash)
                return refuse(res, 500, "unexpected_failure", hash.error());
            // There is no lookup beforehand: add_user itself reports that the address cannot be
            // added, and an empty result is answered as a duplicate.
            auto user = store.add_user(email, *hash, name);
            if (!user)
                return refuse(res, 422, "user_already_exists", "User already registered");
            s.log("signed up " + email + " (confirmed at once: this service sends no mail)");
            reply(res, 200, session_json(store.new_session(user->id), *user));
        }));

    // Two grants share this route, chosen by the query and not by the body. Both end in a new
    // session reply; any other grant_type falls through to the refusal at the end.
    server.Post("/auth/v1/token",
                with_body([&](const httplib::Request& req, httplib::Response& res, const Json& b) {
                    const std::string grant = req.get_param_value("grant_type");
                    if (grant == "password") {
                        const std::string email = text(b, "email");
                        if (!is_address(email))
                            return refuse_address(res);
                        auto user = store.user_by_email(email);
                        // An unknown address and a wrong password get the same reply. The user is
                        // tested first, so the hash is read only when there is one.
                        if (!user || !base::verify_phc(user->hash, text(b, "password")))
                            return reply(res, 400,
                                         {{"error", "invalid_grant"},
                                          {"error_description", "Invalid login credentials"}});
                        return reply(res, 200, session_json(store.new_session(user->id), *user));
                    }
                    if (grant == "refresh_token") {
                        auto renewed = store.refresh(text(b, "refresh_token"));
                        // renewed holds the new tokens first and the user's id second. The user is
                        // looked up again by that id because the reply carries the user's fields;
                        // if either step finds nothing, the grant is refused.
                        auto user = renewed ? store.user_by_id(renewed->second) : std::nullopt;
                        if (!user)
                            return reply(
                                res, 400,
                                {{"error", "invalid_grant"},
                                 {"error_description", "Invalid Refresh Token: Already Used"}});
                        return reply(res, 200, session_json(renewed->first, *user));
                    }
                    refuse(res, 400, "validation_failed", "unsupported grant_type");
                }));

    // An address with no account is answered as one with, so that nobody learns which have.
    server.Post("/auth/v1/recover",
                with_body([&](const httplib::Request&, httplib::Response& res, const Json& b) {
                    const std::string email = text(b, "email");
                    if (!is_address(email))
                        return refuse_address(res);
                    if (auto user = store.user_by_email(email)) {
                        // The remainder lies between 0 and 899999, so the code runs from 100000 to
                        // 999999 and has six digits with no leading zero. Hex ffffff, for example,
                        // is 16777215, leaves 577215 and gives 677215.
                        const std::string code = std::to_string(
                            100000 + std::stoul(random_hex(3), nullptr, 16) % 900000);
                        // The code is filed under the address as the store holds it, not as it was
                        // typed. The verify route passes the same stored form to take_code, so the
                        // two requests need not spell the address alike.
                        store.set_code(user->email, code);
                        s.log("recovery code for " + user->email + ": " + code);
                    }
                    reply(res, 200, Json::object());
                }));

    server.Post("/auth/v1/verify",
                with_body([&](const httplib::Request&, httplib::Response& res, const Json& b) {
                    const std::string email = text(b, "email");
                    if (!is_address(email))
                        return refuse_address(res);
                    auto user = store.user_by_email(email);
                    // The order matters: take_code runs only for the recovery type and an existing
                    // user, whose address it needs. A wrong type, an unknown address and a wrong
                    // code are all answered alike.
                    if (text(b, "type") != "recovery" || !user ||
                        !store.take_code(user->email, text(b, "token")))
                        return refuse(res, 403, "otp_expired", "Token has expired or is invalid");
                    reply(res, 200, session_json(store.new_session(user->id), *user));
                }));

    server.Put("/auth/v1/user",
               with_body([&](const httplib::Request& req, httplib::Response& res, const Json& b) {
                   auto user = store.user_by_access(bearer(req));
                   if (!user)
                       return refuse(res, 401, "bad_jwt", "invalid JWT: token is expired");
                   const std::string password = text(b, "password");
                   if (password.size() < 6)
                       return refuse(res, 422, "weak_password",
                                     "Password should be at least 6 characters.");
                   // The stored value is a hash, so the new password can only be compared with the
                   // old one by verifying it against that hash, before a new one is made.
                   if (base::verify_phc(user->hash, password))
                       return refuse(res, 422, "same_password",
                                     "New password should be different from the old password.");
                   auto hash = base::phc_hash(password);
                   if (!hash)
                       return refuse(res, 500, "unexpected_failure", hash.error());
                   store.set_hash(user->id, *hash);
                   // user was read before the change, but user_json shows only the id, address and
                   // display name, none of which the new hash touches.
                   reply(res, 200, user_json(*user));
               }));

    // This route takes no JSON body, so it does without with_body. The reply is 204 whether or not
    // the token named a session.
    server.Post("/auth/v1/logout", [&](const httplib::Request& req, httplib::Response& res) {
        store.end_session(bearer(req));
        res.status = 204;
    });

    server.Get("/rest/v1/profiles", [&](const httplib::Request& req, httplib::Response& res) {
        if (!store.user_by_access(bearer(req)))
            return refuse(res, 401, "bad_jwt", "invalid JWT");
        auto row = store.user_by_id(row_id(req));
        // Starting as an array makes an unknown id answer [] instead of null, and a known one an
        // array of a single object. An empty avatar_url is sent as null.
        Json rows = Json::array();
        if (row)
            rows.push_back(
                {{"display_name", row->display_name},
                 {"avatar_url", row->avatar_url.empty() ? Json() : Json(row->avatar_url)}});
        reply(res, 200, rows);
    });

    server.Patch("/rest/v1/profiles",
                 with_body([&](const httplib::Request& req, httplib::Response& res, const Json& b) {
                     auto user = store.user_by_access(bearer(req));
                     // The row named in the query must be the caller's own; without this
                     // comparison a session could change another user's profile.
                     if (!user || user->id != row_id(req))
                         return refuse(res, 401, "bad_jwt", "permission denied for table profiles");
                     // The optionals keep "not sent" apart from "sent empty": {"display_name": ""}
                     // passes an empty name and no avatar. A value that is not a string counts as
                     // not sent.
                     std::optional<std::string> name, avatar;
                     if (b.contains("display_name") && b["display_name"].is_string())
                         name = b["display_name"].get<std::string>();
                     if (b.contains("avatar_url") && b["avatar_url"].is_string())
                         avatar = b["avatar_url"].get<std::string>();
                     store.set_profile(user->id, name, avatar);
                     res.status = 204;
                 }));

    server.Post(R"(/storage/v1/object/avatars/([A-Za-z0-9-]+)\.png)",
                [&](const httplib::Request& req, httplib::Response& res) {
                    auto user = store.user_by_access(bearer(req));
                    // The name in the path must be the caller's id, so a user writes only their
                    // own picture. The file is then named from the id in the store.
                    if (!user || user->id != req.matches[1].str())
                        return refuse(res, 403, "unauthorized",
                                      "new row violates row-level security policy");
                    if (auto written = base::write_file_atomic(
                            s.data / "avatars" / (user->id + ".png"), req.body);
                        !written)
                        return refuse(res, 500, "internal", written.error());
                    reply(res, 200, {{"Key", "avatars/" + user->id + ".png"}});
                });

    server.Get(R"(/storage/v1/object/public/avatars/([A-Za-z0-9-]+)\.png)",
               [&](const httplib::Request& req, httplib::Response& res) {
                   // The route's pattern admits only letters, digits and hyphens before ".png", so
                   // the name can hold no separator or dot and the file read lies directly in the
                   // avatars folder.
                   auto bytes =
                       base::read_file(s.data / "avatars" / (req.matches[1].str() + ".png"));
                   if (!bytes)
                       return reply(res, 404, {{"message", "Object not found"}});
                   // Lets pages of any origin read the picture's bytes.
                   res.set_header("Access-Control-Allow-Origin", "*");
                   res.set_content(*bytes, "image/png");
               });

    server.Post("/functions/v1/delete-account",
                with_body([&](const httplib::Request& req, httplib::Response& res, const Json& b) {
                    auto user = store.user_by_access(bearer(req));
                    if (!user)
                        return refuse(res, 401, "bad_jwt", "invalid JWT");
                    if (text(b, "confirm") != "DELETE")
                        return reply(res, 400, {{"ok", false}});
                    std::error_code ec;
                    // The error code overload keeps a failed removal from throwing, so the account
                    // is still deleted when its picture cannot be removed. A user without a
                    // picture is no error here.
                    std::filesystem::remove(s.data / "avatars" / (user->id + ".png"), ec);
                    store.delete_user(user->id);
                    s.log("deleted the account of " + user->email);
                    reply(res, 200, {{"ok", true}});
                }));

    // The feed names the running version and the setup program it was given, so a shell pointed
    // here is up to date and could still fetch and verify what the feed names.
    server.Get("/updates/latest.json", [&](const httplib::Request&, httplib::Response& res) {
        if (!s.setup)
            return reply(
                res, 503,
                {{"message", "No setup program to offer: start the service with --setup <file>."}});
        reply(res, 200,
              {{"version", s.version},
               {"date", "2026-11-23"},
               {"title", "This version"},
               {"url", s.base_url + "/updates/" + setup_file_name(s.version)},
               {"sha256", s.setup->sha256},
               {"size", s.setup->size}});
    });

    // This pattern also matches "latest.json". httplib tries routes in the order they were
    // registered, so the feed must stay above; the other way round, its request would end in the
    // 404 below.
    server.Get(R"(/updates/([A-Za-z0-9.-]+))",
               [&](const httplib::Request& req, httplib::Response& res) {
                   if (!s.setup || req.matches[1].str() != setup_file_name(s.version))
                       return reply(res, 404, {{"message", "Object not found"}});
                   // Shared because httplib calls the content provider after this handler has
                   // returned, and because a std::function must be copyable while an ifstream is
                   // not. Each request opens its own stream, so parallel downloads do not move
                   // each other's position.
                   auto in = std::make_shared<std::ifstream>(s.setup->path, std::ios::binary);
                   if (!*in)
                       return reply(res, 500, {{"message", "The setup program can't be read."}});
                   res.set_content_provider(
                       s.setup->size, "application/octet-stream",
                       [in](size_t offset, size_t length, httplib::DataSink& sink) {
                           // httplib calls this again with a new offset until the promised size is
                           // sent, and each call gives at most 64 KiB: 150000 bytes go out as
                           // 65536, 65536 and 18928.
                           std::string block(std::min<size_t>(length, 1 << 16), '\0');
                           in->seekg(static_cast<std::streamoff>(offset));
                           in->read(block.data(), static_cast<std::streamsize>(block.size()));
                           const auto n = static_cast<size_t>(in->gcount());
                           // Reading nothing answers false, which ends the transfer. That happens
                           // when the file has become shorter than the size measured at the start;
                           // answering true would have httplib ask again without progress.
                           return n > 0 && sink.write(block.data(), n);
                       });
               });
}

}  // namespace service
