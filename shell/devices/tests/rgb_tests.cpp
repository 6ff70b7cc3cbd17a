// The lighting program: its status over a real local HTTP server on its fixed port, the effect
// catalogue from real fixture folders, and effects handed to a stand-in launcher.
#include <httplib.h>

#include <condition_variable>
#include <fstream>

#include "shell/devices/rgb.h"
#include "shell/devices/rgb_catalogue.h"
#include "shell/devices/tests/devices_fixture.h"
#include "shell/settings/store.h"
#include "tests/support/loopback.h"
#include "win/shell.h"

namespace shell::devices::testing {
namespace {
namespace fs = std::filesystem;

// Creates missing folders and replaces an existing file. Binary mode keeps the text byte for byte,
// and the stream is closed at the end of its statement, so the file is complete when this returns.
void write(const fs::path& p, const std::string& text) {
    fs::create_directories(p.parent_path());
    std::ofstream(p, std::ios::binary) << text;
}

fs::path local_dir() {
    return win::get_env("LOCALAPPDATA").value();
}
fs::path profile_dir() {
    return win::get_env("USERPROFILE").value();
}
// The version is a parameter because several installed versions can lie side by side.
fs::path builtin_dir(const std::string& version = "app-2.4.9") {
    return local_dir() / "VortxEngine" / version / "Signal-x64" / "Effects";
}
fs::path library_file() {
    return local_dir() / "WhirlwindFX" / "SignalRgb" / "cache" / "catalog_en.json";
}

// The stand-in launcher: a real program that starts and ends; the stand-in Windows records
// every start with its arguments and flags.
void install_launcher() {
    // The path comes from the code under test, so the copy lands exactly where the install check
    // looks. /bin/true ends at once with success, and overwriting lets a test install twice.
    const fs::path p = signalrgb_launcher_path();
    fs::create_directories(p.parent_path());
    fs::copy_file("/bin/true", p, fs::copy_options::overwrite_existing);
}

// Filters by program name, so starts of other programs don't disturb the counts.
std::vector<base::Json> launcher_starts() {
    std::vector<base::Json> out;
    for (auto& l : win::sim::launches()) {
        if (l.value("exe", "").find("SignalRgbLauncher.exe") != std::string::npos)
            out.push_back(l);
    }
    return out;
}

// The lighting interface on 127.0.0.1:16038; an answer may be held back until released.
class LightingApi {
  public:
    LightingApi() {
        // Answers any path, so a request to a wrong address is recorded and not lost. The handler
        // runs on a server thread while the test changes the answer, hence the lock. The request
        // is noted before the wait, so a held one is counted too.
        server_->Get(".*", [this](const httplib::Request& req, httplib::Response& res) {
            std::unique_lock g(lock_);
            targets_.push_back(req.method + " " + req.target + " [" +
                               req.get_header_value("User-Agent") + "]");
            // Waiting gives up the lock, without which release() could never get in. The ten
            // seconds are a limit for a test that fails before it releases.
            if (hold_)
                released_.wait_for(g, std::chrono::seconds(10), [this] { return !hold_; });
            // Read after the wait, so a held request gets the status that is set when it is let
            // go.
            res.status = status_;
            res.set_content("{\"status\":\"x\"}", "application/json");
        });
        // The handler is in place before the port opens. The port is fixed, so this can fail when
        // something else holds it; tests check bound() first.
        bound_ = server_.start(16038);
    }
    ~LightingApi() {
        // Lets a held handler go first; stopping the server might otherwise have to wait for it.
        release();
        server_.stop();
    }
    bool bound() const { return bound_; }
    // Applies to requests that come after it. It wakes no request already held; that is what
    // release() is for.
    void answer(int status, bool hold = false) {
        std::lock_guard g(lock_);
        status_ = status;
        hold_ = hold;
    }
    void release() {
        {
            std::lock_guard g(lock_);
            hold_ = false;
        }
        // Notified after the lock is given up, so the woken handler can take it at once.
        released_.notify_all();
    }
    std::vector<std::string> targets() {
        // Returns a copy made under the lock, since the handler may be adding to the list.
        std::lock_guard g(lock_);
        return targets_;
    }

  private:
    test_support::Loopback server_{test_support::Loopback::later};
    bool bound_ = false;
    // Guards status_, hold_ and targets_, which the test and the server threads share.
    std::mutex lock_;
    std::condition_variable released_;
    int status_ = 200;
    bool hold_ = false;
    std::vector<std::string> targets_;
};

using Rgb = Devices;

TEST_F(Rgb, StatusLooksAtTheInterfaceOnlyWhileTheProgramRuns) {
    LightingApi api;
    ASSERT_TRUE(api.bound());
    install_launcher();

    auto a = call("rgb_status");
    ASSERT_TRUE(a.ok) << a.body;
    EXPECT_EQ(a.body, R"({"installed":true,"running":false,"api":"off"})");
    // The server is up and would answer 200, so an empty list shows that the program was looked
    // for before the interface was asked.
    EXPECT_TRUE(api.targets().empty());

    // Any letter case of the image name counts.
    win::sim::start_process("C:\\Program Files\\SignalRGB\\SIGNALRGB.EXE");
    // A success status means "pro" and 403 means "locked". Any other answer here counts as "off",
    // though something did answer.
    struct Case {
        int status;
        const char* api;
    } cases[] = {{200, "pro"}, {204, "pro"}, {403, "locked"}, {401, "off"}, {500, "off"}};
    for (const auto& c : cases) {
        api.answer(c.status);
        EXPECT_EQ(signalrgb_status().api, c.api) << c.status;
    }
    // One request for each of the five cases. This comes before the next rgb_status call, which
    // sends another.
    EXPECT_EQ(api.targets().size(), 5u);
    // No user agent or other header of ours goes with it.
    EXPECT_EQ(api.targets()[0], "GET /api/v1/lighting []");
    // The last case left the answer at 500, so the interface is "off" while the program counts as
    // running.
    EXPECT_EQ(call("rgb_status").body, R"({"installed":true,"running":true,"api":"off"})");
}

TEST_F(Rgb, StatusIsOffForASilentOrSlowInterface) {
    win::sim::start_process("C:\\Program Files\\SignalRGB\\SignalRgb.exe");
    {
        // Nothing listens on the port.
        const auto s = signalrgb_status();
        // No launcher was installed in this test: running and installed are found out separately,
        // and neither implies the other.
        EXPECT_FALSE(s.installed);
        EXPECT_TRUE(s.running);
        EXPECT_EQ(s.api, "off");
    }
    // Created only now, so that nothing listened on the port during the check above.
    LightingApi api;
    ASSERT_TRUE(api.bound());
    // It would answer "pro" after three seconds; the check gives up after two.
    api.answer(200, true);
    // The answer is still held back at this point, so this returns through its own time limit.
    EXPECT_EQ(signalrgb_status().api, "off");
    api.release();
}

TEST_F(Rgb, OpenStartsTheLauncherWithoutArguments) {
    EXPECT_EQ(call("rgb_open").body, k_rgb_not_installed);
    EXPECT_FALSE(signalrgb_installed());
    install_launcher();
    EXPECT_TRUE(signalrgb_installed());
    ASSERT_TRUE(call("rgb_open").ok);
    auto starts = launcher_starts();
    ASSERT_EQ(starts.size(), 1u);
    // Opening passes no arguments and no flags, unlike applying an effect, which asks for no
    // console window.
    EXPECT_EQ(starts[0]["args"], base::Json::array());
    EXPECT_EQ(starts[0]["flags"], 0);
}

TEST(RgbSettings, MetaTagsAreReadAsDeclared) {
    const auto s = parse_effect_settings(
        R"(<head><meta property="speed" label="Speed" type="number" min="1" max="10" default="5">)"
        R"(<meta property="range" type="number" min="x"/>)"
        R"(<meta property="dir" label="Direction" type="combobox" values="Left, Right,,Up">)"
        R"(<meta property="tint" type="Color"><meta property="glow" type="slider">)"
        R"(<meta property="speed" label="Again" type="boolean">)"
        R"(<meta property='quiet' type='boolean'>)"
        R"(<meta property="cut" label="a>b" type="color">)"
        R"(<META property="upper" type="color">)");
    // Of the nine tags three remain. "Color" and "slider" are not known types, since letter case
    // counts; the second "speed" loses to the first; tags in single quotes or upper case are not
    // read.
    ASSERT_EQ(s.size(), 3u);
    EXPECT_EQ(s[0].id, "speed");
    EXPECT_EQ(s[0].label, "Speed");
    EXPECT_EQ(s[0].kind, "number");
    EXPECT_EQ(s[0].min, 1);
    EXPECT_EQ(s[0].max, 10);
    EXPECT_TRUE(s[0].values.empty());
    EXPECT_EQ(s[0].default_value, "5");
    EXPECT_EQ(s[1].id, "range");
    // Without a label the id is shown. The minimum "x" is no number and becomes 0, and the missing
    // maximum becomes 100.
    EXPECT_EQ(s[1].label, "range");
    EXPECT_EQ(s[1].min, 0);
    EXPECT_EQ(s[1].max, 100);
    // Values are split at commas and trimmed, and the empty entry between two commas is kept.
    EXPECT_EQ(s[2].values, (std::vector<std::string>{"Left", "Right", "", "Up"}));
    // The tag holding ">" in a value is cut there and loses its type.
}

TEST_F(Rgb, CatalogueMergesInstalledOwnAndLibraryEffects) {
    write(builtin_dir("app-2.4.10") / "Old.html", "");
    write(builtin_dir("app-2.4.9") / "Rainbow.html", "");
    // The extension is matched in any letter case, and the subfolder becomes the tag of the
    // effect.
    write(builtin_dir("app-2.4.9") / "Audio" / "Pulse.HTML",
          R"(<meta property="speed" type="number">)");
    write(builtin_dir("app-2.4.9") / "notes.txt", "");
    write(profile_dir() / "Documents" / "WhirlwindFX" / "Effects" / "Mine.html", "");
    // The library adds what the disk doesn't have: "  Rainbow  " is trimmed, matches the built-in
    // effect and is dropped. Entries with a blank name, a name that is no text, or no object at
    // all are skipped. Tags are taken from the keys of their object.
    write(library_file(), R"({
        "b": {"name": "  Rainbow  ", "description": "dup"},
        "a": {"name": "zeta", "tags": {"audio": 1, "ambient": 2}, "requires_pro": true,
              "image": "https://x/z.png"},
        "c": {"name": "Alpha", "description": ")" +
                              std::string(300, 'd') +
                              R"(", "image": "http://x/a.png"},
        "d": {"name": "   "}, "e": [1], "f": {"name": 4}
    })");

    auto effects = list_rgb_effects();
    std::vector<std::string> names;
    for (auto& e : effects)
        names.push_back(e.name + "/" + e.kind);
    // Built-in effects come first, in the order the disk returns them, so only these two are
    // sorted before comparing. The groups after them have fixed places, which the indexes 2 to 4
    // below depend on.
    std::sort(names.begin(), names.begin() + 2);  // disk order is the file system's
    EXPECT_EQ(names, (std::vector<std::string>{"Pulse/built-in", "Rainbow/built-in", "Mine/yours",
                                               "Alpha/library", "zeta/library"}));
    auto pulse =
        std::find_if(effects.begin(), effects.end(), [](auto& e) { return e.name == "Pulse"; });
    EXPECT_EQ(pulse->tags, std::vector<std::string>{"Audio"});
    EXPECT_EQ(pulse->settings.size(), 1u);
    // The file lies directly in the top folder, so that folder's name becomes its tag.
    EXPECT_EQ(effects[2].tags, std::vector<std::string>{"Effects"});
    // The 300 characters are cut to 160, and the image is dropped because its address is http and
    // not https.
    EXPECT_EQ(effects[3].description.size(), 160u);
    EXPECT_EQ(effects[3].image, "");
    EXPECT_EQ(effects[4].tags, (std::vector<std::string>{"ambient", "audio"}));
    EXPECT_TRUE(effects[4].requires_pro);
    EXPECT_EQ(effects[4].image, "https://x/z.png");

    auto a = call("rgb_effects");
    ASSERT_TRUE(a.ok);
    EXPECT_NE(a.body.find(R"({"name":"zeta","description":"","image":"https://x/z.png",)"
                          R"("kind":"library","requiresPro":true,"tags":["ambient","audio"],)"
                          R"("settings":[]})"),
              std::string::npos)
        << a.body;
}

TEST_F(Rgb, ALinkCycleIsScannedOnce) {
    const fs::path own = profile_dir() / "Documents" / "WhirlwindFX" / "Effects";
    write(own / "Loop" / "Spin.html", "");
    // Now Spin.html can be reached as Loop/Spin.html, as again/Spin.html and through "back"
    // without end. The scan has to finish and still list it once.
    fs::create_directory_symlink(own, own / "Loop" / "back");
    fs::create_directory_symlink(own / "Loop", own / "again");
    auto effects = list_rgb_effects();
    ASSERT_EQ(effects.size(), 1u);
    EXPECT_EQ(effects[0].name, "Spin");
}

TEST(RgbLaunch, ArgumentEncodesAndOrdersTheValues) {
    // The values come out sorted by name, whatever order they were given in. The space becomes
    // %20, and "#" becomes %23 because a bare one would start the fragment of the URL.
    EXPECT_EQ(rgb_launch_argument("Solid Color", {{"color", "#1793d1"}, {"breathe", "false"}}),
              "--url=signalrgb://effect/apply/Solid%20Color?breathe=false&color=%231793d1&"
              "-silentlaunch-");
    EXPECT_EQ(rgb_launch_argument("Rainbow", {}),
              "--url=signalrgb://effect/apply/Rainbow?-silentlaunch-");
}

// Gives the tests one effect with a setting of each kind and one library effect, "Cloud", which
// has no file and so no settings.
struct RgbApply : Rgb {
    void SetUp() override {
        // The base comes first, since the files below are written into folders named by the
        // environment.
        Rgb::SetUp();
        // Ids and labels differ, so a message shows which of the two it uses. "none" is a list
        // without any values.
        write(builtin_dir() / "Solid Color.html",
              R"(<meta property="color" label="Colour" type="color" default="#ff0000">)"
              R"(<meta property="breathe" label="Breathe" type="boolean">)"
              R"(<meta property="speed" label="Speed" type="number" min="1" max="10">)"
              R"(<meta property="dir" label="Direction" type="combobox" values="Left,Right">)"
              R"(<meta property="none" label="Empty" type="combobox">)");
        write(library_file(), R"({"x": {"name": "Cloud"}})");
    }
};

// No launcher is installed here. A case that ends with the not-installed answer has therefore
// passed the checks of name, setting and value. An unknown setting is named by its id, a bad value
// by the label. "1e1" reads as 10, just within the maximum, while 11 is refused. A colour needs
// "#" and six digits.
TEST_F(RgbApply, RefusalsNameTheProblemBeforeTheInstallCheck) {
    struct Case {
        std::string name, params, error;
    } cases[] = {
        {"Nope", "{}", k_rgb_unknown_effect},
        {"solid color", "{}", k_rgb_unknown_effect},
        {"Solid Color", R"({"glow":"1"})", R"("Solid Color" has no setting "glow".)"},
        {"Cloud", R"({"speed":"1"})", R"("Cloud" has no setting "speed".)"},
        {"Solid Color", R"({"breathe":"True"})", R"("Breathe" can't be True.)"},
        {"Solid Color", R"({"speed":"11"})", R"("Speed" can't be 11.)"},
        {"Solid Color", R"({"speed":"fast"})", R"("Speed" can't be fast.)"},
        {"Solid Color", R"({"color":"#fff"})", R"("Colour" can't be #fff.)"},
        {"Solid Color", R"({"color":"1793d1"})", R"("Colour" can't be 1793d1.)"},
        {"Solid Color", R"({"dir":"Up"})", R"("Direction" can't be Up.)"},
        {"Solid Color", R"({"none":""})", R"("Empty" can't be .)"},
        {"Solid Color", R"({"speed":"1e1"})", k_rgb_not_installed},
        {"Cloud", "{}", k_rgb_not_installed},
    };
    for (const auto& c : cases) {
        auto a = call("rgb_apply", R"({"name":")" + c.name + R"(","params":)" + c.params + "}");
        EXPECT_FALSE(a.ok);
        EXPECT_EQ(a.body, c.error) << c.name << " " << c.params;
    }
    // A refused call must leave no trace: nothing is stored and no window is told.
    EXPECT_EQ(settings::load_settings().rgbLast, "");
    EXPECT_TRUE(events("settings://changed").empty());
}

TEST_F(RgbApply, ApplyLaunchesOnceAndTellsEveryWindow) {
    install_launcher();
    auto a =
        call("rgb_apply", R"({"name":"Solid Color","params":{"speed":"5","color":"#F5a9c4"}})");
    ASSERT_TRUE(a.ok) << a.body;
    auto starts = launcher_starts();
    ASSERT_EQ(starts.size(), 1u);
    // The parameters were given with speed first and come out sorted. The letter case of the
    // colour is kept, here and in the settings.
    EXPECT_EQ(starts[0]["args"], base::Json::array({"--url=signalrgb://effect/apply/Solid%20Color?"
                                                    "color=%23F5a9c4&speed=5&-silentlaunch-"}));
    EXPECT_EQ(starts[0]["flags"], win::k_create_no_window);
    const auto s = settings::load_settings();
    EXPECT_EQ(s.rgbLast, "Solid Color");
    EXPECT_EQ(s.rgbParams, (RgbParams{{"color", "#F5a9c4"}, {"speed", "5"}}));
    auto changed = events("settings://changed");
    // Name and parameters are stored together, so the windows get one event and not two.
    ASSERT_EQ(changed.size(), 1u);
    EXPECT_NE(changed[0].find(R"("rgbLast":"Solid Color")"), std::string::npos);

    ASSERT_TRUE(call("rgb_apply", R"({"name":"Cloud","params":null})").ok);
    EXPECT_EQ(launcher_starts().back()["args"][0],
              "--url=signalrgb://effect/apply/Cloud?-silentlaunch-");
    // A null for the parameters counts as none, and the stored ones are replaced, not merged:
    // colour and speed of the effect before are gone.
    EXPECT_TRUE(settings::load_settings().rgbParams.empty());
}

TEST_F(RgbApply, QuietApplyWaitsForTheProgram) {
    install_launcher();
    // This variant returns no error to look at, so the tests check its effects. While the program
    // isn't running it neither starts the launcher nor stores anything.
    apply_lighting_if_running(*app, "Solid Color", {{"color", "#000000"}});
    EXPECT_TRUE(launcher_starts().empty());
    EXPECT_EQ(settings::load_settings().rgbLast, "");

    win::sim::start_process("C:\\Program Files\\SignalRGB\\signalrgb.exe");
    // A value that rgb_apply would refuse and an empty name are both passed over in silence, even
    // though the program runs now.
    apply_lighting_if_running(*app, "Solid Color", {{"color", "bad"}});
    apply_lighting_if_running(*app, "", {});
    EXPECT_TRUE(launcher_starts().empty());
    apply_lighting_if_running(*app, "Solid Color", {{"color", "#000000"}});
    EXPECT_EQ(launcher_starts().size(), 1u);
    EXPECT_EQ(settings::load_settings().rgbParams.at("color"), "#000000");
    // The one event belongs to the last call, so none of the ignored calls sent any.
    EXPECT_EQ(events("settings://changed").size(), 1u);
}

}  // namespace
}  // namespace shell::devices::testing
