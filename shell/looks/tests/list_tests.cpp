/*
 * Checks how looks are named, found, ordered and sent out. The fixture tests put small JSON files
 * into presets() and look at them through list_looks, find_look or a named command; list_looks
 * puts the 26 built-in looks first, so own looks start at index 26. The order by name is tested on
 * plain Look values without the app. The wallpaper test installs a resolver of its own, held in
 * place by a lease.
 */
#include <gtest/gtest.h>

#include <set>

#include "base/json.h"
#include "shell/looks/list.h"
#include "shell/looks/neighbours.h"
#include "shell/looks/tests/looks_fixture.h"
#include "shell/settings/look_files.h"

using namespace shell::looks;
using shell::settings::Look;
namespace fs = std::filesystem;

namespace {

struct List : lktest::LooksApp {
    // The file name is separate from the id so that a test can vary the extension, as c.JSON does
    // below.
    void own(const std::string& file, const std::string& id, const std::string& name) {
        write(presets() / file, base::Json{{"id", id}, {"name", name}}.dump());
    }
    std::vector<std::string> own_names() {
        std::vector<std::string> names;
        auto looks = list_looks();
        // Skips the built-in looks. When their number changes, this index and the sizes 26 and 27
        // in the tests below must change with it.
        for (size_t i = 26; i < looks.size(); ++i) {
            names.push_back(looks[i].name);
        }
        return names;
    }
};

}  // namespace

TEST_F(List, LookIdsOfOnlyShortAsciiLettersDigitsAndHyphensNameFiles) {
    // The length limit lies between 64, which passes, and 65, which fails. The last id needs its
    // explicit length: as a plain C string it would end at the null byte and become the valid id
    // "x".
    const std::pair<std::string, bool> cases[] = {
        {"a", true},
        {"Ocean-2", true},
        {std::string(64, 'z'), true},
        {"user-1700000000000", true},
        {"", false},
        {std::string(65, 'a'), false},
        {"a_b", false},
        {"a.b", false},
        {"a b", false},
        {"..", false},
        {"a/b", false},
        {"a\\b", false},
        {"caf\xC3\xA9", false},
        {std::string("x\0y", 3), false},
    };
    for (const auto& [id, ok] : cases) {
        EXPECT_EQ(shell::settings::is_valid_look_id(id), ok) << id;
        // Both path functions must agree with the check for each id, so that "..", "a/b" or "a\b"
        // gives an error and not a path to somewhere else.
        auto path = shell::settings::look_file_path(id);
        auto layout = shell::settings::look_layout_path(id);
        EXPECT_EQ(path.ok(), ok) << id;
        EXPECT_EQ(layout.ok(), ok) << id;
        if (!ok) {
            EXPECT_EQ(path.error(), "bad look id");
            EXPECT_EQ(layout.error(), "bad look id");
        }
    }
    // The match is exact: upper case or a trailing space makes it a different id.
    EXPECT_TRUE(shell::settings::is_builtin_look("ocean"));
    EXPECT_FALSE(shell::settings::is_builtin_look("Ocean"));
    EXPECT_FALSE(shell::settings::is_builtin_look("ocean "));
}

TEST_F(List, BuiltInLooksComeFirstThenOwnLooksByName) {
    // With no presets folder at all, the list must still hold the built-in looks.
    fs::remove_all(presets());
    auto looks = list_looks();
    ASSERT_EQ(looks.size(), 26u);
    EXPECT_EQ(looks.front().id, "ocean");
    EXPECT_EQ(looks.back().id, "mist");

    // Four of these entries become own looks. c.JSON and d.txt are left out for their extensions,
    // broken.json because it doesn't parse, and layouts because it is a folder.
    own("b.json", "b", "beta");
    own("a1.json", "a1", "Alpha");
    own("a2.json", "a2", "alpha");
    own("c.JSON", "c", "capital");
    write(presets() / "d.txt", R"({"name":"text"})");
    own("ocean.json", "ocean", "Zed ocean");
    write(presets() / "broken.json", "{");
    fs::create_directories(presets() / "layouts");
    auto names = own_names();
    // Equal lower-cased names keep the listing's order, which the folder decides.
    ASSERT_EQ(names.size(), 4u);
    EXPECT_EQ(names[2], "beta");
    EXPECT_EQ(names[3], "Zed ocean");
    EXPECT_EQ(std::set<std::string>(names.begin(), names.begin() + 2),
              (std::set<std::string>{"Alpha", "alpha"}));
    auto looks2 = list_looks();
    EXPECT_FALSE(looks2.back().builtin);
    // An own file may carry the id of a built-in look. It is listed as an own look, but a lookup
    // by that id still finds the built-in one.
    auto ocean = find_look("ocean");
    ASSERT_TRUE(ocean);
    EXPECT_TRUE(ocean->builtin);
    EXPECT_FALSE(find_look("nobody"));
}

TEST_F(List, LooksListAnswersEveryLookInCompactForm) {
    own("mine.json", "mine", "Mine");
    auto a = call("looks_list");
    ASSERT_TRUE(a.ok) << a.body;
    auto v = base::parse_json(a.body);
    ASSERT_TRUE(v && v->is_array());
    ASSERT_EQ(v->size(), 27u);
    const auto& ocean = (*v)[0];
    std::vector<std::string> keys;
    for (const auto& [k, _] : ocean.items()) {
        keys.push_back(k);
    }
    // These 40 bytes pin the form of the answer: no spaces between tokens, and the keys in the
    // order id, name, desc.
    EXPECT_EQ(a.body.substr(0, 40), R"([{"id":"ocean","name":"Ocean","desc":"Ar)");
    EXPECT_EQ((*v)[26]["id"], "mine");
    EXPECT_FALSE((*v)[26].contains("savedWidgets"));
    EXPECT_EQ((*v)[8]["wallpaper"]["card"]["id"], "HqgKkvQfhFA");
}

TEST_F(List, ResolveAnswersTheWallpaperSidesCard) {
    // No resolver has been given yet, so the command answers with its fallback text.
    EXPECT_EQ(call("look_resolve", R"({"look":{"id":"ocean"},"refresh":false})").body,
              "The look's photo is not available yet.");
    // The resolver keeps a reference to this list, so it is declared before the lease and outlives
    // it.
    std::vector<std::pair<std::string, bool>> asked;
    Neighbours n;
    n.resolve_look_photo = [&](const Look& l, bool refresh) -> base::Result<shell::settings::Card> {
        asked.emplace_back(l.wallpaper.keywords, refresh);
        if (l.wallpaper.keywords == "nothing") {
            return base::err("No matching wallpaper found right now.");
        }
        shell::settings::Card c;
        c.id = "found";
        c.thumb = "t.jpg";
        return c;
    };
    const base::Lease given = give_neighbours_builder([n](fw::App&) { return n; });
    auto a = call("look_resolve",
                  R"({"look":{"id":"ocean","wallpaper":{"keywords":"sea"}},"refresh":true})");
    EXPECT_TRUE(a.ok);
    // Card fields that the resolver left unset are written too, as empty strings, an empty list
    // and a score of 0.0.
    EXPECT_EQ(a.body,
              R"({"id":"found","source":"","thumb":"t.jpg","fullUrl":"","pageUrl":"","author":"",)"
              R"("authorUrl":"","resolution":"","score":0.0,"colors":[],"downloadLocation":""})");
    EXPECT_EQ(
        call("look_resolve", R"({"look":{"wallpaper":{"keywords":"nothing"}},"refresh":false})")
            .body,
        "No matching wallpaper found right now.");
    // A number as the name is refused before the resolver is asked, which is why asked holds two
    // entries and not three.
    EXPECT_FALSE(call("look_resolve", R"({"look":{"name":1},"refresh":false})").ok);
    EXPECT_EQ(asked,
              (std::vector<std::pair<std::string, bool>>{{"sea", true}, {"nothing", false}}));
}

TEST(LookOrder, LowerCasedNamesAsBytesEqualOnesInListingOrder) {
    // Each case pairs the listing order with the expected order. "Alpha" and "alpha" compare equal
    // and keep their input order, which calls for a stable sort. Names beginning with byte C3 come
    // after "zed", as z is 7A. In the last case [ is 5B, _ is 5F and the lowered z is 7A; without
    // lowering, Z is 5A and "Zx" would come first.
    const std::vector<std::vector<std::string>> cases[] = {
        {{"beta", "Alpha", "alpha"}, {"Alpha", "alpha", "beta"}},
        {{"alpha", "Alpha", "beta"}, {"alpha", "Alpha", "beta"}},
        {{"ab", "a", "A"}, {"a", "A", "ab"}},
        {{"\xC3\x89t\xC3\xA9", "zed", "\xC3\xA9t\xC3\xA9"},
         {"zed", "\xC3\x89t\xC3\xA9", "\xC3\xA9t\xC3\xA9"}},
        {{"_x", "Zx", "[x"}, {"[x", "_x", "Zx"}},
    };
    for (const auto& c : cases) {
        std::vector<Look> looks;
        for (const std::string& name : c[0]) {
            Look l;
            l.name = name;
            l.id = "i" + std::to_string(looks.size());
            looks.push_back(l);
        }
        sort_looks_by_name(looks);
        std::vector<std::string> names;
        for (const Look& l : looks) {
            names.push_back(l.name);
        }
        EXPECT_EQ(names, c[1]) << c[0][0];
    }
}
