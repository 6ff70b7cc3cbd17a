#pragma once
// The online account's service client and its stored session (account.json).
#include <atomic>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "base/http.h"
#include "base/json.h"
#include "base/result.h"

namespace shell::account {

// The service's address (scheme and host, no trailing slash) and its publishable client key.
// Built in, and replaced by VYRE_ACCOUNT_URL and VYRE_ACCOUNT_KEY where they are set; plain http
// is taken only for this machine.
std::string account_base_url();
std::string account_client_key();
// Where the deletion texts send the user.
inline constexpr std::string_view k_support_site = "https://vyre.app";

struct AccountState {
    std::string accessToken;
    std::string refreshToken;
    int64_t expiresAt = 0;
    int64_t lastOk = 0;
    std::string uid;
    std::string email;
    std::string displayName;
    std::string avatarUrl;
    std::string pinHash;
    uint32_t pinFails = 0;

    bool signed_in() const { return !refreshToken.empty(); }
};

struct AccountError {
    bool rejected = false;
    std::string message;
};

template <class T>
struct AccountResult {
    std::optional<T> value;
    AccountError error;
    bool ok() const { return value.has_value(); }
};

// Set once the unlock code was entered or set in this run; cleared by every sign-out.
extern std::atomic<bool> pin_unlocked;

uint64_t unix_time_secs();
std::filesystem::path account_path();

// The stored record; the default one (signed out) when there is none or it can't be read.
AccountState load_account();
base::Status save_account(const AccountState& state);
// Reads, changes and writes account.json under the one lock every writer of this process takes.
// change answers false to leave the file as it is.
base::Status update_account(const std::function<bool(AccountState&)>& change);
// Forgets the session: deletes account.json; only when that fails for another reason than a
// missing file, writes the signed-out record instead, and only when that fails too, errs.
base::Status remove_account_file();

std::string account_error_text(std::string_view message);

// The request every account call makes: method and path (with its query) below the service.
struct AccountCall {
    std::string method;
    std::string path;
    std::optional<base::Json> body;
    std::optional<std::string> token;
};
AccountResult<base::Json> account_request(const AccountCall& call);
// The user agent and time-outs of every account request, for calls that send raw bytes.
base::http::Request account_http_request(std::string method, std::string path);

// Stores the session of a token reply (refreshing: a renewal of the stored one).
base::Status parse_account_session(const base::Json& reply, bool refreshing);
AccountResult<AccountState> refresh_account_session(const std::string& refresh_token);

struct Session {
    std::string token;
    AccountState state;
};
base::Result<Session> require_session();
// The start-up gate's question: a valid session, renewed when stale, or one the service last
// renewed less than 30 days ago when it can't be reached.
bool check_account_session();

// Trims leading and trailing Unicode white space.
std::string_view trim_space(std::string_view text);

}  // namespace shell::account
