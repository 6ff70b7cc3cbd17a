/*
 * Pins down the shell's generated configuration: the page policy, the file scope, the window
 * permissions, the script hashes of the embedded page and the version. The expected counts are
 * written out as numbers, so adding a window pattern, a granted function or a scope pattern means
 * changing the number here as well. The hash test works on the real embedded asset table, not on a
 * sample.
 */
#include <gtest/gtest.h>

#include <algorithm>

#include "base/codec_bytes.h"
#include "framework/embedded.h"
#include "shell/manifest/manifest.h"
#include "shell/ui/assets.h"

using namespace shell::manifest;

TEST(Manifest, PolicyHasSixDirectivesAndNoScriptSource) {
    auto csp = content_security_policy();
    std::vector<std::string> names;
    // Cuts the policy at each "; " and keeps the word before the first space, so "font-src 'self'
    // data:" gives font-src. The last directive has no separator after it and leaves through the
    // break.
    size_t pos = 0;
    while (pos < csp.size()) {
        auto end = csp.find("; ", pos);
        auto d = csp.substr(pos, end == std::string::npos ? std::string::npos : end - pos);
        names.push_back(d.substr(0, d.find(' ')));
        if (end == std::string::npos)
            break;
        pos = end + 2;
    }
    EXPECT_EQ(names, (std::vector<std::string>{"default-src", "img-src", "media-src", "style-src",
                                               "font-src", "connect-src"}));
    EXPECT_FALSE(csp.ends_with(";"));
    // connect-src is the last directive, so this substring holds it alone, and the later
    // comparison also proves that nothing follows it.
    auto connect = csp.substr(csp.find("connect-src"));
    EXPECT_EQ(connect.find("'self'"), std::string::npos);
    EXPECT_NE(csp.find("style-src 'self' 'unsafe-inline'"), std::string::npos);
    // The bridge and the local files go by hosts of the shell's own names.
    EXPECT_NE(csp.find("default-src 'self' ipc: http://bridge.localhost;"), std::string::npos);
    EXPECT_NE(csp.find("media-src 'self' asset: http://files.localhost;"), std::string::npos);
    EXPECT_EQ(connect, "connect-src ipc: http://bridge.localhost");
    for (const char* foreign : {"ipc.localhost", "asset.localhost"}) {
        EXPECT_EQ(csp.find(std::string("//") + foreign), std::string::npos) << foreign;
    }
    EXPECT_EQ(file_scope().size(), 9u);
    EXPECT_EQ(file_scope().front(), "$LOCALDATA/Vyreshell/**");
}

TEST(Manifest, PermissionsCoverEveryShellWindowAndNothingElse) {
    auto t = permission_table();
    EXPECT_EQ(t.allowed.size(), 104u);
    EXPECT_EQ(t.window_patterns.size(), 19u);
    EXPECT_TRUE(std::is_sorted(t.allowed.begin(), t.allowed.end()));
    // adjacent_find sees only neighbours, so it proves the list free of duplicates only because
    // the line before proved it sorted.
    EXPECT_EQ(std::adjacent_find(t.allowed.begin(), t.allowed.end()), t.allowed.end());
    struct Case {
        const char* fn;
        const char* label;
        bool local;
        bool allowed;
    } cases[] = {
        {"window:close", "bar", true, true},
        {"window:set_always_on_top", "bar", true, false},
        {"window:start_dragging", "widget-clock", true, true},
        {"window:start_dragging", "widget-", true, true},
        {"window:start_dragging", "widgetclock", true, false},
        {"window:start_dragging", "Bar", true, false},
        {"event:listen", "settings", false, false},
        {"dialog:open", "looks", true, true},
        {"dialog:message", "looks", true, false},
        {"dialog:ask", "settings", true, false},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(t.allows(c.fn, c.label, c.local), c.allowed) << c.fn << " " << c.label;
    }
}

TEST(Manifest, TheBuiltPageCarriesAHashForEveryScript) {
    const auto& t = shell::ui::asset_table();
    auto src = fw::embedded_assets(t);
    auto hashes = src->script_hashes("/index.html");
    EXPECT_TRUE(std::is_sorted(hashes.begin(), hashes.end()));
    size_t scripts = 0;
    for (size_t i = 0; i < t.count; ++i) {
        std::string_view key = t.rows[i].key;
        if (!key.ends_with(".js"))
            continue;
        ++scripts;
        auto body = src->get(key);
        ASSERT_TRUE(body.has_value()) << key;
        // A policy hash source is the base64 digest in single quotes. The 32 bytes of SHA-256 make
        // 44 characters, and with the 8 of 'sha256- and the closing quote that is 53.
        auto h = "'sha256-" + base::base64_encode(base::sha256(*body)) + "'";
        EXPECT_EQ(h.size(), 53u);
        EXPECT_NE(std::find(hashes.begin(), hashes.end(), h), hashes.end()) << key;
    }
    // Equal counts catch the other direction: a hash in the page's list that belongs to no .js
    // asset.
    EXPECT_EQ(scripts, hashes.size());
    auto index = src->get("/index.html");
    ASSERT_TRUE(index.has_value());
    EXPECT_NE(index->find("id=\"root\""), std::string::npos);
}

TEST(Manifest, IdentityAndVersion) {
    auto v = parse_version(k_version);
    EXPECT_EQ(v.major, 0u);
    EXPECT_EQ(v.minor, 3u);
    EXPECT_EQ(v.patch, 20u);
    EXPECT_EQ(k_product_name, "Vyreshell");
}
