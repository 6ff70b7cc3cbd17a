/*
 * Exercises the web client and its helpers, for the larger part against a server on this machine
 * whose handlers the tests write themselves. The helper client builds the client under test;
 * web_get and download_to_file then return either a result or an error text, and the checks look
 * at both, as well as at what is left on disk. The last two tests take no server: one strips
 * addresses out of texts, the other unprotects stored keys.
 */
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "base/codec_bytes.h"
#include "shell/services/protect.h"
#include "shell/wallpaper_web/web_client.h"
#include "tests/support/loopback.h"
#include "win/protect.h"
#include "win/sim/protect.h"
#include "win/sim/sim.h"

namespace fs = std::filesystem;
using namespace shell::wallpaper;
using test_support::Gate;
using test_support::Loopback;

namespace {

std::string read_file(const fs::path& p) {
    std::ifstream in(p, std::ios::binary);
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
}

WebClient client() {
    auto c = photo_http_client();
    EXPECT_TRUE(c) << c.error();
    // After a failed build the test is already marked as failed; the default client merely lets
    // the caller run on to its own assertions.
    return c ? *c : WebClient{};
}

}  // namespace

TEST(PhotoClient, SendsItsUserAgentAndNoOtherHeader) {
    win::sim::TestRoot root;
    Loopback srv;
    std::string agent;
    // Starts as true so that the check below passes only if the handler really ran and found no
    // such header.
    bool accept_version = true;
    srv->Get("/h", [&](const httplib::Request& req, httplib::Response& res) {
        agent = req.get_header_value("User-Agent");
        accept_version = req.has_header("Accept-Version");
        res.set_content("x", "text/plain");
    });
    auto reply = web_get(client(), srv.url("/h"));
    ASSERT_TRUE(reply) << reply.error();
    EXPECT_EQ(agent, "Vyreshell/0.1 (+desktop wallpaper browser)");
    EXPECT_FALSE(accept_version);
    EXPECT_EQ(client().timeout_ms, 20'000);
}

TEST(PhotoClient, ThatCannotBeBuiltAnswersWhy) {
    win::sim::TestRoot root;
    const fs::path missing = root.path() / "no-such-ca.pem";
    ::setenv("VYRE_CA_FILE", missing.c_str(), 1);
    // The variable is cleared right after this call, before an assertion can end the test, so that
    // later tests in the process don't inherit the missing file.
    auto c = photo_http_client();
    ::unsetenv("VYRE_CA_FILE");
    ASSERT_FALSE(c);
    EXPECT_NE(c.error().find("can't be read"), std::string::npos) << c.error();
}

TEST(DownloadToFile, StoresOnlyWholeSuccessfulAnswers) {
    struct Case {
        int status;
        std::string body;
        bool dest_exists;   // an older file sits at dest
        std::string error;  // empty: success
    };
    const Case cases[] = {
        {200, "picture bytes", false, ""},
        {200, "", false, ""},
        {200, "new bytes", true, ""},
        {404, "gone", false, "HTTP 404 Not Found"},
        {404, "gone", true, "HTTP 404 Not Found"},
        {599, "odd", false, "HTTP 599 <unknown status code>"},
    };
    for (const Case& c : cases) {
        win::sim::TestRoot root;
        Loopback srv;
        srv->Get("/f.jpg", [&](const httplib::Request&, httplib::Response& res) {
            res.status = c.status;
            res.set_content(c.body, "image/jpeg");
        });
        // The folder d is created only for rows with an older file; in the others the download has
        // to create it itself.
        const fs::path dest = root.path() / "d" / "photo.jpg";
        if (c.dest_exists) {
            fs::create_directories(dest.parent_path());
            std::ofstream(dest) << "old";
        }
        auto done = download_to_file(client(), srv.url("/f.jpg?key=SECRET"), dest);
        SCOPED_TRACE(c.status);
        if (c.error.empty()) {
            ASSERT_TRUE(done) << done.error();
            EXPECT_EQ(read_file(dest), c.body);
        } else {
            ASSERT_FALSE(done);
            EXPECT_EQ(done.error(), c.error);
            EXPECT_EQ(fs::exists(dest), c.dest_exists);
            if (c.dest_exists) {
                EXPECT_EQ(read_file(dest), "old");
            }
        }
        // Nothing but dest is left beside it.
        size_t files = 0;
        // After a refused download the folder may not exist. Where it does, one entry is allowed
        // if dest is there and none otherwise, so a leftover partial file raises the count and
        // fails.
        if (fs::exists(dest.parent_path()))
            for ([[maybe_unused]] const auto& e : fs::directory_iterator(dest.parent_path()))
                ++files;
        EXPECT_EQ(files, fs::exists(dest) ? 1u : 0u);
    }
}

TEST(DownloadToFile, ASlowAnswerTimesOutAndLeavesDestAlone) {
    win::sim::TestRoot root;
    Loopback srv;
    Gate gate;
    srv->Get("/slow", [&](const httplib::Request&, httplib::Response& res) {
        // Holds the answer back until the client has given up after its 200 ms.
        gate.wait();
        res.set_content("late", "image/jpeg");
    });
    const fs::path dest = root.path() / "photo.jpg";
    std::ofstream(dest) << "old";
    WebClient c = client();
    c.timeout_ms = 200;
    auto done = download_to_file(c, srv.url("/slow?key=SECRET"), dest);
    // Opened before the first assertion, which could otherwise end the test with the handler still
    // waiting.
    gate.open();
    ASSERT_FALSE(done);
    EXPECT_EQ(done.error().find("SECRET"), std::string::npos) << done.error();
    EXPECT_EQ(read_file(dest), "old");
}

TEST(WebGet, ErrorTextsNeverCarryTheAddress) {
    win::sim::TestRoot root;
    Loopback srv;
    srv->Get("/loop", [&](const httplib::Request&, httplib::Response& res) {
        res.set_redirect("/loop?key=SECRET");
    });
    const std::string urls[] = {
        srv.url("/loop?key=SECRET"),           // too many redirects
        "http://127.0.0.1:1/x?key=SECRET",     // nobody listens
        "ftp://example.invalid/x?key=SECRET",  // not an address the client takes
        "http://203.0.113.9/x?key=SECRET",     // plain http off this machine
    };
    for (const auto& url : urls) {
        auto reply = web_get(client(), url);
        ASSERT_FALSE(reply) << url;
        EXPECT_EQ(reply.error().find("SECRET"), std::string::npos) << reply.error();
        EXPECT_EQ(reply.error().find("://"), std::string::npos) << reply.error();
    }
}

TEST(WebGet, AHeaderValueWithALineBreakIsNeverSent) {
    win::sim::TestRoot root;
    Loopback srv;
    int hits = 0;
    srv->Get("/h", [&](const httplib::Request&, httplib::Response& res) {
        ++hits;
        res.set_content("x", "text/plain");
    });
    // Sent as it stands, the value would end its line at the break and the rest would arrive as a
    // second header. The error has to name the header, and zero hits show that no request went
    // out.
    auto reply = web_get(client(), srv.url("/h"), {{"Authorization", "Client-ID a\r\nX-Evil: 1"}});
    ASSERT_FALSE(reply);
    EXPECT_NE(reply.error().find("Authorization"), std::string::npos);
    EXPECT_EQ(hits, 0);
}

TEST(WithoutAddresses, ReplacesEveryWebAddress) {
    // Marks around an address stay: the closing quote, the final full stop and the colon after
    // h.test are not part of what is replaced. A bare host name without a scheme is left alone.
    const std::pair<std::string, std::string> cases[] = {
        {"Too many redirects from \"https://h/x?key=1\".",
         "Too many redirects from \"the address\"."},
        {"http://a/b and https://c/d", "the address and the address"},
        {"The connection to h failed.", "The connection to h failed."},
        {"Refused to send a request to ftp://h.test: only https.",
         "Refused to send a request to the address: only https."},
        {"see https://h/x.", "see the address."},
        {"", ""},
    };
    for (const auto& [in, out] : cases)
        EXPECT_EQ(base::http::without_addresses(in), out);
}

TEST(UnprotectApiKey, DecodesOnlyCanonicalBlobsOfThisUser) {
    win::sim::TestRoot root;
    const std::string good =
        base::base64_encode(*win::protect_data("my-key", shell::services::k_protection_entropy));
    // This one unprotects without trouble, but the bytes are not valid UTF-8, so it must still be
    // refused.
    const std::string not_utf8 =
        base::base64_encode(*win::protect_data("\xff\xfe", shell::services::k_protection_entropy));
    const std::string other_entropy = base::base64_encode(*win::protect_data("k", "other-entropy"));
    struct Case {
        std::string stored;
        bool ok;
        std::string key;
    };
    // Base64 has one accepted spelling per value: QR== would decode to the same byte as QQ==,
    // 0x41, with stray bits left over, and is refused.
    const Case cases[] = {
        {"", true, ""},        {good, true, "my-key"},
        {"ab!d", false, ""},   {"QQ", false, ""},  // padding missing
        {"QR==", false, ""},                       // trailing bits set
        {not_utf8, false, ""}, {other_entropy, false, ""},
    };
    for (const Case& c : cases) {
        auto key = shell::services::unprotect_api_key(c.stored);
        EXPECT_EQ(key.ok(), c.ok) << c.stored;
        if (c.ok && key) {
            EXPECT_EQ(*key, c.key);
        }
    }
    // The blob in good was accepted above; only the user differs now. The user is put back before
    // the check so that the change doesn't reach later tests.
    win::sim::set_protection_user("bob");
    auto foreign = shell::services::unprotect_api_key(good);
    win::sim::set_protection_user(std::nullopt);
    EXPECT_FALSE(foreign);
}
