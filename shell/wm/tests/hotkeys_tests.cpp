// Hot-key texts, the table built from the settings, and keys typed through the stand-in's
// low-level hook on a real keyboard thread.
#include <optional>
#include <thread>
#include <utility>
#include <vector>

#include "base/threads.h"
#include "shell/wm/tests/fixture.h"
#include "win/hooks.h"

namespace shell::wm::tests {
namespace {

using win::sim::SeenKey;

TEST(ParseHotkey, ReadsModifiersAndOneKey) {
    struct Case {
        const char* text;
        std::optional<Hotkey> expected;
    };
    // The four flags are Windows, Shift, Ctrl and Alt, in that order. Letter case and spaces
    // around parts do not matter, Super and mod mean Windows, and a repeated modifier changes
    // nothing. With two plain keys the last one wins, so "a+b" gives B. A text without a key, with
    // an empty part or with an unknown word gives nothing.
    const std::vector<Case> cases = {
        {"Alt+Space", Hotkey{false, false, false, true, 0x20}},
        {"Win+Shift+L", Hotkey{true, true, false, false, 'L'}},
        {" ctrl + alt + k ", Hotkey{false, false, true, true, 'K'}},
        {"Super+Return", Hotkey{true, false, false, false, 0x0D}},
        {"mod+enter", Hotkey{true, false, false, false, 0x0D}},
        {"Control+Esc", Hotkey{false, false, true, false, 0x1B}},
        {"shift+Shift+1", Hotkey{false, true, false, false, '1'}},
        {"a+b", Hotkey{false, false, false, false, 'B'}},
        {"Ctrl+Shift", std::nullopt},
        {"Win+", std::nullopt},
        {"Win++Q", std::nullopt},
        {"", std::nullopt},
        {"Hyper+K", std::nullopt},
        {"RShift", std::nullopt},
        {"Win+F1", std::nullopt},
        {"Win+\xc3\xa9", std::nullopt},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(parse_hotkey(c.text), c.expected) << c.text;
    }
}

TEST(TapKey, NamesAModifierTappedAlone) {
    // Zero means the text names no tap key. Plain Shift stands for either side. Left Ctrl is not
    // accepted though right Ctrl is, and a combination or a trailing plus gives 0.
    const std::vector<std::pair<const char*, uint32_t>> cases = {
        {"Shift", win::k_vk_shift},
        {" any shift ", win::k_vk_shift},
        {"EitherShift", win::k_vk_shift},
        {"LShift", win::k_vk_lshift},
        {"left shift", win::k_vk_lshift},
        {"RShift", win::k_vk_rshift},
        {"RightShift", win::k_vk_rshift},
        {"RCtrl", win::k_vk_rcontrol},
        {"Right Control", win::k_vk_rcontrol},
        {"RAlt", win::k_vk_rmenu},
        {"rightalt", win::k_vk_rmenu},
        {"Alt+Space", 0},
        {"LCtrl", 0},
        {"Shift+", 0},
    };
    for (const auto& [text, key] : cases) {
        EXPECT_EQ(tap_key_of(text), key) << text;
    }
}

// build_hotkey_bindings sets the process-wide tap_key() besides returning its rows, so even these
// tests start from the fixture's reset.
class Bindings : public WmTest {};

TEST_F(Bindings, FollowTheSettingsInTheirOrder) {
    auto rows = build_hotkey_bindings(true, false, "Alt+Space");
    ASSERT_EQ(rows.size(), 24u);
    // A row holds the action code and its argument, then the Windows, Shift, Ctrl and Alt flags,
    // then the key. The argument of a digit row is the digit less one: '1' gives 0 and '9' gives
    // 8.
    EXPECT_EQ(rows[0], (HotkeyBinding{4, 0, true, false, false, false, 0x0D}));
    EXPECT_EQ(rows[2], (HotkeyBinding{15, 0, true, true, false, false, 0x1B}));
    EXPECT_EQ(rows[4], (HotkeyBinding{0, 0, false, false, false, true, 0x20}));
    EXPECT_EQ(rows[5], (HotkeyBinding{16, 0, true, true, false, false, 'L'}));
    EXPECT_EQ(rows[6], (HotkeyBinding{6, 0, true, false, false, false, '1'}));
    EXPECT_EQ(rows[23], (HotkeyBinding{7, 8, true, true, false, false, '9'}));
    // Alt+Space is a combination and has its own row, so no tap key is set.
    EXPECT_EQ(tap_key().load(), 0u);

    rows = build_hotkey_bindings(false, true, "RShift");
    // The launcher has no row here, so the rows for tiling begin at index 5; six of them make 11.
    ASSERT_EQ(rows.size(), 11u);  // RShift is a tap key, no combination
    EXPECT_EQ(rows[5], (HotkeyBinding{8, 0, true, true, false, false, 0x20}));
    EXPECT_EQ(rows[10], (HotkeyBinding{14, 0, true, false, false, true, win::k_vk_left}));
    EXPECT_EQ(tap_key().load(), win::k_vk_rshift);
}

// Outlives a single test, so SetUp puts it back to false.
bool g_full_screen = false;
bool full_screen_for_tests() {
    return g_full_screen;
}

// A keyboard thread as the manager starts it, on the test clock.
class Keys : public WmTest {
  public:
    // The full-screen source, the clock and the bindings are in place before the thread starts, so
    // the hook never runs without them.
    void SetUp() override {
        WmTest::SetUp();
        g_full_screen = false;
        full_screen_ = give_full_screen_source(&full_screen_for_tests);
        clock_.emplace();
        bind(true, false, "Alt+Space");
        keys_ = std::thread([this] {
            // Stored before keyboard_hook_thread, which does not return until the thread is told
            // to quit; TearDown needs the id to do that.
            tid_ = win::current_thread_id();
            keyboard_hook_thread();
        });
        // Keys typed before the hook is installed would pass it by. A handle other than zero also
        // means tid_ has been stored.
        while (keyboard_hook_handle().load() == 0) {
            std::this_thread::yield();
        }
        win::sim::clear_keys_seen();
    }
    // The thread is ended and joined before the clock and the simulated machine go, since it uses
    // both.
    void TearDown() override {
        (void)win::post_thread_message(tid_, win::k_wm_quit, 0, 0);
        keys_.join();
        clock_.reset();
        WmTest::TearDown();
    }
    // Replaces the table while the keyboard thread runs, so a test can change the settings
    // halfway.
    void bind(bool workspaces, bool tiling, const char* hotkey) {
        replace_hotkey_bindings(build_hotkey_bindings(workspaces, tiling, hotkey));
    }
    // Releases go in reverse: for Alt and Space that is Alt down, Space down, Space up, Alt up.
    // The modifiers are thus still held when the main key goes down and up.
    void press(std::initializer_list<uint32_t> down_in_order) {
        for (uint32_t vk : down_in_order) {
            win::sim::press_key(vk, true);
        }
        for (auto it = std::rbegin(down_in_order); it != std::rend(down_in_order); ++it) {
            win::sim::press_key(*it, false);
        }
    }
    // Empties the command queue, so each call gives just the actions since the one before, as
    // pairs of code and argument.
    std::vector<std::pair<uint64_t, uint64_t>> actions() {
        std::vector<std::pair<uint64_t, uint64_t>> out;
        while (auto c = take_wm_command()) {
            out.emplace_back(c->code, c->arg);
        }
        return out;
    }
    using Actions = std::vector<std::pair<uint64_t, uint64_t>>;

    base::Lease full_screen_;
    std::optional<base::ManualClock> clock_;
    std::thread keys_;
    // Written on the keyboard thread and read on the test's thread, hence atomic.
    std::atomic<uint32_t> tid_{0};
};

// The key the hook itself presses and releases while a modifier is held. It shows up in keys_seen
// with the third field true, which marks input that was sent and not typed.
constexpr uint32_t k_mask = 0xE8;

TEST_F(Keys, AltSpaceOpensTheLauncherAndOnlyTheSpaceIsSwallowed) {
    press({win::k_vk_lmenu, win::k_vk_space});
    EXPECT_EQ(actions(), (Actions{{0, 0}}));
    // Space is absent, both down and up. The sent pair stands between Alt down and Alt up, so Alt
    // does not look tapped alone.
    EXPECT_EQ(win::sim::keys_seen(), (std::vector<SeenKey>{{win::k_vk_lmenu, true, false},
                                                           {k_mask, true, true},
                                                           {k_mask, false, true},
                                                           {win::k_vk_lmenu, false, false}}));
    press({win::k_vk_lwin, win::k_vk_lshift, 'L'});
    EXPECT_EQ(actions(), (Actions{{16, 0}}));
}

TEST_F(Keys, ModifiersMustMatchExactly) {
    press({win::k_vk_lwin, win::k_vk_lshift, '1'});
    press({win::k_vk_lwin, '3'});
    press({win::k_vk_lcontrol, win::k_vk_lwin, win::k_vk_return});
    // Win+Shift+1 gives code 7 and not the code 6 of plain Win+1. Win+3 gives argument 2.
    // Ctrl+Win+Enter gives nothing, although Win+Enter is bound.
    EXPECT_EQ(actions(), (Actions{{7, 0}, {6, 2}}));
    // The unbound combination reached Windows whole.
    const auto seen = win::sim::keys_seen();
    EXPECT_NE(std::find(seen.begin(), seen.end(), SeenKey{win::k_vk_return, true, false}),
              seen.end());

    // With workspaces off Win+1 has no row, so both keys pass down and up, four events with
    // nothing sent in between.
    bind(false, false, "Alt+Space");
    win::sim::clear_keys_seen();
    press({win::k_vk_lwin, '1'});
    EXPECT_TRUE(actions().empty());
    EXPECT_EQ(win::sim::keys_seen().size(), 4u);
}

TEST_F(Keys, AWindowsKeyTapOpensTheShellsMenuWithoutWindowsSeeingALonePress) {
    win_key_opens_start() = true;
    press({win::k_vk_lwin});
    EXPECT_EQ(actions(), (Actions{{2, 0}}));
    EXPECT_FALSE(win::sim::start_menu_open());
    // The typed release is held back and sent again after the extra key, which is why the last
    // event has its third field true.
    EXPECT_EQ(win::sim::keys_seen(), (std::vector<SeenKey>{{win::k_vk_lwin, true, false},
                                                           {k_mask, true, true},
                                                           {k_mask, false, true},
                                                           {win::k_vk_lwin, false, true}}));

    // With the setting off the tap is reported under another code, 3 and not 2, and Windows opens
    // its own menu.
    win_key_opens_start() = false;
    press({win::k_vk_rwin});
    EXPECT_EQ(actions(), (Actions{{3, 0}}));
    EXPECT_TRUE(win::sim::start_menu_open());
    press({win::k_vk_escape});
    EXPECT_FALSE(win::sim::start_menu_open());
}

TEST_F(Keys, WinEnterRunsTheTerminalAndMakesTheReleaseNoTap) {
    win_key_opens_start() = true;
    press({win::k_vk_lwin, win::k_vk_return});
    // One action alone: the release of the Windows key must not add the tap's code 2.
    EXPECT_EQ(actions(), (Actions{{4, 0}}));
    EXPECT_FALSE(win::sim::start_menu_open());
    // Enter is swallowed. Unlike after a tap, the release here is the typed one, passed through
    // with its third field false.
    EXPECT_EQ(win::sim::keys_seen(), (std::vector<SeenKey>{{win::k_vk_lwin, true, false},
                                                           {k_mask, true, true},
                                                           {k_mask, false, true},
                                                           {win::k_vk_lwin, false, false}}));
}

TEST_F(Keys, TheTapKeyTapsOnlyWhenQuickCleanAndAlone) {
    bind(true, false, "RShift");
    // The times belong to the key events; the test clock stands still here, so a tap's length is
    // the difference between the two.
    auto tap = [](uint32_t vk, uint32_t down_at, uint32_t up_at) {
        win::sim::press_key(vk, true, down_at);
        win::sim::press_key(vk, false, up_at);
    };
    // 400 ms is still a tap, while the 401 ms of the next press is too long.
    tap(win::k_vk_rshift, 1000, 1400);
    EXPECT_EQ(actions(), (Actions{{1, 0}}));
    tap(win::k_vk_rshift, 2000, 2401);
    // The wrong side, another key typed in between and a mouse button held down each spoil the
    // tap, though all of these are short enough.
    tap(win::k_vk_lshift, 3000, 3100);
    win::sim::press_key(win::k_vk_rshift, true, 4000);
    win::sim::press_key('A', true, 4050);
    win::sim::press_key('A', false, 4060);
    win::sim::press_key(win::k_vk_rshift, false, 4100);
    win::sim::set_mouse_button(win::k_vk_lbutton, true);
    tap(win::k_vk_rshift, 5000, 5100);
    win::sim::set_mouse_button(win::k_vk_lbutton, false);
    EXPECT_TRUE(actions().empty());
    // The Shift key still reaches the application.
    EXPECT_EQ(win::sim::keys_seen().front(), (SeenKey{win::k_vk_rshift, true, false}));

    // Bound to plain Shift, either side counts, so two taps give two actions.
    bind(true, false, "Shift");
    tap(win::k_vk_lshift, 6000, 6100);
    tap(win::k_vk_rshift, 7000, 7100);
    EXPECT_EQ(actions(), (Actions{{1, 0}, {1, 0}}));
}

TEST_F(Keys, FullScreenKeepsTheCombinationsButNotTheTaps) {
    bind(true, false, "RShift");
    g_full_screen = true;
    win_key_opens_start() = true;
    press({win::k_vk_lwin});
    win::sim::press_key(win::k_vk_rshift, true, 100);
    win::sim::press_key(win::k_vk_rshift, false, 200);
    press({win::k_vk_lwin, 'Q'});
    // Neither the Windows tap nor the RShift tap, both short enough, leaves an action; Win+Q still
    // does.
    EXPECT_EQ(actions(), (Actions{{5, 0}}));
}

TEST_F(Keys, AnAutoRepeatSwallowsOnlyItsOneKeyUp) {
    win::sim::press_key(win::k_vk_lmenu, true);
    // Holding a key repeats its key-down without a key-up. Each repeat runs the action again,
    // three in all, but one release follows.
    for (int i = 0; i < 3; ++i) {
        win::sim::press_key(win::k_vk_space, true);
    }
    win::sim::press_key(win::k_vk_space, false);
    win::sim::press_key(win::k_vk_lmenu, false);
    EXPECT_EQ(actions(), (Actions{{0, 0}, {0, 0}, {0, 0}}));
    win::sim::clear_keys_seen();
    // The swallowed release has used up the mark for Space. Had each repeat left a mark of its
    // own, this later release would vanish and the application would see a key stuck down.
    press({win::k_vk_space});
    EXPECT_EQ(win::sim::keys_seen(), (std::vector<SeenKey>{{win::k_vk_space, true, false},
                                                           {win::k_vk_space, false, false}}));
}

TEST_F(Keys, TheHookIsRenewedEveryMinuteButNotWhileWindowsIsHeld) {
    // The check runs on the keyboard thread some time after the clock moves, so the test waits for
    // the counter. It counts on from the value read first, as it need not start at zero.
    auto wait_checks = [](uint64_t n) {
        while (keyboard_renewal_checks().load() < n) {
            std::this_thread::yield();
        }
    };
    const uint64_t before = keyboard_renewal_checks().load();
    const auto first = keyboard_hook_handle().load();
    win::sim::press_key(win::k_vk_lwin, true);
    clock_->advance(60000);
    wait_checks(before + 1);
    // The check took place but left the hook alone, because a Windows key was down.
    EXPECT_EQ(keyboard_hook_handle().load(), first);
    // Releasing the key counts as a tap; the actions are emptied next so that it does not show up
    // in the last comparison.
    win::sim::press_key(win::k_vk_lwin, false);
    (void)actions();
    clock_->advance(60000);
    wait_checks(before + 2);
    const auto renewed = keyboard_hook_handle().load();
    EXPECT_NE(renewed, first);
    // A new handle alone does not prove that keys still arrive, so a combination is typed through
    // the renewed hook.
    press({win::k_vk_lmenu, win::k_vk_space});
    EXPECT_EQ(actions(), (Actions{{0, 0}}));
}

}  // namespace
}  // namespace shell::wm::tests
