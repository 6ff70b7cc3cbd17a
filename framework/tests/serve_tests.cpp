// What pages are served: window patterns, the page security policy, the bridge script, assets
// from memory and the local-file scope.
#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "framework/app.h"
#include "framework/serve.h"
#include "framework/tests/app_fixture.h"
#include "win/files.h"

namespace fs = std::filesystem;
using namespace fw;

namespace {

using namespace fw::tests;

// ---- shared logic

TEST(Wildcard, MatchesWholeLabelsCaseSensitively) {
    struct Case {
        const char* pattern;
        const char* text;
        bool match;
    };
    // A star takes any run of characters, the empty one included, so "widget-*" matches "widget-"
    // but not "widget", which lacks the dash. In "a*b*c" the stars take "xx" and "yy"; "axxbyy"
    // fails because the pattern must reach the end of the text. For "x-end-end" the star has to
    // take "x-end": a matcher that settled for the first "-end" would have text left over and
    // fail.
    for (const Case& c :
         {Case{"widget-*", "widget-clock", true}, Case{"widget-*", "widget-", true},
          Case{"widget-*", "widget", false}, Case{"widget-*", "Widget-x", false},
          Case{"bar", "bar", true}, Case{"bar", "bar2", false}, Case{"bar", "Bar", false},
          Case{"*", "", true}, Case{"a*b*c", "axxbyyc", true}, Case{"a*b*c", "axxbyy", false},
          Case{"*-end", "x-end-end", true}}) {
        EXPECT_EQ(wildcard_match(c.pattern, c.text), c.match) << c.pattern << " " << c.text;
    }
}

// Without hashes the policy has to come back character for character, even though it has no
// script-src.
TEST(Policy, AddsScriptSrcWithHashesOnlyWhenGiven) {
    const std::string csp = "default-src 'self'; style-src 'self' 'unsafe-inline'";
    EXPECT_EQ(policy_with_hashes(csp, {}), csp);
    // In a content security policy, script-src replaces default-src for scripts. The added
    // directive therefore needs its own 'self', or naming the hashes would shut out the program's
    // own script files.
    EXPECT_EQ(policy_with_hashes(csp, {"'sha256-A'", "'sha256-B'"}),
              csp + "; script-src 'self' 'sha256-A' 'sha256-B'");
    // A script-src already there is extended in place and no second one is added, since browsers
    // ignore a repeated directive. The missing space after the semicolon shows that the directives
    // are split and joined again with "; ".
    EXPECT_EQ(policy_with_hashes("script-src 'self';img-src data:", {"'sha256-A'"}),
              "script-src 'self' 'sha256-A'; img-src data:");
}

TEST(GlobalScript, CarriesEveryExportOfTheBridgeForTheOwnOriginOnly) {
    std::ifstream in(FW_BRIDGE_JS);
    std::stringstream bridge;
    bridge << in.rdbuf();
    const std::string script(global_script());
    // Every name the module exports is a member of the global object, and nothing of the
    // module's syntax is left over for a classic script to choke on.
    std::vector<std::string> names;
    std::string line;
    // The expected names are read from the bridge's source, so a new export needs no change here.
    // "function " is nine characters long, which is why 9 is added to reach the name; the name
    // then runs up to the opening bracket. This relies on each export being a function declared on
    // the line that starts with "export ".
    while (std::getline(bridge, line)) {
        if (line.rfind("export ", 0) == 0) {
            auto name = line.substr(line.find("function ") + 9);
            names.push_back(name.substr(0, name.find('(')));
        }
    }
    // A bridge file that could not be opened gives no names and stops the test here, before any
    // comparison.
    ASSERT_GE(names.size(), 6u);
    const std::string open = "Object.freeze({ ";
    const auto at = script.find(open);
    ASSERT_NE(at, std::string::npos);
    std::stringstream list(
        script.substr(at + open.size(), script.find(" })", at) - at - open.size()));
    std::vector<std::string> members;
    // The text between the braces is split at commas and leading blanks are dropped. The lists are
    // compared as vectors, so the members must also stand in the order of the exports.
    for (std::string m; std::getline(list, m, ',');) {
        members.push_back(m.substr(m.find_first_not_of(' ')));
    }
    EXPECT_EQ(members, names);
    EXPECT_EQ(script.find("\nexport "), std::string::npos);
    EXPECT_EQ(script.rfind("(() => {", 0), 0u);

    // The origin test stands before the whole function expression, so on a page of another origin
    // nothing of the bridge runs. Searching backwards from position 0 can only match at the very
    // start of the script.
    auto guarded = global_script_for("vyresetup://localhost");
    EXPECT_EQ(guarded.rfind("if (location.origin === \"vyresetup://localhost\") (() => {", 0), 0u);
}

TEST(Assets, ResolveFallsBackToHtmlIndexAndEntryPage) {
    MapAssets a;
    for (const char* k : {"/index.html", "/about.html", "/docs/index.html", "/app.js"}) {
        // Each file's content is its own key; only the keys matter to this test.
        a.files[k] = k;
    }
    struct Case {
        const char* path;
        const char* key;
    };
    // The path is percent-decoded first: "%61" is "a", so "/%61pp.js" finds "/app.js". "/about" is
    // found with ".html" added and "/docs" through the index page in its folder. What matches
    // nothing gets the entry page, even a path with an extension such as "/assets/missing.js".
    for (const Case& c :
         {Case{"/", "/index.html"}, Case{"", "/index.html"}, Case{"/app.js", "/app.js"},
          Case{"/%61pp.js", "/app.js"}, Case{"/about", "/about.html"},
          Case{"/docs", "/docs/index.html"}, Case{"/docs/", "/docs/index.html"},
          Case{"/Settings", "/index.html"}, Case{"/assets/missing.js", "/index.html"}}) {
        EXPECT_EQ(resolve_asset_key(a, c.path), c.key) << c.path;
    }
}

TEST(Assets, ServedPageCarriesThePolicyInItsHeadOtherFilesDoNot) {
    AppContext ctx = test_context();
    auto assets = std::make_shared<MapAssets>();
    assets->files["/index.html"] =
        "<!DOCTYPE html><html lang=\"en\"><HEAD><meta charset=\"UTF-8\">"
        "<script type=\"module\" src=\"/app.js\"></script></HEAD><body></body></html>";
    assets->files["/app.js"] = "1";
    assets->hashes = {"'sha256-A'"};
    ctx.assets = assets;
    // The double quotes are there to be escaped: left as they are, they would end the content
    // attribute of the meta tag early.
    ctx.csp = "default-src 'self'; img-src 'self' \"odd\"";

    const auto page = serve_app_request(ctx, "/settings");
    ASSERT_TRUE(page);
    EXPECT_EQ(page->key, "/index.html");
    EXPECT_EQ(page->content_type, "text/html; charset=utf-8");
    const std::string meta =
        "<meta http-equiv=\"Content-Security-Policy\" content=\"default-src 'self'; img-src "
        "'self' &quot;odd&quot;; script-src 'self' 'sha256-A'\">";
    // The upper-case HEAD shows that the tag is found whatever its case. A policy in a meta tag
    // does not govern what stands before it, so it has to come ahead of the module script.
    const size_t at = page->bytes.find(meta);
    ASSERT_NE(at, std::string::npos) << page->bytes;
    EXPECT_EQ(page->bytes.find("<HEAD>") + 6, at);  // first in the head, before any script

    const auto script = serve_app_request(ctx, "/app.js");
    EXPECT_EQ(script->bytes, "1");
    EXPECT_EQ(script->content_type, "text/javascript; charset=utf-8");
    // Markup without a head gets the policy at its very start.
    EXPECT_EQ(inject_policy_meta("<p>x</p>", "a").rfind("<meta", 0), 0u);
    EXPECT_EQ(content_type_for("/f/x.woff2"), "font/woff2");
}

// ---- the local-file scope

class ScopeTest : public ::testing::Test {
  protected:
    // The variable is set before the scope is made, so $LOCALDATA in the first pattern stands for
    // this test's temporary folder.
    void SetUp() override {
        ::setenv("LOCALAPPDATA", dir.path.string().c_str(), 1);
        data = dir.path / "Vyretest";
        scope = std::make_unique<FileScope>(
            std::vector<std::string>{"$LOCALDATA/Vyretest/**", "**/*.png"});
    }
    // A request is a slash followed by the full path, so "/tmp/x" is asked for as "//tmp/x". A
    // single slash, as in "/relative/x.png" below, therefore names a relative path.
    std::string req(const fs::path& p) const { return "/" + p.string(); }
    bool served(const std::string& request) const {
        return scope->resolve(request, nullptr).has_value();
    }
    TempDir dir;
    fs::path data;
    std::unique_ptr<FileScope> scope;
};

TEST_F(ScopeTest, ServesTheDataFolderAndPatternsOnly) {
    const fs::path notes = dir.file("Vyretest/notes.txt");
    const fs::path deep = dir.file("Vyretest/a/b/c.bin");
    const fs::path pic = dir.file("elsewhere/pic.png");
    const fs::path upper = dir.file("elsewhere/PIC2.PNG");
    const fs::path text = dir.file("elsewhere/readme.txt");
    const fs::path spaced = dir.file("elsewhere/my pic #1.png");
    EXPECT_TRUE(served(req(notes)));
    EXPECT_TRUE(served(req(deep)));
    EXPECT_TRUE(served(req(pic)));
    EXPECT_FALSE(served(req(text)));
    // Names compare as the file system compares them: where case matters, a sibling that differs
    // only in case is another folder, and "PIC2.PNG" is no "*.png".
    const bool ignore_case = win::file_names_ignore_case();
    EXPECT_EQ(served(req(upper)), ignore_case);
    EXPECT_EQ(served(req(dir.file("VYRETEST/notes.txt"))), ignore_case);
    EXPECT_EQ(served(req(dir.file("vyretest/a/b.txt"))), ignore_case);
    // Only the file name is encoded: the blanks become %20 and the "#" becomes %23. The scope has
    // to decode them before it matches "*.png" and looks for the file.
    std::string encoded = spaced.string();
    encoded = "/" + encoded.substr(0, encoded.find("my pic")) + "my%20pic%20%231.png";
    EXPECT_TRUE(served(encoded));

    // The reason starts as the one not expected, so the check passes only if resolve writes it. A
    // missing file inside the scope is NotFound, while an existing one outside is Denied.
    FileRefusal why = FileRefusal::Denied;
    EXPECT_FALSE(scope->resolve(req(data / "missing.txt"), &why));
    EXPECT_EQ(why, FileRefusal::NotFound);
    EXPECT_FALSE(scope->resolve(req(text), &why));
    EXPECT_EQ(why, FileRefusal::Denied);
}

TEST_F(ScopeTest, RefusesDotDotLinksOutNetworkDeviceAndRelativePaths) {
    const fs::path text = dir.file("elsewhere/secret.txt");
    // The device names are made as real files inside the served folder, so their refusal comes
    // from the name and not from a missing file or a pattern. "Con .png" would even match "*.png".
    dir.file("Vyretest/NUL.txt");
    dir.file("Vyretest/com1");
    dir.file("Vyretest/Con .png");
    dir.file("Vyretest/inside.txt");
    // Both links lie inside the served folder and lead out of it, so matching the request's own
    // path would let them through; the target has to be looked at.
    fs::create_symlink(text, data / "link.txt");
    fs::create_directory_symlink(dir.path / "elsewhere", data / "linkdir");
    const std::string dotdot = req(data) + "/../elsewhere/secret.txt";
    // This one leads back to an existing file in the served folder and is still refused: any ".."
    // is enough, wherever it ends.
    const std::string dotdot_in = req(dir.path / "elsewhere") + "/../Vyretest/inside.txt";
    for (const std::string& r :
         {dotdot, dotdot_in, req(data / "link.txt"), req(data / "linkdir" / "secret.txt"),
          std::string("/%2F%2Fserver/share/x.png"), std::string("/\\\\server\\share\\x.png"),
          std::string("/relative/x.png"), std::string("/%zz"), req(data) + "%00.txt",
          req(data / "NUL.txt"), req(data / "com1"), req(data / "Con .png"),
          std::string("/proc/self/status"), std::string("/dev/null")}) {
        FileRefusal why = FileRefusal::NotFound;
        EXPECT_FALSE(scope->resolve(r, &why)) << r;
        EXPECT_EQ(why, FileRefusal::Denied) << r;
    }
}

// A file that is allowed brings in nothing beside it, and a folder brings in its own files but not
// those of its subfolders.
TEST_F(ScopeTest, AllowAddsOneFileOrAFoldersDirectContents) {
    const fs::path one = dir.file("picked/one.txt");
    const fs::path two = dir.file("picked/two.txt");
    const fs::path top = dir.file("dropped/top.txt");
    const fs::path nested = dir.file("dropped/sub/nested.txt");
    scope->allow(one);
    scope->allow(dir.path / "dropped");
    EXPECT_TRUE(served(req(one)));
    EXPECT_FALSE(served(req(two)));
    EXPECT_TRUE(served(req(top)));
    EXPECT_FALSE(served(req(nested)));
}

}  // namespace
