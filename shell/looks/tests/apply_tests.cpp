/*
 * Runs apply_look and undo_look against a recorder of neighbour calls, a temporary root and a
 * clock moved by hand, then checks the calls, their order, the stored settings and the undo
 * information. An apply that fades blocks until the clock moves, so it runs on a second thread
 * while the test advances the time. The cover it puts up stays until the clock has moved another
 * 900 ms, and a later apply that should fade needs it gone first. Some tests build their undo
 * information by hand to reach cases an apply would not produce.
 */
#include <gtest/gtest.h>

#include <fstream>
#include <future>

#include "neighbours_recorder.h"
#include "shell/looks/apply.h"
#include "shell/settings/look_files.h"
#include "shell/settings/store.h"
#include "win/sim/sim.h"

namespace fs = std::filesystem;
using looks_test::finished;
using looks_test::Recorder;
using looks_test::wait_pending;
using shell::looks::UndoInfo;
using shell::settings::Look;
using shell::settings::Settings;

namespace {

// The old picture is a real file because a fade needs the current wallpaper to exist. Its content
// is no image, so these tests rely on its presence and not on its pixels.
class ApplyLook : public ::testing::Test {
  protected:
    void SetUp() override {
        shell::settings::start_fresh_settings_store();
        const fs::path pictures = root.path() / "pictures";
        fs::create_directories(pictures);
        old_picture = (pictures / "old.jpg").string();
        // The temporary stream closes at the end of the statement, so the file is complete before
        // a test looks at it.
        std::ofstream(old_picture) << "jpeg";
        rec.wallpaper = old_picture;
    }

    // ASSERT_TRUE can't be used in a function that returns a value, so a look that fails to decode
    // is reported and an empty one is returned.
    static Look look_of(const char* json) {
        auto look = shell::settings::decode_look_value(base::Json::parse(json));
        EXPECT_TRUE(look) << look.error();
        return look ? *look : Look{};
    }

    // A failed ASSERT_TRUE leaves just this helper; the test that called it is marked as failed
    // but runs on.
    static void store(const std::function<void(Settings&)>& change) {
        ASSERT_TRUE(shell::settings::settings_store().update([&](Settings& s) {
            change(s);
            return true;
        }));
    }

    static Settings stored() { return shell::settings::settings_store().load(); }

    // Runs the apply on a thread of its own, as the blocking pool would, and lets the fade's
    // wait pass on the manual clock when one comes.
    base::Result<UndoInfo> apply(const Look& look, bool expect_fade) {
        auto table = rec.table();
        auto f = std::async(std::launch::async,
                            [&table, &look] { return shell::looks::apply_look(table, look); });
        // The clock may move only once the apply is waiting on it. Advanced earlier, the time
        // would pass before the wait began and the apply would stay blocked.
        if (expect_fade) {
            EXPECT_TRUE(wait_pending(clock, 1)) << "the apply never waited for the cover";
            clock.advance(450);
        }
        EXPECT_TRUE(finished(f));
        // table and look are captured by reference; get() ends the thread's use of them before
        // they go out of scope.
        return f.get();
    }

    win::sim::TestRoot root;
    base::ManualClock clock;
    Recorder rec;
    std::string old_picture;
};

// The theme carries a name of its own to show that it loses: after an apply the stored theme is
// called "Dusk", after the look.
constexpr const char* k_photo_look =
    R"({"id":"","name":"Dusk","theme":{"name":"ignored","accent":"#ff8800","animationMs":200},
        "wallpaper":{"source":"image","path":"C:\\dusk.jpg"}})";

}  // namespace

// Each row changes one condition from a plain desktop that fades. The look is the same throughout,
// so the difference comes from the settings, the recorder or a window that fails.
TEST_F(ApplyLook, FadesOnlyWhenMotionTheLiveWallpaperAndThePictureAllowIt) {
    struct Case {
        const char* name;
        std::function<void(Settings&, Recorder&, std::string&)> setup;
        bool fade;
    };
    // The row without animation time sets 0 in the stored theme while the look asks for 200: the
    // theme on screen decides about the fade, not the one being applied.
    const Case cases[] = {
        {"plain", [](Settings&, Recorder&, std::string&) {}, true},
        {"wallpapers in motion.off",
         [](Settings& s, Recorder&, std::string&) {
             s.motion.off = {"dock", "wallpapers"};
         },
         false},
        {"other views in motion.off",
         [](Settings& s, Recorder&, std::string&) { s.motion.off = {"dock"}; }, true},
        {"no animation time", [](Settings& s, Recorder&, std::string&) { s.theme.animationMs = 0; },
         false},
        {"live wallpaper window open",
         [](Settings&, Recorder& r, std::string&) { r.live_open = true; }, false},
        {"picture missing",
         [](Settings&, Recorder& r, std::string&) { r.wallpaper = "/nowhere/gone.jpg"; }, false},
        {"no picture", [](Settings&, Recorder& r, std::string&) { r.wallpaper.clear(); }, false},
        {"window can't be built",
         [](Settings&, Recorder& r, std::string&) { r.failing = {"build_fade_window"}; }, false},
        {"window can't be placed",
         [](Settings&, Recorder& r, std::string&) { r.failing = {"attach"}; }, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        rec.reset();
        rec.wallpaper = old_picture;
        std::string unused;
        store([&](Settings& s) {
            // Wipes what the previous row's apply stored, so a row starts from defaults plus its
            // own change. The setup may alter the recorder from inside the same update.
            s = Settings{};
            c.setup(s, rec, unused);
        });
        // The fade source outlives a single apply, so a row without a fade is compared with what
        // earlier rows left there rather than with an empty string.
        const std::string source_before = shell::looks::fade_source();
        const size_t pending_before = clock.pending();
        auto undo = apply(look_of(k_photo_look), c.fade);
        ASSERT_TRUE(undo) << undo.error();
        EXPECT_EQ(rec.called("emit_to fade fade://go null"), c.fade);
        // The wallpaper is applied in every row, also when the fade's window can't be built or
        // placed: losing the fade never costs the look.
        EXPECT_TRUE(rec.called("apply_look_wallpaper  Dusk"));
        if (c.fade) {
            // The source is the picture being covered, not the one the look brings.
            EXPECT_EQ(shell::looks::fade_source(), old_picture);
            // The cover goes 900 ms after "fade://go", not before.
            EXPECT_TRUE(rec.fade_window_open());
            clock.advance(899);
            EXPECT_TRUE(rec.fade_window_open());
            clock.advance(1);
            EXPECT_FALSE(rec.fade_window_open());
            EXPECT_EQ(rec.calls().back(), "destroy fade");
        } else {
            // An apply without a cover must not leave a timer behind to take one down.
            EXPECT_EQ(clock.pending(), pending_before);
            EXPECT_FALSE(rec.fade_window_open());
            // A source is only replaced by a fade that got as far as building its window.
            if (!rec.called("build_fade_window") && !rec.called("attach fade")) {
                EXPECT_EQ(shell::looks::fade_source(), source_before);
            }
        }
    }
}

// The look uses the bar, the lock screen and the lighting together, so that one exact list can fix
// the order of the steps.
TEST_F(ApplyLook, CallsTheNeighboursInOrderAndStoresTheLook) {
    rec.engine_exe = "C:\\Steam\\wallpaper_engine\\wallpaper64.exe";
    rec.engine_selected = "D:\\we\\123\\project.json";
    store([](Settings& s) {
        s.rgbLast = "Rainbow";
        s.rgbParams = {{"speed", "3"}};
        s.activeLook = "before";
        s.theme.name = "Before";
        s.bar.style = "solid";
    });
    const Look look = look_of(R"({"id":"","name":"Dusk","theme":{"accent":"#ff8800"},
        "wallpaper":{"source":"image","path":"C:\\dusk.jpg"},
        "shell":{"bar":{"style":"island"},"lockFollowsLook":true},
        "lighting":{"effect":"Solid Color","params":{"color":"#ff8800"}}})");
    auto undo = apply(look, true);
    ASSERT_TRUE(undo) << undo.error();
    // The cover is attached before the wallpaper changes and told to go after it, which hides the
    // switch. The picture is asked for once more near the end because the lock screen gets what is
    // on the desktop by then; the recorder still reports the old picture, so that is the one
    // expected.
    const std::vector<std::string> expected = {
        "current_wallpaper",
        "current_wallpaper",
        "build_fade_window",
        "attach fade",
        "apply_look_wallpaper  Dusk",
        "emit_to fade fade://go null",
        "apply_settings",
        "apply_lighting Solid Color",
        "current_wallpaper",
        "set_lockscreen_image " + old_picture,
        "emit_settings_changed",
    };
    EXPECT_EQ(rec.calls(), expected);

    // The undo information holds what was there before the apply, although the store already has
    // the new values by the time it is returned.
    EXPECT_EQ(undo->wallpaper, old_picture);
    EXPECT_EQ(undo->position, 2u);
    EXPECT_EQ(undo->engine, "D:\\we\\123\\project.json");
    ASSERT_TRUE(undo->lighting);
    EXPECT_EQ(undo->lighting->effect, "Rainbow");
    EXPECT_EQ(undo->theme.name, "Before");
    EXPECT_EQ(undo->activeLook, "before");
    ASSERT_TRUE(undo->shell);
    EXPECT_EQ(undo->shell->bar.style, "solid");

    const Settings s = stored();
    EXPECT_EQ(s.theme.name, "Dusk");
    EXPECT_EQ(s.theme.accent, "#ff8800");
    EXPECT_EQ(s.bar.style, "island");
    EXPECT_TRUE(s.lockFollowsLook);
    // The look has an empty id, so no look is active afterwards, not even the earlier "before".
    EXPECT_EQ(s.activeLook, "");
    // What the apply does not touch stays.
    EXPECT_EQ(s.rgbLast, "Rainbow");
}

// The live wallpaper's path stays stored and still goes into the undo information, so an undo
// knows about it either way.
TEST_F(ApplyLook, EngineWallpapersNeitherFadeNorCloseTheLiveWallpaper) {
    store([](Settings& s) { s.wallpaper.livePath = "C:\\videos\\rain.mp4"; });
    auto undo = apply(
        look_of(R"({"name":"Engine","wallpaper":{"source":"engine","engineId":"7"}})"), false);
    ASSERT_TRUE(undo) << undo.error();
    EXPECT_FALSE(rec.called("close_livewall"));
    EXPECT_FALSE(rec.called("build_fade_window"));
    EXPECT_EQ(stored().wallpaper.livePath, "C:\\videos\\rain.mp4");
    EXPECT_EQ(undo->livePath, "C:\\videos\\rain.mp4");
}

TEST_F(ApplyLook, ALiveWallpaperGoesForALookWithoutOneAndComesWithALookThatHasOne) {
    const fs::path video = root.path() / "wave.mp4";
    // Must exist on disk: the last row shows that a missing video is not taken over.
    std::ofstream(video) << "mp4";
    struct Case {
        std::string live;
        std::string expected;
    };
    const Case cases[] = {
        {"", ""},
        {video.string(), video.string()},
        // A video that is not there leaves livePath as closing the old one left it.
        {(root.path() / "missing.mp4").string(), ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.live);
        rec.forget();
        store([](Settings& s) { s.wallpaper.livePath = "C:\\videos\\rain.mp4"; });
        Look look = look_of(k_photo_look);
        look.live = c.live;
        auto undo = apply(look, true);
        ASSERT_TRUE(undo) << undo.error();
        // Takes this row's cover down. Left up, it would make the next apply go without a fade,
        // and the wait expected there would never come.
        clock.advance(900);
        EXPECT_TRUE(rec.called("close_livewall"));
        EXPECT_EQ(stored().wallpaper.livePath, c.expected);
        EXPECT_EQ(undo->livePath, "C:\\videos\\rain.mp4");
        // No lighting effect was ever applied: nothing to put back.
        EXPECT_FALSE(undo->lighting);
    }
}

// The wallpaper is the step that can still stop an apply with the settings as they were. The live
// wallpaper is closed before it, so it has to be opened again on failure.
TEST_F(ApplyLook, AFailingWallpaperChangesNothingAndGivesTheLiveWallpaperBack) {
    store([](Settings& s) {
        s.wallpaper.livePath = "C:\\videos\\rain.mp4";
        s.theme.name = "Before";
        s.activeLook = "before";
    });
    rec.failing = {"apply_look_wallpaper"};
    // A fade is expected although the apply fails, because the cover is up before the wallpaper is
    // tried.
    auto undo = apply(look_of(k_photo_look), true);
    ASSERT_FALSE(undo);
    EXPECT_EQ(undo.error(), "apply_look_wallpaper failed");
    const Settings s = stored();
    EXPECT_EQ(s.wallpaper.livePath, "C:\\videos\\rain.mp4");
    EXPECT_EQ(s.theme.name, "Before");
    EXPECT_EQ(s.activeLook, "before");
    const auto calls = rec.calls();
    const auto closed = std::find(calls.begin(), calls.end(), "close_livewall");
    const auto reopened = std::find(calls.begin(), calls.end(), "open_livewall");
    // Both must be found before their positions are compared; otherwise the end of the list could
    // pass for a late call.
    ASSERT_NE(closed, calls.end());
    ASSERT_NE(reopened, calls.end());
    EXPECT_LT(closed, reopened);
    EXPECT_FALSE(rec.called("apply_settings"));
    EXPECT_FALSE(rec.called("emit_settings_changed"));
    // The cover still fades out and goes.
    EXPECT_TRUE(rec.called("emit_to fade fade://go null"));
    clock.advance(900);
    EXPECT_FALSE(rec.fade_window_open());

    // Without a live wallpaper before, none is opened.
    rec.reset();
    // The reset also drops the picture and the failures set earlier, so both are set again for the
    // second half.
    rec.wallpaper = old_picture;
    rec.failing = {"apply_look_wallpaper"};
    store([](Settings& s) { s.wallpaper.livePath.clear(); });
    ASSERT_FALSE(apply(look_of(k_photo_look), true));
    clock.advance(900);
    EXPECT_FALSE(rec.called("open_livewall"));
    EXPECT_FALSE(rec.called("close_livewall"));
}

// The second apply finds the window still there and must neither wait nor send the first cover
// away early.
TEST_F(ApplyLook, ASecondApplyWhileTheCoverIsUpDoesWithoutOne) {
    ASSERT_TRUE(apply(look_of(k_photo_look), true));
    clock.advance(500);
    rec.forget();
    ASSERT_TRUE(apply(look_of(k_photo_look), false));
    EXPECT_TRUE(rec.called("build_fade_window (exists)"));
    EXPECT_FALSE(rec.called("emit_to fade fade://go null"));
    // The first apply's cover still goes on time.
    clock.advance(400);
    EXPECT_FALSE(rec.fade_window_open());
}

// By the time these steps run the settings are stored, so the error reports a look that is already
// in place. Of the five failures just the one from apply_settings is passed on.
TEST_F(ApplyLook, LaterFailuresAnswerTheirTextAfterTheSettingsAreStored) {
    rec.failing = {"apply_settings", "set_lockscreen_image", "emit_settings_changed",
                   "apply_lighting", "emit_to"};
    store([](Settings& s) { s.lockFollowsLook = true; });
    Look look = look_of(k_photo_look);
    look.lighting = shell::settings::Lighting{"Rainbow", {}};
    auto undo = apply(look, true);
    ASSERT_FALSE(undo);
    EXPECT_EQ(undo.error(), "apply_settings failed");
    EXPECT_EQ(stored().theme.name, "Dusk");
    // Removes the first cover so that the second apply can fade again.
    clock.advance(900);

    // The rest of the later failures never reach the caller.
    rec.failing = {"set_lockscreen_image", "emit_settings_changed", "apply_lighting", "emit_to"};
    EXPECT_TRUE(apply(look, true));
}

// Compares the settings after the undo with a copy taken before the apply, which also catches
// fields the two handle differently.
TEST_F(ApplyLook, UndoPutsTheDesktopBack) {
    store([](Settings& s) {
        s.theme.name = "Before";
        s.theme.accent = "#123456";
        s.activeLook = "before";
        s.bar.style = "solid";
        s.rgbLast = "Rainbow";
    });
    const Settings before = stored();
    auto undo = apply(look_of(R"({"id":"","name":"Dusk","wallpaper":{"source":"image"},
        "shell":{"bar":{"style":"island"}}})"),
                      true);
    ASSERT_TRUE(undo) << undo.error();
    clock.advance(900);
    ASSERT_EQ(stored().bar.style, "island");

    // Through the page's JSON form, as the toast sends it back.
    auto back =
        shell::looks::read_undo_info(base::Json::parse(shell::looks::undo_info_json(*undo)));
    ASSERT_TRUE(back) << back.error();
    rec.forget();
    ASSERT_TRUE(shell::looks::undo_look(rec.table(), *back));
    // No live wallpaper was recorded, so the undo closes one and sets the picture. The 2 is the
    // position the apply had read. Lighting and settings follow once the wallpaper is back.
    const std::vector<std::string> expected = {
        "close_livewall",         "apply_wallpaper_on_thread " + old_picture + " 2",
        "apply_lighting Rainbow", "apply_settings",
        "emit_settings_changed",
    };
    EXPECT_EQ(rec.calls(), expected);
    const Settings after = stored();
    EXPECT_EQ(after.theme, before.theme);
    EXPECT_EQ(after.bar, before.bar);
    EXPECT_EQ(after.activeLook, "before");
    EXPECT_EQ(after.wallpaper.livePath, "");
}

// With a live path recorded the undo opens the video and doesn't set the picture, although the
// undo information names one.
TEST_F(ApplyLook, UndoOfALiveWallpaperOpensItAndLeavesThePictureAlone) {
    UndoInfo undo;
    undo.wallpaper = old_picture;
    undo.livePath = "C:\\videos\\rain.mp4";
    undo.theme.name = "Rain";
    undo.activeLook = "rain";
    // The folder is never created, so the project file is missing when the undo looks for it.
    undo.engine = (root.path() / "gone" / "project.json").string();
    ASSERT_TRUE(shell::looks::undo_look(rec.table(), undo));
    EXPECT_TRUE(rec.called("open_livewall"));
    EXPECT_FALSE(rec.called("close_livewall"));
    EXPECT_FALSE(rec.called("apply_wallpaper_on_thread " + old_picture + " 0"));
    // A Wallpaper Engine wallpaper that is gone is skipped.
    const auto calls = rec.calls();
    // Matches on the start of the call, so an entry is counted whatever arguments follow the name.
    EXPECT_EQ(std::count_if(
                  calls.begin(), calls.end(),
                  [](const std::string& c) { return c.rfind("restore_wallpaper_engine", 0) == 0; }),
              0);
    EXPECT_EQ(stored().wallpaper.livePath, "C:\\videos\\rain.mp4");
    EXPECT_EQ(stored().activeLook, "rain");

    // One that is there is opened again, and its failure is the undo's.
    const fs::path project = root.path() / "we" / "project.json";
    fs::create_directories(project.parent_path());
    std::ofstream(project) << "{}";
    undo.engine = project.string();
    // Unlike a missing project, which is passed over, one that exists but can't be restored makes
    // the undo fail.
    rec.failing = {"restore_wallpaper_engine"};
    auto failed = shell::looks::undo_look(rec.table(), undo);
    ASSERT_FALSE(failed);
    EXPECT_EQ(failed.error(), "restore_wallpaper_engine failed");
}

// The recorded id wins when there is one. Without it the theme's name is looked up: " oCEAN " is
// trimmed and matched without regard to case to "ocean", while an unknown or blank name leaves the
// stored "kept".
TEST_F(ApplyLook, UndoFindsTheActiveLookByTheThemesName) {
    struct Case {
        std::string active;
        std::string theme_name;
        std::string expected;
    };
    const Case cases[] = {
        {"", " oCEAN ", "ocean"},
        {"", "No look has this name", "kept"},
        {"", "   ", "kept"},
        {"mine", "Ocean", "mine"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.theme_name);
        store([](Settings& s) { s.activeLook = "kept"; });
        UndoInfo undo;
        undo.activeLook = c.active;
        undo.theme.name = c.theme_name;
        ASSERT_TRUE(shell::looks::undo_look(rec.table(), undo));
        EXPECT_EQ(stored().activeLook, c.expected);
        // The name is tidied for the lookup alone; the theme is stored with its spaces and case as
        // recorded.
        EXPECT_EQ(stored().theme.name, c.theme_name);
    }
}

TEST_F(ApplyLook, UndoStopsAtAFailingWallpaperWithTheThemeUntouched) {
    store([](Settings& s) { s.theme.name = "Now"; });
    UndoInfo undo;
    undo.wallpaper = old_picture;
    undo.theme.name = "Then";
    for (const char* failing : {"apply_wallpaper_on_thread", "open_livewall"}) {
        rec.failing = {failing};
        // The live path decides which step runs: empty leads to the picture, set leads to the
        // video. Each failure is thus met on its own path.
        undo.livePath = std::string(failing) == "open_livewall" ? "C:\\v.mp4" : "";
        auto r = shell::looks::undo_look(rec.table(), undo);
        ASSERT_FALSE(r) << failing;
        EXPECT_EQ(r.error(), std::string(failing) + " failed");
        // The wallpaper comes before the settings in an undo, so a failure there leaves the theme
        // as it is now.
        EXPECT_EQ(stored().theme.name, "Now");
    }
}

TEST(FindLookByName, TrimsAndFoldsCaseAndTakesTheFirstInTheList) {
    win::sim::TestRoot root;
    shell::settings::start_fresh_settings_store();
    // The no-break space and the tab are trimmed like plain spaces. The last check below shows
    // that the start of a name is not enough for a match.
    EXPECT_EQ(shell::looks::find_look_by_name("\u00a0 OCEAN\t"), "ocean");
    EXPECT_EQ(shell::looks::find_look_by_name(" \u3000 "), std::nullopt);
    EXPECT_EQ(shell::looks::find_look_by_name(""), std::nullopt);
    EXPECT_EQ(shell::looks::find_look_by_name("oce"), std::nullopt);
}

// Three applies in a row share one store, so each starts from the widgets the one before left
// behind.
TEST_F(ApplyLook, TheLooksOwnWidgetSetWinsAndALookWithoutOneGetsTheDesktops) {
    using shell::settings::Widget;
    using shell::settings::WidgetSet;
    Widget clock_widget;
    clock_widget.kind = "clock";
    clock_widget.enabled = true;
    clock_widget.x = 40;
    Widget notes;
    notes.kind = "note";
    notes.enabled = true;
    store([&](Settings& s) {
        s.widgets = {clock_widget};
        s.note = "on the desktop";
        // The fade follows the theme on screen, so none of these applies fades.
        s.theme.animationMs = 0;
    });

    // An own look with neither shell nor widgets takes the desktop's as its own.
    Look own = look_of(R"({"id":"mine-1","name":"Mine","theme":{"animationMs":0},
        "wallpaper":{"source":"solid"}})");
    // The look has to be on disk first: the test then reads the same file back to see the
    // desktop's widgets added to it.
    ASSERT_TRUE(shell::settings::save_look_file(own));
    ASSERT_TRUE(apply(own, false));
    auto path = shell::settings::look_file_path("mine-1");
    ASSERT_TRUE(path);
    auto saved = shell::settings::read_look_file(*path);
    ASSERT_TRUE(saved && saved->savedWidgets);
    EXPECT_EQ(saved->savedWidgets->widgets, std::vector<Widget>{clock_widget});
    EXPECT_EQ(saved->savedWidgets->note, "on the desktop");
    EXPECT_EQ(stored().activeLook, "mine-1");

    // A built-in look's stored layout replaces the widgets and their members, whatever its shell
    // says.
    WidgetSet layout;
    layout.widgets = {notes};
    layout.note = "from the layout";
    auto layout_path = shell::settings::look_layout_path("ocean");
    ASSERT_TRUE(layout_path);
    ASSERT_TRUE(shell::settings::write_file_atomic(*layout_path,
                                                   shell::settings::write_widget_set_json(layout)));
    // The empty widget list in the shell would clear the desktop if it counted; the stored layout
    // under the same id takes its place.
    Look ocean = look_of(R"({"id":"ocean","name":"Ocean","theme":{"animationMs":0},
        "wallpaper":{"source":"solid"},"shell":{"widgets":[]}})");
    ASSERT_TRUE(apply(ocean, false));
    EXPECT_EQ(stored().widgets, std::vector<Widget>{notes});
    EXPECT_EQ(stored().note, "from the layout");
    EXPECT_EQ(stored().activeLook, "ocean");

    // A look with no id saves nothing and leaves no look active.
    Look nameless = look_of(R"({"name":"Loose","theme":{"animationMs":0},
        "wallpaper":{"source":"solid"}})");
    ASSERT_TRUE(apply(nameless, false));
    EXPECT_EQ(stored().activeLook, "");
    // Without widgets of its own the look leaves the desktop's as they are, here still those of
    // the layout applied before.
    EXPECT_EQ(stored().widgets, std::vector<Widget>{notes});
}
