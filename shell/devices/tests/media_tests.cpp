// The now-playing record, its change detection and the media commands.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <limits>
#include <memory>
#include <string>

#include "base/json.h"
#include "base/time.h"
#include "shell/devices/media.h"
#include "shell/devices/tests/devices_fixture.h"
#include "win/sim/media_source.h"
#include "win/sim/sim.h"

namespace {

using base::Json;
using shell::devices::MediaState;
using shell::devices::testing::Devices;
namespace dev = shell::devices;
namespace sim = win::sim;

// Fills session 1 first and makes it current afterwards, so its record is complete when it is
// looked at. The members are merged into what the session already holds: a second call in the same
// test keeps the earlier artist or timeline unless it passes new ones, and several tests below
// rely on that.
void play(const Json& members) {
    sim::set_media_session(1, members);
    sim::set_current_media_session(1);
}

TEST(MediaSourceNames, MapIdentitiesToNames) {
    // "Media Player", "Firefox" and "Edge" can't be cut out of their identities, so those have to
    // be recognised. For the others the name is derived: the file name without .exe from a path,
    // or the text after "!" from a package identity, so Acme.Tunes_1abc!App gives App. A plain or
    // empty identity comes back as it is.
    const std::pair<const char*, const char*> cases[] = {
        {"Spotify.exe", "Spotify"},
        {"Microsoft.ZuneMusic_8wekyb3d8bbwe!Microsoft.ZuneMusic", "Media Player"},
        {"{6D809377-6AF0-444B-8957-A3773F02200E}\\308046B0AF4A39CB\\x", "Firefox"},
        {"MSEdge", "Edge"},
        {"C:\\Tools\\Foo\\Foo.exe", "Foo"},
        {"Acme.Tunes_1abc!App", "App"},
        {"player", "player"},
        {"", ""},
    };
    for (const auto& [identity, name] : cases)
        EXPECT_EQ(dev::media_source_name(identity), name) << identity;
}

// While a song plays, its position moves by itself, so the comparison is against a predicted
// position and not the stored one. Here that is 30 s plus the 2,000 ms between the two update
// times, 32 s. Without the prediction, normal playback would count as a change at every read.
TEST(MediaStateChanges, ToleratePositionAndDurationJitter) {
    MediaState last;
    last.active = true;
    last.playing = true;
    last.title = "Song";
    last.position = 30;
    last.duration = 200;
    last.updated = 1'000'000;
    struct Case {
        const char* name;
        double position;
        double duration;
        uint64_t updated;
        bool playing;
        bool differs;
    };
    // Both limits are tested from either side: a position 0.2 s off the prediction is tolerated
    // and 0.31 s is not, a duration 0.005 s longer is tolerated and 0.011 s is not. In the row
    // with the earlier time the elapsed time counts as zero, so 30.1 is compared with 30; a
    // negative second would predict 29 and report a change. The paused row has the predicted
    // position, so the playing flag alone decides it.
    const Case cases[] = {
        {"as predicted", 32, 200, 1'002'000, true, false},
        {"0.2 s ahead", 32.2, 200, 1'002'000, true, false},
        {"0.2 s behind", 31.8, 200, 1'002'000, true, false},
        {"0.3 s ahead", 32.31, 200, 1'002'000, true, true},
        {"0.3 s behind", 31.69, 200, 1'002'000, true, true},
        {"duration 0.005 s longer", 32, 200.005, 1'002'000, true, false},
        {"duration 0.01 s longer", 32, 200.011, 1'002'000, true, true},
        {"an earlier time counts as none", 30.1, 200, 999'000, true, false},
        {"paused", 32, 200, 1'002'000, false, true},
    };
    for (const auto& c : cases) {
        MediaState now = last;
        now.position = c.position;
        now.duration = c.duration;
        now.updated = c.updated;
        now.playing = c.playing;
        EXPECT_EQ(dev::media_state_differs(last, now), c.differs) << c.name;
    }
    MediaState paused = last;
    paused.playing = false;
    MediaState later = paused;
    // Five seconds pass but the position stays 30. If a paused record were extrapolated too, 35
    // would be expected and this would count as a change.
    later.updated += 5000;
    EXPECT_FALSE(dev::media_state_differs(paused, later)) << "a paused position stays put";
    MediaState covered = last;
    // Every other field equals the last record, so the cover alone has to make the difference.
    covered.cover = std::make_shared<const std::string>("data:image/png;base64,AA==");
    EXPECT_TRUE(dev::media_state_differs(last, covered));
}

TEST_F(Devices, ReadsTheRecordAndExtrapolatesAPlayingPosition) {
    ASSERT_TRUE(dev::test_hooks::obtain_manager());
    sim::set_playback_device("Headphones");
    // Taken once, so the ages in the table are relative to one moment. The record is read a little
    // later, which is why the position is compared with a tolerance of 0.5 s.
    const int64_t now = base::now_ms();
    struct Case {
        const char* name;
        int status;
        double end;
        int64_t updated;
        double position;
    };
    // Status 4 is playing and 5 is paused. The first row gives 30 + 10 = 40 s. With a duration of
    // 0 there is no end to measure against, and the position stays as reported. After two hours
    // the sum would be 7,230 s, far past the end at 200; the reported 30 is kept then, not the end
    // of the song.
    const Case cases[] = {
        {"playing, 10 s since the update", 4, 200, now - 10'000, 40},
        {"duration 0", 4, 0, now - 10'000, 30},
        {"paused", 5, 200, now - 10'000, 30},
        {"updated two hours ago", 4, 200, now - 7'200'000, 30},
    };
    for (const auto& c : cases) {
        play({{"app", "Spotify.exe"},
              {"status", c.status},
              {"title", "Song"},
              {"artist", "Band"},
              {"position", 30.0},
              {"start", 0.0},
              {"end", c.end},
              {"updated", c.updated}});
        dev::publish_media_state(*app);
        auto s = dev::latest_media_state();
        EXPECT_NEAR(s.position, c.position, 0.5) << c.name;
        EXPECT_EQ(s.duration, c.end) << c.name;
        EXPECT_TRUE(s.active);
        EXPECT_EQ(s.source, "Spotify");
        EXPECT_EQ(s.device, "Headphones");
    }
    // Whatever cannot be read stays empty, the rest is still read.
    play({{"unreadable", {"app", "timeline", "title"}}});
    dev::publish_media_state(*app);
    auto s = dev::latest_media_state();
    EXPECT_EQ(s.source, "");
    EXPECT_EQ(s.title, "");
    EXPECT_EQ(s.artist, "Band");
    EXPECT_EQ(s.position, 0);
    EXPECT_EQ(s.duration, 0);
}

// A cover travels inside the record as a data URL, so its size is limited and it is read again
// only when the track changes.
TEST_F(Devices, CoversAreBoundedTypedAndReadOncePerTrack) {
    ASSERT_TRUE(dev::test_hooks::obtain_manager());
    struct Case {
        const char* title;
        Json thumbnail;
        std::string prefix;
        size_t bytes;
    };
    // Each row has its own title and so counts as a new track; with a shared title the cover of
    // the row before could be reused. The limit lies between 8 MiB, which is 8,388,608 bytes and
    // still accepted, and 9,000,000 bytes. A picture without a type is labelled as PNG.
    const Case cases[] = {
        {"empty", Json{{"size", 0}, {"type", "image/jpeg"}}, "", 0},
        {"9 MB", Json{{"size", 9'000'000}, {"type", "image/jpeg"}}, "", 0},
        {"8 MiB", Json{{"size", 8 * 1024 * 1024}, {"type", "image/jpeg"}},
         "data:image/jpeg;base64,", 8 * 1024 * 1024},
        {"no type", Json{{"size", 3}, {"type", nullptr}}, "data:image/png;base64,", 3},
        {"none", Json(), "", 0},
    };
    for (const auto& c : cases) {
        play({{"status", 4}, {"title", c.title}, {"thumbnail", c.thumbnail}});
        dev::publish_media_state(*app);
        const auto cover = dev::latest_media_state().cover_text();
        if (c.prefix.empty()) {
            EXPECT_EQ(cover, "") << c.title;
            continue;
        }
        ASSERT_EQ(cover.substr(0, c.prefix.size()), c.prefix) << c.title;
        // Base64 turns every started group of three bytes into four characters: 3 bytes give 4,
        // and 8,388,608 bytes give 2,796,203 groups or 11,184,812 characters. A picture cut short
        // on the way would fail here.
        EXPECT_EQ(cover.size(), c.prefix.size() + (c.bytes + 2) / 3 * 4) << c.title;
    }
    play({{"status", 4}, {"title", "Same"}, {"thumbnail", {{"size", 3}, {"type", "image/png"}}}});
    dev::publish_media_state(*app);
    EXPECT_EQ(dev::latest_media_state().cover_text(), "data:image/png;base64,ByZF");
    // Counted after the first read of this track, so any later open shows up as a difference.
    const size_t opens = sim::media_thumbnail_opens();
    // Only the status changes and the title stays "Same", so the cover has to be carried over into
    // each new record.
    for (int status : {5, 4, 5}) {
        sim::set_media_session(1, {{"status", status}});
        dev::publish_media_state(*app);
        EXPECT_EQ(dev::latest_media_state().cover_text(), "data:image/png;base64,ByZF");
    }
    EXPECT_EQ(sim::media_thumbnail_opens(), opens) << "pausing does not read the picture again";
    // A picture that failed is not tried again for the same track either.
    play({{"title", "Broken"}, {"unreadable", {"thumbnail-read"}}});
    dev::publish_media_state(*app);
    // From here the picture could be read. The cover stays empty all the same, which shows that
    // the failed attempt is remembered for the track.
    sim::set_media_session(1, {{"unreadable", Json::array()}});
    dev::publish_media_state(*app);
    EXPECT_EQ(dev::latest_media_state().cover_text(), "");
}

TEST_F(Devices, SessionEventsSendOnlyChangedRecords) {
    play({{"app", "vlc.exe"}, {"status", 5}, {"title", "One"}, {"position", 10.0}, {"end", 100.0}});
    // Subscribing sends the current record before it returns, so the first event is checked
    // without waiting. The session has to be filled before this call.
    ASSERT_TRUE(dev::subscribe_media_sessions(*app));
    ASSERT_EQ(events("media://state").size(), 1u);
    auto first = base::parse_json(events("media://state")[0]);
    ASSERT_TRUE(first);
    EXPECT_EQ((*first)["title"], "One");
    EXPECT_EQ((*first)["source"], "VLC");
    EXPECT_EQ((*first)["playing"], false);

    sim::set_media_session(1, {{"status", 4}});
    // Session events arrive on their own time, so the test polls until the count is reached. The
    // list is fetched anew on each try.
    ASSERT_TRUE(eventually([&] { return events("media://state").size() == 2; }));
    EXPECT_EQ(base::parse_json(events("media://state")[1]).value()["playing"], true);

    // Nothing that matters changed: the event still reads the record, and sends nothing.
    sim::set_media_session(1, {{"album", ""}});
    // Waiting can't prove that no event comes. Publishing directly reads the unchanged record at a
    // known point, after which the count must still be 2.
    dev::publish_media_state(*app);
    EXPECT_EQ(events("media://state").size(), 2u);

    // A new current session is followed through the manager's event.
    sim::set_media_session(2, {{"app", "Discord.exe"}, {"status", 4}, {"title", "Call"}});
    sim::set_current_media_session(2);
    ASSERT_TRUE(eventually([&] { return events("media://state").size() == 3; }));
    // Changes the new session itself: the event arrives only if its changes are being listened to
    // as well.
    sim::set_media_session(2, {{"title", "Call 2"}});
    ASSERT_TRUE(eventually([&] { return events("media://state").size() == 4; }));

    // The session goes: the empty record with the device.
    sim::set_current_media_session(std::nullopt);
    ASSERT_TRUE(eventually([&] { return events("media://state").size() == 5; }));
    // The full text is compared, which also fixes the order of the members and the way zero is
    // written. The device is filled in although there is no session.
    EXPECT_EQ(events("media://state")[4],
              R"({"active":false,"playing":false,"title":"","artist":"","album":"","cover":"",)"
              R"("source":"","position":0.0,"duration":0.0,"updated":0,"device":"Speakers"})");
    // The command and the event have to give the same text, so a window that asks and one that
    // listens see the same record.
    EXPECT_EQ(call("media_state").body, events("media://state")[4]);
}

TEST_F(Devices, WithoutAManagerNothingIsEverSent) {
    // Has to come before subscribing. A session is playing, but without the manager it can't be
    // reached, and even the device name stays empty.
    sim::set_media_manager_available(false);
    play({{"status", 4}, {"title", "Song"}});
    EXPECT_FALSE(dev::subscribe_media_sessions(*app));
    EXPECT_TRUE(events("media://state").empty());
    auto state = call("media_state");
    ASSERT_TRUE(state.ok);
    EXPECT_EQ(state.body,
              R"({"active":false,"playing":false,"title":"","artist":"","album":"","cover":"",)"
              R"("source":"","position":0.0,"duration":0.0,"updated":0,"device":""})");
    auto control = call("media_control", R"({"action":"toggle"})");
    EXPECT_FALSE(control.ok);
    EXPECT_EQ(control.body, "nothing is playing");
}

TEST_F(Devices, MediaControlSendsTransportRequests) {
    ASSERT_TRUE(dev::test_hooks::obtain_manager());
    struct Case {
        const char* args;
        const char* answer;  // empty: null
        const char* action;  // the request that reaches the player; null: none
        int64_t ticks;
    };
    // Seconds become ticks of 100 ns: 95.5 × 10,000,000 = 955,000,000. A missing or null value
    // seeks to the start. Values beyond 64 bits stop at the limits, because converting such a
    // double to an integer is undefined in C++. Action names are matched with their letter case.
    const Case cases[] = {
        {R"({"action":"seek","seconds":95.5})", "", "seek", 955'000'000},
        {R"({"action":"seek"})", "", "seek", 0},
        {R"({"action":"seek","seconds":null})", "", "seek", 0},
        {R"({"action":"seek","seconds":1e300})", "", "seek", std::numeric_limits<int64_t>::max()},
        {R"({"action":"seek","seconds":-1e300})", "", "seek", std::numeric_limits<int64_t>::min()},
        {R"({"action":"toggle"})", "", "toggle", 0},
        {R"({"action":"next"})", "", "next", 0},
        {R"({"action":"prev"})", "", "prev", 0},
        {R"({"action":"Toggle"})", "unknown media action", nullptr, 0},
        {R"({"action":""})", "unknown media action", nullptr, 0},
    };
    play({{"status", 5}, {"title", "Song"}});
    for (const auto& c : cases) {
        // The list of requests grows over the whole test, so each case compares with the count
        // just before its own call.
        const size_t before = sim::media_transport_calls().size();
        auto a = call("media_control", c.args);
        if (*c.answer) {
            EXPECT_FALSE(a.ok) << c.args;
            EXPECT_EQ(a.body, c.answer) << c.args;
        } else {
            EXPECT_TRUE(a.ok) << c.args << ": " << a.body;
            EXPECT_EQ(a.body, "null");
        }
        auto calls = sim::media_transport_calls();
        if (!c.action) {
            EXPECT_EQ(calls.size(), before) << c.args;
            continue;
        }
        // Stops the test if no request arrived; otherwise the next lines would look at the request
        // of an earlier case, or at the end of an empty list.
        ASSERT_EQ(calls.size(), before + 1) << c.args;
        EXPECT_EQ(calls.back()["action"], c.action) << c.args;
        EXPECT_EQ(calls.back()["ticks"].get<int64_t>(), c.ticks) << c.args;
    }

    // A player that declines still answers success; a failing call answers its text.
    sim::set_media_session(1, {{"accepts", false}});
    EXPECT_TRUE(call("media_control", R"({"action":"toggle"})").ok);
    sim::fail_call("TryTogglePlayPauseAsync", static_cast<int32_t>(0x80070005), 1);
    EXPECT_EQ(call("media_control", R"({"action":"toggle"})").body,
              "Access is denied. (0x80070005)");
    // The line break at the end of a description is removed before the code is added in
    // parentheses.
    sim::set_failure_description("TrySkipNextAsync", "The player is busy.\r\n");
    sim::fail_call("TrySkipNextAsync", static_cast<int32_t>(0x80004005), 1);
    EXPECT_EQ(call("media_control", R"({"action":"next"})").body,
              "The player is busy. (0x80004005)");
    // No description is set for this call, so the answer is the bare code without parentheses.
    sim::fail_call("TrySkipPreviousAsync", static_cast<int32_t>(0x8000FFFF), 1);
    EXPECT_EQ(call("media_control", R"({"action":"prev"})").body, "0x8000FFFF");

    sim::set_current_media_session(std::nullopt);
    // The session is looked for before the action is checked: "foo" would be an unknown action
    // while something plays, but gets the same answer as "toggle" here.
    for (const char* args : {R"({"action":"toggle"})", R"({"action":"foo"})"})
        EXPECT_EQ(call("media_control", args).body, "nothing is playing") << args;
}

}  // namespace
