/*
 * Sends the account commands to the account service and keeps the local account record in step
 * with its answers. Most commands check their input, obtain a session or build a request, and
 * touch the local record only after the server has agreed. The unlock code is handled locally: its
 * hash and count of wrong tries live in the record, while pin_unlocked and the counters here hold
 * the state of this run. Setting and checking a code share g_pin_lock, so counts and lock-out
 * change together.
 */
#include "shell/account/account_commands.h"

#include <algorithm>
#include <cmath>
#include <mutex>

#include "base/file.h"
#include "base/image.h"
#include "base/json.h"
#include "base/phc.h"
#include "base/url_text.h"
#include "base/utf.h"
#include "shell/account/account_session.h"

namespace shell::account {
namespace {

constexpr std::string_view k_wrong_code = "That code is wrong or has expired. Request a new one.";

// Folds only A to Z; every other byte must match exactly, so the result doesn't depend on the
// locale.
bool ascii_equal_folded(std::string_view a, std::string_view b) {
    if (a.size() != b.size())
        return false;
    for (size_t i = 0; i < a.size(); ++i) {
        auto fold = [](char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c + 32) : c; };
        if (fold(a[i]) != fold(b[i]))
            return false;
    }
    return true;
}

base::Status failed(const AccountError& e) {
    return base::err(e.message);
}

std::string support_text() {
    return std::string(k_support_site) + " and it'll be deleted for you.";
}

// Wrong codes of this run, beside the stored count: a file that can't be written must not give
// the guesser more tries. After the tenth, no code is taken for the rest of the run.
std::mutex g_pin_lock;
uint32_t g_run_fails = 0;
// Outside tests this is cleared only when account_set_pin has saved a new code. Like g_run_fails,
// it is read and written under g_pin_lock.
bool g_run_locked_out = false;

}  // namespace

base::Status account_sign_in(std::string_view email, std::string_view password) {
    // The email is trimmed, but the password is sent exactly as typed because spaces may belong to
    // it.
    const std::string_view e = trim_space(email);
    if (e.empty() || password.empty())
        return base::err("Enter your email and password.");
    auto reply = account_request({"POST", "/auth/v1/token?grant_type=password",
                                  base::Json{{"email", e}, {"password", password}}, std::nullopt});
    if (!reply.ok())
        return failed(reply.error);
    return parse_account_session(*reply.value, false);
}

base::Status account_sign_up(std::string_view email, std::string_view password,
                             std::string_view name) {
    const std::string_view e = trim_space(email);
    if (password.size() < 6 || e.empty())
        return base::err("Enter an email and a password of at least 6 characters.");
    // The display name travels as nested user data beside the credentials. It may be empty, as
    // only the email and password are checked.
    base::Json body{{"email", e},
                    {"password", password},
                    {"data", base::Json{{"display_name", trim_space(name)}}}};
    auto reply = account_request({"POST", "/auth/v1/signup", std::move(body), std::nullopt});
    if (!reply.ok())
        return failed(reply.error);
    return parse_account_session(*reply.value, false);
}

base::Status account_recover(std::string_view email) {
    const std::string_view e = trim_space(email);
    if (e.empty())
        return base::err("Enter your email.");
    auto reply =
        account_request({"POST", "/auth/v1/recover", base::Json{{"email", e}}, std::nullopt});
    if (!reply.ok())
        return failed(reply.error);
    return {};
}

base::Status account_reset(std::string_view email, std::string_view code,
                           std::string_view password) {
    const std::string_view e = trim_space(email);
    const std::string_view c = trim_space(code);
    if (password.size() < 6 || c.empty())
        return base::err("Enter the code and a new password of at least 6 characters.");
    std::string token;
    const AccountState stored = load_account();
    if (stored.signed_in() && ascii_equal_folded(stored.email, e)) {
        auto session = require_session();
        if (!session)
            return base::err(session.error());
        token = session->token;
    } else {
        auto reply = account_request({"POST", "/auth/v1/verify",
                                      base::Json{{"type", "recovery"}, {"email", e}, {"token", c}},
                                      std::nullopt});
        if (!reply.ok())
            return failed(reply.error);
        const base::Json& v = *reply.value;
        // A reply can succeed and still carry no usable token. The type is checked before get, and
        // a missing, non-string or empty token is reported as a wrong code.
        if (!v.is_object() || !v.contains("access_token") || !v["access_token"].is_string() ||
            v["access_token"].get<std::string>().empty())
            return base::err(std::string(k_wrong_code));
        token = v["access_token"].get<std::string>();
        // The session from the reply is taken over before the password is changed, because the
        // recovery code has been used by now. That is why the message for a failed change below
        // can offer another try without a new code.
        if (auto stored_session = parse_account_session(v, false); !stored_session)
            return stored_session;
    }
    auto changed =
        account_request({"PUT", "/auth/v1/user", base::Json{{"password", password}}, token});
    if (!changed.ok())
        return base::err(changed.error.message +
                         " Your code was accepted, so you can try again without a new one.");
    return {};
}

// Telling the server is best effort: without a session, or when the request fails, the local
// record is still removed, so signing out works offline. The status reports only that removal.
base::Status account_sign_out() {
    if (auto session = require_session())
        (void)account_request(
            {"POST", "/auth/v1/logout?scope=local", base::Json::object(), session->token});
    pin_unlocked = false;
    return remove_account_file();
}

base::Status account_delete() {
    auto session = require_session();
    if (!session)
        return base::err(session.error());
    auto reply = account_request({"POST", "/functions/v1/delete-account",
                                  base::Json{{"confirm", "DELETE"}}, session->token});
    if (!reply.ok())
        return base::err("Couldn't delete your account right now (" + reply.error.message +
                         "). Ask in the support chat at " + support_text());
    // The local record goes only after the server answers with "ok" set to exactly true. Any other
    // reply, even a successful one, leaves the user signed in and points to support.
    const base::Json& v = *reply.value;
    if (!v.is_object() || !v.contains("ok") || v["ok"] != base::Json(true))
        return base::err("Couldn't delete your account right now. Ask in the support chat at " +
                         support_text());
    pin_unlocked = false;
    return remove_account_file();
}

base::Status account_set_display_name(std::string_view name) {
    auto session = require_session();
    if (!session)
        return base::err(session.error());
    const std::string trimmed(trim_space(name));
    auto reply = account_request(
        {"PATCH", "/rest/v1/profiles?id=eq." + base::percent_encode_unreserved(session->state.uid),
         base::Json{{"display_name", trimmed}}, session->token});
    if (!reply.ok())
        return failed(reply.error);
    // Another account may have signed in while the request ran. The uid is compared inside the
    // update, and on a mismatch the callback answers false so that this name doesn't land in the
    // other account's record.
    const std::string uid = session->state.uid;
    return update_account([&](AccountState& s) {
        if (s.uid != uid)
            return false;
        s.displayName = trimmed;
        return true;
    });
}

base::Result<std::string> avatar_png(std::string_view bytes) {
    // A camera photo is decoded reduced: the picture ends up 256 pixels a side.
    base::image::DecodeOptions options;
    options.fit_width = options.fit_height = 256;
    options.cover = true;
    auto decoded = base::image::decode(bytes, options);
    if (!decoded)
        return base::err("That file isn't an image Vyreshell can read.");
    // Fill 256 x 256: scale by the larger factor, then cut out the middle.
    const double scale = std::max(256.0 / decoded->width, 256.0 / decoded->height);
    const auto side = [&](uint32_t v) {
        return static_cast<uint32_t>(std::max(1.0, std::round(v * scale)));
    };
    const uint32_t w = side(decoded->width), h = side(decoded->height);
    const base::image::Rgba scaled = base::image::resize_lanczos3(*decoded, w, h);
    const uint32_t x = h > w ? 0 : (w > 256 ? (w - 256) / 2 : 0);
    const uint32_t y = h > w ? (h > 256 ? (h - 256) / 2 : 0) : 0;
    return base::image::encode_png(base::image::crop(scaled, x, y, 256, 256));
}

// Works in three steps: the upload, the address in the server's profile row, then the local
// record. A failure stops there without undoing earlier steps, so the stored picture may already
// be replaced when an error comes back.
base::Result<std::string> account_set_avatar(const std::string& path) {
    auto session = require_session();
    if (!session)
        return base::err(session.error());
    // The page names the file: only a plain picture file of at most a wallpaper's size is read.
    auto bytes = base::read_regular_file(path, 40ull << 20);
    if (!bytes)
        return base::err("Couldn't read that image: " + bytes.error());
    auto png = avatar_png(*bytes);
    if (!png)
        return base::err(png.error());
    const std::string object = base::percent_encode_unreserved(session->state.uid) + ".png";
    // The request is built by hand because the body is raw PNG bytes, whereas account_request is
    // given JSON. The object name is the same for every upload of an account, so x-upsert is
    // needed to replace the earlier picture.
    base::http::Request upload =
        account_http_request("POST", "/storage/v1/object/avatars/" + object);
    upload.headers.emplace_back("Authorization", "Bearer " + session->token);
    upload.headers.emplace_back("Content-Type", "image/png");
    upload.headers.emplace_back("x-upsert", "true");
    upload.body = std::move(*png);
    auto sent = base::http::fetch(upload);
    if (!sent)
        return base::err("Couldn't reach the account server. Check your internet and try again.");
    if (!sent->ok())
        return base::err("Upload failed. Is the public 'avatars' bucket set up? " +
                         base::utf8_prefix(sent->body, 200));
    // The object's path doesn't change between pictures, so the time in the query gives each
    // upload a new address and a cached old picture isn't shown. Two uploads within the same
    // second get the same address.
    const std::string url = account_base_url() + "/storage/v1/object/public/avatars/" + object +
                            "?v=" + std::to_string(unix_time_secs());
    auto row = account_request(
        {"PATCH", "/rest/v1/profiles?id=eq." + base::percent_encode_unreserved(session->state.uid),
         base::Json{{"avatar_url", url}}, session->token});
    if (!row.ok())
        return base::err(row.error.message);
    const std::string uid = session->state.uid;
    auto saved = update_account([&](AccountState& s) {
        if (s.uid != uid)
            return false;
        s.avatarUrl = url;
        return true;
    });
    if (!saved)
        return base::err(saved.error());
    return url;
}

// Replacing an existing code needs pin_unlocked, which a correct account_verify_pin sets in this
// run. The first code needs only a signed-in account.
base::Status account_set_pin(std::string_view pin) {
    const std::string_view code = trim_space(pin);
    bool digits = code.size() >= 4 && code.size() <= 10;
    for (char c : code)
        digits = digits && c >= '0' && c <= '9';
    if (!digits)
        return base::err("Your code must be 4 to 10 digits.");
    const AccountState seen = load_account();
    if (!seen.signed_in())
        return base::err("Sign in before setting a code.");
    if (!seen.pinHash.empty() && !pin_unlocked)
        return base::err("Enter your current code first.");
    // Password hashing is slow by design, so it runs before g_pin_lock is taken and doesn't hold
    // up a check. The price is that the conditions above must be tested again inside the update.
    auto hash = base::phc_hash(code);
    if (!hash)
        return base::err(hash.error());
    std::lock_guard pin_lock(g_pin_lock);
    // Carries a refusal out of the callback, whose false answer alone couldn't tell the user why
    // nothing was saved.
    std::optional<std::string> refused;
    auto saved = update_account([&](AccountState& s) {
        // The record may have changed while the hash was made.
        if (!s.signed_in()) {
            refused = "Sign in before setting a code.";
            return false;
        }
        if (!s.pinHash.empty() && !pin_unlocked) {
            refused = "Enter your current code first.";
            return false;
        }
        s.pinHash = *hash;
        s.pinFails = 0;
        return true;
    });
    if (refused)
        return base::err(*refused);
    if (!saved)
        return saved;
    // The counters are cleared only after the new hash is stored; a failed save keeps both the old
    // code and the tries already used.
    g_run_fails = 0;
    g_run_locked_out = false;
    pin_unlocked = true;
    return {};
}

bool account_verify_pin(std::string_view pin) {
    // One check at a time, so a burst of guesses can't all read the same count.
    std::lock_guard pin_lock(g_pin_lock);
    const AccountState seen = load_account();
    if (!seen.signed_in() || seen.pinHash.empty())
        return false;
    // Tested before the hash, so once locked out even the right code is refused, including when
    // the record could not be removed.
    if (g_run_locked_out)
        return false;
    if (base::verify_phc(seen.pinHash, trim_space(pin))) {
        pin_unlocked = true;
        g_run_fails = 0;
        if (seen.pinFails != 0)
            (void)update_account([](AccountState& s) {
                s.pinFails = 0;
                return true;
            });
        return true;
    }
    // Takes the higher of the two counts: 3 stored and 5 in this run make this the sixth failure.
    // If writes keep failing, the run's count still reaches ten; after a restart, the stored count
    // carries on.
    const uint32_t fails = std::max(seen.pinFails, g_run_fails) + 1;
    g_run_fails = fails;
    if (fails < 10) {
        (void)update_account([&](AccountState& s) {
            // The maximum keeps a higher count that reached the record since it was loaded from
            // being lowered.
            s.pinFails = std::max(s.pinFails, fails);
            return true;
        });
        return false;
    }
    // The tenth failure drops the whole account record, not just the code, so the user has to sign
    // in again. The lock-out is set first and holds even if the removal fails.
    g_run_locked_out = true;
    pin_unlocked = false;
    (void)remove_account_file();
    return false;
}

AccountStatus account_status() {
    const AccountState s = load_account();
    AccountStatus out;
    out.signedIn = s.signed_in();
    out.email = s.email;
    out.displayName = s.displayName;
    out.avatarUrl = s.avatarUrl;
    out.hasPin = !s.pinHash.empty();
    // Three failures leave 7 tries. The test for 10 or more keeps the unsigned subtraction from
    // wrapping round to a huge number.
    out.pinTriesLeft = s.pinFails >= 10 ? 0 : 10 - s.pinFails;
    return out;
}

// Written by hand to fix the member order. The texts go through dump_compact, which adds the
// quotes and escapes what they contain.
std::string account_status_json(const AccountStatus& s) {
    std::string out = "{\"enabled\":true,\"signedIn\":";
    out += s.signedIn ? "true" : "false";
    out += ",\"email\":" + base::dump_compact(s.email);
    out += ",\"displayName\":" + base::dump_compact(s.displayName);
    out += ",\"avatarUrl\":" + base::dump_compact(s.avatarUrl);
    out += ",\"hasPin\":";
    out += s.hasPin ? "true" : "false";
    out += ",\"pinTriesLeft\":" + std::to_string(s.pinTriesLeft) + "}";
    return out;
}

namespace test_hooks {
void reset_pin_counts() {
    std::lock_guard pin_lock(g_pin_lock);
    g_run_fails = 0;
    g_run_locked_out = false;
}
}  // namespace test_hooks

}  // namespace shell::account
