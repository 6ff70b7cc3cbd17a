// The notifications the shell keeps and sends, and the quiet modes that hold them back.
#include <gtest/gtest.h>

#include <string>

#include "base/json.h"
#include "shell/core/tests/watchers_fixture.h"
#include "shell/surface/foreground.h"
#include "shell/surface/notifications.h"
#include "win/session.h"
#include "win/sim/sim.h"

namespace hl = fw::headless;
using namespace shell::core;
using namespace shell::surface;
using shell::core::testing::Watchers;

namespace {

// The list holds 30 entries, newest first. After 31 pushes n1 has fallen off, so the front is n31
// and the back is n2.
TEST_F(Watchers, TheThirtyFirstNotificationDropsTheOldest) {
    build("bar");
    // The quotes in the body make the JSON checks below cover escaping: body "31" has to come out
    // as body \"31\".
    for (int i = 1; i <= 31; ++i)
        push_notification(*app, "n" + std::to_string(i), "body \"" + std::to_string(i) + "\"");
    drain();
    auto list = notes_list();
    ASSERT_EQ(list.size(), 30u);
    EXPECT_EQ(list.front().title, "n31");
    EXPECT_EQ(list.back().title, "n2");
    EXPECT_EQ(list.front().id, list.front().ts);
    // The limit applies to the list and not to the events: all 31 pushes were sent, the dropped n1
    // among them.
    EXPECT_EQ(events("notify://add").size(), 31u);

    auto a = call("notes_list");
    ASSERT_TRUE(a.ok) << a.body;
    const std::string first = notification_json(list.front());
    EXPECT_TRUE(a.body.starts_with("[" + first + ",")) << a.body.substr(0, 120);
    EXPECT_TRUE(first.starts_with("{\"id\":" + std::to_string(list.front().id) +
                                  ",\"title\":\"n31\",\"body\":\"body \\\"31\\\"\",\"ts\":"))
        << first;
    EXPECT_EQ(base::parse_json(a.body)->size(), 30u);
    EXPECT_EQ(events("notify://add").back(), "bar " + first);

    EXPECT_EQ(call("notes_clear").body, "null");
    EXPECT_EQ(call("notes_list").body, "[]");
    // Clearing a list that is already empty answers null as well, not an error.
    EXPECT_EQ(call("notes_clear").body, "null");
}

// Either quiet mode alone is enough to hold the event back, and only the case with both off sends
// it. The entry is listed in all four cases.
TEST_F(Watchers, DoNotDisturbOrGameModeListsTheNotificationButSendsNothing) {
    struct Case {
        bool dnd;
        bool game;
        bool sent;
    };
    build("bar");
    for (const Case c : {Case{true, false, false}, Case{false, true, false},
                         Case{true, true, false}, Case{false, false, true}}) {
        SCOPED_TRACE(std::to_string(c.dnd) + std::to_string(c.game));
        hl::clear_events(*app);
        // Entries stay listed from one case to the next, so without this the count of 1 below
        // would fail from the second case on.
        notes_clear();
        ASSERT_EQ(call("set_dnd", c.dnd ? R"({"on":true})" : R"({"on":false})").body, "null");
        foreground_flags().game_mode_active = c.game;
        push_notification(*app, "Display", "Could not switch the display: busy");
        drain();
        EXPECT_EQ(notes_list().size(), 1u);
        EXPECT_EQ(events("notify://add").size(), c.sent ? 1u : 0u);
    }
}

TEST_F(Watchers, QuietModeCommands) {
    // A refused call leaves the flag as it was.
    ASSERT_EQ(call("set_dnd", R"({"on":true})").body, "null");
    EXPECT_FALSE(call("set_dnd", "{}").ok);
    EXPECT_TRUE(do_not_disturb());
    EXPECT_EQ(call("sound_quiet").body, "true");
    ASSERT_EQ(call("set_dnd", R"({"on":false})").body, "null");
    EXPECT_EQ(call("sound_quiet").body, "false");
    // Do-not-disturb is off at this point, so the system's presentation state alone must turn the
    // answer to true.
    win::sim::set_notification_state(win::k_quns_presentation_mode);
    EXPECT_EQ(call("sound_quiet").body, "true");
}

}  // namespace
