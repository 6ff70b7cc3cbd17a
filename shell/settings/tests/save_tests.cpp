#include <gtest/gtest.h>

#include <unistd.h>

#include <atomic>
#include <condition_variable>
#include <filesystem>
#include <fstream>
#include <map>
#include <mutex>
#include <sstream>
#include <thread>

#include "shell/settings/save.h"
#include "shell/settings/tests/neighbours_fixture.h"

using namespace shell::settings;
using base::Json;
using settings_test::Recorder;
namespace fs = std::filesystem;

namespace {

class SaveTest : public ::testing::Test {
  protected:
    void SetUp() override {
        dir_ = fs::temp_directory_path() /
               ("vyre-save-" + std::to_string(::getpid()) + "-" +
                ::testing::UnitTest::GetInstance()->current_test_info()->name());
        fs::remove_all(dir_);
        fs::create_directories(dir_);
        store_ = std::make_unique<SettingsStore>(dir_ / "config.json");
    }
    void TearDown() override { fs::remove_all(dir_); }

    std::string file() const {
        std::ifstream in(dir_ / "config.json", std::ios::binary);
        std::stringstream ss;
        ss << in.rdbuf();
        return ss.str();
    }

    base::Result<std::string> save(const Json& settings_value) {
        return save_settings(*store_, rec_.neighbours(), Json{{"settings", settings_value}},
                             state_);
    }

    static Json page_of(const Settings& s) { return Json::parse(settings_to_json(s)); }

    std::vector<std::string> emitted() const {
        std::vector<std::string> out;
        for (const auto& c : rec_.calls) {
            if (c.rfind("emit(", 0) == 0) {
                out.push_back(c);
            }
        }
        return out;
    }

    fs::path dir_;
    std::unique_ptr<SettingsStore> store_;
    Recorder rec_;
    ApplyState state_;
};

}  // namespace

TEST_F(SaveTest, ProtectedMembersAreCarriedOverFromTheStoredRecord) {
    Settings stored = default_settings();
    stored.wallpaper.unsplashKeyProtected = "U";
    stored.liveBrowser.pexelsKeyProtected = "P";
    stored.liveBrowser.pixabayKeyProtected = "X";
    stored.tutorialDone = true;
    stored.activeLook = "ocean";
    stored.termsAccepted = "3";
    stored.whatsNewSeen = "0.3.20";
    ASSERT_TRUE(store_->write(stored).ok());

    Settings stale = default_settings();
    stale.note = "edited";
    auto r = save(page_of(stale));
    ASSERT_TRUE(r.ok()) << r.error();
    Settings want = stored;
    want.note = "edited";
    EXPECT_EQ(store_->load(), want);
    EXPECT_EQ(file(), settings_to_pretty_json(want));
    EXPECT_EQ(*r, stored_settings_json(want, 2));
    EXPECT_EQ(emitted(), std::vector<std::string>{"emit(settings://changed)"});
}

TEST_F(SaveTest, BadArgumentsAnswerTheInvalidArgumentTextAndChangeNothing) {
    struct Case {
        Json args;
        std::string error;
    } cases[] = {
        {Json{{"settings", nullptr}},
         "invalid args `settings` for command `save_settings`: invalid type: null, expected "
         "struct Settings"},
        {Json{{"settings", "x"}},
         "invalid args `settings` for command `save_settings`: invalid type: string \"x\", "
         "expected struct Settings"},
        {Json::object(), "command save_settings missing required key settings"},
        {Json{{"settings", Json::array({Json::object(),
                                        Json::object(),
                                        Json::object(),
                                        Json::object(),
                                        Json::object(),
                                        Json::object(),
                                        false,
                                        Json::array(),
                                        Json::object(),
                                        Json::object(),
                                        Json::array(),
                                        Json::object(),
                                        "",
                                        Json::object(),
                                        Json::object(),
                                        Json::object(),
                                        Json::object(),
                                        false,
                                        Json::object(),
                                        "",
                                        Json::object(),
                                        "",
                                        "",
                                        "",
                                        false,
                                        Json::object(),
                                        false,
                                        Json::object(),
                                        Json::object(),
                                        Json::array(),
                                        "",
                                        Json::object(),
                                        false,
                                        "",
                                        0,
                                        0})}},
         "invalid args `settings` for command `save_settings`: invalid length 36, expected fewer "
         "elements in array"},
        // The accent goes on to the optimisation script as an argument: only a colour is taken.
        {Json{{"settings",
               Json{{"theme", Json{{"accent", "x\xE2\x80\x98+(New-Item x)+\xE2\x80\x98"}}}}}},
         "invalid args `settings` for command `save_settings`: \"accent\" is missing or not a "
         "#rrggbb colour"},
        {Json{{"settings", Json{{"theme", Json{{"accent", "-Action"}}}}}},
         "invalid args `settings` for command `save_settings`: \"accent\" is missing or not a "
         "#rrggbb colour"},
        {Json{{"settings", Json{{"theme", Json{{"accent", "#12345g"}}}}}},
         "invalid args `settings` for command `save_settings`: \"accent\" is missing or not a "
         "#rrggbb colour"},
        {Json{{"settings", Json{{"theme", Json{{"accent", "#1234567"}}}}}},
         "invalid args `settings` for command `save_settings`: \"accent\" is missing or not a "
         "#rrggbb colour"},
        // A float beyond the f32 range would be written as null, which no reader accepts.
        {Json{{"settings", Json{{"wm", Json{{"masterRatio", 1e39}}}}}},
         "invalid args `settings` for command `save_settings`: invalid value: floating point "
         "`1e+39`, expected f32"},
    };
    for (const auto& c : cases) {
        auto r = save_settings(*store_, rec_.neighbours(), c.args, state_);
        ASSERT_FALSE(r.ok());
        EXPECT_EQ(r.error(), c.error);
    }
    EXPECT_FALSE(fs::exists(dir_ / "config.json"));
    EXPECT_TRUE(rec_.calls.empty());
}

TEST_F(SaveTest, AColourAccentOfEitherCaseIsTaken) {
    for (const char* accent : {"#a1B2c3", "#000000"}) {
        auto r =
            save_settings(*store_, rec_.neighbours(),
                          Json{{"settings", Json{{"theme", Json{{"accent", accent}}}}}}, state_);
        ASSERT_TRUE(r.ok()) << r.error();
        EXPECT_EQ(store_->load().theme.accent, accent);
    }
}

TEST_F(SaveTest, PartialRecordsTakeDefaultsAndUnknownKeysAreDropped) {
    auto r = save(Json{{"note", "n"}, {"version", 7}, {"bar", Json::object()}});
    ASSERT_TRUE(r.ok()) << r.error();
    Settings want = default_settings();
    want.note = "n";
    // A bar sent without showBattery leaves it absent, and it is not written.
    want.bar.showBattery.reset();
    EXPECT_EQ(store_->load(), want);
    EXPECT_EQ(file().find("version"), std::string::npos);
    EXPECT_EQ(file().find("showBattery"), std::string::npos);
}

TEST_F(SaveTest, WriteErrorAppliesAndAnnouncesNothing) {
    fs::create_directories(dir_ / "config.json.tmp" / "x");
    Settings s = default_settings();
    s.bar.enabled = false;
    s.dock.position = "left";
    auto r = save(page_of(s));
    ASSERT_FALSE(r.ok());
    EXPECT_FALSE(r.error().empty());
    EXPECT_TRUE(rec_.calls.empty());
    EXPECT_EQ(store_->load(), default_settings());
}

TEST_F(SaveTest, ApplyErrorStillAnnouncesTheStoredRecord) {
    rec_.fail["open_livewall"] = "file not found: /gone.mp4";
    Settings s = default_settings();
    s.wallpaper.livePath = "/gone.mp4";
    auto r = save(page_of(s));
    ASSERT_FALSE(r.ok());
    EXPECT_EQ(r.error(), "file not found: /gone.mp4");
    EXPECT_EQ(store_->load().wallpaper.livePath, "/gone.mp4");
    EXPECT_EQ(emitted(), std::vector<std::string>{"emit(settings://changed)"});
}

TEST_F(SaveTest, FailedStartUpEntryStoresTheOldSwitchAgain) {
    rec_.fail["set_start_with_windows"] = "could not write the Run key";
    std::string payload;
    Neighbours n = rec_.neighbours();
    n.emit = [&payload](std::string_view, const std::string& p) {
        payload = p;
        return base::Status{};
    };
    Settings s = default_settings();
    s.startWithWindows = true;
    s.note = "kept";
    auto r = save_settings(*store_, n, Json{{"settings", page_of(s)}}, state_);
    ASSERT_FALSE(r.ok());
    EXPECT_EQ(r.error(), "could not write the Run key");
    Settings stored = store_->load();
    EXPECT_FALSE(stored.startWithWindows);
    EXPECT_EQ(stored.note, "kept");
    EXPECT_EQ(file(), settings_to_pretty_json(stored));
    EXPECT_EQ(payload, stored_settings_json(stored, 2));
}

// A save that lands while the start-up entry of an earlier one fails is not overwritten by the
// earlier save storing its old switch again, and the earlier save announces that record.
TEST_F(SaveTest, FailedStartUpEntryLeavesASaveMadeInBetween) {
    Settings between = default_settings();
    between.note = "saved in between";
    std::vector<std::string> payloads;
    Neighbours n = rec_.neighbours();
    n.set_start_with_windows = [&](bool) -> base::Status {
        EXPECT_TRUE(store_->write(between).ok());
        return base::err("could not write the Run key");
    };
    n.emit = [&payloads](std::string_view, const std::string& p) {
        payloads.push_back(p);
        return base::Status{};
    };
    Settings s = default_settings();
    s.startWithWindows = true;
    s.note = "first";
    auto r = save_settings(*store_, n, Json{{"settings", page_of(s)}}, state_);
    ASSERT_FALSE(r.ok());
    EXPECT_EQ(store_->load(), between);
    EXPECT_EQ(file(), settings_to_pretty_json(between));
    EXPECT_EQ(payloads, std::vector<std::string>{stored_settings_json(between, 2)});
}

// A command that changes one protected member while a page's save runs keeps its change: the
// save carries the members over from the record as it stands at the write.
TEST_F(SaveTest, ProtectedMemberSetDuringTheSaveIsKept) {
    Settings page = default_settings();
    page.note = "from the page";
    std::atomic<bool> stop{false};
    std::thread command([&] {
        for (int k = 0; k < 200; ++k) {
            EXPECT_TRUE(store_->update([&](Settings& st) {
                st.whatsNewSeen = std::to_string(k);
                return true;
            }));
        }
        stop = true;
    });
    do {
        auto saved = save(page_of(page));
        EXPECT_TRUE(saved.ok()) << saved.error();
    } while (!stop);
    command.join();
    EXPECT_EQ(store_->load().whatsNewSeen, "199");
    EXPECT_EQ(store_->load().note, "from the page");
}

TEST_F(SaveTest, EqualRecordRewritesAppliesNothingAndAnnounces) {
    ASSERT_TRUE(store_->write(default_settings()).ok());
    fs::remove(dir_ / "config.json");
    auto r = save(page_of(default_settings()));
    ASSERT_TRUE(r.ok()) << r.error();
    EXPECT_TRUE(fs::exists(dir_ / "config.json"));
    EXPECT_EQ(rec_.calls, std::vector<std::string>{"emit(settings://changed)"});
}

TEST_F(SaveTest, TheEventIsTheStoredRecordCompactlyWithItsRevision) {
    std::string name;
    std::string payload;
    Neighbours n;
    n.emit = [&](std::string_view nm, const std::string& p) {
        name = nm;
        payload = p;
        return base::Status{};
    };
    ASSERT_TRUE(emit_settings_changed(n, *store_).ok());
    EXPECT_EQ(name, "settings://changed");
    std::string record = settings_to_json(default_settings());
    EXPECT_EQ(payload, record.substr(0, record.size() - 1) + ",\"revision\":0}");
    Settings s = default_settings();
    s.note = "written";
    ASSERT_TRUE(store_->write(s).ok());
    ASSERT_TRUE(emit_settings_changed(n, *store_).ok());
    EXPECT_EQ(payload, stored_settings_json(s, 1));
    // The readers of the record take the text as the record itself.
    auto decoded = decode_settings(Json::parse(payload));
    ASSERT_TRUE(decoded.ok()) << decoded.error();
    EXPECT_EQ(*decoded, s);
    EXPECT_EQ(emit_settings_changed(Neighbours{}, *store_).error(),
              "The event service is not available yet.");
}

// Two saves whose applying ends in the other order: every event carries the record stored at
// its revision, the revisions follow the writes, and the last event is the record kept. Each
// answer is the save's own record with the revision of its write.
TEST_F(SaveTest, EventsOfTwoSavesCarryTheRevisionsOfTheWrites) {
    std::mutex lock;
    std::condition_variable changed;
    bool first_written = false;
    bool second_done = false;
    std::vector<std::string> payloads;
    std::map<uint64_t, std::string> notes;  // revision -> note of the record written
    const shell::events::Subscription heard_writes =
        store_->written().subscribe([&](const Settings&, const Settings& next) {
            std::lock_guard g(lock);
            notes[notes.size() + 1] = next.note;
        });
    Neighbours n = rec_.neighbours();
    n.emit = [&](std::string_view, const std::string& p) {
        std::lock_guard g(lock);
        payloads.push_back(p);
        return base::Status{};
    };
    // Only the first save changes the start-up entry, which takes until the second is done.
    n.set_start_with_windows = [&](bool) -> base::Status {
        std::unique_lock g(lock);
        first_written = true;
        changed.notify_all();
        EXPECT_TRUE(changed.wait_for(g, std::chrono::seconds(30), [&] { return second_done; }));
        return {};
    };
    Settings first = default_settings();
    first.startWithWindows = true;
    first.note = "first";
    base::Result<std::string> first_answer = base::err("not run");
    std::thread slow([&] {
        first_answer = save_settings(*store_, n, Json{{"settings", page_of(first)}}, state_);
    });
    {
        std::unique_lock g(lock);
        ASSERT_TRUE(changed.wait_for(g, std::chrono::seconds(30), [&] { return first_written; }));
    }
    Settings second = first;
    second.note = "second";
    auto second_answer = save_settings(*store_, n, Json{{"settings", page_of(second)}}, state_);
    {
        std::lock_guard g(lock);
        second_done = true;
        changed.notify_all();
    }
    slow.join();
    ASSERT_TRUE(first_answer.ok()) << first_answer.error();
    ASSERT_TRUE(second_answer.ok()) << second_answer.error();
    EXPECT_EQ(*first_answer, stored_settings_json(first, 1));
    EXPECT_EQ(*second_answer, stored_settings_json(second, 2));

    ASSERT_EQ(notes, (std::map<uint64_t, std::string>{{1, "first"}, {2, "second"}}));
    ASSERT_EQ(payloads.size(), 2u);
    uint64_t last = 0;
    for (const auto& p : payloads) {
        const Json event = Json::parse(p);
        const uint64_t revision = event.at("revision").get<uint64_t>();
        EXPECT_GE(revision, last) << p.substr(0, 80);
        last = revision;
        EXPECT_EQ(event.at("note"), notes.at(revision));
    }
    EXPECT_EQ(payloads.back(), stored_settings_json(store_->stored()));
}

TEST_F(SaveTest, ConcurrentSavesEndWithTheSameRecordInFileAndCell) {
    Neighbours n;
    std::atomic<int> events{0};
    n.emit = [&events](std::string_view, const std::string&) {
        ++events;
        return base::Status{};
    };
    auto saver = [&](const std::string& note) {
        Settings s = default_settings();
        s.note = note;
        for (int k = 0; k < 40; ++k) {
            s.builtinLayouts = static_cast<uint32_t>(k);
            EXPECT_TRUE(save_settings(*store_, n, Json{{"settings", page_of(s)}}, state_).ok());
        }
    };
    std::thread a(saver, std::string(4000, 'a'));
    std::thread b(saver, std::string(6000, 'b'));
    a.join();
    b.join();
    EXPECT_EQ(events.load(), 80);
    auto on_disk = parse_settings(file());
    ASSERT_TRUE(on_disk.ok()) << on_disk.error();
    EXPECT_EQ(*on_disk, store_->load());
    EXPECT_FALSE(fs::exists(dir_ / "config.json.tmp"));
}
