/*
 * Tests how looks and themes leave and enter the program as JSON files. An exported look takes a
 * copy of its wallpaper picture along under a bare name beside it. An import reads the text, drops
 * paths it won't follow, gives the look a new id and copies an accepted picture into the data
 * folder under that id. A picture that can't be used turns the wallpaper into a gradient instead
 * of failing the import. Themes travel as plain text, checked for extension and size.
 */
#include <gtest/gtest.h>

#include "base/image.h"
#include "base/json.h"
#include "shell/looks/exchange.h"
#include "shell/looks/list.h"
#include "shell/looks/store.h"
#include "shell/looks/tests/looks_fixture.h"

using namespace shell::looks;
using base::Json;
using shell::settings::Look;
namespace fs = std::filesystem;

namespace {

struct Exchange : lktest::LooksApp {
    fs::path share() const { return root.path() / "Share"; }
    // Writes PNG data whatever the extension in the path, so a file such as anim.gif differs from
    // a good picture in its name alone.
    fs::path picture(const fs::path& p) {
        base::image::Rgba img{8, 5, std::vector<uint8_t>(8 * 5 * 4, 90)};
        write(p, *base::image::encode_png(img));
        return p;
    }
    base::Result<Look> import_text(const std::string& text, const std::string& name = "in.json") {
        write(share() / name, text);
        return look_import((share() / name).string());
    }
    // A successful import comes back as "(imported)", so one comparison can cover both outcomes
    // and a failure shows the message that was returned.
    std::string import_error(const std::string& text) {
        auto r = import_text(text);
        return r ? std::string("(imported)") : r.error();
    }
    // A wallpaper card from a photo service, its thumbnail at that path.
    static Json card_with(const std::string& thumb) {
        return Json{{"id", "c"},
                    {"source", "unsplash"},
                    {"thumb", thumb},
                    {"fullUrl", ""},
                    {"pageUrl", ""},
                    {"author", ""},
                    {"authorUrl", ""},
                    {"resolution", ""},
                    {"score", 0},
                    {"colors", Json::array()},
                    {"downloadLocation", ""}};
    }
    // The smallest look that imports: a name is required, while an empty theme is accepted.
    static Json look_json(Json theme = Json::object()) {
        return Json{{"name", "Sea"}, {"theme", std::move(theme)}};
    }
};

}  // namespace

TEST(JsonExtension, OnlyJsonInAnyCase) {
    // The last extension of the last path part decides. ".json" alone is a name without an
    // extension, and "dir.json/file" has the extension on the folder, not on the file.
    const std::pair<const char*, bool> cases[] = {
        {"look.JSON", true},
        {"a.b.json", true},
        {"C:\\x\\y.Json", true},
        {"/tmp/x/theme.json", true},
        {"look.txt", false},
        {"look", false},
        {".json", false},
        {"dir.json/file", false},
        {"look.json.bak", false},
        {"look.jsonx", false},
        {"", false},
    };
    for (const auto& [path, ok] : cases) {
        auto r = require_json_extension(path);
        EXPECT_EQ(r.ok(), ok) << path;
        if (!ok) {
            EXPECT_EQ(r.error(), "theme files must end in .json");
        }
    }
}

TEST_F(Exchange, ExportedPicturesTravelBesideTheLookFile) {
    Look l;
    l.id = "sea";
    l.name = "Sea";
    l.wallpaper.source = "image";
    // The upper-case extension is deliberate: the exported copy is expected as "sea.vyrelook.png",
    // named after the look file and with its extension in lower case.
    l.wallpaper.path = picture(root.path() / "Pics" / "Sea.PNG").string();
    // The folder has to exist first. The last check in this test shows that an export into a
    // missing one fails.
    fs::create_directories(share());
    const fs::path file = share() / "sea.vyrelook.json";
    auto a =
        call("look_export",
             Json{{"path", file.string()}, {"look", shell::settings::look_to_value(l)}}.dump());
    ASSERT_TRUE(a.ok) << a.body;
    EXPECT_TRUE(fs::exists(share() / "sea.vyrelook.png"));
    const std::string text = *base::read_file(file);
    // Compares with the look writer's own output for the same look, so the path is the one thing
    // an export may change. It becomes a bare name, which still works when the two files are moved
    // together.
    EXPECT_EQ(text, shell::settings::write_look_json([&] {
                  Look e = l;
                  e.wallpaper.path = "sea.vyrelook.png";
                  return e;
              }()));

    auto back = look_import(file.string());
    ASSERT_TRUE(back.ok()) << back.error();
    EXPECT_EQ(back->wallpaper.source, "image");
    // Naming the copy after the new id keeps two imports of one file from writing over each
    // other's picture.
    EXPECT_EQ(back->wallpaper.path,
              (data_dir() / "wallpapers" / ("look-" + back->id + ".png")).string());
    EXPECT_TRUE(fs::exists(back->wallpaper.path));
    EXPECT_NE(back->id, "sea");

    // The look file still names the picture, but a missing one costs just the wallpaper and not
    // the import.
    fs::remove(share() / "sea.vyrelook.png");
    auto gone = look_import(file.string());
    ASSERT_TRUE(gone.ok());
    EXPECT_EQ(gone->wallpaper.source, "gradient");
    EXPECT_EQ(gone->wallpaper.path, "");

    // A bare name of another kind is not looked for beside the file.
    picture(share() / "anim.gif");
    auto gif = import_text(R"({"name":"G","wallpaper":{"source":"image","path":"anim.gif"}})");
    ASSERT_TRUE(gif.ok());
    EXPECT_EQ(gif->wallpaper.source, "gradient");

    const std::pair<const char*, const char*> wrong[] = {{"look.txt", "look.txt"},
                                                         {"look", "look"}};
    for (const auto& [name, _] : wrong) {
        auto r = call("look_export", Json{{"path", (share() / name).string()},
                                          {"look", shell::settings::look_to_value(l)}}
                                         .dump());
        EXPECT_EQ(r.body, "theme files must end in .json");
        // The extension is checked before anything is written, so a refused export leaves no file.
        EXPECT_FALSE(fs::exists(share() / name));
    }
    // The picture is copied before the look file is written, so a missing folder shows up as a
    // wallpaper error.
    auto nowhere = look_export((root.path() / "no" / "dir" / "x.json").string(), l);
    ASSERT_FALSE(nowhere.ok());
    EXPECT_TRUE(nowhere.error().starts_with("couldn't copy the wallpaper: ")) << nowhere.error();
}

TEST_F(Exchange, ImportLimitsAndReaderErrors) {
    const std::string valid = look_json().dump();
    // Trailing spaces are valid JSON, so the two texts differ in size alone: 262144 bytes are
    // accepted and one more is refused.
    EXPECT_EQ(import_error(valid + std::string(262145 - valid.size(), ' ')),
              "file is too large to be a look");
    EXPECT_EQ(import_error(valid + std::string(262144 - valid.size(), ' ')), "(imported)");
    // A byte order mark in front of a look is skipped. A theme keeps it, as the last test shows.
    EXPECT_EQ(import_error("\xEF\xBB\xBF" + valid), "(imported)");
    EXPECT_EQ(import_error("[1,"),
              "not a Vyreshell look: EOF while parsing a value at line 1 column 3");
    EXPECT_EQ(import_error("{\"name\":\"x\"} {"),
              "not a Vyreshell look: trailing characters at line 1 column 13");
    EXPECT_EQ(import_error("\xff"), "stream did not contain valid UTF-8");
    const std::pair<const char*, const char*> tops[] = {
        {"[\"id\",\"Sea\"]", "sequence"},
        {"5", "integer `5`"},
        {"\"x\"", "string \"x\""},
        {"true", "boolean `true`"},
    };
    for (const auto& [text, found] : tops) {
        EXPECT_EQ(import_error(text), std::string("not a Vyreshell look: invalid type: ") + found +
                                          ", expected a look object")
            << text;
    }
    // Null passes the type check that refuses the other plain values, as if it were a look without
    // fields, and then fails for want of a name.
    EXPECT_EQ(import_error("null"), "Give the look a name.");
    // Finding the text at position 0 tests for a prefix, which leaves the rest of the message
    // open.
    EXPECT_EQ(import_error(R"({"name":5})").rfind("not a Vyreshell look: invalid type: integer", 0),
              0u);
    // No in.txt exists here, so the answer shows that the extension is checked before the file is
    // opened.
    auto r = call("look_import", Json{{"path", (share() / "in.txt").string()}}.dump());
    EXPECT_EQ(r.body, "theme files must end in .json");
    r = call("look_import", Json{{"path", (share() / "missing.json").string()}}.dump());
    EXPECT_FALSE(r.ok);
    EXPECT_FALSE(r.body.empty());
}

TEST_F(Exchange, ColoursMustBeSevenByteHex) {
    // A colour is "#" and six hex digits in either case. "1234567" has the right length but no
    // "#", "#12345g" has a letter that isn't hex, and "#abcdef " is one byte too long. With two
    // bad colours the accent is reported first. A colour that is left out altogether is no error.
    const struct {
        Json theme;
        const char* error;  // nullptr: imports
    } cases[] = {
        {{{"accent", "#12345"}}, "\"accent\" is missing or not a #rrggbb colour"},
        {{{"accent", "1234567"}}, "\"accent\" is missing or not a #rrggbb colour"},
        {{{"accent", "#12345g"}}, "\"accent\" is missing or not a #rrggbb colour"},
        {{{"accent", "#ABCDEF"}}, nullptr},
        {{{"accent", "#abcdef "}}, "\"accent\" is missing or not a #rrggbb colour"},
        {{{"background", ""}}, "\"background\" is missing or not a #rrggbb colour"},
        {{{"foreground", "#fff"}}, "\"foreground\" is missing or not a #rrggbb colour"},
        {{{"accent", "#xyz"}, {"foreground", "#fff"}},
         "\"accent\" is missing or not a #rrggbb colour"},
        {Json::object(), nullptr},
    };
    for (const auto& c : cases) {
        auto r = import_look_json(look_json(c.theme).dump());
        if (c.error) {
            ASSERT_FALSE(r.ok()) << c.theme;
            EXPECT_EQ(r.error(), c.error);
        } else {
            EXPECT_TRUE(r.ok()) << c.theme << r.error();
        }
    }
}

TEST_F(Exchange, ImportsAreNewOwnLooks) {
    EXPECT_EQ(import_error(R"({"theme":{}})"), "Give the look a name.");
    Json full = look_json();
    // The id of a built-in look. Keeping it would make the import clash with that look, so each
    // import gets an id of its own and loses the built-in mark and the exporter's thumbnail path.
    // The lookup further down shows the built-in one is still in place.
    full["id"] = "ocean";
    full["builtin"] = true;
    full["thumb"] = (root.path() / "exporter-thumb.jpg").string();
    auto a = import_text(full.dump());
    auto b = import_text(full.dump());
    ASSERT_TRUE(a.ok() && b.ok());
    EXPECT_NE(a->id, b->id);
    EXPECT_NE(a->id, "ocean");
    EXPECT_FALSE(a->builtin);
    EXPECT_EQ(a->thumb, "");
    EXPECT_EQ(a->name, b->name);
    EXPECT_TRUE(find_look("ocean")->builtin);

    // A theme file read as a look: its name, the default theme, its wallpaper's path.
    auto theme = import_text(
        R"({"vyreshellTheme":1,"name":"Night","accent":"#000000","wallpaper":{"kind":"image","path":"p.jpg","color":"#111111"}})");
    ASSERT_TRUE(theme.ok()) << theme.error();
    EXPECT_EQ(theme->name, "Night");
    EXPECT_EQ(theme->theme, shell::settings::default_theme());
    EXPECT_EQ(theme->wallpaper.source, "");
    EXPECT_EQ(theme->wallpaper.path, "p.jpg");
}

TEST_F(Exchange, NetworkAndDevicePathsCountAsMissing) {
    // Puts paths into the wallpaper, the card's thumbnail, the live wallpaper and the look's own
    // thumbnail, so one text tests all four.
    auto with = [&](const std::string& wall, const std::string& card_thumb,
                    const std::string& live) {
        Json l = look_json();
        l["wallpaper"] = {{"source", "image"}, {"path", wall}};
        l["wallpaper"]["card"] = card_with(card_thumb);
        l["live"] = live;
        l["thumb"] = live;
        return l.dump();
    };
    // Covers a network share, the two device prefixes, and shares written with forward or mixed
    // slashes, since Windows takes either slash as a separator.
    const std::string paths[] = {"\\\\server\\share\\x.png", "\\\\?\\C:\\x.png", "\\\\.\\pipe\\x",
                                 "//server/share/x.png", "\\/server/x.png"};
    for (const std::string& p : paths) {
        // Reading alone already clears the paths; the full import below then finds no picture and
        // settles on the gradient.
        auto read = read_imported_look(with(p, p, p));
        ASSERT_TRUE(read.ok()) << p;
        EXPECT_EQ(read->wallpaper.path, "") << p;
        EXPECT_FALSE(read->wallpaper.card) << p;
        EXPECT_EQ(read->live, "") << p;
        EXPECT_EQ(read->thumb, "") << p;
        auto stored = import_look_json(with(p, p, p));
        ASSERT_TRUE(stored.ok());
        EXPECT_EQ(stored->wallpaper.source, "gradient");
    }
    // The counterpart: ordinary local paths survive. Both pictures lie beside the look file, and
    // the video is kept though the test never creates it.
    auto kept = import_text(with(picture(share() / "w.png").string(),
                                 picture(share() / "thumb.png").string(), "C:\\videos\\v.mp4"));
    ASSERT_TRUE(kept.ok()) << kept.error();
    EXPECT_EQ(kept->wallpaper.source, "image");
    ASSERT_TRUE(kept->wallpaper.card);
    EXPECT_EQ(kept->live, "C:\\videos\\v.mp4");
    // The thumbnail file was never made, so the whole card goes and not just its path.
    auto no_thumb = import_look_json(with("", (root.path() / "gone.png").string(), ""));
    EXPECT_FALSE(no_thumb->wallpaper.card);
}

TEST_F(Exchange, ImportedPicturesComeOnlyFromBesideTheLookFileAndMustDecode) {
    const fs::path elsewhere = picture(root.path() / "Private" / "p.png");
    picture(share() / "sea.png");
    write(share() / "text.png", "not a picture");
    fs::create_directories(share() / "dir.png");
    // The link lies in the right folder but leads out of it, so where a path ends up must count,
    // not where it starts. The case with ".." tests the same with a path that merely begins with
    // the share folder.
    fs::create_symlink(elsewhere, share() / "link.png");
    // An empty file is made first because resize_file needs one to exist. It is then set one byte
    // above the limit.
    write(share() / "big.png", "");
    fs::resize_file(share() / "big.png", k_max_picture_bytes + 1);
    struct Case {
        std::string path;
        bool taken;
    };
    const Case cases[] = {
        {"sea.png", true},
        {(share() / "sea.png").string(), true},
        {"text.png", false},
        {elsewhere.string(), false},
        {(share() / ".." / "Private" / "p.png").string(), false},
        {"link.png", false},
        {"dir.png", false},
        {"big.png", false},
    };
    for (const auto& c : cases) {
        Json l = look_json();
        l["wallpaper"] = {{"source", "image"}, {"path", c.path}};
        // The card gets the same path but follows a stricter rule. For the bare "sea.png" the
        // picture is taken and the card dropped; for the absolute path both stay.
        l["wallpaper"]["card"] = card_with(c.path);
        auto r = import_text(l.dump());
        ASSERT_TRUE(r.ok()) << c.path << ": " << r.error();
        EXPECT_EQ(r->wallpaper.source, c.taken ? "image" : "gradient") << c.path;
        if (c.taken) {
            EXPECT_TRUE(path_inside(r->wallpaper.path, data_dir() / "wallpapers"));
        } else {
            EXPECT_EQ(r->wallpaper.path, "") << c.path;
        }
        // The card's thumbnail is a path of its own: only an absolute one inside the folder stays.
        EXPECT_EQ(r->wallpaper.card.has_value(), c.taken && c.path.find('/') != std::string::npos)
            << c.path;
    }

    // An export packs only a picture: anything else leaves as the gradient.
    Look l;
    l.name = "Leak";
    l.wallpaper.source = "image";
    l.wallpaper.path = (root.path() / "Private" / "secret.png").string();
    write(l.wallpaper.path, "secret");
    // The export succeeds even so: an unusable picture changes the look that is written and is not
    // reported as an error.
    ASSERT_TRUE(look_export((share() / "leak.json").string(), l).ok());
    EXPECT_FALSE(fs::exists(share() / "leak.png"));
    // Parsed directly and not imported, because an import would itself turn a bad picture into a
    // gradient and hide what the export wrote.
    auto exported = shell::settings::parse_look_json(*base::read_file(share() / "leak.json"));
    ASSERT_TRUE(exported.ok());
    EXPECT_EQ(exported->wallpaper.source, "gradient");
    EXPECT_EQ(exported->wallpaper.path, "");
}

TEST_F(Exchange, ThemesAreWrittenAndReadAsText) {
    fs::create_directories(share());
    const std::string theme = "{\n  \"vyreshellTheme\": 1,\n  \"name\": \"Arch\"\n}";
    const fs::path file = share() / "arch.vyretheme.json";
    ASSERT_TRUE(call("export_theme", Json{{"path", file.string()}, {"json", theme}}.dump()).ok);
    EXPECT_EQ(*base::read_file(file), theme);
    write(file, "\xEF\xBB\xBF" + theme);
    auto a = call("import_theme", Json{{"path", file.string()}}.dump());
    ASSERT_TRUE(a.ok);
    // The reply is a JSON string, so it is parsed before the comparison. The text comes back
    // unchanged, byte order mark included.
    EXPECT_EQ(base::parse_json(a.body)->get<std::string>(), "\xEF\xBB\xBF" + theme);
    // Nothing but spaces, and far above the limit: the size is what gets reported, not the missing
    // JSON.
    write(file, std::string(300000, ' '));
    EXPECT_EQ(call("import_theme", Json{{"path", file.string()}}.dump()).body,
              "file is too large to be a theme");
    EXPECT_EQ(call("export_theme", R"({"path":"x.txt","json":"{}"})").body,
              "theme files must end in .json");
    // Even a path without any extension gets the extension message, and not one about a file that
    // can't be found.
    EXPECT_EQ(call("import_theme", R"({"path":"x"})").body, "theme files must end in .json");
}
