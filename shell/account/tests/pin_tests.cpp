/*
 * Exercises the account's numeric code from its hash up to the lock-out. The hash tests pin down
 * the stored string form and what the verifier refuses. The other tests save an account record
 * with a prepared hash and failure count, run the code commands, and compare their answers with
 * the record left on disk. The unlocked flag and the run's own count of wrong codes live outside
 * that record, so a Fixture has to reset them before each scenario.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <thread>

#include "base/phc.h"
#include "service.h"
#include "shell/account/account.h"
#include "shell/account/account_commands.h"
#include "shell/account/account_session.h"

using namespace shell::account;
using account_test::Fixture;

namespace {

// An empty code gives a signed-in record without a hash, the state in which a code is still to be
// chosen.
AccountState with_code(const std::string& code, uint32_t fails) {
    AccountState s;
    s.accessToken = "a";
    s.refreshToken = "r";
    s.expiresAt = static_cast<int64_t>(unix_time_secs()) + 3600;
    s.uid = "u1";
    s.email = "ann@example.com";
    s.pinHash = code.empty() ? "" : *base::phc_hash(code);
    s.pinFails = fails;
    return s;
}

}  // namespace

TEST(Phc, HashesInTheStringFormAndVerifiesWithItsParameters) {
    auto h = base::phc_hash("1234");
    ASSERT_TRUE(h) << h.error();
    EXPECT_TRUE(h->starts_with("$argon2id$v=19$m=19456,t=2,p=1$"));
    // The prefix checked above is 31 characters long, so the salt starts at 31 and ends at the
    // next dollar sign. Without padding, 22 base64 characters hold 16 bytes and the 43 of the hash
    // hold 32.
    const auto salt = h->substr(31, h->find('$', 31) - 31);
    EXPECT_EQ(salt.size(), 22u);
    EXPECT_EQ(h->size() - h->rfind('$') - 1, 43u);
    EXPECT_TRUE(base::verify_phc(*h, "1234"));
    EXPECT_FALSE(base::verify_phc(*h, "1235"));
    EXPECT_NE(*h, *base::phc_hash("1234"));  // a new salt each time
    // Malformed strings must give a plain false. In the last one m counts KiB, so it asks for
    // about 95 GiB: the cost has to be refused before it is allocated.
    for (const char* bad : {"", "1234", "$argon2id$v=19$m=19456,t=2,p=1$abc", "$bcrypt$x",
                            "$argon2id$v=19$m=99999999,t=2,p=1$c2FsdHNhbHRzYWx0$aGFzaA"})
        EXPECT_FALSE(base::verify_phc(bad, "1234")) << bad;
}

// Strings written by another Argon2 implementation, of the default form and of forms with
// other lanes and algorithms, check the same.
TEST(Phc, VerifiesStringsOfEveryFormTheReferenceWrites) {
    const char* salt = "$AQIDAAAAAAAAAAAAAAAAAA$";
    const std::string strings[] = {
        std::string("$argon2id$v=19$m=19456,t=2,p=1") + salt +
            "TvoDXUPNgy1bdIv9xCcq8cCUUhPLngrVF2O7H/smbp8",
        std::string("$argon2id$v=19$m=64,t=2,p=2") + salt +
            "Z5M/cso4Is72ladpAT8pg5TVaA0WzTxYIdDKawHevg8",
        std::string("$argon2i$v=19$m=64,t=3,p=1") + salt +
            "WXrvIwkkugZLOL2UbOxh1WTawxq8OTJ24WLS3sfYFRc",
    };
    for (const auto& s : strings) {
        EXPECT_TRUE(base::verify_phc(s, "2468")) << s;
        EXPECT_FALSE(base::verify_phc(s, "2469")) << s;
    }
}

TEST(Pin, CodesAreFourToTenAsciiDigitsAfterTrimming) {
    struct Case {
        std::string pin;
        bool ok;
    };
    // Both ends of the range are included: 4 and 10 digits pass, 3 and 11 don't. The escaped case
    // is four Arabic-Indic digits, which Unicode calls digits but the check refuses.
    const Case cases[] = {{" 1234 ", true}, {"0123456789", true},
                          {"123", false},   {"12345678901", false},
                          {"12a4", false},  {"\u0661\u0662\u0663\u0664", false},
                          {"", false}};
    for (const auto& c : cases) {
        // A new fixture leaves no code from the case before, which would otherwise have to be
        // entered first.
        Fixture f;
        ASSERT_TRUE(save_account(with_code("", 0)));
        auto r = account_set_pin(c.pin);
        EXPECT_EQ(r.ok(), c.ok) << c.pin;
        if (!r) {
            EXPECT_EQ(r.error(), "Your code must be 4 to 10 digits.");
        } else {
            EXPECT_TRUE(account_verify_pin(std::string(trim_space(c.pin))));
        }
    }
}

TEST(Pin, ReplacingACodeNeedsItEnteredInThisRun) {
    Fixture f;
    EXPECT_EQ(account_set_pin("1234").error(), "Sign in before setting a code.");
    // The hash is written straight into the record, so this run hasn't seen the code entered and
    // must ask for it.
    ASSERT_TRUE(save_account(with_code("1111", 0)));
    EXPECT_EQ(account_set_pin("2222").error(), "Enter your current code first.");
    EXPECT_TRUE(*pin_unlock_pending());
    EXPECT_TRUE(account_verify_pin(" 1111 "));
    EXPECT_FALSE(*pin_unlock_pending());
    EXPECT_TRUE(account_set_pin("2222"));
    EXPECT_TRUE(account_verify_pin("2222"));
}

TEST(Pin, PendingAndStatusFollowTheStoredRecord) {
    Fixture f;
    EXPECT_FALSE(*pin_unlock_pending());  // signed out: the session check decides
    EXPECT_FALSE(account_verify_pin("1234"));
    ASSERT_TRUE(save_account(with_code("", 0)));
    EXPECT_TRUE(*pin_unlock_pending());  // a code still to choose
    EXPECT_FALSE(account_verify_pin("1234"));
    // Without a stored hash a guess is refused but not counted, so it can't use up tries before a
    // code exists.
    EXPECT_EQ(load_account().pinFails, 0u);
    struct Case {
        uint32_t fails;
        uint32_t left;
    };
    // The tries left are 10 minus the failures and stop at 0: a stored 25 gives 0, not a wrapped
    // unsigned number.
    for (const Case c : {Case{0, 10}, Case{9, 1}, Case{10, 0}, Case{25, 0}}) {
        AccountState s = with_code("", c.fails);
        // The status only asks whether a hash is there, so a malformed one will do and saves the
        // slow hashing.
        s.pinHash = "$argon2id$x";
        ASSERT_TRUE(save_account(s));
        EXPECT_EQ(account_status().pinTriesLeft, c.left) << c.fails;
    }
    EXPECT_EQ(account_status_json(account_status()),
              R"({"enabled":true,"signedIn":true,"email":"ann@example.com","displayName":"",)"
              R"("avatarUrl":"","hasPin":true,"pinTriesLeft":0})");
}

TEST(Pin, TheTenthWrongCodeSignsOut) {
    struct Case {
        std::string entered;
        bool right;
        bool signed_in;
        uint32_t fails;
    };
    // Both cases start at nine failures. The wrong code is the tenth and removes the file, so the
    // count reads as the default 0; the right one sets the stored count back to 0. Ten tries are
    // left either way.
    const Case cases[] = {{"0000", false, false, 0}, {"4321", true, true, 0}};
    for (const auto& c : cases) {
        Fixture f;
        ASSERT_TRUE(save_account(with_code("4321", 9)));
        EXPECT_EQ(account_verify_pin(c.entered), c.right);
        const AccountStatus s = account_status();
        EXPECT_EQ(s.signedIn, c.signed_in);
        EXPECT_EQ(s.pinTriesLeft, 10u);
        EXPECT_EQ(load_account().pinFails, c.fails);
        EXPECT_EQ(std::filesystem::exists(account_path()), c.signed_in);
    }
}

// With account.json unwritable the stored count can't grow; the run's own count still ends the
// guessing at the tenth, and no code is taken after it.
TEST(Pin, TheLockOutHoldsWhenTheCountCantBeStored) {
    Fixture f;
    ASSERT_TRUE(save_account(with_code("4321", 0)));
    // A directory with an entry in it takes the temporary file's name, so the save can't write
    // there.
    std::filesystem::create_directories(account_path().string() + ".tmp/inside");
    std::vector<std::thread> guessers;
    for (int i = 0; i < 10; ++i)
        guessers.emplace_back([i] { EXPECT_FALSE(account_verify_pin(std::to_string(1000 + i))); });
    for (auto& t : guessers)
        t.join();
    // The threads are joined first, so the right code comes after ten counted failures and must be
    // refused too.
    EXPECT_FALSE(account_verify_pin("4321"));
    EXPECT_FALSE(pin_unlocked);
}

TEST(Pin, WrongCodesCountAcrossOverlappingChecks) {
    Fixture f;
    ASSERT_TRUE(save_account(with_code("4321", 0)));
    std::vector<std::thread> guessers;
    for (int i = 0; i < 6; ++i)
        guessers.emplace_back([i] { (void)account_verify_pin(std::to_string(1000 + i)); });
    for (auto& t : guessers)
        t.join();
    // If two checks read the same count and both stored it plus one, a failure would be lost and
    // the total would fall below 6. Six also stays under the limit of ten, which would remove the
    // record.
    EXPECT_EQ(load_account().pinFails, 6u);
    EXPECT_EQ(account_status().pinTriesLeft, 4u);
}
