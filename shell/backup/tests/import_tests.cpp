/*
 * Imports backup documents into a test root and checks the reply, the files under the data folder
 * and the calls made to the rest of the shell. A test builds a document with backup_of or as raw
 * text, import_text writes it to disk and runs the import, and Ops stands in for the neighbours,
 * noting what is called and failing one operation on request. Together the tests fix the order of
 * an import: refuse bad input, save a safety copy, unpack the wallpaper and looks, store the
 * settings, apply them and announce the change. Failures are placed at several of these steps to
 * show what is kept.
 */
#include <sys/stat.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <vector>

#include "base/codec_bytes.h"
#include "base/image.h"
#include "shell/backup/tests/backup_fixture.h"
#include "shell/looks/list.h"
#include "shell/looks/store.h"
#include "shell/surface/effects.h"
#include "win/sim/sim.h"

using namespace shell::backup;
using namespace shell::backup::bktest;
using base::Json;
using shell::settings::Settings;

namespace {

// Neighbours whose every operation succeeds and is written down, the one named in fail excepted.
struct Ops {
    // Names in the order called, across all imports of one test; a test that imports in a loop
    // clears the list itself when it needs each round apart.
    std::vector<std::string> calls;
    // Compared with the whole recorded name; empty means that nothing fails.
    std::string fail;

    // The call is noted before the failure is decided, so a failing operation appears in calls
    // too.
    base::Status op(const std::string& name) {
        calls.push_back(name);
        if (name == fail) {
            return base::err(name + " failed");
        }
        return {};
    }
    // The functions hold a pointer to this Ops, so it must outlive the neighbours it hands out.
    ImportNeighbours neighbours() {
        ImportNeighbours n;
        auto& s = n.settings;
        s.emit = [this](std::string_view name, const std::string&) {
            return op(std::string(name));
        };
        s.emit_to = [this](std::string_view, std::string_view, const std::string&) {
            return op("emit_to");
        };
        s.set_start_with_windows = [this](bool) { return op("set_start_with_windows"); };
        s.close_bar_window = [this] { return op("close_bar_window"); };
        s.open_bar_window = [this] { return op("open_bar_window"); };
        // Questions such as this one get a fixed answer and aren't noted, so calls lists
        // operations and no lookups.
        s.bar_window_exists = []() -> base::Result<bool> { return true; };
        s.reserve_bar_space = [this](uint32_t) { return op("reserve_bar_space"); };
        s.spawn_bar_autohide_watcher = [this] { return op("spawn_bar_autohide_watcher"); };
        s.hide_windows_taskbar = [this] { return op("hide_windows_taskbar"); };
        s.give_taskbar_back = [this] { return op("give_taskbar_back"); };
        s.post_wm_config = [this](const shell::settings::WmConfig&) {
            return op("post_wm_config");
        };
        s.set_start_win_key = [this](bool) { return op("set_start_win_key"); };
        s.shell_started = []() -> base::Result<bool> { return true; };
        s.has_open_change = [](std::string_view) -> base::Result<bool> { return false; };
        s.apply_cursor_scheme = [this] { return op("apply_cursor_scheme"); };
        s.emit_effects_changed = [this] { return op("emit_effects_changed"); };
        s.open_dock_window = [this] { return op("open_dock_window"); };
        s.sync_widget_windows = [this] { return op("sync_widget_windows"); };
        s.eq_apo_config_dir = []() -> base::Result<fs::path> { return base::err("not installed"); };
        s.write_eq_file = [this](const fs::path&, const std::vector<float>&, bool) {
            return op("write_eq_file");
        };
        s.close_livewall = [this] { return op("close_livewall"); };
        s.open_livewall = [this] { return op("open_livewall"); };
        // The delayed function is dropped, so nothing put off this way runs during a test.
        s.run_after = [](int64_t, std::function<void()>) {};
        // The path is part of the name, so a test can tell which picture was set, not just that
        // one was.
        n.set_wallpaper = [this](const std::string& path) { return op("set_wallpaper:" + path); };
        return n;
    }
    bool called(const std::string& name) const {
        return std::find(calls.begin(), calls.end(), name) != calls.end();
    }
};

struct Import : BackupApp {
    Ops ops;
    fs::path file() const { return root.path() / "Documents" / "in.json"; }
    // It lies under the data folder, so data_files() includes it and a comparison of snapshots
    // also notices a safety copy.
    fs::path safety_copy() const { return data_dir() / "state" / std::string(k_safety_copy_name); }
    fs::path wallpapers() const { return data_dir() / "wallpapers"; }

    // A backup of the given record, with the looks and wallpaper given.
    static Json backup_of(const Settings& s, Json looks = Json::array(), Json wallpaper = nullptr) {
        // The whole record goes in as it stands, keys included: unlike an export, this can carry
        // members that the import has to ignore.
        return Json{{"app", "0.3.20"}, {"format", "vyreshell-backup"},
                    {"looks", looks},  {"settings", shell::settings::settings_to_value(s)},
                    {"version", 1},    {"wallpaper", wallpaper}};
    }
    base::Result<Summary> import_text(const std::string& text) {
        write(file(), text);
        return import_backup(ops.neighbours(), file());
    }
    base::Result<Summary> import_doc(const Json& doc) { return import_text(doc.dump()); }
    static std::string png() {
        // Twelve pixels of four bytes, all 200. Tests compare files on disk with a new call, so
        // the encoding has to give the same bytes each time.
        return *base::image::encode_png(
            base::image::Rgba{4, 3, std::vector<uint8_t>(4 * 3 * 4, 200)});
    }
    static Json packed(const std::string& name, const std::string& bytes = png()) {
        return Json{{"data", base::base64_encode(bytes)}, {"name", name}};
    }
};

}  // namespace

TEST_F(Import, RefusalsLeaveEveryFileAsItWas) {
    const Json defaults = shell::settings::settings_to_value(shell::settings::default_settings());
    // Starts from a valid backup and replaces or adds one top-level member, so that member alone
    // is the reason for the refusal.
    auto bounded = [&](const char* key, Json value) {
        Json doc = backup_of(shell::settings::default_settings());
        doc[key] = std::move(value);
        return doc.dump();
    };
    const std::string not_backup = "That isn't a Vyreshell backup file.";
    const std::string unreadable = "the backup's settings couldn't be read: ";
    auto with_accent = [](const char* accent) {
        Settings s = shell::settings::default_settings();
        s.theme.accent = accent;
        return backup_of(s).dump();
    };
    const std::string not_a_colour = unreadable + "\"accent\" is missing or not a #rrggbb colour";
    // Each error is matched as a prefix, since some go on with the parser's details. The sizes sit
    // just past their limits: 65537 is 64 KiB and one byte, tried as a value and as a member's
    // name inside a look, and 201 is one look too many. 55924060 Base64 characters decode to
    // 41943045 bytes, five more than 40 MiB.
    const std::pair<std::string, std::string> cases[] = {
        {"", not_backup},
        {"\xEF\xBB\xBF", not_backup},
        {"[]", not_backup},
        {"{\"format\":\"vyreshell-backup\",", not_backup},
        {Json({{"format", "vyreshell-backup "}, {"settings", defaults}}).dump(), not_backup},
        {Json({{"format", 1}, {"settings", defaults}}).dump(), not_backup},
        {"{\"format\":\"vyreshell-backup\",\"note\":\"\xff\"}",
         "could not read the file: stream did not contain valid UTF-8"},
        {Json({{"format", "vyreshell-backup"}}).dump(), unreadable},
        {Json({{"format", "vyreshell-backup"}, {"settings", "x"}}).dump(), unreadable},
        {std::string(200, '[') + std::string(200, ']'), not_backup},
        // the accent goes on to the optimisation script as an argument: only a colour is taken
        {with_accent("x\xE2\x80\x99;$(New-Item x)"), not_a_colour},
        {with_accent("-Action"), not_a_colour},
        {with_accent("#abc"), not_a_colour},
        // what an import takes is bounded, in every text and in the number of looks
        {bounded("note", Json(std::string(65537, 'x'))),
         "A text in the backup is longer than 64 KiB, so nothing was imported."},
        {bounded("looks", Json::array({Json{{std::string(65537, 'k'), 1}}})),
         "A text in the backup is longer than 64 KiB, so nothing was imported."},
        {bounded("looks", Json(std::vector<Json>(201, Json{{"name", "L"}}))),
         "The backup holds more than 200 looks, so nothing was imported."},
        {bounded("wallpaper", Json{{"name", "w.png"}, {"data", std::string(55924060, 'A')}}),
         "The backup's wallpaper is larger than 40 MiB, so nothing was imported."},
    };
    // A stored record and an own look give the snapshot something that a careless import could
    // change.
    Settings s = shell::settings::load_settings();
    s.note = "before";
    store(s);
    add_look("Mine");
    write(file(), "");
    const auto before = data_files();
    for (const auto& [text, error] : cases) {
        SCOPED_TRACE(text.substr(0, 60));
        auto r = import_text(text);
        ASSERT_FALSE(r.ok());
        EXPECT_TRUE(r.error().starts_with(error)) << r.error();
        // The safety copy would show up here too, so a refusal comes before even that is written.
        EXPECT_EQ(data_files(), before);
        EXPECT_TRUE(ops.calls.empty());
    }
    // The table checks only the start of this message; the rest must name the record that couldn't
    // be read.
    auto missing = import_text(Json({{"format", "vyreshell-backup"}}).dump());
    EXPECT_NE(missing.error().find("struct Settings"), std::string::npos) << missing.error();
    write(file(), "");
    // Growing the empty file sets its length without building the content in memory. One byte over
    // the limit is refused for its size, not for its zeros.
    fs::resize_file(file(), k_max_backup_bytes + 1);
    EXPECT_EQ(import_backup(ops.neighbours(), file()).error(),
              "The file is too large to be a Vyreshell backup.");
    EXPECT_EQ(data_files(), before);
    auto gone = import_backup(ops.neighbours(), root.path() / "nothing.json");
    EXPECT_TRUE(gone.error().starts_with("could not read the file: ")) << gone.error();
    // A pipe with no writer is refused at once rather than waited on.
    const fs::path pipe = root.path() / "pipe.json";
    ASSERT_EQ(::mkfifo(pipe.c_str(), 0600), 0);
    auto piped = import_backup(ops.neighbours(), pipe);
    EXPECT_TRUE(piped.error().ends_with("it is not a regular file")) << piped.error();
    EXPECT_EQ(data_files(), before);
}

TEST_F(Import, FourMembersStayThisPcsAndTheRestComesFromTheFile) {
    Settings here = shell::settings::load_settings();
    // The four members that stay are the three service keys and whatsNewSeen. activeLook is set
    // here as well, to show that it doesn't belong to them.
    here.wallpaper.unsplashKeyProtected = "u-here";
    here.liveBrowser.pexelsKeyProtected = "p-here";
    here.liveBrowser.pixabayKeyProtected = "x-here";
    here.whatsNewSeen = "here-release";
    here.activeLook = "ocean";
    store(here);

    // The keys are empty in this record, so taking them from the file would wipe those of this PC.
    Settings there = shell::settings::default_settings();
    there.whatsNewSeen = "there-release";
    there.activeLook = "forest";
    there.termsAccepted = "terms-there";
    there.tutorialDone = true;
    there.note = "from the laptop";
    auto r = import_doc(backup_of(there));
    ASSERT_TRUE(r.ok()) << r.error();
    EXPECT_EQ(r->to_json(), Json({{"looks", 0}, {"wallpaper", false}}));

    const Settings now = shell::settings::load_settings();
    EXPECT_EQ(now.wallpaper.unsplashKeyProtected, "u-here");
    EXPECT_EQ(now.liveBrowser.pexelsKeyProtected, "p-here");
    EXPECT_EQ(now.liveBrowser.pixabayKeyProtected, "x-here");
    EXPECT_EQ(now.whatsNewSeen, "here-release");
    EXPECT_EQ(now.activeLook, "forest");
    EXPECT_EQ(now.termsAccepted, "terms-there");
    EXPECT_TRUE(now.tutorialDone);
    EXPECT_EQ(now.note, "from the laptop");
    // The change is announced last, after the operations that apply the record.
    EXPECT_EQ(ops.calls.back(), "settings://changed");

    // The safety copy is the setup as it was, keys emptied.
    const Json copy = parse_file(safety_copy());
    // ocean is the look from before the import, so the copy was taken before the new record was
    // stored.
    EXPECT_EQ(copy["settings"]["activeLook"], "ocean");
    EXPECT_EQ(copy["settings"]["wallpaper"]["unsplashKeyProtected"], "");
    // The copy is written through a .part file as well, and the rename leaves none behind.
    EXPECT_FALSE(fs::exists(backup_temp_path(safety_copy())));
}

TEST_F(Import, PathsMissingHereAreClearedAndTheWallpaperSetOnlyWithoutALiveOne) {
    const fs::path video = root.path() / "Videos" / "sea.mp4";
    const fs::path picture = root.path() / "Pictures" / "here.png";
    write(video, "v");
    write(picture, png());
    const std::string unpacked = (wallpapers() / "imported-w.png").string();
    // A network path names a file of this PC too ("//x" is "/x" here): it counts as missing
    // all the same, and the stand-in, which notes every path it is asked about, never hears of
    // it.
    const std::string network_video = "/" + video.string();
    const std::string network_folder = "\\\\host\\share";
    struct Case {
        const char* what;
        std::string live, folder, theme;
        bool pack;
        std::string want_live, want_folder, want_theme;
    };
    const std::string gone = (root.path() / "gone").string();
    // A live video or folder path is kept when it exists here and emptied otherwise. The theme's
    // picture becomes the unpacked file or nothing, even when the path in the backup exists on
    // this PC.
    const Case cases[] = {
        {"all missing", gone + "/a.mp4", gone, gone + "/w.jpg", false, "", "", ""},
        {"live video here", video.string(), picture.parent_path().string(), picture.string(), true,
         video.string(), picture.parent_path().string(), unpacked},
        {"live missing, picture packed", gone + "/a.mp4", "", picture.string(), true, "", "",
         unpacked},
        // The picture comes from the packed image alone, never from a path of this PC.
        {"picture here but not packed", "", "", picture.string(), false, "", "", ""},
        {"network paths", network_video, network_folder, "//" + picture.string(), false, "", "",
         ""},
    };
    // Recording covers all the cases, so the search after the loop sees every path asked about in
    // any of them.
    win::sim::record_file_queries(true);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // Without this, a set_wallpaper noted in one case would still be found in the next.
        ops.calls.clear();
        Settings there = shell::settings::default_settings();
        there.wallpaper.livePath = c.live;
        there.wallpaper.folder = c.folder;
        there.theme.wallpaper.path = c.theme;
        ASSERT_TRUE(
            import_doc(backup_of(there, Json::array(), c.pack ? packed("w.png") : Json())).ok());
        const Settings now = shell::settings::load_settings();
        EXPECT_EQ(now.wallpaper.livePath, c.want_live);
        EXPECT_EQ(now.wallpaper.folder, c.want_folder);
        EXPECT_EQ(now.theme.wallpaper.path, c.want_theme);
        // The picture is unpacked and put in the theme either way, but it is set as the desktop
        // wallpaper only when no live video remains. In the second case the video exists, so no
        // call is expected.
        EXPECT_EQ(ops.called("set_wallpaper:" + unpacked), c.pack && c.want_live.empty());
        EXPECT_FALSE(ops.called("set_wallpaper:" + picture.string()));
    }
    const auto asked = win::sim::file_queries();
    win::sim::record_file_queries(false);
    // The local video must have been asked about. This shows that recording worked; otherwise the
    // checks for absent paths below would pass on an empty list.
    EXPECT_NE(std::find(asked.begin(), asked.end(), video.string()), asked.end());
    for (const std::string& network : {network_video, network_folder, "//" + picture.string()}) {
        EXPECT_EQ(std::find(asked.begin(), asked.end(), network), asked.end()) << network;
    }
}

TEST_F(Import, LooksTakeOnlyThePackedPictureAndMakeTheirPreviewAgain) {
    const fs::path local = root.path() / "Pictures" / "private.png";
    write(local, png());
    const fs::path preview = root.path() / "Pictures" / "huge-preview.png";
    write(preview, png());
    Settings there = shell::settings::default_settings();
    // This path doesn't exist here. It serves as text to compare with: a look whose wallpaper path
    // is the same one means the packed picture.
    there.theme.wallpaper.path = "C:\\Users\\x\\Pictures\\beach.png";
    // The preview file exists on this PC, so the thumb can't have been dropped merely for being
    // missing.
    auto look = [&](const std::string& name, const std::string& path) {
        return Json{{"name", name},
                    {"thumb", preview.string()},
                    {"wallpaper", {{"source", "image"}, {"path", path}}}};
    };
    struct Case {
        const char* what;
        std::string path;
        Json wallpaper;
        bool image;  // false: the theme's gradient
    };
    // A look gets a picture only when its path equals the theme's and the packed bytes are a
    // picture. In the other cases it is still imported, but falls back to the gradient.
    const Case cases[] = {
        {"the packed picture", there.theme.wallpaper.path, packed("beach.png"), true},
        {"the packed picture, not a picture", there.theme.wallpaper.path,
         packed("beach.png", "not a picture"), false},
        {"a local file", local.string(), packed("beach.png"), false},
        {"a network path", "\\\\host\\beach.png", packed("beach.png"), false},
        {"no packed image", there.theme.wallpaper.path, Json(), false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        auto r = import_doc(backup_of(there, Json{look(c.what, c.path)}, c.wallpaper));
        ASSERT_TRUE(r.ok()) << r.error();
        ASSERT_EQ(r->looks, 1u);
        // The looks pile up over the cases, and the one just imported is expected at the end of
        // the list.
        const auto stored = shell::looks::list_looks().back();
        EXPECT_EQ(stored.wallpaper.source, c.image ? "image" : "gradient");
        if (c.image) {
            EXPECT_TRUE(shell::looks::path_inside(stored.wallpaper.path, wallpapers()))
                << stored.wallpaper.path;
            // The look's own file under the wallpapers folder holds the same bytes as the packed
            // picture.
            EXPECT_EQ(read(stored.wallpaper.path), png());
        }
        // A thumb path from the backup must not be taken over, as it would point the look at any
        // file of this PC.
        EXPECT_NE(stored.thumb, preview.string());
    }
}

TEST(ImportedWallpaperName, CleanedAndCheckedByExtension) {
    // Separators, spaces, brackets and non-ASCII bytes are dropped while dots stay, so
    // ../../evil.png becomes ....evil.png, a plain name that can't leave the folder. When nothing
    // is left, wallpaper.jpg is used. The last extension decides, so shot.jpeg.exe is refused,
    // while a name without one passes.
    const std::pair<const char*, std::optional<std::string>> cases[] = {
        {"My Photo (1).JPG", "imported-MyPhoto1.JPG"},
        {"..\\..\\evil.png", "imported-....evil.png"},
        {"../../evil.png", "imported-....evil.png"},
        {"photo.gif", std::nullopt},
        {"photo", "imported-photo"},
        {".png", "imported-.png"},
        {"\xC3\xA9\xC3\xA9", "imported-wallpaper.jpg"},
        {"", "imported-wallpaper.jpg"},
        {"a.WebP", "imported-a.WebP"},
        {"shot.jpeg.exe", std::nullopt},
    };
    for (const auto& [in, want] : cases) {
        EXPECT_EQ(imported_wallpaper_name(in), want) << in;
    }
}

TEST_F(Import, PackedWallpaperIsWrittenIntoTheWallpapersFolder) {
    Settings there = shell::settings::default_settings();
    there.theme.wallpaper.path = "C:\\Users\\x\\Pictures\\My Photo (1).JPG";
    // The backslash, space and brackets go and the two dots stay, which gives
    // imported-..MyPhoto1.JPG. The bytes are a PNG under a JPG name and are still accepted.
    auto r = import_doc(backup_of(there, Json::array(), packed("..\\My Photo (1).JPG")));
    ASSERT_TRUE(r.ok()) << r.error();
    EXPECT_TRUE(r->wallpaper);
    const fs::path target = wallpapers() / "imported-..MyPhoto1.JPG";
    EXPECT_EQ(read(target), png());
    EXPECT_EQ(shell::settings::load_settings().theme.wallpaper.path, target.string());
    EXPECT_TRUE(ops.called("set_wallpaper:" + target.string()));

    struct Bad {
        const char* what;
        Json wallpaper;
    };
    // YWJ is one character short of a full group of four, and YQ==YWJj goes on after its padding;
    // both are refused as Base64. The remaining entries fail on the name, the kind of file or the
    // shape of the member.
    const Bad bad[] = {
        {"not Base64", Json{{"data", "YWJ"}, {"name", "a.png"}}},
        {"padding inside", Json{{"data", "YQ==YWJj"}, {"name", "b.png"}}},
        {"name not a text", Json{{"data", "YWJj"}, {"name", 5}}},
        {"gif", packed("c.gif")},
        {"not a picture", packed("d.png", "\x01\x02")},
        {"an array", Json::array()},
    };
    for (const auto& b : bad) {
        SCOPED_TRACE(b.what);
        auto rb = import_doc(backup_of(there, Json::array(), b.wallpaper));
        // A bad wallpaper costs only the wallpaper: the import goes through, and the theme's path
        // is emptied since it names nothing here.
        ASSERT_TRUE(rb.ok()) << rb.error();
        EXPECT_FALSE(rb->wallpaper);
        EXPECT_EQ(shell::settings::load_settings().theme.wallpaper.path, "");
    }
    // The one file is that of the good import above, so none of the bad ones left anything in the
    // folder.
    EXPECT_EQ(std::distance(fs::directory_iterator(wallpapers()), fs::directory_iterator()), 1);
}

TEST_F(Import, LooksWithAKnownIdAreSkippedAndRefusedOnesNotCounted) {
    const std::string mine = add_look("Mine");
    const Json known = {{"id", mine}, {"name", "Mine again"}};
    const Json fresh = {
        {"id", "user-9"},
        {"name", "Fresh"},
        {"theme", {{"accent", "#abcdef"}, {"background", "#000000"}, {"foreground", "#ffffff"}}}};
    const Json refused = {{"id", "user-8"}, {"name", "Bad"}, {"theme", {{"accent", "red"}}}};
    const Json builtin_id = {
        {"id", "ocean"},
        {"name", "Not the built-in"},
        {"theme", {{"accent", "#010203"}, {"background", "#000000"}, {"foreground", "#ffffff"}}}};
    auto r = import_doc(
        backup_of(shell::settings::default_settings(), Json{known, fresh, refused, 7, builtin_id}));
    ASSERT_TRUE(r.ok()) << r.error();
    // Fresh and the look with the id ocean are counted. The known id, the look with the accent red
    // and the bare 7 are passed over without failing the import. Only an own look's id blocks an
    // import; that of a built-in one doesn't.
    EXPECT_EQ(r->looks, 2u);
    std::vector<std::string> names;
    for (const auto& l : shell::looks::list_looks()) {
        if (!l.builtin) {
            names.push_back(l.name);
        }
    }
    std::sort(names.begin(), names.end());
    // The own look is still called Mine, so the backup's look with the same id didn't overwrite
    // it.
    EXPECT_EQ(names, (std::vector<std::string>{"Fresh", "Mine", "Not the built-in"}));
}

TEST_F(Import, FailedSettingsWriteKeepsWhatCameBefore) {
    Settings there = shell::settings::default_settings();
    there.note = "new";
    const Json look = {
        {"name", "Carried"},
        {"theme", {{"accent", "#123456"}, {"background", "#000000"}, {"foreground", "#ffffff"}}}};
    const fs::path config = shell::settings::settings_store().path();
    (void)shell::settings::load_settings();
    // The file has to go before a folder can take its name. The record was loaded just before,
    // while it could still be read.
    fs::remove(config);
    block_with_folder(config);
    auto r = import_doc(backup_of(there, Json{look}, packed("p.png")));
    ASSERT_FALSE(r.ok());
    EXPECT_NE(r.error().find("os error"), std::string::npos) << r.error();
    // The safety copy, the wallpaper and the looks are written before the settings, and a failure
    // there doesn't take them back.
    EXPECT_TRUE(fs::is_regular_file(safety_copy()));
    EXPECT_TRUE(fs::is_regular_file(wallpapers() / "imported-p.png"));
    EXPECT_EQ(shell::looks::list_looks().back().name, "Carried");
    EXPECT_NE(shell::settings::load_settings().note, "new");
    // No window is told of a change, because the new record was never stored.
    EXPECT_FALSE(ops.called("settings://changed"));
}

TEST_F(Import, FailedApplyStillTellsEveryWindowOfTheStoredRecord) {
    Settings there = shell::settings::default_settings();
    there.startWithWindows = true;
    // The failure comes while the record is being applied, after it was stored: the caller gets
    // this error, yet the new value is on disk and the windows have to hear of it.
    ops.fail = "set_start_with_windows";
    auto r = import_doc(backup_of(there));
    ASSERT_FALSE(r.ok());
    EXPECT_EQ(r.error(), "set_start_with_windows failed");
    EXPECT_TRUE(shell::settings::load_settings().startWithWindows);
    EXPECT_TRUE(ops.called("settings://changed"));
}

TEST_F(Import, SafetyCopyThatCantBeWrittenStopsTheImport) {
    Settings here = shell::settings::load_settings();
    here.note = "here";
    store(here);
    block_with_folder(safety_copy());
    // Taken after the blocking folder is laid out, so the folder's own file is in both snapshots.
    const auto before = data_files();
    Settings there = shell::settings::default_settings();
    there.note = "there";
    auto r = import_doc(backup_of(there, Json::array(), packed("p.png")));
    ASSERT_FALSE(r.ok());
    EXPECT_TRUE(
        r.error().starts_with("Couldn't save your current setup first, so nothing was imported: "))
        << r.error();
    EXPECT_EQ(shell::settings::load_settings().note, "here");
    EXPECT_FALSE(fs::exists(wallpapers() / "imported-p.png"));
    auto after = data_files();
    // The .part file was written before its rename onto the folder failed, and it stays. It is
    // taken out of the snapshot so that everything else can be compared exactly.
    after.erase("state/before-import.vyrebackup.part");
    EXPECT_EQ(after, before);
    EXPECT_TRUE(ops.calls.empty());
}

// An export taken to a fresh PC gives back the same record, but for the members kept from that PC
// and the wallpaper paths; a NaN float leaves as null and comes back as the member's default.
TEST_F(Import, RoundTripOnAFreshRoot) {
    const fs::path picture = root.path() / "Pictures" / "sky.png";
    write(picture, png());
    Settings s = shell::settings::load_settings();
    s.theme.wallpaper.path = picture.string();
    s.note = "carried";
    s.termsAccepted = "terms";
    s.home.starsSpeed = std::numeric_limits<float>::quiet_NaN();
    s.home.settingsBgDim = 0.3f;
    s.wallpaper.unsplashKeyProtected = "secret";
    store(s);
    add_look("Travelling");
    // Kept outside the first root, as the import runs under another one; the process id keeps runs
    // at the same time from sharing the file.
    const fs::path outside =
        fs::temp_directory_path() / ("vyre-roundtrip-" + std::to_string(::getpid()) + ".json");
    auto exported = export_backup(outside.string());
    ASSERT_TRUE(exported.ok()) << exported.error();
    const Settings original = shell::settings::load_settings();
    {
        // The second root plays the fresh PC for this block. The settings store is started anew
        // after the switch, so that it doesn't go on with the first root's record.
        win::sim::TestRoot other;
        shell::settings::start_fresh_settings_store();
        auto r = import_backup(ops.neighbours(), outside);
        // Removed before the checks, so a failed one doesn't leave the file in the shared
        // temporary folder.
        fs::remove(outside);
        ASSERT_TRUE(r.ok()) << r.error();
        EXPECT_EQ(r->to_json(), Json({{"looks", 1}, {"wallpaper", true}}));
        Settings back = shell::settings::load_settings();
        const Settings fresh = shell::settings::default_settings();
        EXPECT_EQ(back.home.starsSpeed, fresh.home.starsSpeed);
        EXPECT_EQ(back.wallpaper.unsplashKeyProtected, "");
        EXPECT_EQ(read(back.theme.wallpaper.path), png());
        // Starts from the exported record and changes just the members that may differ: the NaN
        // that became the default, the key and whatsNewSeen kept from the fresh PC, and the
        // wallpaper's new path. The NaN must be replaced in any case, since it never equals
        // itself.
        Settings want = original;
        want.home.starsSpeed = fresh.home.starsSpeed;
        want.wallpaper.unsplashKeyProtected = fresh.wallpaper.unsplashKeyProtected;
        want.whatsNewSeen = fresh.whatsNewSeen;
        want.theme.wallpaper.path = back.theme.wallpaper.path;
        EXPECT_TRUE(back == want);
        // The JSON text is compared as well, so the two records must also be written out alike.
        EXPECT_EQ(shell::settings::settings_to_json(back), shell::settings::settings_to_json(want));
    }
    // The second root is gone by now, so the store is started again for the first one.
    shell::settings::start_fresh_settings_store();
}
