/*
 * Signs in against an in-process HTTPS server whose certificate comes from a test authority, first
 * without and then with that authority named in VYRE_CA_FILE. The first attempt must leave both
 * the server's request log and the stored account empty, so that the single token request counted
 * at the end belongs to the second.
 */
#include <gtest/gtest.h>

#include <cstdlib>

#include "base/tests/test_pki.h"
#include "service.h"
#include "shell/account/account_commands.h"
#include "shell/account/account_session.h"

using namespace shell::account;
using account_test::Fixture;
using account_test::json;
using account_test::Seen;
using account_test::token_reply;

TEST(AccountTls, SignsInOnlyWithTheTrustedAuthority) {
    base_test::TestPki pki;
    Fixture f(std::make_unique<httplib::SSLServer>(pki.server, pki.server_key));
    ASSERT_EQ(f.service.url().rfind("https://127.0.0.1:", 0), 0u);
    f.service.on("POST /auth/v1/token", [](const Seen&) {
        return json(200, token_reply("a1", "r1", "u1", "ann@example.com"));
    });
    f.service.on("GET /rest/v1/profiles", [](const Seen&) {
        return json(200, base::Json::array({{{"display_name", "Ann"}, {"avatar_url", nullptr}}}));
    });

    // The system's authorities don't know the test's: the handshake fails before any request.
    auto untrusted = account_sign_in("ann@example.com", "pw");
    ASSERT_FALSE(untrusted);
    EXPECT_EQ(untrusted.error(),
              "Couldn't reach the account server. Check your internet and try again.");
    EXPECT_TRUE(f.service.seen().empty());
    EXPECT_TRUE(load_account().accessToken.empty());

    // Service, handlers and credentials stay as they were. Naming the authority's file is the one
    // change, so the different outcome comes from the trust decision.
    const auto ca = f.root() / "ca.pem";
    pki.write_ca(ca);
    ::setenv("VYRE_CA_FILE", ca.c_str(), 1);
    auto trusted = account_sign_in("ann@example.com", "pw");
    ::unsetenv("VYRE_CA_FILE");
    ASSERT_TRUE(trusted) << trusted.error();
    const AccountState s = load_account();
    EXPECT_EQ(s.uid, "u1");
    EXPECT_EQ(s.displayName, "Ann");
    ASSERT_EQ(f.service.seen("POST /auth/v1/token").size(), 1u);
    EXPECT_EQ(f.service.seen("POST /auth/v1/token")[0].apikey,
              "vyre_clientkey_testkey_0123456789012345678901");
}
