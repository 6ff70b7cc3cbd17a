/*
 * Keeps one signed-in account session on disk and talks to the service that issues it. A token
 * reply goes through parse_account_session, which fills in the profile details and saves the
 * protected record. Later calls go through require_session or check_account_session, which load
 * that record and renew it when its access token is close to expiry. Two locks are used:
 * g_refresh_lock spans a whole renewal including its network calls, while g_account_lock covers
 * the file work and is taken inside it, so the order is refresh lock first. A reply marked
 * rejected ends the session; other failures leave the stored record alone.
 */
#include "shell/account/account_session.h"

#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <mutex>
#include <system_error>
#include <thread>

#include "base/codec.h"
#include "base/codec_bytes.h"
#include "base/file.h"
#include "base/threads.h"
#include "base/url_text.h"
#include "base/utf.h"
#include "shell/account/account.h"
#include "shell/account/records.h"
#include "shell/services/protect.h"
#include "shell/settings/data_dir.h"

namespace shell::account {

std::atomic<bool> pin_unlocked{false};

namespace {

constexpr std::string_view k_unreachable =
    "Couldn't reach the account server. Check your internet and try again.";
constexpr std::string_view k_confirm_first =
    "Check your email to confirm your account, then sign in.";
constexpr int64_t k_fresh_margin = 60;
// 30 days in seconds: 30 * 86,400 = 2,592,000.
constexpr int64_t k_offline_grace = 2'592'000;

// Every read-change-write of account.json in this process.
std::mutex g_account_lock;
// One renewal at a time: a service that rotates refresh tokens refuses the second use of one.
std::mutex g_refresh_lock;

// A variable that is set but empty counts as unset, so the built-in value is used.
std::string env_or(const char* name, std::string_view fallback) {
    const char* v = std::getenv(name);
    return v && *v ? std::string(v) : std::string(fallback);
}

// The moment from which a token counts as stale, a minute before its real expiry so that it
// doesn't run out during a request. With expiresAt 1000 this gives 940; with 60 or less it gives
// 0, which is_fresh treats as stale.
int64_t fresh_until(const AccountState& s) {
    return s.expiresAt > k_fresh_margin ? s.expiresAt - k_fresh_margin : 0;
}

bool is_fresh(const AccountState& s) {
    return static_cast<int64_t>(unix_time_secs()) < fresh_until(s);
}

// Negative numbers, fractions and non-numbers give nullopt, so the caller can use its fallback.
// Unsigned values too large for int64_t are capped at INT64_MAX before the cast, which would
// otherwise turn them negative.
std::optional<int64_t> non_negative_integer(const base::Json& v) {
    if (v.is_number_unsigned())
        return static_cast<int64_t>(std::min<uint64_t>(v.get<uint64_t>(), INT64_MAX));
    if (v.is_number_integer() && v.get<int64_t>() >= 0)
        return v.get<int64_t>();
    return std::nullopt;
}

// A missing key, a value of another type and a parent that isn't an object all give the empty
// string, so callers can pass in parts of a reply without checking their shape first.
std::string string_member(const base::Json& object, const char* key) {
    if (!object.is_object())
        return {};
    auto it = object.find(key);
    return it != object.end() && it->is_string() ? it->get<std::string>() : std::string();
}

// The caller holds g_account_lock. The text is protected before the file is touched, so a failure
// there leaves the stored record as it was.
base::Status save_account_locked(const AccountState& state) {
    auto text = services::protect_secret(account_json(state));
    if (!text)
        return base::err(text.error());
    return base::write_file_atomic(account_path(), *text, ".tmp");
}

base::Status remove_account_file_locked() {
    std::error_code ec;
    // remove returns false without an error when there was no file, so !ec counts as success too.
    if (std::filesystem::remove(account_path(), ec) || !ec ||
        ec == std::errc::no_such_file_or_directory)
        return {};
    // Still there: the signed-out record takes its place, so the session is gone all the same.
    return save_account_locked(AccountState{});
}

}  // namespace

std::string account_base_url() {
    std::string url = env_or("VYRE_ACCOUNT_URL", VYRE_ACCOUNT_BASE_URL);
    // Request paths start with a slash, so a base ending in one would give a double slash where
    // the two are joined.
    while (!url.empty() && url.back() == '/')
        url.pop_back();
    return url;
}

std::string account_origin() {
    const std::string url = account_base_url();
    const size_t scheme = url.find("://");
    const size_t path = scheme == std::string::npos ? std::string::npos : url.find('/', scheme + 3);
    return path == std::string::npos ? url : url.substr(0, path);
}

std::string account_picture() {
    const AccountState s = load_account();
    return s.signed_in() ? s.avatarUrl : std::string();
}

std::string account_name() {
    const AccountState s = load_account();
    return s.signed_in() ? s.displayName : std::string();
}

std::string account_client_key() {
    return env_or("VYRE_ACCOUNT_KEY", VYRE_ACCOUNT_CLIENT_KEY);
}

uint64_t unix_time_secs() {
    const auto now = std::chrono::system_clock::now().time_since_epoch();
    const auto secs = std::chrono::duration_cast<std::chrono::seconds>(now).count();
    // A clock set before 1970 gives 0 instead of wrapping round to a huge unsigned value.
    return secs < 0 ? 0 : static_cast<uint64_t>(secs);
}

std::filesystem::path account_path() {
    return settings::data_dir() / "account.json";
}

// Takes no lock, which lets update_account and parse_account_session call it while they hold
// g_account_lock. Files over 1 MiB, text that can't be unprotected and records that don't parse
// all come back as signed out.
AccountState load_account() {
    auto text = base::read_regular_file(account_path(), 1u << 20);
    if (!text)
        return {};
    auto plain = services::unprotect_api_key(*text);
    if (!plain)
        return {};
    auto state = parse_account_json(*plain);
    return state ? std::move(*state) : AccountState{};
}

base::Status save_account(const AccountState& state) {
    std::lock_guard lock(g_account_lock);
    return save_account_locked(state);
}

// The lock isn't recursive, so change must not call save_account, update_account or
// remove_account_file; that would deadlock. It gets the signed-out default when no record could be
// loaded.
base::Status update_account(const std::function<bool(AccountState&)>& change) {
    std::lock_guard lock(g_account_lock);
    AccountState state = load_account();
    if (!change(state))
        return {};
    return save_account_locked(state);
}

base::Status remove_account_file() {
    std::lock_guard lock(g_account_lock);
    return remove_account_file_locked();
}

// Matches lower-case fragments in order and the first hit wins. A message that matches none is
// returned unchanged, in its original case.
std::string account_error_text(std::string_view message) {
    const std::string m = base::to_lower(message);
    auto has = [&](std::string_view part) { return m.find(part) != std::string::npos; };
    if (has("invalid login"))
        return "Wrong email or password.";
    if (has("already registered") || has("already been registered"))
        return "That email already has an account. Try signing in.";
    if (has("token has expired") || (has("invalid") && has("token")))
        return "That code is wrong or has expired. Request a new one.";
    if (has("email not confirmed"))
        return "Confirm your email first \u2014 check your inbox.";
    if (has("same_password") || has("different from the old password"))
        return "Choose a password different from your old one.";
    if (has("should be at least"))
        return "Pick a longer password (at least 6 characters).";
    return std::string(message);
}

base::http::Request account_http_request(std::string method, std::string path) {
    base::http::Request r;
    r.method = std::move(method);
    r.url = account_base_url() + path;
    r.user_agent = "Vyreshell";
    r.connect_timeout_ms = 5000;
    r.total_timeout_ms = 12000;
    r.headers.emplace_back("apikey", account_client_key());
    return r;
}

AccountResult<base::Json> account_request(const AccountCall& call) {
    base::http::Request r = account_http_request(call.method, call.path);
    if (call.token)
        r.headers.emplace_back("Authorization", "Bearer " + *call.token);
    if (call.body) {
        r.headers.emplace_back("Content-Type", "application/json");
        r.body = base::dump_compact(*call.body);
    }
    auto reply = base::http::fetch(r);
    if (!reply)
        return {std::nullopt, {false, std::string(k_unreachable)}};
    // A body that isn't JSON becomes a null value. With a success status it is still returned as
    // ok, so callers have to check the shape of what they get.
    base::Json body = base::parse_json(reply->body).value_or(base::Json());
    if (reply->ok())
        return {std::move(body), {}};
    std::string raw;
    // The code itself is used as the message here, because account_error_text recognises
    // "same_password" whatever wording came with it.
    if (body.is_object() && string_member(body, "error_code") == "same_password") {
        raw = "same_password";
    } else {
        raw = "Request failed (" + std::to_string(reply->status) + ").";
        if (body.is_object()) {
            // The first of these keys that is present decides, even when its value isn't a string.
            // A 422 with {"msg": 5, "message": "x"} therefore keeps "Request failed (422)."
            for (const char* key : {"error_description", "msg", "message", "error"}) {
                auto it = body.find(key);
                if (it == body.end())
                    continue;
                if (it->is_string())
                    raw = it->get<std::string>();
                break;
            }
        }
    }
    const long st = reply->status;
    // Rejected makes require_session and check_account_session delete the stored session, so it
    // needs a client error with a JSON object as its body. A 400 with an object counts; a 503, a
    // 429 or a 403 with an HTML page doesn't, as a proxy or a busy server can send those.
    const bool rejected =
        st >= 400 && st <= 499 && st != 407 && st != 408 && st != 429 && body.is_object();
    return {std::nullopt, {rejected, account_error_text(raw)}};
}

// Both tokens must be present, otherwise nothing is stored and the caller gets the text about
// confirming the email. An absolute expires_at is preferred, then expires_in counted from now,
// then one hour.
base::Status parse_account_session(const base::Json& reply, bool refreshing) {
    const std::string access = string_member(reply, "access_token");
    const std::string refresh = string_member(reply, "refresh_token");
    if (access.empty() || refresh.empty())
        return base::err(std::string(k_confirm_first));
    int64_t expires_at = 0;
    if (auto at = reply.is_object() && reply.contains("expires_at")
                      ? non_negative_integer(reply["expires_at"])
                      : std::nullopt) {
        expires_at = *at;
    } else {
        auto in =
            reply.contains("expires_in") ? non_negative_integer(reply["expires_in"]) : std::nullopt;
        expires_at = static_cast<int64_t>(unix_time_secs()) + in.value_or(3600);
    }
    const base::Json user = reply.contains("user") ? reply["user"] : base::Json();
    const std::string id = string_member(user, "id");
    const std::string email = string_member(user, "email");
    const std::string meta_name = user.is_object() && user.contains("user_metadata")
                                      ? string_member(user["user_metadata"], "display_name")
                                      : std::string();

    // The row is asked for outside the file's lock; the decision is checked again under it.
    const AccountState before = load_account();
    // A renewal for the same user keeps the stored name and picture, which saves a request.
    const bool keep_before = refreshing && !id.empty() && id == before.uid;
    std::optional<std::pair<std::string, std::string>> row;
    if (!keep_before) {
        row.emplace(meta_name, std::string());
        // The new access token is passed explicitly because it isn't stored yet. A failed lookup
        // doesn't fail the sign-in: the name from user_metadata stays and the picture is empty.
        auto got =
            account_request({"GET",
                             "/rest/v1/profiles?id=eq." + base::percent_encode_unreserved(id) +
                                 "&select=display_name,avatar_url",
                             std::nullopt, access});
        if (got.ok() && got.value->is_array() && !got.value->empty() &&
            (*got.value)[0].is_object()) {
            const base::Json& first = (*got.value)[0];
            const std::string name = string_member(first, "display_name");
            if (!name.empty())
                row->first = name;
            row->second = string_member(first, "avatar_url");
        }
    }
    std::lock_guard lock(g_account_lock);
    // Read again because the file may have changed during the request. If the account is no longer
    // the same and no row was fetched, the name falls back to user_metadata.
    const AccountState stored = load_account();
    const bool same = !id.empty() && id == stored.uid;
    AccountState next;
    next.accessToken = access;
    next.refreshToken = refresh;
    next.expiresAt = expires_at;
    next.lastOk = static_cast<int64_t>(unix_time_secs());
    next.uid = id;
    next.email = email;
    if (refreshing && same) {
        next.displayName = stored.displayName;
        next.avatarUrl = stored.avatarUrl;
    } else if (row) {
        next.displayName = row->first;
        next.avatarUrl = row->second;
    } else {
        next.displayName = meta_name;
    }
    if (next.displayName.empty())
        next.displayName = email.substr(0, email.find('@'));
    // The code's hash survives any new session of the same account and is dropped for another one.
    // The count of failed tries survives only a renewal; a new sign-in sets it to 0.
    next.pinHash = same ? stored.pinHash : std::string();
    next.pinFails = refreshing && same ? stored.pinFails : 0;
    return save_account_locked(next);
}

AccountResult<AccountState> refresh_account_session(const std::string& refresh_token) {
    auto reply = account_request({"POST", "/auth/v1/token?grant_type=refresh_token",
                                  base::Json{{"refresh_token", refresh_token}}, std::nullopt});
    if (!reply.ok())
        return {std::nullopt, reply.error};
    // Not marked rejected, so a reply that can't be used or stored doesn't delete the session.
    if (auto parsed = parse_account_session(*reply.value, true); !parsed)
        return {std::nullopt, {false, parsed.error()}};
    return {load_account(), {}};
}

namespace {

// A fresh session as stored, or one renewal of a stale one. Callers that overlap wait for the
// renewal under way and take its result instead of spending the same refresh token again.
AccountResult<AccountState> fresh_session(const AccountState& seen) {
    if (is_fresh(seen))
        return {seen, {}};
    std::lock_guard lock(g_refresh_lock);
    // Read again under the lock, since an overlapping caller may have renewed the session or
    // signed out while this one waited.
    AccountState now = load_account();
    if (!now.signed_in())
        return {std::nullopt, {true, "You've been signed out. Sign in again."}};
    if (is_fresh(now))
        return {now, {}};
    return refresh_account_session(now.refreshToken);
}

}  // namespace

base::Result<Session> require_session() {
    AccountState state = load_account();
    if (!state.signed_in())
        return base::err("You're not signed in.");
    auto got = fresh_session(state);
    // Braced initialisers are evaluated left to right, so the token is copied before the state is
    // moved from.
    if (got.ok())
        return Session{got.value->accessToken, std::move(*got.value)};
    if (got.error.rejected) {
        // Cleared before the file is removed, so it is off even if the removal fails.
        pin_unlocked = false;
        if (auto removed = remove_account_file(); !removed)
            return base::err(removed.error());
        return base::err("You've been signed out. Sign in again.");
    }
    return base::err(got.error.message);
}

bool check_account_session() {
    const AccountState state = load_account();
    if (!state.signed_in())
        return false;
    if (is_fresh(state))
        return true;
    std::optional<AccountResult<AccountState>> got;
    try {
        // The worker writes got by reference, so it must be joined before got is read or goes out
        // of scope.
        std::thread worker = base::start_thread([&] { got = fresh_session(state); });
        worker.join();
    } catch (...) {
        got.reset();
    }
    if (got && got->ok())
        return true;
    if (got && got->error.rejected) {
        pin_unlocked = false;
        (void)remove_account_file();
        return false;
    }
    const int64_t now = static_cast<int64_t>(unix_time_secs());
    // If the clock was set back to before lastOk the age counts as 0, not as a negative number.
    // Only failures that weren't a rejection get here, including a worker that couldn't be
    // started.
    const int64_t age = now > state.lastOk ? now - state.lastOk : 0;
    return age < k_offline_grace;
}

std::string_view trim_space(std::string_view text) {
    // Decodes one character by hand and reports its byte length. The bytes C2 A0 give (0x02 << 6)
    // | 0x20 = 0xA0, a no-break space, with length 2. Four-byte characters are refused at once, as
    // none of the listed spaces needs four bytes.
    auto space_at = [&](size_t i, size_t& len) {
        const unsigned char c = static_cast<unsigned char>(text[i]);
        uint32_t cp = c;
        len = 1;
        if (c >= 0xC0 && c < 0xE0 && i + 1 < text.size()) {
            cp = ((c & 0x1F) << 6) | (text[i + 1] & 0x3F);
            len = 2;
        } else if (c >= 0xE0 && c < 0xF0 && i + 2 < text.size()) {
            cp = ((c & 0x0F) << 12) | ((text[i + 1] & 0x3F) << 6) | (text[i + 2] & 0x3F);
            len = 3;
        } else if (c >= 0xF0) {
            return false;
        }
        return (cp >= 0x9 && cp <= 0xD) || cp == 0x20 || cp == 0x85 || cp == 0xA0 || cp == 0x1680 ||
               (cp >= 0x2000 && cp <= 0x200A) || cp == 0x2028 || cp == 0x2029 || cp == 0x202F ||
               cp == 0x205F || cp == 0x3000;
    };
    size_t begin = 0;
    size_t len = 0;
    while (begin < text.size() && space_at(begin, len))
        begin += len;
    size_t end = text.size();
    while (end > begin) {
        // Step back to the start of the last character.
        size_t start = end - 1;
        while (start > begin && (static_cast<unsigned char>(text[start]) & 0xC0) == 0x80)
            --start;
        // The decoded character must end exactly at end. A space followed by a stray continuation
        // byte decodes with length 1 and stops short of it, so trimming stops there.
        if (!space_at(start, len) || start + len != end)
            break;
        end = start;
    }
    return text.substr(begin, end - begin);
}

}  // namespace shell::account
