#pragma once
// The service's users, sessions, recovery codes and profile rows, kept in one SQLite file.
#include <sqlite3.h>

#include <cstdint>
#include <mutex>
#include <optional>
#include <stdexcept>
#include <string>

namespace service {

struct User {
    std::string id;
    std::string email;
    std::string hash;
    std::string display_name;
    std::string avatar_url;
};

struct Tokens {
    std::string access;
    std::string refresh;
    int64_t expires_in = 3600;
};

// A database step that failed (locked, full, damaged), with SQLite's text.
struct StoreError : std::runtime_error {
    using std::runtime_error::runtime_error;
};

// Every call below throws StoreError when the database fails it.
class Store {
  public:
    explicit Store(const std::string& path);
    ~Store();
    bool ok() const { return db_ != nullptr; }

    // The user of an address, its letters' case aside.
    std::optional<User> user_by_email(const std::string& email);
    std::optional<User> user_by_id(const std::string& id);
    std::optional<User> user_by_access(const std::string& access);
    // A new user, or none when the address is taken in any case.
    std::optional<User> add_user(const std::string& email, const std::string& hash,
                                 const std::string& name);
    void set_hash(const std::string& id, const std::string& hash);
    void set_profile(const std::string& id, const std::optional<std::string>& name,
                     const std::optional<std::string>& avatar);
    void delete_user(const std::string& id);

    Tokens new_session(const std::string& user_id);
    // A refresh token is spent by its first use: the session gets new tokens.
    std::optional<std::pair<Tokens, std::string>> refresh(const std::string& refresh_token);
    void end_session(const std::string& access);

    // Codes are kept under the user's address as stored.
    void set_code(const std::string& email, const std::string& code);
    // True once for a code that matches and is under an hour old.
    bool take_code(const std::string& email, const std::string& code);

  private:
    bool exec(const char* sql);
    sqlite3* db_ = nullptr;
    std::mutex lock_;
};

std::string random_hex(size_t bytes);

}  // namespace service
