/*
 * Lays out settings, looks and pictures under a test root, exports them to a backup file and reads
 * that file back as JSON. The cases settle which wallpaper files are packed, that service keys are
 * emptied in the file but stay in the stored record, and that only the user's own looks go in.
 * Others follow the write itself: the extension is checked first, then a .part file is written and
 * renamed over the target, so a failure at either step has its own leftovers. One test compares
 * the whole output byte for byte with a golden file.
 */
#include <cmath>
#include <functional>

#include "base/codec_bytes.h"
#include "shell/backup/tests/backup_fixture.h"
#include "shell/looks/list.h"
#include "shell/settings/look_files.h"

using namespace shell::backup;
using namespace shell::backup::bktest;
using base::Json;
using shell::settings::Settings;

namespace {

// The base SetUp runs first because out() is built on the root; the Documents folder is then made
// so that each test can export straight into it.
struct Export : BackupApp {
    void SetUp() override {
        BackupApp::SetUp();
        fs::create_directories(out().parent_path());
    }
    fs::path out() const { return root.path() / "Documents" / "backup.json"; }
    // Makes the theme wallpaper path point at what make lays out; answers the export's reply.
    Json export_with_wallpaper(const std::function<std::string(const fs::path& dir)>& make) {
        // export_backup takes nothing but the target path, so the wallpaper has to reach it
        // through the stored record: load, change the path, store, then export.
        Settings s = shell::settings::load_settings();
        s.theme.wallpaper.path = make(root.path() / "Pictures");
        store(s);
        auto r = export_backup(out().string());
        EXPECT_TRUE(r.ok()) << (r.ok() ? "" : r.error());
        // A failed export gives a null value, which differs from any expected reply, so the
        // caller's comparison fails as well.
        return r.ok() ? r->to_json() : Json();
    }
};

// A one-pixel PNG: only pictures are packed.
const std::string k_tiny_png(
    "\x89\x50\x4e\x47\x0d\x0a\x1a\x0a\x00\x00\x00\x0d\x49\x48\x44\x52\x00\x00\x00\x01\x00\x00\x00"
    "\x01\x08\x06\x00\x00\x00\x1f\x15\xc4\x89\x00\x00\x00\x0d\x49\x44\x41\x54\x78\xda\x63\x64\x60"
    "\xf8\x5f\x0f\x00\x02\x87\x01\x80\xeb\x47\xba\x92\x00\x00\x00\x00\x49\x45\x4e\x44\xae\x42\x60"
    "\x82",
    70);

// A picture padded with zeros to the size (cut short, below the picture's own size).
std::string sized_file(const fs::path& dir, const std::string& name, uintmax_t size) {
    fs::create_directories(dir);
    const fs::path p = dir / name;
    // The picture is written first and then resized. Growing fills with zeros after the 70 bytes,
    // so the PNG header survives; a size of 10 or 3 cuts into the picture instead.
    BackupApp::write(p, k_tiny_png);
    fs::resize_file(p, size);
    return p.string();
}

}  // namespace

TEST_F(Export, WallpaperIsPackedOnlyWhenAPlainFileWithinTheLimit) {
    struct Case {
        const char* what;
        std::function<std::string(const fs::path&)> make;
        bool packed;
    };
    const Case cases[] = {
        {"empty path", [](const fs::path&) { return std::string(); }, false},
        {"missing file", [](const fs::path& d) { return (d / "gone.jpg").string(); }, false},
        {"folder",
         [](const fs::path& d) {
             // The folder carries a picture's extension, so the name alone can't be what decides.
             fs::create_directories(d / "album.jpg");
             return (d / "album.jpg").string();
         },
         false},
        {"symbolic link",
         [](const fs::path& d) {
             // The link leads to an existing regular file, so it is the link itself that keeps it
             // from being packed.
             const std::string real = sized_file(d, "real.jpg", 10);
             fs::create_symlink(real, d / "link.jpg");
             return (d / "link.jpg").string();
         },
         false},
        {"a path under a file, which can't be looked at",
         [](const fs::path& d) {
             // flat is a file, so looking up flat/x.jpg fails because its parent is no folder, a
             // different failure from a missing name.
             return fs::path(sized_file(d, "flat", 3)).append("x.jpg").string();
         },
         false},
        {"exactly 40 MiB", [](const fs::path& d) { return sized_file(d, "big.jpg", 41943040); },
         true},
        {"one byte more", [](const fs::path& d) { return sized_file(d, "big.jpg", 41943041); },
         false},
        {"not a picture",
         [](const fs::path& d) {
             BackupApp::write(d / "notes.jpg", "plain text");
             return (d / "notes.jpg").string();
         },
         false},
    };
    // The cases share one root and one target: each export replaces the backup.json of the case
    // before.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const Json reply = export_with_wallpaper(c.make);
        // A wallpaper that isn't packed doesn't fail the export; the reply says false and the
        // document holds null.
        EXPECT_EQ(reply, Json({{"looks", 0}, {"wallpaper", c.packed}}));
        const Json doc = parse_file(out());
        // parse_file answers a JSON string when the file can't be parsed, and the member lookups
        // below need an object.
        ASSERT_TRUE(doc.is_object());
        EXPECT_EQ(doc.at("wallpaper").is_null(), !c.packed);
        if (c.packed) {
            EXPECT_EQ(doc["wallpaper"]["name"], "big.jpg");
            // 41943040 bytes are 13981013 groups of three and one byte over. The groups give
            // 55924052 characters and the padded rest 4 more, 55924056 in all.
            EXPECT_EQ(doc["wallpaper"]["data"].get<std::string>().size(), 41943040u / 3 * 4 + 4);
        }
    }
}

TEST_F(Export, KeysStayHereAndOnlyOwnLooksLeave) {
    Settings s = shell::settings::load_settings();
    s.wallpaper.unsplashKeyProtected = "u-secret";
    s.liveBrowser.pexelsKeyProtected = "p-secret";
    s.liveBrowser.pixabayKeyProtected = "x-secret";
    s.note = "kept";
    store(s);
    const std::string id = add_look("Mine");

    auto r = export_backup(out().string());
    ASSERT_TRUE(r.ok()) << r.error();
    EXPECT_EQ(r->to_json(), Json({{"looks", 1}, {"wallpaper", false}}));

    const Json doc = parse_file(out());
    // The key members stay in the document as empty strings rather than being left out.
    EXPECT_EQ(doc["settings"]["wallpaper"]["unsplashKeyProtected"], "");
    EXPECT_EQ(doc["settings"]["liveBrowser"]["pexelsKeyProtected"], "");
    EXPECT_EQ(doc["settings"]["liveBrowser"]["pixabayKeyProtected"], "");
    EXPECT_EQ(doc["settings"]["note"], "kept");
    ASSERT_EQ(doc["looks"].size(), 1u);
    EXPECT_EQ(doc["looks"][0]["id"], id);
    EXPECT_GT(shell::looks::list_looks().size(),
              1u);  // the built-in ones are there, not in the file

    // A new store is started before reading back, so the check rests on what was stored: the
    // export must empty the keys in its own copy only.
    shell::settings::start_fresh_settings_store();
    const Settings on_disk = shell::settings::load_settings();
    EXPECT_EQ(on_disk.wallpaper.unsplashKeyProtected, "u-secret");
    EXPECT_EQ(on_disk.liveBrowser.pexelsKeyProtected, "p-secret");
    EXPECT_EQ(on_disk.liveBrowser.pixabayKeyProtected, "x-secret");
}

TEST_F(Export, ExtensionIsCheckedBeforeAnythingIsWritten) {
    const fs::path dir = root.path() / "Out";
    fs::create_directories(dir);
    auto refused = call("backup_export", Json({{"path", (dir / "backup.txt").string()}}).dump());
    EXPECT_FALSE(refused.ok);
    EXPECT_EQ(refused.body, "theme files must end in .json");
    // The folder is still empty, so not even the .part file was made before the refusal.
    EXPECT_TRUE(fs::is_empty(dir));

    // The extension is compared without regard to case, and the target keeps the spelling it was
    // given.
    auto taken = call("backup_export", Json({{"path", (dir / "backup.JSON").string()}}).dump());
    ASSERT_TRUE(taken.ok) << taken.body;
    EXPECT_EQ(taken.body, R"({"looks":0,"wallpaper":false})");
    EXPECT_TRUE(fs::is_regular_file(dir / "backup.JSON"));
}

TEST(BackupTempPath, LastDotOfTheFileName) {
    // The part from the last dot of the file name is replaced by .part. A dot that opens the name
    // doesn't count, so .json becomes .json.part, and neither does one in a folder's name, as in
    // x.y/backup.
    const std::pair<const char*, const char*> cases[] = {
        {"/d/x/backup.json", "/d/x/backup.part"},
        {"/d/x/vyreshell.vyrebackup.json", "/d/x/vyreshell.vyrebackup.part"},
        {"/d/x/noext", "/d/x/noext.part"},
        {"/d/x/.json", "/d/x/.json.part"},
        {"/d/x/.hidden.json", "/d/x/.hidden.part"},
        {"/d/x.y/backup", "/d/x.y/backup.part"},
    };
    for (const auto& [in, want] : cases) {
        EXPECT_EQ(backup_temp_path(in).string(), want) << in;
    }
}

TEST_F(Export, RenameReplacesTheTargetAndAFailedOneKeepsThePart) {
    write(out(), "old");
    ASSERT_TRUE(export_backup(out().string()).ok());
    EXPECT_TRUE(parse_file(out()).is_object());
    EXPECT_FALSE(fs::exists(backup_temp_path(out())));

    const fs::path blocked = root.path() / "Documents" / "taken.json";
    // The target is a folder with a file in it, so the .part file can be written in full and only
    // the rename fails.
    block_with_folder(blocked);
    auto r = export_backup(blocked.string());
    ASSERT_FALSE(r.ok());
    EXPECT_NE(r.error().find("os error"), std::string::npos) << r.error();
    EXPECT_TRUE(fs::is_regular_file(blocked / "keep"));
    const fs::path part = backup_temp_path(blocked);
    ASSERT_TRUE(fs::is_regular_file(part));
    // The .part file left behind is a whole backup, not a fragment, so the user's data isn't lost
    // with the failed rename.
    EXPECT_EQ(parse_file(part)["format"], "vyreshell-backup");
}

TEST_F(Export, TemporaryFileThatCantBeWrittenLeavesTheTarget) {
    write(out(), "old");
    // Here the folder stands where the .part file should go, so the export fails before the rename
    // and the old target is never touched.
    block_with_folder(backup_temp_path(out()));
    EXPECT_FALSE(export_backup(out().string()).ok());
    EXPECT_EQ(read(out()), "old");
}

// The exact bytes of a small setup: one look, a one-pixel wallpaper, an f32 that isn't exact in
// decimal. The root's path stands as @ROOT@ in the golden file.
TEST_F(Export, GoldenBytes) {
    const fs::path picture = root.path() / "Pictures" / "tiny.png";
    write(picture, k_tiny_png);
    Settings s = shell::settings::load_settings();
    s.theme.wallpaper.path = picture.string();
    s.home.settingsBgDim = 0.3f;
    store(s);
    // The look brings its own fixed id, because the id is part of the bytes compared with the
    // golden file.
    const Json look = {
        {"id", "user-1"},
        {"name", "Golden"},
        {"theme", {{"accent", "#112233"}, {"background", "#000000"}, {"foreground", "#ffffff"}}}};
    auto parsed = shell::looks::read_imported_look(base::dump_compact(look));
    ASSERT_TRUE(parsed.ok()) << parsed.error();
    ASSERT_TRUE(shell::settings::save_look_file(*parsed).ok());

    auto doc = build_backup_value();
    ASSERT_TRUE(doc.ok());
    ASSERT_TRUE(write_backup_file(*doc, out()).ok());
    std::string want = read(fs::path(BACKUP_TEST_DATA) / "golden.vyrebackup.json");
    // The export ends at its closing brace, so newlines at the end of the golden file are dropped
    // before comparing.
    while (!want.empty() && want.back() == '\n') {
        want.pop_back();
    }
    // Each pass searches from the start again and replaces the six characters of the mark. It ends
    // because the root's path doesn't contain the mark itself.
    for (size_t at; (at = want.find("@ROOT@")) != std::string::npos;) {
        want.replace(at, 6, root.path().string());
    }
    const std::string got = read(out());
    EXPECT_EQ(got, want);
    EXPECT_EQ(got, base::dump_compact(*doc));
    // 0.3f widened to a double is 0.30000001192092896, and that is what the file must carry for
    // the float to come back unchanged.
    EXPECT_NE(got.find(R"("settingsBgDim":0.30000001192092896)"), std::string::npos);
    // The members stand in alphabetical order, so app opens the document and wallpaper closes it.
    EXPECT_TRUE(got.starts_with(R"({"app":"0.3.20","format":"vyreshell-backup","looks":[{)"));
    EXPECT_TRUE(got.ends_with(R"("version":1,"wallpaper":{"data":")" +
                              base::base64_encode(k_tiny_png) + R"(","name":"tiny.png"}})"));
}
