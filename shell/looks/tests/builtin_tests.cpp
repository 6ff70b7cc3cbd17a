/*
 * Checks how the table of built-in looks becomes complete looks with theme, wallpaper, lighting,
 * widgets and bar. The tests write settings, card files and layout files into the fixture's
 * folders, set a simulated screen, and then ask for a look by id, so each look is built from what
 * is on disk and on screen at that moment. Bad input is a large part of it: a spoiled card file is
 * ignored as a whole, and a spoiled layout is moved aside and logged. The expected ids, counts and
 * numbers mirror the built-in tables and have to change together with them.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>

#include "base/json.h"
#include "shell/looks/builtin.h"
#include "shell/looks/list.h"
#include "shell/looks/look_state.h"
#include "shell/looks/tests/looks_fixture.h"
#include "shell/platform/services.h"
#include "shell/settings/look_files.h"
#include "shell/settings/store.h"

using namespace shell::looks;
using shell::settings::Look;
namespace fs = std::filesystem;

namespace {

struct Builtin : lktest::LooksApp {
    // Returns a value, so a fatal assertion can't be used here. An unknown id is reported as a
    // failure and an empty look is returned, which lets the rest of the test run on.
    Look look(std::string_view id) {
        auto l = find_look(id);
        EXPECT_TRUE(l.has_value()) << id;
        return l.value_or(Look{});
    }
    // Copies the first row and changes only its art, so a test can try any art text without
    // touching the shared table.
    static BuiltinLook row_with_art(std::string_view art) {
        BuiltinLook r = builtin_looks()[0];
        r.art = art;
        return r;
    }
};

// The thumbnail path goes through the JSON writer because it may hold characters that need
// escaping, such as backslashes. The other fields are fixed, and the score's exact text is cut out
// again by a later test.
std::string card_json(const std::string& thumb) {
    return R"({"id":"c1","source":"unsplash","thumb":)" + base::Json(thumb).dump() +
           R"(,"fullUrl":"f","pageUrl":"p","author":"a","authorUrl":"u","resolution":"","score":1,"colors":[],"downloadLocation":""})";
}

}  // namespace

TEST_F(Builtin, TableMatchesTheIdsLookFilesKnow) {
    auto rows = builtin_looks();
    // Fatal on purpose: the loop below indexes both tables with the same number.
    ASSERT_EQ(rows.size(), shell::settings::k_builtin_look_names.size());
    for (size_t i = 0; i < rows.size(); ++i) {
        EXPECT_EQ(rows[i].id, shell::settings::k_builtin_look_names[i].id);
        EXPECT_EQ(rows[i].name, shell::settings::k_builtin_look_names[i].name);
        // The first eight rows carry a widget preset and no shell; the later ones carry a whole
        // shell and no preset. A look inserted in the middle shifts this border.
        EXPECT_EQ(rows[i].shell.has_value(), i >= 8) << rows[i].id;
        EXPECT_EQ(rows[i].widgets.empty(), i >= 8) << rows[i].id;
    }
    // Twenty photos make 0 to 19 the valid photo numbers, on which the cases of the next test
    // depend.
    EXPECT_EQ(look_photos().size(), 20u);
    EXPECT_EQ(look_backdrops().size(), 26u);
    for (const BuiltinLook& r : rows) {
        EXPECT_TRUE(std::any_of(look_backdrops().begin(), look_backdrops().end(),
                                [&](const LookBackdrop& b) { return b.look_id == r.id; }))
            << r.id;
    }
}

TEST_F(Builtin, PhotoArtRestsPickTheirCard) {
    // A number that can be read picks that photo, and a leading plus sign is accepted. Text that
    // isn't a number, a negative one, a leading blank and a number too large to hold fall back to
    // a fixed photo. A readable number beyond the list, such as 20, gets no card at all, which the
    // null pointer marks.
    const std::pair<std::string_view, const char*> cases[] = {
        {"photo:+3", "alY6_OpdwRQ"}, {"photo:x", "HqgKkvQfhFA"},
        {"photo:", "HqgKkvQfhFA"},   {"photo", "HqgKkvQfhFA"},
        {"photo:19", "uAvq7gFQecc"}, {"photo:20", nullptr},
        {"photo:25", nullptr},       {"photo:99999999999999999999", "HqgKkvQfhFA"},
        {"photo:-1", "HqgKkvQfhFA"}, {"photo: 3", "HqgKkvQfhFA"},
    };
    for (const auto& [art, id] : cases) {
        BuiltinLook row = row_with_art(art);
        // The single row is passed as a list of one. The last argument is left empty, so no cached
        // card can take part in the result.
        auto looks = build_builtin_looks({&row, 1}, look_photos(), {});
        ASSERT_EQ(looks.size(), 1u);
        EXPECT_EQ(looks[0].wallpaper.source, "photo") << art;
        EXPECT_EQ(looks[0].wallpaper.filter, (shell::settings::WallFilter{"none", 1.0f})) << art;
        if (id) {
            ASSERT_TRUE(looks[0].wallpaper.card) << art;
            EXPECT_EQ(looks[0].wallpaper.card->id, id) << art;
        } else {
            EXPECT_FALSE(looks[0].wallpaper.card) << art;
        }
    }
}

TEST_F(Builtin, PhotoWidthFollowsThePrimaryScreenWithinBounds) {
    // Widths are held between 1280 and 3840: 1024 is raised and 5120 is lowered. A screen that is
    // too small to be believed counts as 1920, and the height matters too, since 1280 by 239 gives
    // 1920 and not 1280.
    const struct {
        int32_t w, h;
        int width;
    } cases[] = {{1024, 768, 1280},  {5120, 2880, 3840}, {300, 200, 1920},
                 {2560, 1440, 2560}, {1280, 239, 1920},  {1920, 1080, 1920}};
    for (const auto& c : cases) {
        screen(c.w, c.h);
        Look l = look("clean");
        ASSERT_TRUE(l.wallpaper.card);
        const auto& card = *l.wallpaper.card;
        EXPECT_EQ(card.fullUrl,
                  shell::platform::service_address(shell::platform::Service::photo_host) +
                      "/photo-1549363844-f820c24179d2?w=" + std::to_string(c.width) +
                      "&q=85&fm=jpg&fit=max")
            << c.w;
        EXPECT_EQ(card.pageUrl,
                  shell::platform::service_address(shell::platform::Service::photo_site) +
                      "/photos/HqgKkvQfhFA");
        EXPECT_EQ(card.authorUrl, card.pageUrl);
        EXPECT_EQ(card.source, "unsplash");
        EXPECT_FALSE(card.author.empty());
        // The rest of the card stays empty, as it comes from the built-in table and not from a
        // search.
        EXPECT_TRUE(card.thumb.empty() && card.colors.empty() && card.score == 0.0f);
    }
}

TEST_F(Builtin, WallpapersOfSolidPhotoAndBrowserLooks) {
    Look black = look("black");
    EXPECT_EQ(black.wallpaper.source, "solid");
    EXPECT_EQ(black.wallpaper.filter, (shell::settings::WallFilter{"none", 0.6f}));
    EXPECT_FALSE(black.wallpaper.card);
    EXPECT_EQ(look("mono").wallpaper.filter, (shell::settings::WallFilter{"greyscale", 1.0f}));

    // A cached card counts only while its thumbnail exists.
    const fs::path thumb = data_dir() / "cache" / "t.jpg";
    write(thumb, "jpeg");
    // Three entries, one usable: the thumbnail of "ocean" exists, the one of "forest" points to a
    // file that was never written, and the one of "sakura" is empty. The two other browser looks
    // have no entry.
    write(data_dir() / "state" / "looks.json", R"({"ocean":)" + card_json(thumb.string()) +
                                                   R"(,"forest":)" +
                                                   card_json((data_dir() / "gone.jpg").string()) +
                                                   R"(,"sakura":)" + card_json("") + "}");
    const std::pair<const char*, const char*> browser[] = {{"ocean", "ocean"},
                                                           {"sakura", "cherry blossom"},
                                                           {"forest", "forest"},
                                                           {"ember", "sunset"},
                                                           {"amethyst", "nebula"}};
    for (const auto& [id, keywords] : browser) {
        Look l = look(id);
        EXPECT_EQ(l.wallpaper.source, "browser") << id;
        EXPECT_EQ(l.wallpaper.keywords, keywords);
        EXPECT_EQ(l.wallpaper.card.has_value(), std::string(id) == "ocean") << id;
    }
}

TEST_F(Builtin, UnreadableCardFilesCountAsEmpty) {
    const fs::path thumb = data_dir() / "t.jpg";
    write(thumb, "jpeg");
    std::string whole = card_json(thumb.string());
    std::string no_score = whole;
    // Removes exactly ten characters, the score with its trailing comma, so the text stays valid
    // JSON and lacks just one required field.
    no_score.erase(no_score.find(R"("score":1,)"), 10);
    // A missing field, a byte order mark, a null entry, text after the end, and a list in place of
    // an object. Each one costs the whole file, so even an intact "ocean" card beside a bad entry
    // is dropped.
    const std::string cases[] = {
        R"({"ocean":)" + no_score + "}",
        "\xEF\xBB\xBF{\"ocean\":" + whole + "}",
        R"({"ocean":)" + whole + R"(,"sakura":null})",
        R"({"ocean":)" + whole + "} x",
        "[" + whole + "]",
    };
    for (const std::string& text : cases) {
        write(data_dir() / "state" / "looks.json", text);
        EXPECT_TRUE(shell::looks::load_look_cards().empty()) << text;
        EXPECT_FALSE(look("ocean").wallpaper.card) << text;
    }
    // The same card, unspoiled, is accepted. Without this check the cases above could pass because
    // of a fault in the card itself.
    write(data_dir() / "state" / "looks.json", R"({"ocean":)" + whole + "}");
    EXPECT_TRUE(look("ocean").wallpaper.card);
}

TEST_F(Builtin, ThemesSurfacesAndLighting) {
    Look clean = look("clean");
    EXPECT_EQ(clean.theme.surfaces.bar.blur, 26u);
    // Written as a product of floats because the comparison is exact; a rounded decimal such as
    // 0.5476f could differ in the last bit.
    EXPECT_EQ(clean.theme.surfaces.bar.opacity, 0.74f * 0.74f);
    EXPECT_EQ(clean.theme.shape, "expressive");
    EXPECT_EQ(clean.theme.backdrop, "photo-1707924962886-12ad20367315");
    // "clean" has surface values of its own, checked above; the other looks share the ones in this
    // loop.
    for (const Look& l : list_looks()) {
        if (l.id == "clean") {
            continue;
        }
        EXPECT_EQ(l.theme.surfaces.dock.blur, 18u) << l.id;
        EXPECT_TRUE(l.theme.surfaces.login.glow) << l.id;
        ASSERT_TRUE(l.theme.surfaces.widgets) << l.id;
        EXPECT_TRUE(l.builtin && l.thumb.empty() && l.live.empty()) << l.id;
        EXPECT_EQ(l.theme.name, l.name);
        EXPECT_EQ(l.theme.wallpaper.color, l.theme.background);
    }
    Look lg = look("liquid-glass");
    // 0.62 times 0.88 is about 0.55, so the cap at 1 doesn't come into play for this look.
    EXPECT_EQ(lg.theme.surfaces.settings.opacity, std::min(1.0f, 0.62f * 0.88f));
    EXPECT_EQ(lg.theme.surfaces.settings.style, "liquid");

    Look terminal = look("terminal");
    // Both are optional and are dereferenced below, so a missing one has to end the test here.
    ASSERT_TRUE(terminal.shell && terminal.lighting);
    EXPECT_FALSE(terminal.shell->dock.enabled);
    EXPECT_EQ(terminal.theme.radius, 0u);
    EXPECT_EQ(terminal.lighting->params.at("color"), "#39ff14");
    EXPECT_EQ(terminal.shell->bar.modules.center, std::vector<std::string>{"title"});
    EXPECT_EQ(terminal.shell->start.effect, "code");

    Look neon = look("neon-tokyo");
    EXPECT_EQ(neon.lighting->effect, "Side To Side");
    // The whole map is compared, so an extra or missing parameter fails as well. Values are text,
    // even the speed.
    EXPECT_EQ(neon.lighting->params,
              (std::map<std::string, std::string>{{"color1", "#ff2a6d"},
                                                  {"color2", "#05d9e8"},
                                                  {"direction", "Side to Side"},
                                                  {"speed", "22"}}));
    EXPECT_EQ(look("white").lighting->params.at("color"), "#ffffff");
}

TEST_F(Builtin, PresetWidgetsLandOnTheScreenAndTakeTheUsersPlace) {
    screen(1920, 1080, 96);
    Look ocean = look("ocean");
    ASSERT_TRUE(ocean.shell);
    const auto& clock = ocean.shell->widgets.front();
    // std::tie compares the three fields at once, so a failure shows kind and position together.
    EXPECT_EQ(std::tie(clock.kind, clock.x, clock.y), std::make_tuple("clock", 75, 114));

    // The user's disabled clock with lines keeps its list position and lines in "black".
    screen(2560, 1440, 144);
    // The note is switched on and the clock is left at its default, off. The clock also has lines
    // and a relative place, so the checks below can tell what a look takes over from the user and
    // what it replaces.
    ASSERT_TRUE(shell::settings::update_settings_file([](shell::settings::Settings& s) {
                    shell::settings::Widget note;
                    note.kind = "note";
                    note.enabled = true;
                    shell::settings::Widget clk;
                    clk.kind = "clock";
                    clk.lines = {"a", "b"};
                    clk.place = shell::settings::Place{"x", 0.5f, 0.5f};
                    s.widgets = {note, clk};
                    return true;
                }).ok());
    Look black = look("black");
    ASSERT_TRUE(black.shell);
    const auto& w = black.shell->widgets;
    // The user's two widgets keep their order, and the moon, which the user didn't have, is
    // appended. The note is not part of this look, so it stays in the list but is switched off.
    ASSERT_EQ(w.size(), 3u);
    EXPECT_EQ(w[0].kind, "note");
    EXPECT_FALSE(w[0].enabled);
    EXPECT_EQ(w[1].kind, "clock");
    EXPECT_TRUE(w[1].enabled);
    EXPECT_EQ(std::tie(w[1].x, w[1].y, w[1].w, w[1].h), std::make_tuple(673, 327, 360u, 150u));
    EXPECT_EQ(w[1].lines, (std::vector<std::string>{"a", "b"}));
    EXPECT_EQ(w[2].kind, "moon");
    for (const auto& widget : w) {
        // The clock went in with a relative place and comes out without one, which leaves the
        // pixel position checked above to stand.
        EXPECT_FALSE(widget.place) << widget.kind;
    }
    EXPECT_EQ(black.shell->bar.height, 30u);
    EXPECT_FALSE(black.shell->bar.autohide);
}

TEST_F(Builtin, SavedLayoutsComeFromTheLayoutsFileAndBadOnesAreSetAside) {
    lktest::LogCapture log;
    const fs::path file = presets() / "layouts" / "ocean.json";
    // Here a byte order mark is accepted, unlike in the card file. Fields that the file leaves out
    // take their defaults, as the buddy's mode shows.
    write(file, "\xEF\xBB\xBF{\"note\":\"x\"}");
    Look ocean = look("ocean");
    ASSERT_TRUE(ocean.savedWidgets);
    EXPECT_EQ(ocean.savedWidgets->note, "x");
    EXPECT_EQ(ocean.savedWidgets->buddy.mode, "chill");

    write(file, "{}");
    // An empty object is a saved layout made of defaults, which is not the same as having no saved
    // layout.
    EXPECT_EQ(shell::settings::load_look_layout("ocean"), shell::settings::WidgetSet{});

    // Bytes that aren't valid UTF-8 give no layout either, but the file stays where it is and
    // nothing is logged.
    write(file, "\xff\xfe{}");
    EXPECT_FALSE(shell::settings::load_look_layout("ocean"));
    EXPECT_TRUE(fs::exists(file));
    EXPECT_TRUE(log.lines().empty());

    write(file, "{");
    // Text that breaks off is treated differently: the file is renamed with ".bad" at the end, and
    // one line goes to the log.
    EXPECT_FALSE(look("ocean").savedWidgets);
    EXPECT_FALSE(fs::exists(file));
    EXPECT_TRUE(fs::exists(presets() / "layouts" / "ocean.json.bad"));
    ASSERT_EQ(log.lines().size(), 1u);
    EXPECT_EQ(log.lines()[0],
              "widgets: the saved widgets of ocean couldn't be read (EOF while parsing an object "
              "at line 1 column 1); using the look's own layout");
    // The bad file is out of the way by now, so a second load finds nothing to read and adds no
    // second line to the log.
    EXPECT_FALSE(shell::settings::load_look_layout("ocean"));
    EXPECT_EQ(log.lines().size(), 1u);
}
