/*
 * Tests the protection of stored secrets in three layers: the raw Windows data protection as
 * simulated here, the text form the services build on it, and the account file that uses that
 * form. The simulation can switch to another user, which shows how a blob from elsewhere is
 * treated. The lower layers report an error for data they can't open, while loading the account
 * turns the same trouble into a signed-out state.
 */
#include <gtest/gtest.h>

#include <filesystem>

#include "base/codec_bytes.h"
#include "base/file.h"
#include "service.h"
#include "shell/account/account_session.h"
#include "shell/account/records.h"
#include "shell/services/protect.h"
#include "win/protect.h"
#include "win/sim/protect.h"

using namespace shell::account;
using account_test::Fixture;

TEST(DataProtection, OnlyTheSameUserAndEntropyOpenABlob) {
    Fixture f;
    auto blob = win::protect_data("secret", "entropy-a");
    ASSERT_TRUE(blob) << blob.error();
    EXPECT_EQ(*win::unprotect_data(*blob, "entropy-a"), "secret");
    EXPECT_FALSE(win::unprotect_data(*blob, "entropy-b"));
    std::string tampered = *blob;
    // One flipped bit in the middle must be enough to make the blob fail.
    tampered[tampered.size() / 2] ^= 1;
    EXPECT_FALSE(win::unprotect_data(tampered, "entropy-a"));
    EXPECT_FALSE(win::unprotect_data("short", "entropy-a"));
    win::sim::set_protection_user("bob");
    auto other = win::unprotect_data(*blob, "entropy-a");
    // The user is set back before the assertion, which leaves the test on failure and would let
    // "bob" leak into later tests.
    win::sim::set_protection_user(std::nullopt);
    ASSERT_FALSE(other);
    EXPECT_EQ(other.error(), "The data is invalid. (0x8007000D)");
}

TEST(DataProtection, StoredSecretsRoundTripAndTheEmptyTextStaysEmpty) {
    Fixture f;
    EXPECT_EQ(*shell::services::protect_secret(""), "");
    EXPECT_EQ(*shell::services::unprotect_api_key(""), "");
    auto text = shell::services::protect_secret("key \u00e9");
    ASSERT_TRUE(text);
    EXPECT_EQ(*shell::services::unprotect_api_key(*text), "key \u00e9");
    EXPECT_FALSE(shell::services::unprotect_api_key("not base64!"));
    // The blob is made with the right entropy, so it opens, and only the check for UTF-8 can
    // refuse it.
    auto not_utf8 = win::protect_data("\xff\xfe", shell::services::k_protection_entropy);
    EXPECT_FALSE(shell::services::unprotect_api_key(base::base64_encode(*not_utf8)));
}

TEST(AccountFile, IsProtectedAndReadsSignedOutWhenForeignOrDamaged) {
    Fixture f;
    AccountState s;
    s.refreshToken = "r-secret";
    s.uid = "u1";
    ASSERT_TRUE(save_account(s));
    const std::string stored = *base::read_file(account_path());
    EXPECT_EQ(stored.find("r-secret"), std::string::npos);
    EXPECT_EQ(stored.find('\n'), std::string::npos);
    EXPECT_EQ(load_account().refreshToken, "r-secret");
    win::sim::set_protection_user("bob");
    EXPECT_FALSE(load_account().signed_in());
    win::sim::set_protection_user(std::nullopt);

    // Each text is protected correctly before it is written, so the file opens and the refusal
    // comes from reading the JSON: a repeated key, a wrong type, a negative time, an array and
    // plain text.
    const std::string damaged[] = {
        "{\"refreshToken\":\"r\",\"refreshToken\":\"s\"}",
        "{\"refreshToken\":5}",
        "{\"expiresAt\":-1,\"refreshToken\":\"r\"}",
        "[\"a\"]",
        "not json",
    };
    for (const auto& text : damaged) {
        ASSERT_TRUE(
            base::write_file_atomic(account_path(), *shell::services::protect_secret(text)));
        EXPECT_FALSE(load_account().signed_in()) << text;
    }
    // An unknown key does no harm, and the keys left out take their defaults.
    ASSERT_TRUE(base::write_file_atomic(
        account_path(), *shell::services::protect_secret("{\"refreshToken\":\"r\",\"extra\":1}")));
    const AccountState read = load_account();
    EXPECT_EQ(read.refreshToken, "r");
    EXPECT_EQ(read.pinFails, 0u);
    EXPECT_EQ(
        account_json(read),
        R"({"accessToken":"","refreshToken":"r","expiresAt":0,"lastOk":0,"uid":"","email":"",)"
        R"("displayName":"","avatarUrl":"","pinHash":"","pinFails":0})");
}
