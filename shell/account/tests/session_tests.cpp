#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <thread>

#include "service.h"
#include "shell/account/account_commands.h"
#include "shell/account/account_session.h"

using namespace shell::account;
using account_test::Answer;
using account_test::Fixture;
using account_test::json;
using account_test::Seen;
using account_test::token_reply;

namespace {

int64_t now() {
    return static_cast<int64_t>(unix_time_secs());
}

// The record is filled in completely so that a test can see what a renewal or a new sign-in keeps.
// The hash is never verified here, just compared as text, and the three failures show whether the
// count was carried over or cleared.
AccountState signed_in(int64_t expires_at, const std::string& refresh = "r1") {
    AccountState s;
    s.accessToken = "a1";
    s.refreshToken = refresh;
    s.expiresAt = expires_at;
    s.lastOk = now();
    s.uid = "u1";
    s.email = "ann@example.com";
    s.displayName = "Ann";
    s.avatarUrl = "http://pic/ann.png";
    s.pinHash = "$argon2id$stored";
    s.pinFails = 3;
    return s;
}

}  // namespace

TEST(AccountRequest, MapsStatusAndBodyToTheUsersText) {
    struct Case {
        int status;
        std::string body;
        std::string type;
        bool rejected;
        std::string message;
    };
    // An error counts as rejected when the service itself refused: a 4xx with a JSON object. The
    // statuses 407, 408 and 429, server errors, HTML pages and an array don't count, so they can't
    // end a session. For the text, the error code goes before the message, error_description goes
    // before msg, and known phrases match in any case. Without a usable text the status number is
    // shown, as with the nested error object of the 500.
    const Case cases[] = {
        {429, R"({"msg":"Slow down"})", "application/json", false, "Slow down"},
        {408, "{}", "application/json", false, "Request failed (408)."},
        {407, R"({"msg":"proxy"})", "application/json", false, "proxy"},
        {401, R"({"msg":"INVALID LOGIN credentials"})", "application/json", true,
         "Wrong email or password."},
        {401, "<html>Unauthorized</html>", "text/html", false, "Request failed (401)."},
        {422, R"({"error_code":"same_password","msg":"Invalid login"})", "application/json", true,
         "Choose a password different from your old one."},
        {500, R"({"error":{"code":1}})", "application/json", false, "Request failed (500)."},
        {400, R"({"message":"Token has expired or is invalid"})", "application/json", true,
         "That code is wrong or has expired. Request a new one."},
        {400, R"({"error_description":"Email not confirmed","msg":"x"})", "application/json", true,
         "Confirm your email first \u2014 check your inbox."},
        {422, R"({"msg":"User already registered"})", "application/json", true,
         "That email already has an account. Try signing in."},
        {422, R"({"msg":"Password should be at least 6 characters"})", "application/json", true,
         "Pick a longer password (at least 6 characters)."},
        {404, "[1]", "application/json", false, "Request failed (404)."},
    };
    for (const auto& c : cases) {
        Fixture f;
        // The handler refers to the loop's case, which is fine because the fixture stops its
        // server before the iteration ends.
        f.service.on("GET /x", [&](const Seen&) { return Answer{c.status, c.body, c.type}; });
        auto r = account_request({"GET", "/x", std::nullopt, std::nullopt});
        ASSERT_FALSE(r.ok()) << c.status << " " << c.body;
        EXPECT_EQ(r.error.rejected, c.rejected) << c.status << " " << c.body;
        EXPECT_EQ(r.error.message, c.message) << c.status << " " << c.body;
    }
}

TEST(AccountRequest, SendsTheKeyTokenAndBodyAndTakesAnEmptyReplyAsNull) {
    Fixture f;
    f.service.on("PATCH /y", [](const Seen&) { return Answer{204, "", ""}; });
    // The query is part of the request but not of the handler's route, and the token goes out next
    // to the client key, not in place of it.
    auto r = account_request({"PATCH", "/y?q=1", base::Json{{"a", 1}}, std::string("tok")});
    ASSERT_TRUE(r.ok());
    EXPECT_TRUE(r.value->is_null());
    auto seen = f.service.seen("PATCH /y");
    ASSERT_EQ(seen.size(), 1u);
    EXPECT_EQ(seen[0].path, "/y?q=1");
    EXPECT_EQ(seen[0].body, R"({"a":1})");
    EXPECT_EQ(seen[0].authorization, "Bearer tok");
    EXPECT_EQ(seen[0].apikey, "vyre_clientkey_testkey_0123456789012345678901");
    EXPECT_EQ(seen[0].user_agent, "Vyreshell");

    ::setenv("VYRE_ACCOUNT_URL", account_test::unreachable_url().c_str(), 1);
    auto down = account_request({"GET", "/y", std::nullopt, std::nullopt});
    // No connection means no verdict, so the error isn't marked as rejected and callers can keep
    // the session.
    EXPECT_FALSE(down.error.rejected);
    EXPECT_EQ(down.error.message,
              "Couldn't reach the account server. Check your internet and try again.");
}

TEST(AccountSession, ExpiryAndNameComeFromTheReplyAndTheProfileRow) {
    struct Case {
        base::Json extra;    // members merged into the token reply
        base::Json row;      // the profiles answer
        int64_t expires_at;  // 0: now + expires_in 3600 (checked within a minute)
        std::string name;
        std::string avatar;
    };
    const std::string email = "ann@example.com";
    // A whole number in expires_at beats expires_in, so the first case ignores the 10. The
    // fraction 1.5 is skipped and expires_in gives now plus 100, which the table writes as -100.
    // With neither, an hour is assumed. The name comes from the profile row, then from the user's
    // metadata, then from the e-mail up to the @, or all of it when there is no @. A row of the
    // wrong shape isn't an error.
    const Case cases[] = {
        {{{"expires_at", 5000000000}, {"expires_in", 10}},
         base::Json::array({{{"display_name", "Row Ann"}, {"avatar_url", "http://p"}}}),
         5000000000,
         "Row Ann",
         "http://p"},
        {{{"expires_at", 1.5}, {"expires_in", 100}}, base::Json::array(), -100, "ann", ""},
        {{{"user",
           {{"id", "u1"}, {"email", email}, {"user_metadata", {{"display_name", "Meta"}}}}}},
         base::Json::array({{{"display_name", ""}, {"avatar_url", nullptr}}}),
         0,
         "Meta",
         ""},
        {{{"user", {{"id", "u1"}, {"email", "plainname"}}}},
         base::Json("oops"),
         0,
         "plainname",
         ""},
    };
    for (const auto& c : cases) {
        Fixture f;
        f.service.on("GET /rest/v1/profiles", [&](const Seen&) { return json(200, c.row); });
        base::Json reply = token_reply("a2", "r2", "u1", email);
        // The helper fills in expires_in, so it is taken out here to let the default show; the
        // cases that need it put it back.
        reply.erase("expires_in");
        for (auto& [k, v] : c.extra.items())
            reply[k] = v;
        const int64_t before = now();
        // More than parsing happens in this call: it also fetches the profile row and saves the
        // record, which the next line reads back.
        ASSERT_TRUE(parse_account_session(reply, false)) << c.extra;
        const AccountState s = load_account();
        if (c.expires_at > 0)
            EXPECT_EQ(s.expiresAt, c.expires_at);
        else if (c.expires_at < 0)
            EXPECT_NEAR(s.expiresAt, before + 100, 60);
        else
            EXPECT_NEAR(s.expiresAt, before + 3600, 60);
        EXPECT_EQ(s.displayName, c.name) << c.extra;
        EXPECT_EQ(s.avatarUrl, c.avatar) << c.extra;
        EXPECT_EQ(s.accessToken, "a2");
        auto rows = f.service.seen("GET /rest/v1/profiles");
        ASSERT_EQ(rows.size(), 1u);
        EXPECT_EQ(rows[0].path, "/rest/v1/profiles?id=eq.u1&select=display_name,avatar_url");
        // The row is requested with the token from the reply, since the record hasn't been saved
        // before in this test.
        EXPECT_EQ(rows[0].authorization, "Bearer a2");
    }
}

TEST(AccountSession, AReplyWithoutTokensStoresNothing) {
    Fixture f;
    // A user without tokens is what the service sends while the e-mail address still has to be
    // confirmed. The sign-up then ends in an error that tells the user so, and no session file may
    // appear.
    f.service.on("POST /auth/v1/signup", [](const Seen&) {
        return json(200, {{"id", "u9"}, {"email", "new@example.com"}});
    });
    auto r = account_sign_up("  new@example.com ", "secret1", " New ");
    ASSERT_FALSE(r);
    EXPECT_EQ(r.error(), "Check your email to confirm your account, then sign in.");
    EXPECT_FALSE(std::filesystem::exists(account_path()));
    auto seen = f.service.seen("POST /auth/v1/signup");
    ASSERT_EQ(seen.size(), 1u);
    // Comparing parsed JSON leaves the order of the keys open. The blanks around the address and
    // the name are gone.
    EXPECT_EQ(base::parse_json(seen[0].body),
              base::parse_json(R"({"email":"new@example.com","password":"secret1",
                                   "data":{"display_name":"New"}})"));
}

TEST(AccountSession, RefreshOfTheSameUserKeepsNamePictureAndCode) {
    Fixture f;
    // An expiry ten seconds ago forces the renewal.
    ASSERT_TRUE(save_account(signed_in(now() - 10)));
    f.service.on("POST /auth/v1/token", [](const Seen&) {
        return json(200, token_reply("a2", "r2", "u1", "ann@example.com"));
    });
    auto s = require_session();
    ASSERT_TRUE(s) << s.error();
    EXPECT_EQ(s->token, "a2");
    const AccountState after = load_account();
    EXPECT_EQ(after.refreshToken, "r2");
    EXPECT_EQ(after.displayName, "Ann");
    EXPECT_EQ(after.avatarUrl, "http://pic/ann.png");
    EXPECT_EQ(after.pinHash, "$argon2id$stored");
    EXPECT_EQ(after.pinFails, 3u);
    // A renewal doesn't read the profile row, so name and picture must come from the old record.
    // The reply has empty metadata; taken alone it would give the name "ann" and no picture.
    EXPECT_TRUE(f.service.seen("GET /rest/v1/profiles").empty());
    auto refresh = f.service.seen("POST /auth/v1/token");
    ASSERT_EQ(refresh.size(), 1u);
    EXPECT_EQ(refresh[0].path, "/auth/v1/token?grant_type=refresh_token");
    EXPECT_EQ(refresh[0].body, R"({"refresh_token":"r1"})");
    // The renewal is proved by the refresh token in the body, so the expired access token isn't
    // sent along.
    EXPECT_EQ(refresh[0].authorization, "");
}

TEST(AccountSession, SignInKeepsTheCodeOfTheSameUserOnlyAndEncodesTheId) {
    struct Case {
        std::string id;
        bool keeps_code;
        std::string row_path;
    };
    // The second id would break the query if it went in as it is: its & would start a new
    // parameter and cut the filter short. It also belongs to another user, who must not inherit
    // the stored code.
    const Case cases[] = {
        {"u1", true, "/rest/v1/profiles?id=eq.u1&select=display_name,avatar_url"},
        {"u 2&x=y/z", false,
         "/rest/v1/profiles?id=eq.u%202%26x%3Dy%2Fz&select=display_name,avatar_url"},
    };
    for (const auto& c : cases) {
        Fixture f;
        ASSERT_TRUE(save_account(signed_in(now() + 3600)));
        f.service.on("POST /auth/v1/token", [&](const Seen&) {
            return json(200, token_reply("a2", "r2", c.id, "ann@example.com"));
        });
        ASSERT_TRUE(account_sign_in(" ann@example.com ", "pw"));
        const AccountState s = load_account();
        EXPECT_EQ(s.pinHash, c.keeps_code ? "$argon2id$stored" : "");
        // A sign-in with the password clears the failures from 3 to 0 even when the code is kept,
        // whereas a renewal leaves them at 3.
        EXPECT_EQ(s.pinFails, 0u);
        auto rows = f.service.seen("GET /rest/v1/profiles");
        ASSERT_EQ(rows.size(), 1u);
        EXPECT_EQ(rows[0].path, c.row_path);
        EXPECT_EQ(f.service.seen("POST /auth/v1/token")[0].body,
                  R"({"email":"ann@example.com","password":"pw"})");
    }
}

TEST(AccountSession, AFreshTokenSendsNoRequestAndTheMarginIsSixtySeconds) {
    struct Case {
        int64_t expires_in;
        size_t refreshes;
    };
    // A token with 60 seconds or less to live is renewed. The near case is 62 and not 61, because
    // the clock may tick between saving and checking.
    for (const Case c : {Case{3600, 0}, Case{62, 0}, Case{60, 1}, Case{-5, 1}}) {
        Fixture f;
        ASSERT_TRUE(save_account(signed_in(now() + c.expires_in)));
        f.service.on("POST /auth/v1/token", [](const Seen&) {
            return json(200, token_reply("a2", "r2", "u1", "ann@example.com"));
        });
        ASSERT_TRUE(require_session());
        // This counts all requests, so a fresh token is shown to cause no traffic of any kind.
        EXPECT_EQ(f.service.seen().size(), c.refreshes) << c.expires_in;
    }
    Fixture f;
    // Here 59 is a point in time, seconds after the start of 1970, and not a remaining life.
    ASSERT_TRUE(save_account(signed_in(59)));
    f.service.on("POST /auth/v1/token", [](const Seen&) {
        return json(200, token_reply("a2", "r2", "u1", "ann@example.com"));
    });
    EXPECT_TRUE(check_account_session());  // always stale: renewed
    EXPECT_EQ(f.service.seen().size(), 1u);
}

TEST(AccountSession, ARefusedRefreshSignsOutAndAnUnreachableOneKeepsTheSession) {
    Fixture f;
    ASSERT_TRUE(save_account(signed_in(now() - 1)));
    // Set by hand so that the sign-out can be seen to clear it; otherwise the next user of this
    // run would start out unlocked.
    pin_unlocked = true;
    f.service.on("POST /auth/v1/token", [](const Seen&) {
        return json(400,
                    {{"error", "invalid_grant"}, {"error_description", "Refresh Token Not Found"}});
    });
    auto r = require_session();
    ASSERT_FALSE(r);
    EXPECT_EQ(r.error(), "You've been signed out. Sign in again.");
    // The refresh token was refused and will not work again, so the whole record is removed.
    EXPECT_FALSE(std::filesystem::exists(account_path()));
    EXPECT_FALSE(pin_unlocked);

    ASSERT_TRUE(save_account(signed_in(now() - 1)));
    ::setenv("VYRE_ACCOUNT_URL", account_test::unreachable_url().c_str(), 1);
    auto down = require_session();
    ASSERT_FALSE(down);
    EXPECT_EQ(down.error(),
              "Couldn't reach the account server. Check your internet and try again.");
    // The stored token survives, so a later try can still renew the session once the service is
    // back.
    EXPECT_EQ(load_account().refreshToken, "r1");
}

TEST(AccountSession, TheGatePassesOfflineForThirtyDaysAfterTheLastRenewal) {
    struct Case {
        int64_t age_days;
        int status;  // 0: no service
        bool passes;
        bool file_stays;
    };
    // With no verdict from the service, the age of the last renewal decides: 29 days pass and 31
    // don't, though the file stays and a later renewal can still succeed. A 429 or 503 is treated
    // like being offline. A 401 is a refusal, so it fails after a single day and removes the file.
    const Case cases[] = {
        {29, 0, true, true},  {31, 0, false, true},   {1, 429, true, true},
        {1, 503, true, true}, {1, 401, false, false},
    };
    for (const auto& c : cases) {
        Fixture f;
        // The access token has expired, so the gate must try a renewal and can't pass on the token
        // alone.
        AccountState s = signed_in(now() - 100);
        // The grace period is measured from lastOk in seconds, so 29 days are 2505600.
        s.lastOk = now() - c.age_days * 86400;
        ASSERT_TRUE(save_account(s));
        if (c.status == 0)
            ::setenv("VYRE_ACCOUNT_URL", account_test::unreachable_url().c_str(), 1);
        else
            f.service.on("POST /auth/v1/token", [&](const Seen&) {
                return json(c.status, {{"msg", "no"}});
            });
        EXPECT_EQ(check_account_session(), c.passes) << c.age_days << " " << c.status;
        EXPECT_EQ(std::filesystem::exists(account_path()), c.file_stays) << c.status;
    }
}

// A service that hands out a new refresh token at every renewal and refuses one used before.
TEST(AccountSession, OverlappingCommandsRenewOnceWithARotatingService) {
    Fixture f;
    ASSERT_TRUE(save_account(signed_in(now() - 1, "r0")));
    std::mutex lock;
    int next = 0;
    std::string current = "r0";
    f.service.on("POST /auth/v1/token", [&](const Seen& s) {
        // Requests can arrive on several threads, and the comparison and the change of token must
        // be one step, or two requests could both use the same token.
        std::lock_guard g(lock);
        const auto sent = base::parse_json(s.body).value_or(base::Json());
        if (sent.value("refresh_token", "") != current)
            return json(400, {{"error_description", "Invalid Refresh Token: Already Used"}});
        // The first renewal turns "r0" into "r1". A second one with "r0" would get the 400 above,
        // which signs the user out, so a double renewal shows up as a failed command.
        current = "r" + std::to_string(++next);
        return json(200, token_reply("a" + current, current, "u1", "ann@example.com"));
    });
    f.service.on("PATCH /rest/v1/profiles", [](const Seen&) { return Answer{204, "", ""}; });
    std::vector<std::thread> threads;
    // The results have their full size before the threads start. Each thread writes its own
    // element and nothing moves them, so no lock is needed.
    std::vector<base::Status> results(6);
    for (size_t i = 0; i < results.size(); ++i)
        threads.emplace_back(
            [&, i] { results[i] = account_set_display_name("Name " + std::to_string(i)); });
    for (auto& t : threads)
        t.join();
    for (const auto& r : results)
        EXPECT_TRUE(r) << r.error();
    // One command renews; the other five must wait for it and then find its fresh token instead of
    // sending the old one.
    EXPECT_EQ(f.service.seen("POST /auth/v1/token").size(), 1u);
    const AccountState s = load_account();
    EXPECT_EQ(s.refreshToken, "r1");
    EXPECT_EQ(s.pinHash, "$argon2id$stored");
    // The six commands may finish in any order, so just the common start of the names can be
    // checked.
    EXPECT_TRUE(s.displayName.starts_with("Name "));
    EXPECT_EQ(f.service.seen("PATCH /rest/v1/profiles")[0].path, "/rest/v1/profiles?id=eq.u1");
}

TEST(AccountCommands, SignOutForgetsTheSessionEvenOffline) {
    Fixture f;
    ASSERT_TRUE(save_account(signed_in(now() + 3600)));
    pin_unlocked = true;
    ::setenv("VYRE_ACCOUNT_URL", account_test::unreachable_url().c_str(), 1);
    // Signing out has to work on this machine without the service, so the unreachable address must
    // not turn into an error.
    EXPECT_TRUE(account_sign_out());
    EXPECT_FALSE(std::filesystem::exists(account_path()));
    EXPECT_FALSE(pin_unlocked);
    EXPECT_TRUE(account_sign_out());  // nothing there: still done

    // Neither removed nor replaced: the sign-out says so.
    std::filesystem::create_directories(account_path() / "inside");
    // The account path is now a directory with an entry in it, which can be neither deleted as a
    // file nor replaced by one. Reporting success here would leave the user believing the session
    // is gone.
    EXPECT_FALSE(account_sign_out());
}

TEST(AccountCommands, DeletionNeedsTheServicesWord) {
    struct Case {
        Answer answer;
        bool deleted;
        std::string error;
    };
    const std::string tail = " and it'll be deleted for you.";
    // A status of 200 isn't enough: the JSON must say ok is true. Both a false and a body that
    // isn't JSON give the general text, while an error status adds the service's own message in
    // brackets.
    const Case cases[] = {
        {json(200, {{"ok", true}}), true, ""},
        {json(200, {{"ok", false}}), false,
         "Couldn't delete your account right now. Ask in the support chat at https://vyre.app" +
             tail},
        {Answer{200, "not json", "text/plain"}, false,
         "Couldn't delete your account right now. Ask in the support chat at https://vyre.app" +
             tail},
        {json(500, {{"message", "boom"}}), false,
         "Couldn't delete your account right now (boom). Ask in the support chat at "
         "https://vyre.app" +
             tail},
    };
    for (const auto& c : cases) {
        Fixture f;
        ASSERT_TRUE(save_account(signed_in(now() + 3600)));
        f.service.on("POST /functions/v1/delete-account", [&](const Seen&) { return c.answer; });
        auto r = account_delete();
        EXPECT_EQ(r.ok(), c.deleted);
        if (!r) {
            EXPECT_EQ(r.error(), c.error);
        }
        // The local session goes only after a confirmed deletion, so after a failure the user is
        // still signed in and can try again.
        EXPECT_EQ(std::filesystem::exists(account_path()), !c.deleted);
        EXPECT_EQ(f.service.seen("POST /functions/v1/delete-account")[0].body,
                  R"({"confirm":"DELETE"})");
    }
    // A new fixture has no stored session, so the command stops with its own error.
    Fixture f;
    EXPECT_EQ(account_delete().error(), "You're not signed in.");
}

TEST(AccountCommands, ResetOfTheSignedInAddressSkipsTheCode) {
    Fixture f;
    ASSERT_TRUE(save_account(signed_in(now() + 3600)));
    f.service.on("PUT /auth/v1/user", [](const Seen&) { return json(200, base::Json::object()); });
    EXPECT_TRUE(account_reset("ANN@example.COM", "000000", "newpass1"));
    EXPECT_TRUE(f.service.seen("POST /auth/v1/verify").empty());
    auto put = f.service.seen("PUT /auth/v1/user");
    ASSERT_EQ(put.size(), 1u);
    EXPECT_EQ(put[0].authorization, "Bearer a1");
    EXPECT_EQ(put[0].body, R"({"password":"newpass1"})");
}

TEST(AccountCommands, ResetWithAValidCodeKeepsTheVerifiedSessionWhenThePasswordIsRefused) {
    Fixture f;
    // An accepted code comes back as a full session, and a recovery code can't be expected to work
    // twice.
    f.service.on("POST /auth/v1/verify", [](const Seen&) {
        return json(200, token_reply("va", "vr", "u5", "bo@example.com"));
    });
    f.service.on("PUT /auth/v1/user", [](const Seen&) {
        return json(422,
                    {{"error_code", "same_password"}, {"msg", "New password should be different"}});
    });
    auto r = account_reset(" bo@example.com ", " 123456 ", "oldpass");
    ASSERT_FALSE(r);
    EXPECT_EQ(r.error(),
              "Choose a password different from your old one. Your code was accepted, so "
              "you can try again without a new one.");
    // The verified session is stored even though the new password was refused. The user now counts
    // as signed in with this address, so the next reset takes the path without a code, as the
    // message promises.
    EXPECT_EQ(load_account().refreshToken, "vr");
    EXPECT_EQ(f.service.seen("POST /auth/v1/verify")[0].body,
              R"({"email":"bo@example.com","token":"123456","type":"recovery"})");
    // The password change uses the access token from the verification reply, as no session existed
    // before.
    EXPECT_EQ(f.service.seen("PUT /auth/v1/user")[0].authorization, "Bearer va");
}

TEST(AccountCommands, InputChecksComeBeforeAnyRequest) {
    Fixture f;
    EXPECT_EQ(account_sign_in("   ", "pw").error(), "Enter your email and password.");
    EXPECT_EQ(account_sign_in("a@b", "").error(), "Enter your email and password.");
    EXPECT_EQ(account_sign_up("a@b", "12345", "").error(),
              "Enter an email and a password of at least 6 characters.");
    // The ideographic space counts as blank, so an address made of blanks alone is caught even
    // when they aren't ASCII.
    EXPECT_EQ(account_recover(" \u3000").error(), "Enter your email.");
    EXPECT_EQ(account_reset("a@b", "  ", "123456").error(),
              "Enter the code and a new password of at least 6 characters.");
    // This has to come before the last call, which passes the local checks and does reach the
    // service.
    EXPECT_TRUE(f.service.seen().empty());
    // Three two-byte characters are six bytes: left to the service.
    EXPECT_NE(account_sign_up("a@b", "\u00e9\u00e9\u00e9", "").error(),
              "Enter an email and a password of at least 6 characters.");
}
