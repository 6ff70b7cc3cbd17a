/*
 * Runs the account service's SQL over one SQLite connection, which the constructor opens and gives
 * its tables and the casefold function. The queries need an open handle, so ok() has to be true
 * before they are called. Each of them takes lock_, lets a Query prepare, bind and step one
 * statement at a time, and copies what it reads into plain strings before that statement is
 * finalized. lock_ is not recursive, so a method that holds it must not call another that takes
 * it. A failed statement leaves as StoreError and releases the lock on its way out.
 */
#include "store.h"

#include <openssl/rand.h>

#include <chrono>
#include <vector>

#include "address.h"
#include "base/codec_bytes.h"

namespace service {
namespace {

// Whole seconds of the system clock. Sessions and codes store and compare their times in this
// unit.
int64_t now() {
    return std::chrono::duration_cast<std::chrono::seconds>(
               std::chrono::system_clock::now().time_since_epoch())
        .count();
}

// One prepared statement with its texts bound in order. Every step of it is checked: a database
// that is locked, full or damaged throws StoreError, so no request is answered as if its rows had
// been read or written.
class Query {
  public:
    // args[0] becomes ?1, args[1] becomes ?2, and so on. Times are bound as text too: the INTEGER
    // columns turn them into numbers when they are stored or compared. SQLITE_TRANSIENT makes
    // SQLite copy each text, because args is often a temporary that is gone before the first
    // step().
    Query(sqlite3* db, const char* sql, const std::vector<std::string>& args) : db_(db) {
        if (sqlite3_prepare_v2(db, sql, -1, &stmt_, nullptr) != SQLITE_OK) {
            fail();
        }
        for (size_t i = 0; i < args.size(); ++i) {
            if (sqlite3_bind_text(stmt_, static_cast<int>(i + 1), args[i].c_str(), -1,
                                  SQLITE_TRANSIENT) != SQLITE_OK) {
                fail();
            }
        }
    }
    ~Query() { sqlite3_finalize(stmt_); }
    Query(const Query&) = delete;
    Query& operator=(const Query&) = delete;
    // True for a row, false once the rows are done.
    bool step() {
        const int rc = sqlite3_step(stmt_);
        if (rc == SQLITE_ROW) {
            return true;
        }
        if (rc != SQLITE_DONE) {
            fail();
        }
        return false;
    }
    // Steps until the rows are done, for statements whose rows nobody reads. A failure still
    // throws from step().
    void run() {
        while (step()) {
        }
    }
    std::string text(int col) {
        // SQLite owns this buffer only until the next step or finalize, so it is copied out at
        // once. A NULL column reads as an empty string.
        const auto* t = sqlite3_column_text(stmt_, col);
        return t ? reinterpret_cast<const char*>(t) : "";
    }
    int64_t integer(int col) { return sqlite3_column_int64(stmt_, col); }

  private:
    [[noreturn]] void fail() {
        // The message is copied first, since finalizing can change what sqlite3_errmsg returns. A
        // throw from the constructor runs no destructor, so the statement is released here; after
        // a failed step() the destructor does run, and finalizing the null pointer then does
        // nothing.
        StoreError error(sqlite3_errmsg(db_));
        sqlite3_finalize(stmt_);
        stmt_ = nullptr;
        throw error;
    }
    sqlite3* db_ = nullptr;
    sqlite3_stmt* stmt_ = nullptr;
};

// casefold(text): the folded form of an address, so that SQL compares addresses as the service
// does.
void casefold_sql(sqlite3_context* ctx, int, sqlite3_value** argv) {
    const auto* text = sqlite3_value_text(argv[0]);
    if (!text) {
        sqlite3_result_null(ctx);
        return;
    }
    // The length is asked for after sqlite3_value_text, so it counts the bytes of the UTF-8 form
    // that call produced.
    const std::string folded = fold_address(std::string_view(
        reinterpret_cast<const char*>(text), static_cast<size_t>(sqlite3_value_bytes(argv[0]))));
    sqlite3_result_text(ctx, folded.c_str(), static_cast<int>(folded.size()), SQLITE_TRANSIENT);
}

// one_user reads these by position, so the order here, in its User{...} and in the join of
// user_by_access must stay the same.
constexpr const char* k_user_columns = "id, email, hash, display_name, avatar_url";

std::optional<User> one_user(Query& q) {
    if (!q.step())
        return std::nullopt;
    return User{q.text(0), q.text(1), q.text(2), q.text(3), q.text(4)};
}

}  // namespace

std::string random_hex(size_t bytes) {
    std::string raw(bytes, '\0');
    RAND_bytes(reinterpret_cast<unsigned char*>(raw.data()), static_cast<int>(bytes));
    return base::hex_lower(raw);
}

Store::Store(const std::string& path) {
    // A failed open can still hand back a handle that needs closing. Setting db_ to null
    // afterwards makes ok() false and the destructor's close a no-op.
    if (sqlite3_open(path.c_str(), &db_) != SQLITE_OK) {
        sqlite3_close(db_);
        db_ = nullptr;
        return;
    }
    // Lets a statement wait up to five seconds for another connection's lock before it fails as
    // busy.
    sqlite3_busy_timeout(db_, 5000);
    // SQLite keeps functions per connection, so casefold is registered at each open, before any
    // query that names it.
    if (sqlite3_create_function_v2(db_, "casefold", 1, SQLITE_UTF8 | SQLITE_DETERMINISTIC, nullptr,
                                   casefold_sql, nullptr, nullptr, nullptr) != SQLITE_OK) {
        sqlite3_close(db_);
        db_ = nullptr;
        return;
    }
    exec(
        "CREATE TABLE IF NOT EXISTS users (id TEXT PRIMARY KEY, email TEXT UNIQUE NOT NULL, "
        "hash TEXT NOT NULL, display_name TEXT NOT NULL, avatar_url TEXT NOT NULL)");
    exec(
        "CREATE TABLE IF NOT EXISTS sessions (access TEXT PRIMARY KEY, refresh TEXT UNIQUE, "
        "user_id TEXT NOT NULL, expires_at INTEGER NOT NULL)");
    exec(
        "CREATE TABLE IF NOT EXISTS codes (email TEXT PRIMARY KEY, code TEXT NOT NULL, "
        "made_at INTEGER NOT NULL)");
}

Store::~Store() {
    sqlite3_close(db_);
}

bool Store::exec(const char* sql) {
    return sqlite3_exec(db_, sql, nullptr, nullptr, nullptr) == SQLITE_OK;
}

std::optional<User> Store::user_by_email(const std::string& email) {
    std::lock_guard g(lock_);
    // Addresses stored before they were compared this way may have a twin that differs only in
    // case: the one written exactly as asked wins, then the older.
    Query q(db_,
            (std::string("SELECT ") + k_user_columns +
             " FROM users WHERE casefold(email) = ?1 ORDER BY email = ?2 DESC, rowid LIMIT 1")
                .c_str(),
            {fold_address(email), email});
    // ?1 is the folded address and ?2 the address as asked. With Old.User@ in row 1 and old.user@
    // in row 2, asking for old.user@ sorts row 2 first; asking for OLD.USER@ matches neither
    // exactly, so the lower rowid, row 1, wins.
    return one_user(q);
}

std::optional<User> Store::user_by_id(const std::string& id) {
    std::lock_guard g(lock_);
    Query q(db_, (std::string("SELECT ") + k_user_columns + " FROM users WHERE id = ?1").c_str(),
            {id});
    return one_user(q);
}

std::optional<User> Store::user_by_access(const std::string& access) {
    std::lock_guard g(lock_);
    // A session counts only while its expiry lies ahead: one made at second 1000 has expires_at
    // 4600, is found at 4599 and no longer at 4600.
    Query q(db_,
            "SELECT u.id, u.email, u.hash, u.display_name, u.avatar_url FROM users u "
            "JOIN sessions s ON s.user_id = u.id WHERE s.access = ?1 AND s.expires_at > ?2",
            {access, std::to_string(now())});
    return one_user(q);
}

std::optional<User> Store::add_user(const std::string& email, const std::string& hash,
                                    const std::string& name) {
    std::lock_guard g(lock_);
    {
        // The UNIQUE column compares exact bytes and would accept a twin in another case, so the
        // folded form is looked up first. The lock is held from this check to the insert, so no
        // other call on this Store can take the address in between.
        Query taken(db_, "SELECT id FROM users WHERE casefold(email) = ?1", {fold_address(email)});
        if (taken.step())
            return std::nullopt;
    }
    // Gives hex groups of 8, 4, 4, 4 and 12 digits, 36 characters with the dashes.
    const std::string id = random_hex(4) + "-" + random_hex(2) + "-" + random_hex(2) + "-" +
                           random_hex(2) + "-" + random_hex(6);
    Query(db_, "INSERT INTO users VALUES (?1, ?2, ?3, ?4, '')", {id, email, hash, name}).run();
    return User{id, email, hash, name, ""};
}

void Store::set_hash(const std::string& id, const std::string& hash) {
    std::lock_guard g(lock_);
    Query(db_, "UPDATE users SET hash = ?2 WHERE id = ?1", {id, hash}).run();
}

void Store::set_profile(const std::string& id, const std::optional<std::string>& name,
                        const std::optional<std::string>& avatar) {
    std::lock_guard g(lock_);
    // An absent value leaves its column alone, while an empty string is written as such.
    if (name)
        Query(db_, "UPDATE users SET display_name = ?2 WHERE id = ?1", {id, *name}).run();
    if (avatar)
        Query(db_, "UPDATE users SET avatar_url = ?2 WHERE id = ?1", {id, *avatar}).run();
}

void Store::delete_user(const std::string& id) {
    std::lock_guard g(lock_);
    // Sessions go first: if the second delete fails, what remains is a user who is signed out.
    Query(db_, "DELETE FROM sessions WHERE user_id = ?1", {id}).run();
    Query(db_, "DELETE FROM users WHERE id = ?1", {id}).run();
}

Tokens Store::new_session(const std::string& user_id) {
    std::lock_guard g(lock_);
    Tokens t{random_hex(24), random_hex(24), 3600};
    Query(db_, "INSERT INTO sessions VALUES (?1, ?2, ?3, ?4)",
          {t.access, t.refresh, user_id, std::to_string(now() + t.expires_in)})
        .run();
    return t;
}

std::optional<std::pair<Tokens, std::string>> Store::refresh(const std::string& refresh_token) {
    std::lock_guard g(lock_);
    std::string user;
    {
        Query q(db_, "SELECT user_id FROM sessions WHERE refresh = ?1", {refresh_token});
        if (!q.step())
            return std::nullopt;
        user = q.text(0);
    }
    Tokens t{random_hex(24), random_hex(24), 3600};
    // The row is rewritten in place, so the old access token stops working along with the old
    // refresh token. Expiry isn't looked at, since this is how a session outlives its hour.
    Query(db_, "UPDATE sessions SET access = ?2, refresh = ?3, expires_at = ?4 WHERE refresh = ?1",
          {refresh_token, t.access, t.refresh, std::to_string(now() + t.expires_in)})
        .run();
    return std::make_pair(t, user);
}

void Store::end_session(const std::string& access) {
    std::lock_guard g(lock_);
    Query(db_, "DELETE FROM sessions WHERE access = ?1", {access}).run();
}

void Store::set_code(const std::string& email, const std::string& code) {
    std::lock_guard g(lock_);
    // email is the primary key, so a new code replaces the address's earlier one and its hour
    // starts again.
    Query(db_, "INSERT OR REPLACE INTO codes VALUES (?1, ?2, ?3)",
          {email, code, std::to_string(now())})
        .run();
}

bool Store::take_code(const std::string& email, const std::string& code) {
    std::lock_guard g(lock_);
    bool right = false;
    {
        Query q(db_, "SELECT code, made_at FROM codes WHERE email = ?1", {email});
        // A code made at second 1000 still passes at 4599 (1000 > 999) and fails at 4600 (1000 >
        // 1000).
        right = q.step() && q.text(0) == code && q.integer(1) > now() - 3600;
    }
    if (right)
        Query(db_, "DELETE FROM codes WHERE email = ?1", {email}).run();
    return right;
}

}  // namespace service
