/*
 * Runs a table of addresses through https_upgrade_applies with the upgrade switched on, then shows
 * that turning the second argument off or the third one on stops it, and last checks the rewriting
 * by upgrade_to_https.
 */
#include <gtest/gtest.h>

#include "browser/core/https_only.h"

using namespace browser;

TEST(HttpsOnly, ExemptsLocalNamesAndPrivateIpv4LiteralsOnly) {
    struct Case {
        const char* url;
        bool upgraded;
    };
    const Case cases[] = {
        {"http://localhost/", false},
        {"http://localhost:8080/x", false},
        {"http://app.localhost/", false},
        {"http://printer.local/", false},
        {"http://[::1]:8000/", false},
        {"http://127.0.0.1/", false},
        {"http://10.1.2.3/", false},
        {"http://192.168.0.10:81/", false},
        {"http://10.example.com/", true},
        {"http://127.example.com/", true},
        {"http://192.168.example.com/", true},
        {"http://10.1.2/", false},  // the address 10.1.0.2
        {"http://0x7f.1/", false},  // 127.0.0.1
        {"http://10.1.2.300/", true},
        {"http://172.16.0.1/", true},
        {"http://example.com/", true},
        {"http://user@10.0.0.1/", false},
        {"https://example.com/", false},
        {"HTTP://example.com/", false},
        {"http:/", false},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(https_upgrade_applies(c.url, true, false), c.upgraded) << c.url;
    }
    EXPECT_FALSE(https_upgrade_applies("http://example.com/", false, false));
    EXPECT_FALSE(https_upgrade_applies("http://example.com/", true, true));
    // Only the leading scheme changes; the address inside the query stays.
    EXPECT_EQ(upgrade_to_https("http://a.example/?next=http://b.example/"),
              "https://a.example/?next=http://b.example/");
}
