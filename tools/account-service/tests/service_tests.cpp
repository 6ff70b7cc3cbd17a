/*
 * Tests the account service over real HTTP, and its store and address check directly. Running
 * starts a service on a loopback port with an empty data folder, sends requests with the client
 * key and collects the service's log lines. Most tests post bodies from a table and compare the
 * status and the gist of each answer; the recovery code, which no answer carries, is picked out of
 * the log. The feed test goes one step further and lets the shell's own update check read what the
 * service offers. Each Running deletes its folder at the end, so tests share no accounts.
 */
#include <gtest/gtest.h>
#include <httplib.h>
#include <sqlite3.h>
#include <stdlib.h>

#include <chrono>
#include <filesystem>
#include <mutex>
#include <thread>
#include <vector>

#include "base/codec_bytes.h"
#include "base/file.h"
#include "base/json.h"
#include "base/phc.h"
#include "shell/account/updater.h"
#include "shell/settings/store.h"
#include "tests/support/loopback.h"
#include "tools/account-service/address.h"
#include "tools/account-service/service.h"
#include "tools/account-service/store.h"
#include "win/sim/sim.h"

namespace fs = std::filesystem;
using base::Json;

namespace {

constexpr const char* k_key = "test-client-key";
const std::string k_not_an_address = "Unable to validate email address: invalid format";

fs::path fresh_folder() {
    std::string name = (fs::temp_directory_path() / "account-service-test-XXXXXX").string();
    // mkdtemp replaces the X's in name itself, so the string returned below is the path of the
    // folder it made.
    if (!::mkdtemp(name.data()))
        throw std::runtime_error("mkdtemp failed");
    return name;
}

// body is null when the answer was not JSON, and raw keeps the bytes as they came. Status 0 means
// no answer arrived, which no expected status equals.
struct Answer {
    int status = 0;
    Json body;
    std::string raw;
};

// The service on a port of its own and a fresh data folder, for one test.
class Running {
  public:
    // base_url starts empty because the port isn't known yet. The log callback runs on the
    // server's threads while the test reads the lines from its own, hence the lock.
    explicit Running(std::optional<service::SetupFile> setup = std::nullopt)
        : data_(fresh_folder()),
          store_((data_ / "users.sqlite").string()),
          service_{store_,
                   data_,
                   k_key,
                   service::build_version(),
                   std::move(setup),
                   "",
                   [this](const std::string& line) {
                       std::lock_guard g(lock_);
                       log_.push_back(line);
                   }} {
        fs::create_directories(data_ / "avatars");
        // The routes are added before the server starts to take requests. base_url can be filled
        // in only after the start, and the feed test relies on it for the setup program's address.
        service::add_routes(*server_, service_);
        server_.start();
        service_.base_url = base();
    }
    ~Running() {
        // The server stops first, so no request is still using the database or the folder while
        // the files are deleted. A failed delete is ignored, as it says nothing about the service.
        server_.stop();
        std::error_code ec;
        fs::remove_all(data_, ec);
    }
    std::string base() const { return server_.url(); }
    const fs::path& data() const { return data_; }

    // Sends one request on a new connection. A method other than GET, PUT or PATCH goes out as
    // POST, and a GET drops the body.
    Answer call(const std::string& method, const std::string& path, const std::string& body = "") {
        httplib::Client c("127.0.0.1", server_.port());
        c.set_connection_timeout(5);
        // Longer than the five seconds the store waits for a locked database, so a test of that
        // sees the service's error and not a client timeout.
        c.set_read_timeout(20);
        c.set_write_timeout(20);
        const httplib::Headers h{{"apikey", k_key}};
        httplib::Result r = method == "GET"     ? c.Get(path.c_str(), h)
                            : method == "PUT"   ? c.Put(path.c_str(), h, body, "application/json")
                            : method == "PATCH" ? c.Patch(path.c_str(), h, body, "application/json")
                                                : c.Post(path.c_str(), h, body, "application/json");
        // A value-initialized Answer, with status 0, stands for a request that failed on the way.
        if (!r)
            return {};
        return {r->status, base::parse_json(r->body).value_or(Json()), r->body};
    }
    Answer post(const std::string& path, const Json& body) {
        return call("POST", path, base::dump_compact(body));
    }
    std::vector<std::string> log() {
        std::lock_guard g(lock_);
        return log_;
    }

  private:
    // The order of these members matters. service_ refers to store_, and its callback to lock_ and
    // log_, so they are built before it; server_ comes last and is therefore destroyed first,
    // while everything its routes use still exists.
    fs::path data_;
    service::Store store_;
    std::mutex lock_;
    std::vector<std::string> log_;
    service::Service service_;
    test_support::Loopback server_{test_support::Loopback::later};
};

// What an answer says in a word: the address it signed in, or its error code.
std::string gist(const Answer& a) {
    if (!a.body.is_object())
        return a.raw;
    if (a.body.contains("user"))
        return a.body["user"].value("email", "");
    for (const char* key : {"error_code", "error"})
        if (a.body.contains(key) && a.body[key].is_string())
            return a.body[key].get<std::string>();
    return a.body.dump();
}

Json credentials(const std::string& email, const std::string& password) {
    return {{"email", email}, {"password", password}};
}

constexpr const char* k_sign_up = "/auth/v1/signup";
constexpr const char* k_sign_in = "/auth/v1/token?grant_type=password";

}  // namespace

TEST(AccountServiceAddress, PlainAddressesOnly) {
    const char* good[] = {"ann@example.com", "Ann.New+tag@Sub.Example.co.uk", "o'brien@example.ie",
                          "Jos\xc3\xa9@ex\xc3\xa4mple.com", "x@a-b.example"};
    for (const char* a : good)
        EXPECT_TRUE(service::is_address(a)) << a;
    // too_long is 64 + 1 + 190 + 4 = 259 characters, with a local part of 64. local_too_long has
    // just one character more before the @ and is 77 long in all.
    const std::string too_long = std::string(64, 'a') + "@" + std::string(190, 'b') + ".com";
    const std::string local_too_long = std::string(65, 'a') + "@example.com";
    const std::string bad[] = {"",
                               "ann.new",
                               "ann.new@",
                               "@example.com",
                               "ann@example",
                               "ann new@example.com",
                               " ann@example.com",
                               "ann@example.com\n",
                               "ann@@example.com",
                               "ann@exa@mple.com",
                               ".ann@example.com",
                               "ann.@example.com",
                               "ann..new@example.com",
                               "ann@-example.com",
                               "ann@example-.com",
                               "ann@example..com",
                               "ann@.example.com",
                               "<ann@example.com>",
                               "\"ann\"@example.com",
                               "ann@exam_ple.com",
                               "ann@example.com.",
                               "ann\xff@example.com",
                               too_long,
                               local_too_long};
    for (const auto& a : bad)
        EXPECT_FALSE(service::is_address(a)) << a;
}

TEST(AccountService, OneAccountPerAddressWhateverItsCase) {
    Running svc;
    struct Step {
        const char* path;
        Json body;
        int status;
        std::string gist;
    };
    // The steps run in order against one service: the first makes the account that the following
    // ones collide with or sign in to. An answer gives the address as it was first stored, however
    // the request spelled it. A wrong password and an unknown address get the same invalid_grant.
    const Step steps[] = {
        {k_sign_up,
         {{"email", "Ann.New@Example.com"},
          {"password", "secret1"},
          {"data", {{"display_name", "Ann"}}}},
         200,
         "Ann.New@Example.com"},
        {k_sign_up, credentials("ann.new@example.com", "secret2"), 422, "user_already_exists"},
        {k_sign_up, credentials("ANN.NEW@EXAMPLE.COM", "secret2"), 422, "user_already_exists"},
        {k_sign_in, credentials("ann.new@example.com", "secret1"), 200, "Ann.New@Example.com"},
        {k_sign_in, credentials("ANN.NEW@example.COM", "secret1"), 200, "Ann.New@Example.com"},
        {k_sign_in, credentials("Ann.New@Example.com", "secret1"), 200, "Ann.New@Example.com"},
        {k_sign_in, credentials("ann.new@example.com", "secret2"), 400, "invalid_grant"},
        {k_sign_in, credentials("ann.old@example.com", "secret1"), 400, "invalid_grant"},
        // Letters beyond ASCII fold too.
        {k_sign_up, credentials("\xc3\x96z@Example.com", "secret3"), 200, "\xc3\x96z@Example.com"},
        {k_sign_up, credentials("\xc3\xb6Z@example.com", "secret4"), 422, "user_already_exists"},
        {k_sign_in, credentials("\xc3\xb6z@EXAMPLE.com", "secret3"), 200, "\xc3\x96z@Example.com"},
    };
    for (const auto& s : steps) {
        const Answer a = svc.post(s.path, s.body);
        EXPECT_EQ(a.status, s.status) << s.path << " " << s.body.dump() << " -> " << a.body.dump();
        EXPECT_EQ(gist(a), s.gist) << s.path << " " << s.body.dump();
    }

    // Recovery finds the account in any case, and its code works in any other.
    ASSERT_EQ(svc.post("/auth/v1/recover", {{"email", "ann.NEW@example.com"}}).status, 200);
    // The code is the text after the last space of the log line. The prefix holds the stored
    // spelling although the request used another, so finding the line also shows that recovery
    // reached the right account.
    std::string code;
    for (const auto& line : svc.log())
        if (line.starts_with("recovery code for Ann.New@Example.com: "))
            code = line.substr(line.rfind(' ') + 1);
    ASSERT_EQ(code.size(), 6u) << ::testing::PrintToString(svc.log());
    const Answer verified =
        svc.post("/auth/v1/verify",
                 {{"email", "ANN.new@Example.COM"}, {"type", "recovery"}, {"token", code}});
    // This verify spells the address in yet another way. It succeeds because both requests are
    // resolved to the stored address, under which the code is kept.
    EXPECT_EQ(verified.status, 200) << verified.body.dump();
    EXPECT_EQ(gist(verified), "Ann.New@Example.com");
    // The code is spent by its use.
    EXPECT_EQ(svc.post("/auth/v1/verify",
                       {{"email", "ann.new@example.com"}, {"type", "recovery"}, {"token", code}})
                  .status,
              403);
}

// A database another program holds locked for writing: the writes fail, and the service says so
// instead of answering with tokens of an account it never stored.
TEST(AccountService, ALockedDatabaseAnswersAnErrorAndClaimsNothing) {
    Running svc;
    // Made before the lock is taken, so that the sign-in below has a real account and a right
    // password and can fail only at the database.
    ASSERT_EQ(svc.post(k_sign_up, credentials("kept@example.com", "secret1")).status, 200);
    sqlite3* other = nullptr;
    ASSERT_EQ(sqlite3_open((svc.data() / "users.sqlite").string().c_str(), &other), SQLITE_OK);
    // Takes SQLite's write lock without writing anything. In the default journal mode others can
    // still read, so lookups work, and the first write of a request waits out its five seconds and
    // then fails.
    ASSERT_EQ(sqlite3_exec(other, "BEGIN IMMEDIATE", nullptr, nullptr, nullptr), SQLITE_OK);
    const std::pair<const char*, Json> refused[] = {
        {k_sign_up, credentials("new@example.com", "secret2")},
        {k_sign_in, credentials("kept@example.com", "secret1")},
    };
    for (const auto& [path, body] : refused) {
        const Answer a = svc.post(path, body);
        EXPECT_EQ(a.status, 500) << path << " -> " << a.raw;
        EXPECT_EQ(gist(a), "unexpected_failure") << a.raw;
        EXPECT_FALSE(a.body.contains("access_token")) << a.raw;
    }
    // Ends the lock, so the checks below show what the refused requests left behind.
    ASSERT_EQ(sqlite3_exec(other, "COMMIT", nullptr, nullptr, nullptr), SQLITE_OK);
    sqlite3_close(other);
    // The refused sign-up stored no user: signing in finds none, and the same address can then be
    // registered.
    EXPECT_EQ(gist(svc.post(k_sign_in, credentials("new@example.com", "secret2"))),
              "invalid_grant");
    EXPECT_EQ(gist(svc.post(k_sign_up, credentials("new@example.com", "secret2"))),
              "new@example.com");
}

TEST(AccountService, RefusesATextThatIsNoAddressAndKeepsNothing) {
    Running svc;
    ASSERT_EQ(svc.post(k_sign_up, credentials("ann@example.com", "secret1")).status, 200);
    // The text with a trailing space would be the existing account if it were trimmed, and it has
    // to be refused all the same. The number and the null show that an email which is no string
    // gets the same answer.
    const Json texts[] = {
        "", "ann", "ann@example", "ann @example.com", "@example.com", "ann@example.com ",
        42, Json()};
    const char* paths[] = {k_sign_up, k_sign_in, "/auth/v1/recover", "/auth/v1/verify"};
    for (const auto& t : texts) {
        for (const char* p : paths) {
            // One body fits all four routes: password for signing up and in, type and token for
            // verify. The bad address is thus the one thing wrong with it, and each of the 32
            // requests has to name that.
            Json body = {
                {"email", t}, {"password", "secret1"}, {"type", "recovery"}, {"token", "123456"}};
            const Answer a = svc.post(p, body);
            EXPECT_EQ(a.status, 400) << p << " " << t.dump();
            EXPECT_EQ(gist(a), "validation_failed") << p << " " << t.dump();
            EXPECT_EQ(a.body.value("msg", ""), k_not_an_address) << p << " " << t.dump();
        }
    }
    // A recovery code is logged when one is made, so no such line means that none was.
    for (const auto& line : svc.log())
        EXPECT_FALSE(line.starts_with("recovery code")) << line;
    // Only the one real account was made.
    EXPECT_EQ(gist(svc.post(k_sign_in, credentials("ann@example.com", "secret1"))),
              "ann@example.com");
}

TEST(AccountService, RefusesBodiesThatAreNoObjectOrNestTooDeep) {
    Running svc;
    // Far deeper than any real request, enough to exhaust the stack of a parser that recurses
    // without a limit. arrays and objects are well formed, so their depth alone is what must get
    // them refused; unclosed is never finished.
    const size_t deep = 100000;
    std::string arrays = std::string(deep, '[') + std::string(deep, ']');
    std::string objects;
    for (size_t i = 0; i < deep; ++i)
        objects += "{\"email\":";
    objects += "1" + std::string(deep, '}');
    std::string unclosed = std::string(deep, '[');
    // The short ones fail in other ways: no JSON at all, JSON that is an array or a string, an
    // object with more text after it, and nothing. They are sent through call, since post could
    // only send what a Json can hold.
    const std::string bodies[] = {arrays,
                                  objects,
                                  unclosed,
                                  "not json",
                                  "[]",
                                  "\"ann@example.com\"",
                                  "{\"email\":\"a@b.c\"} {}",
                                  ""};
    // No request here carries a user's token, so the routes that act on a signed-in user must
    // reject the body before they ask who is calling.
    const std::pair<const char*, const char*> routes[] = {
        {"POST", k_sign_up},
        {"POST", k_sign_in},
        {"POST", "/auth/v1/token?grant_type=refresh_token"},
        {"POST", "/auth/v1/recover"},
        {"POST", "/auth/v1/verify"},
        {"PUT", "/auth/v1/user"},
        {"PATCH", "/rest/v1/profiles?id=eq.x"},
        {"POST", "/functions/v1/delete-account"},
    };
    for (const auto& body : bodies) {
        for (const auto& [method, path] : routes) {
            const Answer a = svc.call(method, path, body);
            // Only the first 40 characters are printed, as objects is 1,000,001 bytes long: 9 for
            // each of the 100,000 openings, the 1, and the closing braces.
            EXPECT_EQ(a.status, 400) << method << " " << path << " " << body.substr(0, 40);
            EXPECT_EQ(gist(a), "bad_json") << method << " " << path << " " << body.substr(0, 40);
        }
    }
    // Still serving, and a body as deep as a real request is read.
    EXPECT_EQ(gist(svc.post(k_sign_up, {{"email", "ann@example.com"},
                                        {"password", "secret1"},
                                        {"data", {{"display_name", "Ann"}}}})),
              "ann@example.com");
}

// Users stored before addresses were folded keep their mixed case, and a pair that differs only
// in case may have been made then: each is still found, the exact one first.
TEST(AccountServiceStore, FindsAddressesStoredBeforeInAnyCase) {
    const fs::path dir = fresh_folder();
    const std::string file = (dir / "users.sqlite").string();
    {
        // The table is filled by hand because add_user would refuse the second of the twins. The
        // UNIQUE column accepts both, as they differ in bytes. The columns match those the store
        // creates, which then keeps this table as it is.
        sqlite3* db = nullptr;
        ASSERT_EQ(sqlite3_open(file.c_str(), &db), SQLITE_OK);
        ASSERT_EQ(
            sqlite3_exec(db,
                         "CREATE TABLE users (id TEXT PRIMARY KEY, email TEXT UNIQUE NOT NULL, "
                         "hash TEXT NOT NULL, display_name TEXT NOT NULL, avatar_url TEXT "
                         "NOT NULL);"
                         "INSERT INTO users VALUES ('u1', 'Old.User@Example.com', 'h1', "
                         "'One', '');"
                         "INSERT INTO users VALUES ('u2', 'old.user@example.com', 'h2', "
                         "'Two', '');"
                         "INSERT INTO users VALUES ('u3', 'Mixed@Example.ORG', 'h3', "
                         "'Three', '');",
                         nullptr, nullptr, nullptr),
            SQLITE_OK);
        sqlite3_close(db);
    }
    service::Store store(file);
    ASSERT_TRUE(store.ok());
    // Each twin is found by its own spelling. The all-capitals form equals neither, so the older
    // row, u1, answers. The text with the quote is bound as a value and never becomes SQL, so it
    // simply finds nobody; the add_user calls below still need the table.
    const std::pair<const char*, const char*> cases[] = {
        {"mixed@example.org", "u3"},    {"MIXED@EXAMPLE.ORG", "u3"},
        {"Mixed@Example.ORG", "u3"},    {"Old.User@Example.com", "u1"},
        {"old.user@example.com", "u2"}, {"OLD.USER@EXAMPLE.COM", "u1"},
        {"old.user@example.org", ""},   {"'; DROP TABLE users; --@x.com", ""},
    };
    for (const auto& [email, id] : cases) {
        auto user = store.user_by_email(email);
        EXPECT_EQ(user ? user->id : "", id) << email;
    }
    // Refused because u3 holds the same address in another case, while an address nobody has goes
    // in.
    EXPECT_FALSE(store.add_user("MIXED@example.org", "h", ""));
    EXPECT_TRUE(store.add_user("new@example.org", "h", ""));
    std::error_code ec;
    fs::remove_all(dir, ec);
}

// The feed names a setup program that is really there, and the shell's own check reads it as
// this very version: up to date.
TEST(AccountServiceFeed, TheShellsCheckFindsItUpToDate) {
    win::sim::TestRoot root;
    shell::settings::start_fresh_settings_store();
    const fs::path dir = fresh_folder();
    // 300,004 bytes, so a cut-off download shows up in the comparison below.
    const std::string bytes = std::string(300000, 's') + "etup";
    ASSERT_TRUE(base::write_file_atomic(dir / "setup.exe", bytes));
    auto setup = service::read_setup_file(dir / "setup.exe");
    ASSERT_TRUE(setup) << setup.error();
    Running svc(*setup);
    ::setenv("VYRE_UPDATE_BASE_URL", svc.base().c_str(), 1);

    const Answer feed = svc.call("GET", "/updates/latest.json");
    ASSERT_EQ(feed.status, 200) << feed.body.dump();
    EXPECT_EQ(feed.body["version"], service::build_version());
    EXPECT_EQ(feed.body["sha256"], base::hex_lower(base::sha256(bytes)));
    EXPECT_EQ(feed.body["size"], bytes.size());
    const std::string url = feed.body["url"].get<std::string>();
    // Checked with ASSERT because the next line cuts the base off the address to get the path,
    // which makes sense only if the address begins with it.
    ASSERT_TRUE(url.starts_with(svc.base() + "/updates/")) << url;
    const Answer got = svc.call("GET", url.substr(svc.base().size()));
    EXPECT_EQ(got.status, 200);
    // EXPECT_TRUE on the comparison keeps a failure from printing both 300 kB texts; the length is
    // enough.
    EXPECT_TRUE(got.raw == bytes) << got.raw.size() << " bytes";
    // Only the offered file's own name is served, not any name of the same pattern.
    EXPECT_EQ(svc.call("GET", "/updates/Vyreshell-Setup-0.0.1.exe").status, 404);

    auto info = shell::account::check_for_update();
    ASSERT_TRUE(info) << info.error();
    // The feed names build_version(), and the shell has to read it as equal to its own version, so
    // nothing newer is reported.
    EXPECT_FALSE(info->newer);
    EXPECT_EQ(info->latest, info->current);
    EXPECT_EQ(info->size, bytes.size());

    // Given no setup program, the feed says so rather than name one that isn't there.
    Running bare;
    ::setenv("VYRE_UPDATE_BASE_URL", bare.base().c_str(), 1);
    EXPECT_EQ(bare.call("GET", "/updates/latest.json").status, 503);
    auto none = shell::account::check_for_update();
    ASSERT_FALSE(none);
    // The status has to reach the shell's message, so that a 503 is told apart from being up to
    // date.
    EXPECT_EQ(none.error(), "The update server answered 503. Try again later.");
    ::unsetenv("VYRE_UPDATE_BASE_URL");
    std::error_code ec;
    fs::remove_all(dir, ec);
}
