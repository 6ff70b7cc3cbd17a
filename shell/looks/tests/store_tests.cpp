/*
 * Follows a look through its life on disk: naming, id choice, wallpaper copy, preview, the JSON
 * file in presets, and deletion. Most tests call store_look directly and compare the returned look
 * with the files it left. The last ones go through the look_* commands and check the answer's
 * JSON. The widgets saved with a look belong to its file and not to the caller, which is why
 * storing takes the lock it shares with widget saves.
 */
#include <gtest/gtest.h>

#include <future>
#include <set>
#include <thread>

#include "base/image.h"
#include "base/json.h"
#include "shell/looks/list.h"
#include "shell/looks/store.h"
#include "shell/looks/tests/looks_fixture.h"
#include "shell/settings/look_files.h"
#include "shell/widgets/widgetsets.h"

using namespace shell::looks;
using shell::settings::Look;
namespace fs = std::filesystem;

namespace {

// Adds picture and look builders to the shared app fixture. The lease is a member so that the
// replaced neighbours stay in force while a test makes its calls.
struct Store : lktest::LooksApp {
    base::Lease neighbours;
    // Encodes a PNG whatever extension the name has, so "Beach.JPG" holds PNG bytes. Every byte is
    // 200, alpha included.
    fs::path picture(const std::string& name, uint32_t w, uint32_t h) {
        base::image::Rgba img{w, h, std::vector<uint8_t>(size_t(w) * h * 4, 200)};
        auto png = base::image::encode_png(img);
        EXPECT_TRUE(png.ok());
        fs::path p = root.path() / "pictures" / name;
        write(p, *png);
        return p;
    }
    static Look named(const std::string& name, const std::string& id = "") {
        Look l;
        l.id = id;
        l.name = name;
        return l;
    }
    // Answers an empty size when the file can't be decoded, so the caller's comparison fails
    // instead of reading a missing image.
    static base::image::Size jpeg_size(const std::string& path) {
        auto img = base::image::decode_file(path);
        EXPECT_TRUE(img.ok()) << path;
        return img ? base::image::Size{img->width, img->height} : base::image::Size{};
    }
    static shell::settings::WidgetSet widgets_with_note(const std::string& note) {
        shell::settings::WidgetSet w;
        w.note = note;
        return w;
    }
};

}  // namespace

TEST_F(Store, NamesAreTrimmedAndCutToFortyCodePoints) {
    // One code point in two bytes. Forty of them take 80 bytes and must be kept whole, which shows
    // that the limit counts code points and that a cut can't fall inside a character.
    const std::string e_acute = "\xC3\xA9";
    std::string forty_accents;
    for (int i = 0; i < 40; ++i) {
        forty_accents += e_acute;
    }
    // The second case is wrapped in an ideographic space and a no-break space, so trimming goes
    // beyond ASCII. Spaces inside a name stay as they are.
    const std::pair<std::string, std::string> cases[] = {
        {"  Ocean \t", "Ocean"},
        {"\xE3\x80\x80Ocean\xC2\xA0\n", "Ocean"},
        {std::string(45, 'n'), std::string(40, 'n')},
        {forty_accents, forty_accents},
        {forty_accents + "x", forty_accents},
        {"a  b", "a  b"},
    };
    for (const auto& [name, stored] : cases) {
        auto r = store_look(named(name));
        ASSERT_TRUE(r.ok()) << r.error();
        EXPECT_EQ(r->name, stored);
        // The file must hold the same trimmed name as the returned look.
        EXPECT_EQ(shell::settings::read_look_file(presets() / (r->id + ".json"))->name, stored);
    }
    // Clears the looks stored above, so that the last check proves a refused name leaves no file
    // behind.
    fs::remove_all(presets());
    for (const std::string blank : {"", "   ", "\t\n\r", "\xE3\x80\x80"}) {
        auto r = store_look(named(blank));
        ASSERT_FALSE(r.ok());
        EXPECT_EQ(r.error(), "Give the look a name.");
    }
    EXPECT_TRUE(!fs::exists(presets()) || fs::is_empty(presets()));
}

TEST_F(Store, IdsAreKeptOnlyWhenTheyNameAnOwnFile) {
    const struct {
        std::string id;
        bool builtin;
        bool kept;
    } cases[] = {
        {"Ocean-2", false, true}, {"ocean", true, false}, {"a b", false, false},
        {"a_b", false, false},    {"", false, false},     {std::string(65, 'a'), false, false},
    };
    for (const auto& c : cases) {
        Look l = named("Mine", c.id);
        l.builtin = c.builtin;
        auto r = store_look(l);
        ASSERT_TRUE(r.ok()) << r.error();
        EXPECT_FALSE(r->builtin);
        if (c.kept) {
            EXPECT_EQ(r->id, c.id);
        } else {
            EXPECT_TRUE(r->id.starts_with("user-")) << r->id;
            EXPECT_TRUE(shell::settings::is_valid_look_id(r->id));
        }
        EXPECT_TRUE(fs::exists(presets() / (r->id + ".json")));
        // No temporary file may be left beside the finished one.
        EXPECT_FALSE(fs::exists(presets() / (r->id + ".json.tmp")));
    }
    // The built-in look must still be found under its own id after a changed copy of it was
    // stored.
    EXPECT_TRUE(find_look("ocean")->builtin);
}

TEST_F(Store, LooksStoredInOneMillisecondGetIdsOfTheirOwn) {
    // A file already holding the next ids is skipped too.
    const std::string now = new_look_id();
    // Skips the five characters of "user-"; the rest is a number in milliseconds.
    const int64_t ms = std::stoll(now.substr(5));
    // Takes the next five ids. If the first id were user-1000, the files user-1001 to user-1005
    // would exist, and a store within that time has to move on to user-1006 or later.
    for (int64_t i = 1; i <= 5; ++i) {
        write(presets() / ("user-" + std::to_string(ms + i) + ".json"), R"({"name":"taken"})");
    }
    // Starts with the id handed out above, so that one must not be given out again either.
    std::set<std::string> ids{now};
    for (int i = 0; i < 20; ++i) {
        auto r = store_look(named("Imported"));
        ASSERT_TRUE(r.ok());
        EXPECT_TRUE(ids.insert(r->id).second) << r->id;
        const int64_t n = std::stoll(r->id.substr(5));
        EXPECT_FALSE(n > ms && n <= ms + 5) << r->id;
    }
    int own = 0;
    // Counting the listed looks shows that no store overwrote another. The five files named
    // "taken" aren't counted.
    for (const Look& l : list_looks()) {
        own += l.name == "Imported";
    }
    EXPECT_EQ(own, 20);
}

TEST_F(Store, SavedWidgetsComeFromTheStoredFile) {
    // The look has a file with widgets and the caller sends none: the file's widgets are kept, so
    // saving an edited look can't wipe them.
    Look stored = named("Mine", "mine");
    stored.savedWidgets = widgets_with_note("kept");
    ASSERT_TRUE(shell::settings::save_look_file(stored).ok());
    auto r = store_look(named("Mine again", "mine"));
    ASSERT_TRUE(r.ok());
    EXPECT_EQ(r->savedWidgets, widgets_with_note("kept"));

    // The file exists without widgets and the caller sends some: they are dropped, since the file
    // decides even when it has none.
    Look bare = named("Bare", "bare");
    ASSERT_TRUE(shell::settings::save_look_file(bare).ok());
    bare.savedWidgets = widgets_with_note("from the page");
    r = store_look(bare);
    ASSERT_TRUE(r.ok());
    EXPECT_FALSE(r->savedWidgets);

    // With no file yet there is nothing to protect, so the caller's widgets are taken.
    Look fresh = named("Fresh", "fresh");
    fresh.savedWidgets = widgets_with_note("new look");
    r = store_look(fresh);
    EXPECT_EQ(r->savedWidgets, widgets_with_note("new look"));
}

TEST_F(Store, ImageWallpapersAreCopiedIntoTheWallpapersFolder) {
    const fs::path wallpapers = data_dir() / "wallpapers";
    // The copy is named after the look's id, with the extension in lower case, or jpg when the
    // picture has none. A picture that already lies in the wallpapers folder keeps its path and
    // isn't copied.
    const struct {
        fs::path image;
        std::string copy;  // the file name of the copy; empty: not copied
    } cases[] = {
        {picture("Beach.JPG", 4, 4), "look-a.jpg"},
        {picture("noext", 4, 4), "look-a.jpg"},
        {picture("x.PnG", 4, 4), "look-a.png"},
        {[&] {
             fs::create_directories(wallpapers);
             fs::copy_file(picture("in.png", 4, 4), wallpapers / "in.png",
                           fs::copy_options::overwrite_existing);
             return wallpapers / "in.png";
         }(),
         ""},
    };
    for (const auto& c : cases) {
        Look l = named("Pic", "a");
        l.wallpaper.source = "image";
        l.wallpaper.path = c.image.string();
        auto r = store_look(l);
        ASSERT_TRUE(r.ok()) << r.error();
        if (c.copy.empty()) {
            EXPECT_EQ(r->wallpaper.path, c.image.string());
        } else {
            EXPECT_EQ(r->wallpaper.path, (wallpapers / c.copy).string());
            EXPECT_TRUE(fs::exists(wallpapers / c.copy));
        }
        // The file must name the copy too, so that the look doesn't depend on the user's original
        // picture.
        EXPECT_EQ(shell::settings::read_look_file(presets() / "a.json")->wallpaper.path,
                  r->wallpaper.path);
    }
    // A picture that can't be copied stops the store before the look's file is written. The
    // message carries the cause after the fixed prefix.
    Look gone = named("Gone", "gone");
    gone.wallpaper.source = "image";
    gone.wallpaper.path = (root.path() / "no-such.jpg").string();
    auto r = store_look(gone);
    ASSERT_FALSE(r.ok());
    EXPECT_TRUE(r.error().starts_with("could not copy the image: ")) << r.error();
    EXPECT_GT(r.error().size(), std::string("could not copy the image: ").size());
    EXPECT_FALSE(fs::exists(presets() / "gone.json"));
}

TEST_F(Store, PreviewsFitFourEightyByThreeHundred) {
    // The scale is the smaller of 480 / w and 300 / h, and it may enlarge. For 100 x 50 that is
    // min(4.8, 6), giving 480 x 240. For 1 x 1000 it is 0.3, and the width is held at 1 pixel
    // instead of falling to 0.
    const struct {
        uint32_t w, h, pw, ph;
    } sizes[] = {
        {100, 50, 480, 240}, {1920, 1080, 480, 270}, {3000, 3000, 300, 300}, {1, 1000, 1, 300}};
    for (const auto& s : sizes) {
        Look l = named("P", "p");
        l.wallpaper.source = "image";
        l.wallpaper.path = picture("p.png", s.w, s.h).string();
        // The rounds share one id, so the last preview is removed first and the one measured below
        // must be new.
        fs::remove(presets() / "p-thumb.jpg");
        auto r = store_look(l);
        ASSERT_TRUE(r.ok());
        EXPECT_EQ(r->thumb, (presets() / "p-thumb.jpg").string());
        EXPECT_EQ(jpeg_size(r->thumb), (base::image::Size{s.pw, s.ph})) << s.w << "x" << s.h;
    }
    // A preview already in presets is kept as it is; one elsewhere is remade from.
    Look keep = named("K", "p");
    keep.thumb = (presets() / "p-thumb.jpg").string();
    // An unchanged write time proves that the preview was left alone and not made again with equal
    // content.
    const auto before = fs::last_write_time(keep.thumb);
    EXPECT_EQ(store_look(keep)->thumb, keep.thumb);
    EXPECT_EQ(fs::last_write_time(keep.thumb), before);

    Look outside = named("O", "o");
    outside.thumb = picture("thumb.png", 960, 600).string();
    EXPECT_EQ(store_look(outside)->thumb, (presets() / "o-thumb.jpg").string());
    EXPECT_EQ(jpeg_size((presets() / "o-thumb.jpg").string()), (base::image::Size{480, 300}));

    // A missing preview source isn't an error: the look is stored with an empty thumb.
    Look missing = named("M", "m");
    missing.thumb = (root.path() / "missing.png").string();
    missing.wallpaper.source = "photo";
    EXPECT_EQ(store_look(missing)->thumb, "");

    // The same goes for a wallpaper that copies well but can't be decoded: only the preview is
    // lost, and the look's file is still written.
    Look not_a_picture = named("N", "n");
    not_a_picture.wallpaper.source = "image";
    not_a_picture.wallpaper.path = (root.path() / "pictures" / "text.jpg").string();
    write(not_a_picture.wallpaper.path, "not a picture");
    auto r = store_look(not_a_picture);
    ASSERT_TRUE(r.ok());
    EXPECT_EQ(r->thumb, "");
    EXPECT_TRUE(fs::exists(presets() / "n.json"));
}

TEST_F(Store, AWidgetSaveWhileStoringIsNotLost) {
    Look stored = named("Mine", "mine");
    ASSERT_TRUE(shell::settings::save_look_file(stored).ok());
    Look edited = named("Mine edited", "mine");
    edited.wallpaper.source = "image";
    edited.wallpaper.path = picture("big.png", 1200, 900).string();

    // Declared outside the locked block on purpose. The destructor of a future from std::async
    // waits for its task, so if an assertion returns early, the lock must be released first or the
    // task could never end.
    std::future<base::Result<Look>> store;
    {
        std::lock_guard held(shell::widgets::looks_lock());
        store = std::async(std::launch::async, [&] { return store_look(edited); });
        // The preview is made before the lock; once it is there the store waits for the lock.
        const fs::path thumb = presets() / "mine-thumb.jpg";
        // Waits up to 10 s (1000 × 10 ms) for the preview, the visible sign that the other thread
        // has got as far as the lock.
        for (int i = 0; i < 1000 && !fs::exists(thumb); ++i) {
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
        ASSERT_TRUE(fs::exists(thumb));
        // Changes the file while the store is under way. A store that had read the saved widgets
        // before taking the lock would write the old ones back.
        ASSERT_TRUE(shell::widgets::save_widget_set_to_look("mine", widgets_with_note("dragged")));
    }
    // Must come after the block: waiting with the lock held would block the store until the time
    // ran out.
    ASSERT_EQ(store.wait_for(std::chrono::seconds(30)), std::future_status::ready);
    auto r = store.get();
    ASSERT_TRUE(r.ok()) << r.error();
    EXPECT_EQ(r->savedWidgets, widgets_with_note("dragged"));
    auto file = shell::settings::read_look_file(presets() / "mine.json");
    EXPECT_EQ(file->name, "Mine edited");
    // Both changes survive: the name from the store and the widgets from the save made in between.
    EXPECT_EQ(file->savedWidgets, widgets_with_note("dragged"));
}

TEST_F(Store, DeletingLooks) {
    ASSERT_TRUE(store_look(named("A", "a")).ok());
    ASSERT_TRUE(store_look(named("B", "b")).ok());
    // The content doesn't matter, only that the file goes away together with its look.
    write(presets() / "a-thumb.jpg", "x");
    ASSERT_TRUE(shell::settings::update_settings_file([](shell::settings::Settings& s) {
                    s.activeLook = "a";
                    s.starredLooks = {"a"};
                    return true;
                }).ok());
    // Drops the events of the setup, so the check for no events below covers the deletions alone.
    fw::headless::clear_events(*app);

    // An id with no look gets the same text as a built-in one. An id with characters that aren't
    // allowed is refused with a text of its own.
    const std::pair<const char*, const char*> refused[] = {
        {"ocean", "Built-in looks can't be deleted."},
        {"nobody", "Built-in looks can't be deleted."},
        {"a/b", "bad look id"},
        {"a.b", "bad look id"},
    };
    for (const auto& [id, text] : refused) {
        auto a = call("look_delete", base::Json{{"id", id}}.dump());
        EXPECT_FALSE(a.ok) << id;
        EXPECT_EQ(a.body, text);
    }
    EXPECT_TRUE(call("look_delete", R"({"id":"b"})").ok);
    // Deleting another look must leave the active one alone.
    EXPECT_EQ(shell::settings::load_settings().activeLook, "a");
    auto a = call("look_delete", R"({"id":"a"})");
    EXPECT_TRUE(a.ok) << a.body;
    EXPECT_EQ(a.body, "null");
    EXPECT_FALSE(fs::exists(presets() / "a.json"));
    EXPECT_FALSE(fs::exists(presets() / "a-thumb.jpg"));
    // Reads the file itself and not the loaded settings, to see what was really stored. The active
    // look is cleared, while the star for the deleted id stays.
    auto written = base::parse_json(*base::read_file(data_dir() / "config.json"));
    EXPECT_EQ((*written)["activeLook"], "");
    EXPECT_EQ((*written)["starredLooks"], base::Json::array({"a"}));
    EXPECT_TRUE(fw::headless::events(*app).empty());
    // Once deleted, "a" is treated like any unknown id.
    EXPECT_EQ(call("look_delete", R"({"id":"a"})").body, "Built-in looks can't be deleted.");
}

TEST_F(Store, SavingTheCurrentDesktop) {
    const fs::path wallpaper = picture("desk.png", 64, 40);
    // The engine id is expected to be the name of the folder that holds the selected scene file,
    // here "12345".
    const fs::path project = root.path() / "we" / "12345";
    write(project / "scene.pkg", "x");
    // PNG bytes under a .gif name.
    write(project / "preview.gif", *base::read_file(picture("p.gif.png", 8, 8)));
    ASSERT_TRUE(shell::settings::update_settings_file([](shell::settings::Settings& s) {
                    s.theme.accent = "#123456";
                    s.wallpaper.livePath = "C:\\videos\\v.mp4";
                    return true;
                }).ok());
    // The selected engine wallpaper is offered in both rounds, so only the running program
    // decides: without it the desktop picture is saved, with it the engine's wallpaper.
    for (bool engine : {false, true}) {
        Neighbours n;
        n.current_wallpaper = [&]() -> base::Result<CurrentWallpaper> {
            return CurrentWallpaper{wallpaper.string(), 4};
        };
        n.running_wallpaper_engine_exe = [&]() -> base::Result<std::optional<std::string>> {
            if (!engine) {
                // An empty optional means that the program isn't running, which is a valid answer
                // and not an error.
                return std::optional<std::string>();
            }
            return std::optional<std::string>("C:\\WE\\wallpaper64.exe");
        };
        n.we_selected_wallpaper = [&]() -> base::Result<std::optional<std::string>> {
            return std::optional<std::string>((project / "scene.pkg").string());
        };
        // The builder holds its own copy of n. Assigning the lease again in the second round puts
        // the new neighbours in place of the first.
        neighbours = give_neighbours_builder([n](fw::App&) { return n; });
        auto a = call("look_save_current", R"({"name":"  Desk  "})");
        ASSERT_TRUE(a.ok) << a.body;
        auto v = base::parse_json(a.body);
        EXPECT_EQ((*v)["name"], "Desk");
        EXPECT_TRUE((*v)["id"].get<std::string>().starts_with("user-"));
        EXPECT_EQ((*v)["theme"]["accent"], "#123456");
        EXPECT_EQ((*v)["live"], "C:\\videos\\v.mp4");
        EXPECT_TRUE((*v)["lighting"].is_null());
        EXPECT_TRUE((*v)["shell"].is_object());
        const std::string id = (*v)["id"];
        if (engine) {
            EXPECT_EQ((*v)["wallpaper"]["source"], "engine");
            EXPECT_EQ((*v)["wallpaper"]["engineId"], "12345");
            EXPECT_EQ((*v)["wallpaper"]["path"], "");
        } else {
            EXPECT_EQ((*v)["wallpaper"]["source"], "image");
            EXPECT_EQ((*v)["wallpaper"]["path"],
                      (data_dir() / "wallpapers" / ("look-" + id + ".png")).string());
        }
        // Both kinds of wallpaper must end up with a preview under the look's id.
        EXPECT_EQ((*v)["thumb"], (presets() / (id + "-thumb.jpg")).string());
    }
}

TEST_F(Store, LookSaveAnswersTheStoredLook) {
    // Neither the id, which has a space, nor the builtin flag may be taken over from the page.
    auto a = call("look_save", R"({"look":{"id":"x y","name":" Sea ","builtin":true}})");
    ASSERT_TRUE(a.ok) << a.body;
    auto v = base::parse_json(a.body);
    EXPECT_EQ((*v)["name"], "Sea");
    EXPECT_EQ((*v)["builtin"], false);
    // Compares the raw text, so id must stay the first field of the answer.
    EXPECT_TRUE(a.body.starts_with(R"({"id":"user-)"));
    // A name of the wrong type fails while the arguments are read, and the message has to mention
    // the look argument. A blank name gets as far as the store and is answered with its own text.
    auto bad = call("look_save", R"({"look":{"name":5}})");
    EXPECT_FALSE(bad.ok);
    EXPECT_TRUE(bad.body.find("look") != std::string::npos) << bad.body;
    EXPECT_EQ(call("look_save", R"({"look":{"name":" "}})").body, "Give the look a name.");
}
