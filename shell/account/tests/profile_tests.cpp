/*
 * Covers the local login profile: reading its file, the greeting, setup, the password lock-out,
 * password changes and the reset through Windows Hello. The tests mostly call a command and then
 * load the profile again, so they check what was saved as well as what was answered. Time is never
 * waited for: a test rewrites the stored lock-out time instead. The greeting is held in memory for
 * a run, so a test hook stands for the next start.
 */
#include <gtest/gtest.h>

#include <filesystem>

#include "base/file.h"
#include "base/phc.h"
#include "service.h"
#include "shell/account/account_session.h"
#include "shell/account/profile.h"
#include "win/sim/hello.h"

using namespace shell::account;
using account_test::Fixture;

namespace {

// Writes raw text past the profile's own writer, so a test can leave keys out.
void write_profile(const std::string& text) {
    ASSERT_TRUE(base::write_file_atomic(profile_path(), text));
}

// The outer result tells whether reading worked, the inner optional whether there is a profile. If
// either fails, the test is marked failed but gets a default profile, so the caller never
// dereferences an empty value.
Profile stored() {
    auto p = load_profile();
    EXPECT_TRUE(p.ok() && p->has_value());
    return p.ok() && *p ? **p : Profile{};
}

int64_t now_seconds() {
    return static_cast<int64_t>(unix_time_secs());
}

}  // namespace

TEST(Profile, ReadsStrictlyAfterByteOrderMarks) {
    struct Case {
        std::string text;
        bool exists;
    };
    // Repeated keys, numbers given as strings, values out of range and anything but an object are
    // refused. An unknown key is skipped whatever it holds, and more than one byte-order mark is
    // accepted.
    const Case cases[] = {
        {"\xEF\xBB\xBF{\"name\":\"Ann\"}", true},
        {"\xEF\xBB\xBF\xEF\xBB\xBF{\"name\":\"Ann\"}", true},
        {"{\"name\":\"Ann\",\"name\":\"Bo\"}", false},
        {"{\"lastGreeting\":256}", false},
        {"{\"failed\":\"1\"}", false},
        {"{\"lockedUntil\":-1}", false},
        {"[\"Ann\"]", false},
        {"{\"name\":\"Ann\",\"other\":[1]}", true},
        {"", false},
    };
    for (const auto& c : cases)
        EXPECT_EQ(parse_profile_json(c.text).has_value(), c.exists) << c.text;
    // A missing lastGreeting becomes 1, which makes the first greeting of a new profile the one
    // numbered 0.
    const Profile p = *parse_profile_json("{\"name\":\"Ann\"}");
    EXPECT_EQ(profile_json(p), R"({
  "name": "Ann",
  "mode": "none",
  "hash": "",
  "lastGreeting": 1,
  "showLogin": true,
  "looksShown": false,
  "failed": 0,
  "lockedUntil": 0
})");
}

TEST(Profile, TheGreetingAlternatesFromRunToRunAndStaysWithinOne) {
    Fixture f;
    EXPECT_EQ(profile_view_json(profile_view()),
              R"({"exists":false,"name":"","mode":"none","greeting":"","showLogin":true,)"
              R"("looksShown":false,"cooldown":0})");
    write_profile("{\"name\":\"Ann\"}");
    // The greeting number flips from the default 1 to 0, which is "Hello", and is written back at
    // once for the next run to flip again.
    EXPECT_EQ(profile_view().greeting, "Hello, Ann");
    EXPECT_EQ(stored().lastGreeting, 0u);
    ASSERT_TRUE(profile_set_name("Annie"));
    // The text chosen earlier in this run is kept, so the new name doesn't show yet.
    EXPECT_EQ(profile_view().greeting, "Hello, Ann");
    test_hooks::reset_greeting();  // the next run
    // With the held text gone, the stored 0 flips to 1 and the new name is picked up.
    EXPECT_EQ(profile_view().greeting, "Greetings, Annie");
    EXPECT_EQ(stored().lastGreeting, 1u);
}

TEST(Profile, NamesAndPasswordsAreChecked) {
    struct Case {
        std::string name;
        std::optional<std::string> password;
        std::string error;  // empty: set up
    };
    const std::string n32(32, 'x');
    // The name is trimmed before it is measured, so 32 letters with blanks around them pass. The
    // password is measured in characters, not bytes: three accented letters are six bytes and
    // still too short. It isn't trimmed, so four spaces pass. An empty password is refused,
    // whereas no password at all means a profile without one.
    const Case cases[] = {
        {"  " + n32 + " ", std::nullopt, ""},
        {std::string(33, 'x'), std::nullopt, "Names can be up to 32 characters."},
        {" \t ", std::nullopt, "Please enter your name."},
        {"Ann", std::string("\u00e9\u00e9\u00e9"), "Passwords need at least 4 characters."},
        {"Ann", std::string(""), "Passwords need at least 4 characters."},
        {"Ann", std::string("    "), ""},
    };
    for (const auto& c : cases) {
        Fixture f;
        auto r = profile_setup(c.name, c.password);
        EXPECT_EQ(r.ok() ? "" : r.error(), c.error) << c.name;
        if (r.ok()) {
            const Profile p = stored();
            EXPECT_EQ(p.name, std::string(trim_space(c.name)));
            EXPECT_EQ(p.mode, c.password ? "password" : "none");
            // A second setup must not replace the first, since that would get round its password.
            EXPECT_EQ(profile_setup("Bo", std::nullopt).error(), "A profile already exists.");
        }
    }
}

TEST(Profile, FiveWrongPasswordsLockOutForThirtySeconds) {
    Fixture f;
    ASSERT_TRUE(profile_setup("Ann", std::string("right")));
    for (int i = 0; i < 4; ++i)
        EXPECT_FALSE(*login_unlock(std::string("wrong")));
    // A missing password counts as a wrong one. The fifth failure sets the count back to 0 and
    // stores the end of the lock-out instead.
    EXPECT_FALSE(*login_unlock(std::nullopt));  // the fifth: a lock-out, answered false
    Profile p = stored();
    EXPECT_EQ(p.failed, 0u);
    // The two seconds of tolerance cover the clock moving on between the command and this line.
    EXPECT_NEAR(p.lockedUntil, now_seconds() + 30, 2);
    // Ten seconds later the password isn't looked at.
    p.lockedUntil = now_seconds() + 20;
    // Rewriting the end time to 20 seconds from now stands for ten seconds of waiting.
    ASSERT_TRUE(save_profile(p));
    // Even the right password gets an error here, not false, so the caller can tell a lock-out
    // from a wrong guess.
    auto locked = login_unlock(std::string("right"));
    ASSERT_FALSE(locked);
    EXPECT_EQ(locked.error(), "Too many tries. Wait 20 s.");
    EXPECT_EQ(profile_view().cooldown, 20u);
    // Once it passed, four more tries before the next lock-out.
    p.lockedUntil = now_seconds() - 1;
    ASSERT_TRUE(save_profile(p));
    for (int i = 0; i < 4; ++i)
        EXPECT_FALSE(*login_unlock(std::string("wrong")));
    EXPECT_EQ(stored().failed, 4u);
    EXPECT_TRUE(*login_unlock(std::string("right")));
    EXPECT_EQ(stored().failed, 0u);
}

TEST(Profile, PasswordChangesNeedTheCurrentOne) {
    Fixture f;
    EXPECT_EQ(profile_set_password(std::nullopt, std::nullopt).error(), "no profile yet");
    ASSERT_TRUE(profile_setup("Ann", std::nullopt));
    Profile p = stored();
    // Values other than zero make the clearing below visible. Second 9 of 1970 is long past, so it
    // doesn't lock anything itself.
    p.failed = 3;
    p.lockedUntil = 9;
    ASSERT_TRUE(save_profile(p));
    ASSERT_TRUE(profile_set_password(std::nullopt, std::nullopt));
    EXPECT_EQ(stored().mode, "none");
    EXPECT_EQ(stored().failed, 0u);
    EXPECT_EQ(stored().lockedUntil, 0);
    EXPECT_TRUE(*login_unlock(std::nullopt));
    ASSERT_TRUE(profile_set_password(std::nullopt, std::string("first")));
    EXPECT_EQ(profile_set_password(std::string("nope"), std::string("second")).error(),
              "The current password is wrong.");
    // Taking the password away needs the current one just as changing it does.
    EXPECT_EQ(profile_set_password(std::nullopt, std::nullopt).error(),
              "The current password is wrong.");
    ASSERT_TRUE(profile_set_password(std::string("first"), std::string("second")));
    EXPECT_TRUE(*login_unlock(std::string("second")));
}

TEST(Profile, WindowsHelloRemovesThePasswordOnlyWhenItConfirms) {
    const std::string missing =
        "Windows Hello (PIN, face or fingerprint) isn't set up, so Vyreshell can't confirm it's "
        "you. Fallback: quit Vyreshell and delete %LOCALAPPDATA%\\Vyreshell\\profile.json.";
    struct Case {
        win::sim::HelloFacts facts;
        std::optional<bool> answer;  // none: the error below
        std::string error;
        bool asked;
    };
    using A = win::ConsentAvailability;
    using R = win::ConsentResult;
    // The first text stands for a failure of the availability check, so no prompt appears; the
    // second for a failure of the prompt itself, which was therefore asked. Canceling or running
    // out of retries is an answer of false, not an error.
    const Case cases[] = {
        {{A::Available, R::Verified, {}, {}, true}, true, "", true},
        {{A::Available, R::Canceled, {}, {}, false}, false, "", true},
        {{A::Available, R::RetriesExhausted, {}, {}, false}, false, "", true},
        {{A::NotConfiguredForUser, R::Verified, {}, {}, false}, std::nullopt, missing, false},
        {{A::Available, R::Verified, std::string("Class not registered"), {}, false},
         std::nullopt,
         "Class not registered",
         false},
        {{A::Available, R::Verified, {}, std::string("The operation was aborted"), false},
         std::nullopt,
         "The operation was aborted",
         true},
    };
    for (const auto& c : cases) {
        Fixture f;
        ASSERT_TRUE(profile_setup("Ann", std::string("right")));
        win::sim::set_hello(c.facts);
        // The number 77 is an arbitrary owner window, which must reach the prompt unchanged.
        auto r = login_forgot(77);
        if (c.answer) {
            ASSERT_TRUE(r) << r.error();
            EXPECT_EQ(*r, *c.answer);
        } else {
            ASSERT_FALSE(r);
            EXPECT_EQ(r.error(), c.error);
        }
        // Every outcome but a confirmed one must leave the password in place.
        EXPECT_EQ(stored().mode, r.ok() && *r ? "none" : "password");
        auto asked = win::sim::hello_requests();
        ASSERT_EQ(asked.size(), c.asked ? 1u : 0u);
        if (c.asked) {
            EXPECT_EQ(asked[0].owner, 77);
            EXPECT_EQ(asked[0].message, "Confirm it's you to reset your Vyreshell password");
        }
    }
}
