/*
 * Checks the generated browser configuration piece by piece: the version parser, the default icon,
 * the page policy, the local-file scope, the permission table and the embedded page table. Tests
 * that assemble a whole context make a win::sim::TestRoot first and then call generated_context
 * with the built page table. Where a policy or a page is involved, the result is also passed
 * through fw::serve_app_request, so that what a page receives is tested along with what is
 * configured. The counts and sizes are exact on purpose: a changed grant, pattern or directive has
 * to be changed here too.
 */
#include <gtest/gtest.h>

#include <algorithm>

#include "base/codec_bytes.h"
#include "browser/manifest/manifest.h"
#include "browser/ui/assets.h"
#include "framework/serve.h"
#include "win/files.h"
#include "win/shell.h"
#include "win/sim/sim.h"

using namespace browser::manifest;

namespace {

// Cuts the policy at each "; " and keeps the text before the first space of each piece. For
// "font-src 'self' data:; connect-src 'none'" it gives font-src and connect-src, in policy order.
std::vector<std::string> directive_names(const std::string& csp) {
    std::vector<std::string> names;
    size_t pos = 0;
    while (pos < csp.size()) {
        const size_t end = csp.find("; ", pos);
        // The last directive has no separator after it, so npos serves as the length and takes the
        // rest of the string.
        const std::string d = csp.substr(pos, end == std::string::npos ? end : end - pos);
        names.push_back(d.substr(0, d.find(' ')));
        if (end == std::string::npos) {
            break;
        }
        pos = end + 2;
    }
    return names;
}

}  // namespace

TEST(BrowserManifest, IdentityAndVersionAreTheProgramsOwn) {
    win::sim::TestRoot root;
    auto ctx = generated_context(browser::ui::asset_table());
    EXPECT_EQ(ctx.identity.product_name, "Vyrebrowser");
    EXPECT_EQ(ctx.identity.version, "0.1.6");
    EXPECT_EQ(ctx.identity.package_name, "vyrebrowser");
    EXPECT_NE(ctx.identity.identifier, "dev.vyre.shell");
    EXPECT_NE(ctx.identity.identifier, "dev.vyre.setup");
    auto v = parse_version(ctx.identity.version);
    ASSERT_TRUE(v.ok());
    EXPECT_EQ(v->major, 0u);
    EXPECT_EQ(v->minor, 1u);
    EXPECT_EQ(v->patch, 6u);
    EXPECT_TRUE(v->pre.empty());
    EXPECT_TRUE(v->build.empty());
    // The build part is cut off at "+" before the pre-release is cut at "-", and both are gone
    // before the core is split, so the dots in "rc.1" and "build.5" do not count as version parts.
    auto full = parse_version("1.2.3-rc.1+build.5");
    ASSERT_TRUE(full.ok());
    EXPECT_EQ(full->pre, "rc.1");
    EXPECT_EQ(full->build, "build.5");
    // In order: a part is missing, the last part is read as "6.0" and stops at the dot, a leading
    // zero, a letter, a dash with nothing after it, and no text at all.
    for (const char* bad : {"0.1", "0.1.6.0", "01.1.6", "0.1.x", "0.1.6-", ""}) {
        EXPECT_FALSE(parse_version(bad).ok()) << bad;
    }
}

TEST(BrowserManifest, DefaultIconIsTheProgramIconAtTheSystemSizeOrNone) {
    win::sim::TestRoot root;
    auto ctx = generated_context(browser::ui::asset_table());
    ASSERT_TRUE(ctx.default_icon.has_value());
    EXPECT_EQ(ctx.default_icon->width, 32);
    EXPECT_EQ(ctx.default_icon->height, 32);
    // Four bytes a pixel: 32 * 32 * 4 = 4096.
    EXPECT_EQ(ctx.default_icon->rgba.size(), 4096u);
    // A program whose icon cannot be loaded still starts, without a default icon.
    win::sim::fail_call("LoadImageW", 2);
    auto without = generated_context(browser::ui::asset_table());
    EXPECT_FALSE(without.default_icon.has_value());
    EXPECT_EQ(without.identity.product_name, "Vyrebrowser");
}

TEST(BrowserManifest, PolicyHasSixDirectivesAndServedPagesGetTheScriptHash) {
    win::sim::TestRoot root;
    const std::string csp = content_security_policy();
    EXPECT_EQ(directive_names(csp),
              (std::vector<std::string>{"default-src", "img-src", "media-src", "style-src",
                                        "font-src", "connect-src"}));
    EXPECT_EQ(csp.find("unsafe-eval"), std::string::npos);
    // The configured policy leaves script-src out; it appears with the script's hash only in the
    // served page, which the loop below checks.
    EXPECT_EQ(csp.find("script-src"), std::string::npos);
    EXPECT_NE(csp.find("media-src 'self' asset: asset://localhost;"), std::string::npos);
    // Nothing but the page's own origin for connections: no web, no local files.
    EXPECT_EQ(csp.substr(csp.find("connect-src")), "connect-src 'none'");

    auto ctx = generated_context(browser::ui::asset_table());
    // The empty path, a missing slash, other letter case, an unknown route and a bare folder must
    // all end at the same page.
    for (const char* path :
         {"/index.html", "/", "", "index.html", "/INDEX.HTML", "/settings", "/assets/"}) {
        auto served = fw::serve_app_request(ctx, path);
        ASSERT_TRUE(served.has_value()) << path;
        EXPECT_EQ(served->key, "/index.html") << path;
        const size_t meta = served->bytes.find("Content-Security-Policy");
        ASSERT_NE(meta, std::string::npos) << path;
        const auto hashes = ctx.assets->script_hashes("/index.html");
        // This has to stop the test on failure, since hashes[0] is read next.
        ASSERT_EQ(hashes.size(), 1u);
        EXPECT_NE(served->bytes.find("script-src 'self' " + hashes[0]), std::string::npos);
    }
}

TEST(BrowserManifest, LocalFileScopeIsBothDataFoldersAndPicturesAnywhere) {
    win::sim::TestRoot root;
    const auto scope = file_scope();
    // Two patterns are the data folders named in file_scope, which leaves six for the framework's
    // pictures.
    ASSERT_EQ(scope.size(), 8u);
    fw::FileScope s(scope);
    const std::filesystem::path local = *win::get_env("LOCALAPPDATA");
    struct Case {
        std::filesystem::path path;
        bool allowed;
    } cases[] = {
        {local / "Vyrebrowser" / "notes.txt", true},
        {local / "Vyreshell" / "videos" / "clip.mp4", true},
        {"/home/someone/Pictures/beach.jpg", true},
        // Extensions compare as the platform's file names do.
        {"/home/someone/Pictures/beach.JPEG", win::file_names_ignore_case()},
        {"/home/someone/Pictures/beach.heic", false},
        {"/home/someone/Videos/clip.mp4", false},
        {local / "Other" / "notes.txt", false},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(s.allows(c.path), c.allowed) << c.path;
    }
    // The path leaves the data folder and comes back, so it would end inside the scope, yet
    // resolve must still give nothing.
    EXPECT_FALSE(
        s.resolve("/" + (local / "Vyrebrowser" / ".." / "Vyrebrowser" / "x.png").string(), nullptr)
            .has_value());
}

TEST(BrowserManifest, OnlyThePageViewsUiAndPopMayCallFrameworkFunctions) {
    const auto t = permission_table();
    // Counts the framework's core defaults and the extra grants together, so a change to either
    // shows up here.
    EXPECT_EQ(t.allowed.size(), 101u);
    EXPECT_TRUE(std::is_sorted(t.allowed.begin(), t.allowed.end()));
    EXPECT_TRUE(t.window_patterns.empty());
    // A call is refused for any of three reasons: the view is neither "ui" nor "pop", the function
    // is not granted, or local is false. The views "UI", "uix" and "popup" show that a view name
    // must match whole and in the same letter case.
    struct Case {
        const char* fn;
        const char* view;
        bool local;
        bool allowed;
    } cases[] = {
        {"window:close", "ui", true, true},
        {"window:minimize", "pop", true, true},
        {"window:toggle_maximize", "ui", true, true},
        {"window:internal_toggle_maximize", "ui", true, true},
        {"window:set_fullscreen", "ui", true, true},
        {"dialog:save", "pop", true, true},
        {"dialog:open", "ui", true, true},
        {"event:listen", "ui", true, true},
        {"window:title", "tab-3", true, false},
        {"window:close", "tab-12", true, false},
        {"window:maximize", "ui", true, false},
        {"window:unmaximize", "ui", true, false},
        {"window:show", "ui", true, false},
        {"window:set_focus", "pop", true, false},
        {"window:set_size", "ui", true, false},
        {"window:set_position", "ui", true, false},
        {"dialog:message", "ui", true, false},
        {"dialog:message", "pop", true, false},
        {"window:close", "UI", true, false},
        {"window:close", "uix", true, false},
        {"window:close", "popup", true, false},
        {"window:close", "ui", false, false},
        {"event:listen", "ui", false, false},
    };
    for (const auto& c : cases) {
        // The page view "ui" lives in the window "main", which the table never names.
        EXPECT_EQ(t.allows_view(c.fn, c.view, "main", c.local), c.allowed)
            << c.fn << " from " << c.view;
    }
    // Asked by window instead of by view, "main" gets nothing, even for a function its page view
    // may call.
    EXPECT_FALSE(t.allows("window:close", "main", true));
}

TEST(BrowserManifest, TheBuiltPageTableKeepsItsInvariants) {
    const auto& t = browser::ui::asset_table();
    auto src = fw::embedded_assets(t);
    ASSERT_GT(t.count, 3u);
    size_t scripts = 0, fonts = 0;
    std::vector<std::string> listed;
    // The keys are copied into strings, because the loops below use them after the callback has
    // returned.
    src->iterate([&](std::string_view key, std::string_view stored) {
        listed.emplace_back(key);
        EXPECT_FALSE(stored.empty()) << key;
    });
    ASSERT_EQ(listed.size(), t.count);
    EXPECT_TRUE(std::is_sorted(listed.begin(), listed.end()));
    for (const std::string& key : listed) {
        EXPECT_TRUE(key == "/index.html" || key.starts_with("/assets/")) << key;
        auto body = src->get(key);
        ASSERT_TRUE(body.has_value()) << key;
        if (key.ends_with(".js")) {
            ++scripts;
            const auto hashes = src->script_hashes("/index.html");
            // Builds the policy's hash source from the bytes get returns, so the listed hash must
            // match the script's content.
            const auto h = "'sha256-" + base::base64_encode(base::sha256(*body)) + "'";
            // A SHA-256 digest is 32 bytes, or 44 characters in base64; the 8 characters of
            // "'sha256-" and the closing quote make 53.
            EXPECT_EQ(h.size(), 53u);
            EXPECT_NE(std::find(hashes.begin(), hashes.end(), h), hashes.end()) << key;
        }
        if (key.ends_with(".woff2")) {
            ++fonts;
            // A WOFF2 font begins with this signature.
            EXPECT_TRUE(body->starts_with("wOF2")) << key;
        }
    }
    EXPECT_EQ(scripts, 1u);
    EXPECT_GT(fonts, 0u);
    // A key that names no asset still yields one hash, not an empty list.
    EXPECT_EQ(src->script_hashes("/assets/no-such.css").size(), 1u);
    auto html = src->get("/index.html");
    ASSERT_TRUE(html.has_value());
    EXPECT_NE(html->find("<title>Vyrebrowser</title>"), std::string::npos);
    EXPECT_NE(html->find("<div id=\"root\"></div>"), std::string::npos);
    // The first search finds only a script tag without attributes, the second a style tag with or
    // without them.
    EXPECT_EQ(html->find("<script>"), std::string::npos);
    EXPECT_EQ(html->find("<style"), std::string::npos);
    // A percent-escaped request path finds the same file.
    std::string script;
    for (const auto& k : listed) {
        if (k.ends_with(".js")) {
            script = k;
        }
    }
    std::string escaped = script;
    // Escapes the first dash of the script's key. The key must contain one, as replace throws
    // std::out_of_range when find returns npos.
    escaped.replace(escaped.find('-'), 1, "%2D");
    win::sim::TestRoot root;
    auto served = fw::serve_app_request(generated_context(t), escaped);
    ASSERT_TRUE(served.has_value());
    EXPECT_EQ(served->key, script);
    // The policy travels inside the HTML page, so a script is served without it.
    EXPECT_EQ(served->bytes.find("Content-Security-Policy"), std::string::npos);
}
