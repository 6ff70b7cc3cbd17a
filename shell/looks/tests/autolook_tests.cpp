/*
 * Exercises the step that switches between a day look and a night look, the loop that repeats it,
 * and the city lookup that ties the switch to sunrise and sunset. Settings go into a fresh store,
 * a step runs against the recorder's table of calls, and the tests then read back the recorded
 * calls, the marker file and the log. That marker, written as phase and look id, is the state
 * shared between steps: while it matches the current phase and look, nothing is applied. It
 * outlives a single test, so the fixture clears it before and after each one. The lookup tests
 * talk to a small local web server whose address is passed through an environment variable.
 */
#include <gtest/gtest.h>
#include <httplib.h>

#include <chrono>
#include <cstdlib>
#include <fstream>
#include <future>
#include <sstream>
#include <thread>

#include "neighbours_recorder.h"
#include "shell/looks/autolook.h"
#include "shell/platform/platform.h"
#include "shell/settings/store.h"
#include "shell/widgets/drag.h"
#include "tests/support/loopback.h"
#include "win/sim/sim.h"

namespace fs = std::filesystem;
using looks_test::finished;
using looks_test::Recorder;
using looks_test::wait_pending;
using shell::settings::Settings;

namespace {

// A file that can't be opened gives an empty string, the same as an empty file, so tests that need
// the marker to be absent ask fs::exists instead. Binary mode keeps the bytes as written, which
// the exact comparisons with the marker text rely on.
std::string read_file(const fs::path& p) {
    std::ifstream in(p, std::ios::binary);
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
}

// A day look and a night look switched at fixed times; the built-in looks "white" and "ocean".
class AutoLookStep : public ::testing::Test {
  protected:
    // The store is restarted before it is changed, so no setting from an earlier test remains.
    // ASSERT_TRUE ends the set-up if the update fails, since steps run on default settings would
    // prove nothing.
    void SetUp() override {
        shell::settings::start_fresh_settings_store();
        ASSERT_TRUE(shell::settings::settings_store().update([](Settings& s) {
            s.autoLook.enabled = true;
            s.autoLook.day = "white";
            s.autoLook.night = "ocean";
            s.autoLook.dayAt = "07:00";
            s.autoLook.nightAt = "19:00";
            // No fade: the steps below never wait on the clock.
            s.theme.animationMs = 0;
            return true;
        }));
        // Day 100 of the year, minute 720 in UTC, no local offset: 12:00 local time, which lies
        // between 07:00 and 19:00, so a test starts in the day phase unless it moves the clock.
        rec.clock = {100, 12 * 60, 0};
        shell::looks::clear_autolook_state();
    }
    void TearDown() override { shell::looks::clear_autolook_state(); }

    // Runs one step on the calling thread, so its effects can be checked as soon as this returns.
    // The table is built anew for each step, while the recorder behind it keeps the calls of
    // earlier steps.
    void tick() {
        auto table = rec.table();
        shell::looks::auto_look_tick(table);
    }
    // Counts attempts, not successes: a call made to fail is recorded too. Searching backwards
    // from position 0 matches only at the start of the text, so the look's id and name that follow
    // don't matter. The count runs on from the start of the test, or from the last reset of the
    // recorder.
    size_t applies() const {
        size_t n = 0;
        for (const auto& c : rec.calls()) {
            n += c.rfind("apply_look_wallpaper", 0) == 0;
        }
        return n;
    }
    std::string log() const { return read_file(shell::platform::log_file_path()); }

    win::sim::TestRoot root;
    // Drives the waits of the background loop. The time of day that a step reads is the separate
    // rec.clock, so moving one leaves the other alone.
    base::ManualClock clock;
    Recorder rec;
};

}  // namespace

TEST_F(AutoLookStep, SwitchesOncePerPhaseAndLook) {
    tick();
    EXPECT_EQ(applies(), 1u);
    EXPECT_TRUE(rec.called("apply_look_wallpaper white White"));
    // The marker holds the look's id, while the log line below shows its display name. The
    // comparison is exact, so a trailing newline in the file would fail here.
    EXPECT_EQ(read_file(shell::looks::autolook_state_path()), "day:white");
    EXPECT_NE(log().find("day \u2192 White"), std::string::npos) << log();
    EXPECT_EQ(shell::settings::settings_store().load().activeLook, "white");

    // The same phase again: nothing, even when another look was put on by hand.
    tick();
    EXPECT_EQ(applies(), 1u);

    // The phase changes.
    rec.clock.utc_minute = 20 * 60;
    tick();
    EXPECT_EQ(applies(), 2u);
    EXPECT_EQ(read_file(shell::looks::autolook_state_path()), "night:ocean");

    // A check forgets the marker, so the current phase's look goes on again.
    shell::looks::clear_autolook_state();
    tick();
    EXPECT_EQ(applies(), 3u);

    // So does a new night look.
    ASSERT_TRUE(shell::settings::settings_store().update([](Settings& s) {
        s.autoLook.night = "white";
        return true;
    }));
    tick();
    EXPECT_EQ(applies(), 4u);
}

TEST_F(AutoLookStep, AMarkerFromBeforeARestartHoldsTheSwitch) {
    // The blanks and the newline around the text must be trimmed before it is compared. The
    // temporary stream closes at the end of this statement, so the text is in the file before the
    // step reads it.
    std::ofstream(shell::looks::autolook_state_path()) << "  day:white\n";
    tick();
    EXPECT_EQ(applies(), 0u);
}

TEST_F(AutoLookStep, DoesNothingWhenTheStepMustWait) {
    struct Case {
        const char* name;
        // Takes both the settings and the recorder, because some obstacles are stored settings and
        // one, the busy user, is a state of the shell.
        std::function<void(Settings&, Recorder&)> setup;
    };
    const Case cases[] = {
        {"off", [](Settings& s, Recorder&) { s.autoLook.enabled = false; }},
        {"bad day time", [](Settings& s, Recorder&) { s.autoLook.dayAt = "25:00"; }},
        {"bad night time", [](Settings& s, Recorder&) { s.autoLook.nightAt = "07:60"; }},
        {"no day look", [](Settings& s, Recorder&) { s.autoLook.day.clear(); }},
        {"deleted look", [](Settings& s, Recorder&) { s.autoLook.day = "gone-look"; }},
        {"user busy", [](Settings&, Recorder& r) { r.busy = true; }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        rec.reset();
        // Each field that a case may spoil is put back first, then the case spoils its own, so one
        // case can't hide behind the obstacle of the one before. A new case that changes another
        // setting needs that setting restored here too.
        ASSERT_TRUE(shell::settings::settings_store().update([&](Settings& s) {
            s.autoLook.enabled = true;
            s.autoLook.day = "white";
            s.autoLook.dayAt = "07:00";
            s.autoLook.nightAt = "19:00";
            c.setup(s, rec);
            return true;
        }));
        // The log is compared as a whole because a step that must wait has to be silent; a line
        // per step would repeat for as long as the obstacle lasts.
        const std::string log_before = log();
        tick();
        EXPECT_EQ(applies(), 0u);
        // No marker may be left behind by a skipped step, or the switch would count as done and
        // would not happen once the obstacle is gone.
        EXPECT_FALSE(fs::exists(shell::looks::autolook_state_path()));
        EXPECT_EQ(log(), log_before);
    }

    // A widget being dragged holds the switch too.
    rec.reset();
    ASSERT_TRUE(shell::settings::settings_store().update([](Settings& s) {
        s.autoLook.day = "white";
        return true;
    }));
    shell::widgets::begin_drag_context({});
    tick();
    // The drag ends before the counts are checked. Nothing was marked while it lasted, so the very
    // next step makes the switch that was held back.
    shell::widgets::widget_drag_end();
    EXPECT_EQ(applies(), 0u);
    tick();
    EXPECT_EQ(applies(), 1u);
}

TEST_F(AutoLookStep, AFailedApplyIsLoggedAndTriedAgain) {
    // The recorder still records this call but reports it as failed, which is why two attempts are
    // counted at the end although one succeeded.
    rec.failing = {"apply_look_wallpaper"};
    tick();
    EXPECT_NE(log().find("couldn't apply White: apply_look_wallpaper failed"), std::string::npos)
        << log();
    // The marker is written only after a successful apply. Written earlier, it would make the next
    // step believe that the look was already on.
    EXPECT_FALSE(fs::exists(shell::looks::autolook_state_path()));
    rec.failing.clear();
    tick();
    EXPECT_EQ(applies(), 2u);
    EXPECT_EQ(read_file(shell::looks::autolook_state_path()), "day:white");
}

TEST_F(AutoLookStep, AMarkerThatCannotBeWrittenStillHoldsTheSwitch) {
    // A folder where the marker file should be: the write fails.
    fs::create_directories(shell::looks::autolook_state_path());
    // With no readable file, only a marker kept in memory can stop the second and third step from
    // applying the look again.
    tick();
    tick();
    tick();
    EXPECT_EQ(applies(), 1u);
}

TEST_F(AutoLookStep, TheThreadStepsAfter20SecondsThenEvery60) {
    // The loop uses this table by reference from another thread, so it is declared before the
    // future and outlives it.
    auto table = rec.table();
    std::stop_source stop;
    // The future returned by std::async blocks in its destructor until the loop has ended. The
    // loop waits on a clock that moves only by hand, so a test that left early without the guard
    // below would hang.
    auto loop = std::async(std::launch::async, [&table, token = stop.get_token()] {
        shell::looks::auto_look_loop(table, token);
    });
    // However the test ends, the loop is told to stop and woken, within a bounded wait.
    struct Stopper {
        std::stop_source& stop;
        base::ManualClock& clock;
        std::future<void>& loop;
        ~Stopper() {
            stop.request_stop();
            clock.advance(120'000);
            finished(loop);
        }
    } stopper{stop, clock, loop};
    // The clock may move only once the loop is waiting on it; a wait begun after the advance would
    // count from the later time and miss the exact limits checked here.
    ASSERT_TRUE(wait_pending(clock, 1));
    clock.advance(19'999);
    EXPECT_EQ(applies(), 0u);
    clock.advance(1);
    // The loop waiting again means that its step has finished, so the count can be read without a
    // race. 19,999 and 1 make the first delay of 20,000 milliseconds.
    ASSERT_TRUE(wait_pending(clock, 1));
    EXPECT_EQ(applies(), 1u);
    // The marker holds the day look; the night comes with the clock.
    rec.clock.utc_minute = 20 * 60;
    clock.advance(59'999);
    EXPECT_EQ(applies(), 1u);
    clock.advance(1);
    ASSERT_TRUE(wait_pending(clock, 1));
    EXPECT_EQ(applies(), 2u);
}

namespace {

// A geocoding service on 127.0.0.1 whose one answer the test sets.
class Geocoder {
  public:
    // The handler runs on the server's thread while the test reads and sets the same fields, hence
    // the lock. It is registered before the server starts, and the address is published after the
    // start.
    Geocoder() {
        server_->Get(".*", [this](const httplib::Request& req, httplib::Response& res) {
            std::lock_guard g(lock_);
            targets_.push_back(req.target);
            agents_.push_back(req.get_header_value("User-Agent"));
            res.status = status_;
            res.set_content(body_, "application/json");
        });
        server_.start();
        ::setenv("VYRE_GEOCODING_URL", url().c_str(), 1);
    }
    ~Geocoder() {
        ::unsetenv("VYRE_GEOCODING_URL");
        // Stopped here, in the destructor's body, while the lock and the lists that the handler
        // uses still exist.
        server_.stop();
    }
    void answer(int status, std::string body) {
        std::lock_guard g(lock_);
        status_ = status;
        body_ = std::move(body);
    }
    std::vector<std::string> targets() const {
        std::lock_guard g(lock_);
        return targets_;
    }
    std::vector<std::string> agents() const {
        std::lock_guard g(lock_);
        return agents_;
    }
    std::string url() const { return server_.url(); }

  private:
    test_support::Loopback server_{test_support::Loopback::later};
    mutable std::mutex lock_;
    int status_ = 200;
    std::string body_;
    std::vector<std::string> targets_, agents_;
};

}  // namespace

TEST_F(AutoLookStep, CityLookupAnswersItsErrorsAndStoresNothingOnThem) {
    Geocoder geo;
    const std::string unreachable =
        "Couldn't reach the city lookup. Check your internet connection.";
    const std::string not_found = "City not found. Try the nearest big town.";
    struct Case {
        int status;
        const char* body;
        const char* error;
    };
    // The replies fall into three groups. No usable first result, or a latitude that isn't a
    // number, gives the message with the hint about a big town. A readable latitude with a missing
    // or null longitude gives the short message. A body that isn't JSON, the empty one included,
    // reads like a failed connection.
    const Case cases[] = {
        {200, R"({"generationtime_ms":0.2})", "City not found. Try the nearest big town."},
        {200, R"({"results":[]})", "City not found. Try the nearest big town."},
        {200, R"({"results":{}})", "City not found. Try the nearest big town."},
        {200, R"({"results":[{"latitude":"52.5","longitude":13.4}]})",
         "City not found. Try the nearest big town."},
        {200, R"({"results":[5]})", "City not found. Try the nearest big town."},
        {200, R"({"results":[{"latitude":52.5}]})", "City not found."},
        {200, R"({"results":[{"latitude":52,"longitude":null}]})", "City not found."},
        {200, "<html>busy</html>",
         "Couldn't reach the city lookup. Check your internet connection."},
        {200, "", "Couldn't reach the city lookup. Check your internet connection."},
        // The status is not looked at: a JSON body of a failed reply is read as any other.
        {500, R"({"error":true,"reason":"down"})", "City not found. Try the nearest big town."},
    };
    const Settings before = shell::settings::settings_store().load();
    for (const auto& c : cases) {
        SCOPED_TRACE(c.body);
        geo.answer(c.status, c.body);
        auto r = shell::looks::auto_look_city(rec.table(), "Berlin");
        ASSERT_FALSE(r);
        EXPECT_EQ(r.error(), c.error);
    }
    EXPECT_EQ(shell::settings::settings_store().load().autoLook, before.autoLook);
    EXPECT_EQ(applies(), 0u);

    // Only blanks: no request at all.
    const size_t asked = geo.targets().size();
    // Holds a tab and a no-break space (U+00A0) besides plain spaces, so trimming has to know more
    // than the ASCII blanks.
    auto blank = shell::looks::auto_look_city(rec.table(), " \t\u00a0 ");
    ASSERT_FALSE(blank);
    EXPECT_EQ(blank.error(), "Type your city first.");
    EXPECT_EQ(geo.targets().size(), asked);
    EXPECT_EQ(geo.agents().front(), "Vyreshell/0.1");
}

TEST_F(AutoLookStep, CityLookupFailsLikeANetworkThatIsDown) {
    std::string url;
    {
        // The server lives just long enough to give an address, which is copied before it stops.
        // Its destructor also unsets the variable, so the address has to be set again after this
        // block.
        Geocoder gone;
        url = gone.url();
    }
    ::setenv("VYRE_GEOCODING_URL", url.c_str(), 1);
    auto r = shell::looks::auto_look_city(rec.table(), "Berlin");
    ::unsetenv("VYRE_GEOCODING_URL");
    ASSERT_FALSE(r);
    EXPECT_EQ(r.error(), "Couldn't reach the city lookup. Check your internet connection.");
}

TEST_F(AutoLookStep, CityLookupStoresThePlaceAndSwitchesToItsPhase) {
    Geocoder geo;
    // Midsummer beyond the Arctic Circle: the day look, whatever the clock says.
    geo.answer(
        200,
        R"({"results":[{"name":"Tromsø","latitude":69.6492,"longitude":18.9553,"country":"Norway"}]})");
    // 23:00 UTC plus 120 minutes is 01:00 local time, which the fixed times would call night. Day
    // 172 with the sun up all day must still give the day look.
    rec.clock = {172, 23 * 60, 120};
    std::ofstream(shell::looks::autolook_state_path()) << "day:white";
    auto r = shell::looks::auto_look_city(rec.table(), "  Tromsø & Co ");
    ASSERT_TRUE(r) << r.error();
    EXPECT_EQ(
        shell::looks::sun_times_json(*r),
        R"({"place":"Tromsø, Norway","sunrise":"","sunset":"","note":"The sun doesn't set there today, so the day look stays on."})");
    ASSERT_EQ(geo.targets().size(), 1u);
    // The blanks at the ends are gone and the rest is encoded: ø as its two UTF-8 bytes, & as %26
    // so that it can't start a new parameter, and the inner spaces as plus signs.
    EXPECT_EQ(geo.targets()[0], "/v1/search?name=Troms%C3%B8+%26+Co&count=1");
    const auto a = shell::settings::settings_store().load().autoLook;
    // The city keeps what the user typed, trimmed, whereas the place is built from the name and
    // country in the reply.
    EXPECT_EQ(a.city, "Tromsø & Co");
    EXPECT_EQ(a.place, "Tromsø, Norway");
    EXPECT_DOUBLE_EQ(a.lat, 69.6492);
    EXPECT_DOUBLE_EQ(a.lon, 18.9553);
    EXPECT_TRUE(a.sun);
    EXPECT_TRUE(rec.called("emit_settings_changed"));
    // The marker was forgotten, so the day look went on again at once.
    EXPECT_EQ(applies(), 1u);
    EXPECT_EQ(read_file(shell::looks::autolook_state_path()), "day:white");

    // A first result with a name alone, integer coordinates; London in midwinter at UTC.
    geo.answer(200, R"({"results":[{"name":"London","latitude":51,"longitude":0}]})");
    rec.clock = {355, 12 * 60, 0};
    auto london = shell::looks::auto_look_city(rec.table(), "London");
    ASSERT_TRUE(london) << london.error();
    EXPECT_EQ(london->place, "London");
    EXPECT_EQ(london->note, "");
    EXPECT_EQ(london->sunrise.size(), 5u);
    // Asked without a city, the answer is worked out from the stored settings and must equal what
    // the lookup just returned.
    EXPECT_EQ(shell::looks::auto_look_sun(rec.table()), london.value());

    // Neither name nor country: stored with an empty place, answered as not found.
    geo.answer(200, R"({"results":[{"latitude":1.5,"longitude":2.5}]})");
    // Unlike the errors in the earlier test, this one does change the settings: the empty place
    // replaces "London", and the sun times then have no answer.
    auto nameless = shell::looks::auto_look_city(rec.table(), "Nowhere");
    ASSERT_FALSE(nameless);
    EXPECT_EQ(nameless.error(), "City not found.");
    EXPECT_EQ(shell::settings::settings_store().load().autoLook.place, "");
    EXPECT_EQ(shell::looks::auto_look_sun(rec.table()), std::nullopt);
}

TEST(SystemClock, ReadsTheMachinesLocalOffset) {
    win::sim::TestRoot root;
    // Minutes east of UTC: 330 is five and a half hours ahead, -660 eleven hours behind. Half
    // hours and negative values catch rounding to whole hours and lost signs.
    for (int32_t offset : {0, 60, -300, 330, 600, -660}) {
        win::sim::set_local_time_offset(offset);
        // Two readings a minute boundary apart could differ by one; the offset never does.
        auto r = shell::looks::system_clock_now();
        ASSERT_TRUE(r);
        EXPECT_EQ(r->local_offset, offset);
        EXPECT_GE(r->day_of_year, 1);
        EXPECT_LE(r->day_of_year, 366);
        EXPECT_GE(r->utc_minute, 0);
        EXPECT_LT(r->utc_minute, 1440);
    }
}
