/*
 * Checks how Wallpaper Engine projects are read, listed, given thumbnails and applied. The parser
 * is called directly with table cases; the remaining tests build project folders as real files
 * under a temporary root and send we_list and we_apply as the settings window would. Results are
 * read from the JSON answers, the recorded program launches, the settings store and the events
 * sent to windows. The fixture starts with Steam registered but no engine folder, so a test that
 * needs the engine has to call install_engine first.
 */
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "base/file.h"
#include "base/image.h"
#include "base/json.h"
#include "shell/settings/store.h"
#include "shell/wallpaper/engine_generation.h"
#include "shell/wallpaper/wallengine.h"
#include "shell/wallpaper_web/we_projects.h"
#include "tests/support/shell_app.h"
#include "win/error.h"
#include "win/registry.h"
#include "win/sim/sim.h"

namespace fs = std::filesystem;
using base::Json;
using shell::settings::Settings;

namespace {

TEST(ProjectFile, ReadsWhatTheListingShows) {
    // When type is none the parser has to return nothing at all, and the loop skips the remaining
    // fields, so their values in such rows are only fillers.
    struct Case {
        const char* text;
        std::optional<std::string> type;  // none: not listed
        std::string title;
        std::vector<std::string> tags;
        std::optional<std::string> preview, file;
    };
    // Values of the wrong kind are dropped one by one instead of failing the project: the tags
    // Nature, Unspecified, 3, Dark come back as Nature, Dark, and a numeric title becomes Untitled
    // while an empty one stays empty. Only type is required, and its case is kept here. Repeated
    // byte order marks before the JSON are skipped. Accepted names come back with backslashes, and
    // the dots in p..1.jpg do no harm because they are not a path part of their own.
    const Case cases[] = {
        {R"({"type":"Video","title":"Sea","file":"sea.webm","preview":"p.gif"})",
         "Video",
         "Sea",
         {},
         "p.gif",
         "sea.webm"},
        {"\xEF\xBB\xBF\xEF\xBB\xBF{\"type\":\"scene\"}", "scene", "Untitled", {}, {}, {}},
        {R"({"type":"web","title":"","tags":["Nature","Unspecified",3,"Dark"]})",
         "web",
         "",
         {"Nature", "Dark"},
         {},
         {}},
        {R"({"type":"scene","title":7,"tags":"Nature"})", "scene", "Untitled", {}, {}, {}},
        {R"({"type":"","title":"Empty kind"})", std::nullopt, "", {}, {}, {}},
        {R"({"title":"No kind"})", std::nullopt, "", {}, {}, {}},
        {R"({"type":5})", std::nullopt, "", {}, {}, {}},
        {R"(["type","video"])", std::nullopt, "", {}, {}, {}},
        {R"({"type":"video",)", std::nullopt, "", {}, {}, {}},
        // Names that would reach outside the project's folder count as missing.
        {R"({"type":"video","preview":"C:\\Windows\\x.jpg","file":"\\\\host\\share\\v.mp4"})",
         "video",
         "Untitled",
         {},
         {},
         {}},
        {R"({"type":"video","preview":"/etc/x.jpg","file":"..\\other\\v.mp4"})",
         "video",
         "Untitled",
         {},
         {},
         {}},
        {R"({"type":"video","preview":"a/../../x.jpg","file":"\\v.mp4"})",
         "video",
         "Untitled",
         {},
         {},
         {}},
        {R"({"type":"video","preview":"shots/p..1.jpg","file":"media/v.mp4"})",
         "video",
         "Untitled",
         {},
         "shots\\p..1.jpg",
         "media\\v.mp4"},
        {R"({"type":"video","preview":"","file":7})", "video", "Untitled", {}, {}, {}},
        {R"({"type":"video","preview":"a\\...\\x.jpg","file":"d:v.mp4"})",
         "video",
         "Untitled",
         {},
         {},
         {}},
        {R"({"type":"video","preview":". .\\x.jpg","file":"v.mp4:hidden"})",
         "video",
         "Untitled",
         {},
         {},
         {}},
    };
    for (const auto& c : cases) {
        auto p = shell::wallpaper::parse_project_file(c.text);
        ASSERT_EQ(p.has_value(), c.type.has_value()) << c.text;
        if (!p) {
            continue;
        }
        EXPECT_EQ(p->type, *c.type) << c.text;
        EXPECT_EQ(p->title, c.title) << c.text;
        EXPECT_EQ(p->tags, c.tags) << c.text;
        EXPECT_EQ(p->preview, c.preview) << c.text;
        EXPECT_EQ(p->file, c.file) << c.text;
    }
}

// Makes a one-colour picture as PNG bytes. The encoder's result is dereferenced unchecked, so
// callers must pass sizes it accepts.
std::string png(uint32_t w, uint32_t h) {
    base::image::Rgba img{w, h, {}};
    // Four bytes per pixel; widening w first keeps the product from wrapping at 32 bits. A 640 by
    // 160 picture takes 409600 bytes.
    img.pixels.assign(size_t{w} * h * 4, 200);
    return *base::image::encode_png(img);
}

// Steam and Wallpaper Engine in the stand-in: the registry value and their trees as real files.
struct Projects : shell::app::testing::ShellApp<&shell::wallpaper::register_we_project_owners> {
    fs::path steam, engine;
    void SetUp() override {
        ShellApp::SetUp();
        steam = root.path() / "Program Files (x86)" / "Steam";
        fs::create_directories(steam / "steamapps");
        // The registry value gets forward slashes, while the listing is expected to answer folders
        // with backslashes, so the tests also cover a value written the other way round.
        std::string slashed = win::sim::windows_path(steam);
        std::replace(slashed.begin(), slashed.end(), '\\', '/');
        ASSERT_EQ(win::reg_set_value(win::RegRoot::current_user, "Software\\Valve\\Steam",
                                     "SteamPath", win::RegValue::sz(slashed)),
                  win::k_error_success);
        engine = steam / "steamapps" / "common" / "wallpaper_engine";
        // The settings window that hears of the changes.
        fw::WindowOptions settings_window;
        settings_window.label = "settings";
        ASSERT_TRUE(app->build_window(settings_window).ok());
    }
    // A program that starts and ends at once stands in for the engine's executable.
    void install_engine(bool startable = true) {
        fs::create_directories(engine);
        // Without startable the file exists but is neither a script nor a whole program, so the
        // engine counts as installed and fails only when started. Both kinds get the execute
        // permission, leaving the content as the one difference.
        std::ofstream(engine / "wallpaper64.exe") << (startable ? "#!/bin/sh\nexit 0\n" : "MZ");
        fs::permissions(engine / "wallpaper64.exe", fs::perms::owner_all);
    }
    fs::path project(const fs::path& folder, const Json& json) {
        fs::create_directories(folder);
        std::ofstream(folder / "project.json") << json.dump();
        return folder;
    }
    // The folder name turns up in the id: a project written here as 100 is listed as ws-100, and
    // that is the id to pass to apply.
    fs::path workshop(const std::string& name, const Json& json) {
        return project(steam / "steamapps" / "workshop" / "content" / "431960" / name, json);
    }
    Json list() {
        auto answer = call_from("settings", "we_list");
        EXPECT_TRUE(answer.ok) << answer.body;
        return Json::parse(answer.body);
    }
    fw::headless::Answer apply(const std::string& id) {
        return call_from("settings", "we_apply", Json{{"id", id}}.dump());
    }
    size_t settings_events() {
        // Work still waiting on the main queue may send events, so it is run before counting.
        base::drain_main_queue();
        size_t n = 0;
        for (const auto& e : fw::headless::events(*app)) {
            n += e.name == "settings://changed" ? 1 : 0;
        }
        return n;
    }
    std::vector<Json> engine_launches() {
        std::vector<Json> out;
        for (auto& l : win::sim::launches()) {
            // A launch record may carry its program under exe or under file; the second is the
            // fallback, and an entry with neither is passed over. The launches pile up during a
            // test, so callers compare with the total so far.
            if (l.value("exe", l.value("file", "")).find("wallpaper64") != std::string::npos) {
                out.push_back(l);
            }
        }
        return out;
    }
};

TEST_F(Projects, ListsWorkshopAndOwnProjectsSortedByTitle) {
    workshop("200", {{"type", "scene"}, {"title", "beach"}});
    workshop("100", {{"type", "Video"}, {"title", "Beach"}, {"file", "b.webm"}});
    workshop("300", {{"type", ""}, {"title", "not listed"}});
    fs::create_directories(steam / "steamapps" / "workshop" / "content" / "431960");
    std::ofstream(steam / "steamapps" / "workshop" / "content" / "431960" / "plain.txt") << "x";
    // Workshop items are listed before Wallpaper Engine is found.
    Json before = list();
    EXPECT_EQ(before["installed"], false);
    ASSERT_EQ(before["items"].size(), 2u);

    install_engine();
    // Both folders named same yield the id proj-same: the id is built from the folder name alone,
    // without the parent that held it, and the titles Aa and Ab tell them apart here.
    project(engine / "projects" / "myprojects" / "same", {{"type", "web"}, {"title", "Aa"}});
    project(engine / "projects" / "defaultprojects" / "same", {{"type", "web"}, {"title", "Ab"}});
    project(engine / "projects" / "defaultprojects" / "b", {{"type", "web"}, {"title", "a"}});
    Json after = list();
    EXPECT_EQ(after["installed"], true);
    std::vector<std::string> ids, titles;
    for (const auto& item : after["items"]) {
        ids.push_back(item["id"]);
        titles.push_back(item["title"]);
    }
    // "Beach" and "beach" are equal in lower case and keep the order they were found in.
    EXPECT_EQ(ids,
              (std::vector<std::string>{"proj-b", "proj-same", "proj-same", "ws-100", "ws-200"}));
    EXPECT_EQ(titles, (std::vector<std::string>{"a", "Aa", "Ab", "Beach", "beach"}));
    // Index 3 is the item titled Beach. Its file says Video, which the parser keeps, but the
    // listing answers in lower case.
    EXPECT_EQ(after["items"][3]["kind"], "video");
    EXPECT_EQ(after["items"][3]["folder"], win::sim::windows_path(steam / "steamapps" / "workshop" /
                                                                  "content" / "431960" / "100"));
}

TEST_F(Projects, ThumbnailsComeFromPreviewsInsideTheFolderOnly) {
    const fs::path outside = root.path() / "outside.png";
    base::write_file_atomic(outside, png(10, 10));
    const fs::path inside =
        workshop("1", {{"type", "scene"}, {"title", "in"}, {"preview", "p.png"}});
    base::write_file_atomic(inside / "p.png", png(640, 160));
    workshop(
        "2",
        {{"type", "scene"}, {"title", "out"}, {"preview", "..\\..\\..\\..\\..\\..\\outside.png"}});
    workshop("3", {{"type", "scene"}, {"title", "small"}, {"preview", "s.png"}});
    base::write_file_atomic(steam / "steamapps" / "workshop" / "content" / "431960" / "3" / "s.png",
                            png(10, 20));
    workshop("4", {{"type", "scene"}, {"title", "broken"}, {"preview", "b.png"}});
    std::ofstream(steam / "steamapps" / "workshop" / "content" / "431960" / "4" / "b.png") << "no";

    Json items = list()["items"];
    std::map<std::string, std::string> thumbs;
    for (const auto& item : items) {
        thumbs[item["title"]] = item["thumb"];
    }
    const fs::path cache = data_dir() / "cache" / "thumbs";
    EXPECT_EQ(thumbs["in"], (cache / "we-ws-1.jpg").string());
    EXPECT_EQ(thumbs["out"], "");
    EXPECT_EQ(thumbs["broken"], "");
    EXPECT_FALSE(fs::exists(cache / "we-ws-2.jpg"));
    // 640 by 160 is halved to 320 by 80, and the 10 by 20 picture grows sixteen times to 160 by
    // 320: the longer side ends at 320, and small previews are enlarged.
    const std::pair<const char*, base::image::Size> sizes[] = {{"in", {320, 80}},
                                                               {"small", {160, 320}}};
    for (const auto& [title, size] : sizes) {
        auto img = base::image::decode(*base::read_file(thumbs[title]));
        ASSERT_TRUE(img.ok()) << title;
        EXPECT_EQ((base::image::Size{img->width, img->height}), size) << title;
    }
    // A cached thumbnail is used whatever its age: the preview is not read again.
    fs::remove(inside / "p.png");
    // Titles sort as broken, in, out, small, so index 1 is still the project whose preview was
    // removed.
    EXPECT_EQ(list()["items"][1]["thumb"], (cache / "we-ws-1.jpg").string());
}

// A project may name anything as its preview: a pipe that no one writes to gives no thumbnail and
// the listing still answers (a device is refused by the same check). Should the reader wait on the
// pipe, the test writes to it after a minute, so that a wait fails the test instead of hanging it.
TEST_F(Projects, PreviewsThatAreNoPlainFileGiveNoThumbnailAndNoWait) {
    const fs::path pipe_project =
        workshop("1", {{"type", "scene"}, {"title", "pipe"}, {"preview", "p.png"}});
    ASSERT_EQ(::mkfifo((pipe_project / "p.png").c_str(), 0600), 0);
    const fs::path plain_project =
        workshop("2", {{"type", "scene"}, {"title", "plain"}, {"preview", "p.png"}});
    base::write_file_atomic(plain_project / "p.png", png(40, 20));
    // invoke returns without waiting for the answer, which lets the test put its own limit on the
    // wait.
    auto pending =
        fw::headless::invoke(*app, "we_list", "{}", "settings", shell::app::testing::k_page_url);
    auto answer = fw::headless::wait(*pending, std::chrono::seconds(60));
    if (!answer) {
        // O_NONBLOCK keeps this open from waiting itself. If a reader holds the pipe, the open
        // succeeds and closing the only writing end gives that reader end of file, so the command
        // can finish before the fixture goes away.
        const int fd = ::open((pipe_project / "p.png").c_str(), O_WRONLY | O_NONBLOCK);
        ::close(fd);
        (void)fw::headless::wait(*pending, std::chrono::seconds(60));
        FAIL() << "we_list waited on a preview that is no plain file";
    }
    ASSERT_TRUE(answer->ok) << answer->body;
    const Json items = Json::parse(answer->body)["items"];
    ASSERT_EQ(items.size(), 2u);
    EXPECT_EQ(items[0]["title"], "pipe");
    EXPECT_EQ(items[0]["thumb"], "");
    EXPECT_NE(items[1]["thumb"], "");
}

TEST_F(Projects, AppliesASceneThroughWallpaperEngineAndAVideoInTheLiveWallpaper) {
    install_engine();
    const fs::path scene = workshop(
        "10", {{"type", "scene"},
               {"title", "Scene"},
               {"tags", {"One", "Two", "Three", "Four", "Five", "Six", "Seven", "Eight", "Nine"}}});
    const fs::path video =
        workshop("20", {{"type", "video"}, {"title", "Video"}, {"file", "v.webm"}});
    std::ofstream(video / "v.webm") << "webm";
    workshop("30", {{"type", "video"}, {"title", "No file"}});
    workshop("40", {{"type", "video"}, {"title", "Missing"}, {"file", "gone.webm"}});
    // The target exists in the neighbouring project, so a refusal can only come from the path
    // leading out of its own folder.
    workshop("50", {{"type", "video"}, {"title", "Outside"}, {"file", "..\\20\\v.webm"}});
    ASSERT_TRUE(shell::settings::settings_store()
                    .update([](Settings& s) {
                        s.liveBrowser.likedTags = {"three", "x"};
                        return true;
                    })
                    .ok());

    const uint64_t generation = shell::wallpaper::close_generation.load();
    auto answer = apply("ws-10");
    ASSERT_TRUE(answer.ok) << answer.body;
    EXPECT_EQ(answer.body, "null");
    auto launches = engine_launches();
    ASSERT_EQ(launches.size(), 1u);
    EXPECT_EQ(launches[0]["args"], Json::array({"-control", "openWallpaper", "-file",
                                                win::sim::windows_path(scene) + "\\project.json"}));
    EXPECT_EQ(shell::wallpaper::close_generation.load(), generation + 1);
    Settings s = shell::settings::settings_store().load();
    EXPECT_EQ(s.weLast, "ws-10");
    // The first six tags go to the front one after another in lower case, so the last of them
    // leads. From three, x the list becomes one, three, x, then two, one, three, x; the tag three
    // is moved rather than repeated, giving three, two, one, x, and so on to six. Seven, Eight and
    // Nine are left out.
    EXPECT_EQ(s.liveBrowser.likedTags,
              (std::vector<std::string>{"six", "five", "four", "three", "two", "one", "x"}));
    // weLast and likedTags were saved, but no live wallpaper was replaced, so no event is
    // expected.
    EXPECT_EQ(settings_events(), 0u);

    // Over a playing video the scene takes the live wallpaper's place, and the pages hear of it.
    ASSERT_TRUE(shell::settings::settings_store()
                    .update([&](Settings& st) {
                        st.wallpaper.livePath = (video / "v.webm").string();
                        return true;
                    })
                    .ok());
    ASSERT_TRUE(apply("ws-10").ok);
    EXPECT_EQ(shell::settings::settings_store().load().wallpaper.livePath, "");
    EXPECT_EQ(settings_events(), 1u);
    EXPECT_EQ(engine_launches().size(), 2u);

    const std::pair<const char*, const char*> refused[] = {
        {"ws-30", "video wallpaper without a file"},
        {"ws-40", "The video file is missing."},
        {"ws-50", "The video file is missing."},
        {"ws-99", "That Wallpaper Engine wallpaper is no longer installed."},
    };
    for (const auto& [id, error] : refused) {
        auto r = apply(id);
        EXPECT_FALSE(r.ok) << id;
        EXPECT_EQ(r.body, error) << id;
        // A refusal must leave the last applied scene and the live wallpaper setting as they were.
        EXPECT_EQ(shell::settings::settings_store().load().weLast, "ws-10") << id;
        EXPECT_EQ(shell::settings::settings_store().load().wallpaper.livePath, "") << id;
    }

    // The video goes to the live wallpaper, which this test's shell has no window for.
    auto played = apply("ws-20");
    EXPECT_FALSE(played.ok);
    EXPECT_EQ(played.body, "The live wallpaper is not available yet.");
    // The path stays saved even though the command answered with an error, and no further engine
    // start was recorded.
    EXPECT_EQ(shell::settings::settings_store().load().wallpaper.livePath,
              (video / "v.webm").string());
    EXPECT_EQ(engine_launches().size(), 2u);
}

TEST_F(Projects, ASceneNeedsAWallpaperEngineThatStarts) {
    workshop("10", {{"type", "scene"}, {"title", "Scene"}});
    auto r = apply("ws-10");
    EXPECT_FALSE(r.ok);
    EXPECT_EQ(r.body, "Wallpaper Engine is not installed.");

    install_engine(false);
    r = apply("ws-10");
    EXPECT_FALSE(r.ok);
    // rfind with position 0 tests for a prefix; the text after the colon is left open.
    EXPECT_EQ(r.body.rfind("could not start Wallpaper Engine: ", 0), 0u) << r.body;
    // A scene that could not be started is not remembered as the last one.
    EXPECT_EQ(shell::settings::settings_store().load().weLast, "");
}

}  // namespace
