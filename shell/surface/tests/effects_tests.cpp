/*
 * Checks how system states and stored settings turn into the effects state sent to the pages, and
 * how its change event is spread over the windows. The fixture gives a test a simulated Windows, a
 * fresh settings store and a headless app; the tests change the system or the settings and then
 * read back the JSON, the recorded window changes or the watched inputs. The battery flag is reset
 * by hand before and after a test.
 */
#include <gtest/gtest.h>

#include <functional>
#include <map>
#include <string>
#include <vector>

#include "base/json.h"
#include "base/threads.h"
#include "framework/headless/headless.h"
#include "shell/manifest/manifest.h"
#include "shell/services/system_facts.h"
#include "shell/settings/store.h"
#include "shell/surface/effects.h"
#include "shell/ui/assets.h"
#include "win/registry.h"
#include "win/sim/sim.h"

namespace hl = fw::headless;
using namespace shell::surface;

namespace {

struct Effects : ::testing::Test {
    // Declared ahead of app: members are destroyed in reverse order, so the app goes before the
    // simulated system it was built on.
    win::sim::TestRoot root;
    std::unique_ptr<fw::App> app;

    void SetUp() override {
        base::mark_main_thread();
        shell::settings::start_fresh_settings_store();
        shell::services::set_on_battery(false);
        auto built =
            fw::AppBuilder().build(shell::manifest::generated_context(shell::ui::asset_table()));
        // A fatal failure here keeps the test body from running, so no test works with a null app.
        ASSERT_TRUE(built.ok()) << built.error();
        app = std::move(built.value());
    }
    void TearDown() override {
        shell::services::set_on_battery(false);
        // Jobs still queued run while the app exists; after the reset they could reach a destroyed
        // one.
        base::drain_main_queue();
        app.reset();
    }

    static void set_transparency(uint32_t on) {
        win::reg_set_value(win::RegRoot::current_user,
                           "Software\\Microsoft\\Windows\\CurrentVersion\\Themes\\Personalize",
                           "EnableTransparency", win::RegValue::dword(on));
    }
    // Loads, changes and writes back the whole settings, so what the lambda leaves alone keeps its
    // stored value. A failed ASSERT returns from this helper only: the test is marked as failed,
    // but its caller goes on.
    static void store(const std::function<void(shell::settings::Settings&)>& change) {
        auto s = shell::settings::load_settings();
        change(s);
        ASSERT_TRUE(shell::settings::write_settings_file(s).ok());
    }
    static base::Json state() {
        return *base::parse_json(build_effects_state(shell::settings::load_settings()));
    }
};

// The eight members that carry a surface's style; with the seven listed in the first test they
// make fifteen.
constexpr const char* k_surfaces[] = {"bar",   "dock",  "launcher", "settings",
                                      "looks", "login", "popups",   "widgets"};

}  // namespace

TEST_F(Effects, TheStateKeepsItsFifteenMembersInOrder) {
    std::string text = build_effects_state(shell::settings::load_settings());
    std::vector<std::string> keys = {"allowed", "reduceMotion", "saver",    "light",
                                     "battery", "win11",        "barShaped"};
    keys.insert(keys.end(), std::begin(k_surfaces), std::end(k_surfaces));
    size_t at = 0;
    for (const auto& k : keys) {
        // The search starts where the previous key was found, so a key standing too early in the
        // text is missed and fails the test. That checks the order as well as the presence.
        size_t found = text.find("\"" + k + "\":", at);
        ASSERT_NE(found, std::string::npos) << k << " in " << text;
        at = found;
    }
    // With fifteen keys found above, a size of fifteen rules out an extra member.
    EXPECT_EQ(base::parse_json(text)->size(), 15u);
}

// A row arranges one system state and lists just the members of interest; the others are not
// compared.
TEST_F(Effects, SystemStatesDecideTheStyles) {
    struct Case {
        const char* name;
        std::function<void()> arrange;
        std::vector<std::pair<std::string, base::Json>> expect;
    };
    const std::vector<Case> cases = {
        {"transparency off",
         [] {
             set_transparency(0);
             store([](auto& s) { s.theme.surfaces.bar.style = "mica"; });
         },
         {{"allowed", false}, {"bar", "solid"}, {"dock", "solid"}, {"widgets", "solid"}}},
        {"build 19045 with a mica bar",
         [] {
             // 19045 is below the 22000 that mica needs but above the 17763 that glass needs, so a
             // mica bar steps down to glass.
             win::sim::set_version({10, 0, 19045, 1});
             store([](auto& s) { s.theme.surfaces.bar.style = "mica"; });
         },
         {{"allowed", true}, {"win11", false}, {"bar", "glass"}}},
        {"build 22631 with a mica bar",
         [] { store([](auto& s) { s.theme.surfaces.bar.style = "mica"; }); },
         {{"win11", true}, {"bar", "mica"}}},
        {"island bar",
         [] { store([](auto& s) { s.bar.style = "island"; }); },
         {{"barShaped", true}}},
        {"solid bar",
         [] { store([](auto& s) { s.bar.style = "solid"; }); },
         {{"barShaped", false}}},
        {"widgets follow the popups",
         [] { store([](auto& s) { s.theme.surfaces.popups.style = "frosted"; }); },
         {{"popups", "frosted"}, {"widgets", "frosted"}}},
        {"battery saver",
         [] {
             // Battery saver denies transparency, so the launcher turns solid although no style
             // was changed.
             win::PowerStatus p;
             p.system_status_flag = 1;
             win::sim::set_power_status(p);
         },
         {{"saver", true}, {"allowed", false}, {"launcher", "solid"}}},
        {"animations off",
         [] { win::sim::set_client_area_animation(false); },
         {{"reduceMotion", true}}},
        {"unplugged with light on battery",
         [] {
             // Light mode needs both the setting and the unplugged state; the two rows after this
             // one supply one of them each and expect it to stay off.
             store([](auto& s) { s.home.lightOnBattery = true; });
             shell::services::set_on_battery(true);
         },
         {{"battery", true}, {"light", true}, {"allowed", false}}},
        {"plugged in with light on battery",
         [] { store([](auto& s) { s.home.lightOnBattery = true; }); },
         {{"battery", false}, {"light", false}, {"allowed", true}}},
        {"unplugged without light on battery",
         [] {
             // The battery member is expected to be false even though the machine is unplugged, so
             // it depends on the setting too and is no plain power reading.
             store([](auto& s) { s.home.lightOnBattery = false; });
             shell::services::set_on_battery(true);
         },
         {{"battery", false}, {"light", false}, {"allowed", true}}},
    };
    for (const auto& c : cases) {
        // A new simulated system and store for the row, so that a version, registry value or power
        // status set by one row doesn't leak into the next.
        win::sim::TestRoot fresh;
        shell::settings::start_fresh_settings_store();
        shell::services::set_on_battery(false);
        c.arrange();
        auto got = state();
        for (const auto& [key, value] : c.expect) {
            EXPECT_EQ(got[key], value) << c.name << ": " << key;
        }
    }
}

TEST_F(Effects, TheChangeEventReachesEveryWindowAndSparesFadeAndLivewall) {
    for (const char* label : {"bar", "fade", "livewall", "settings"}) {
        fw::WindowOptions o;
        o.label = label;
        ASSERT_TRUE(app->build_window(o).ok());
    }
    // Runs and then discards what building the windows caused, so the events counted below come
    // from the one call under test.
    base::drain_main_queue();
    hl::clear_events(*app);
    std::map<std::string, size_t> before;
    for (const auto& w : hl::windows(*app))
        before[w.options.label] = w.changes.size();

    emit_effects_changed(*app);
    base::drain_main_queue();
    for (const auto& w : hl::windows(*app)) {
        const bool spared = w.options.label == "fade" || w.options.label == "livewall";
        // Compares two booleans: the change count must stay the same for fade and livewall and
        // must differ for the other windows, so a wrongly spared window fails as well.
        EXPECT_EQ(w.changes.size() == before[w.options.label], spared) << w.options.label;
    }
    std::vector<std::string> targets;
    for (const auto& e : hl::events(*app)) {
        if (e.name == "effects://changed") {
            targets.push_back(e.target);
            EXPECT_EQ(e.payload_text, build_effects_state(shell::settings::load_settings()));
        }
    }
    // One event for each of the four windows built above: the spared ones are still told, and just
    // their own look is left alone.
    EXPECT_EQ(targets.size(), 4u);
}

TEST_F(Effects, PluggingInChangesTheInputsTheStatisticsThreadWatches) {
    store([](auto& s) { s.home.lightOnBattery = true; });
    shell::services::set_on_battery(true);
    const EffectsInputs unplugged = read_effects_inputs();
    // With light on battery enabled, unplugging gives {false, true} and plugging in flips both
    // members, so a watcher comparing the two readings sees a change.
    EXPECT_EQ(unplugged, (EffectsInputs{false, true}));
    shell::services::set_on_battery(false);
    EXPECT_EQ(read_effects_inputs(), (EffectsInputs{true, false}));
}
