/*
 * Exercises the settings store against real files in a temporary folder made for each test:
 * loading, repair, setting an unreadable file aside, saving, telling subscribers and counting
 * revisions. Most tests put bytes at config(), build a SettingsStore on that path, call load,
 * write or update, then compare the answered record with the bytes on disk. Messages logged
 * meanwhile pass through record_log into g_log, which the fixture empties before each test. The
 * last test uses the process-wide store instead, so it must set LOCALAPPDATA before it calls
 * start_fresh_settings_store.
 */
#include <gtest/gtest.h>

#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <thread>

#include "base/file.h"
#include "shell/settings/store.h"

using namespace shell::settings;
namespace fs = std::filesystem;

namespace {

// Kind and message of each log call, in order of arrival. There is no lock, so the tests that
// count entries make their store calls from a single thread.
std::vector<std::pair<std::string, std::string>> g_log;

// Copies both views into strings, so an entry stays valid after the logging call has returned.
void record_log(std::string_view kind, std::string_view message) {
    g_log.emplace_back(kind, message);
}

class StoreTest : public ::testing::Test {
  protected:
    void SetUp() override {
        // The process id and the test name together keep test processes that run at the same time
        // out of each other's files.
        dir_ = fs::temp_directory_path() /
               ("vyre-settings-" + std::to_string(::getpid()) + "-" +
                ::testing::UnitTest::GetInstance()->current_test_info()->name());
        // A folder left over under the same name would spoil the checks that expect no file.
        fs::remove_all(dir_);
        fs::create_directories(dir_);
        g_log.clear();
        // The lease is held in a member so that it lasts through the test body and TearDown.
        log_ = give_log_hook(&record_log);
    }
    void TearDown() override { fs::remove_all(dir_); }

    fs::path config() const { return dir_ / "config.json"; }

    // Replaces config.json with exactly these bytes. The stream closes on return, so a store built
    // afterwards sees the whole content.
    void put(const std::string& bytes) {
        std::ofstream out(config(), std::ios::binary);
        out << bytes;
    }

    // An absent file also reads as an empty string, so absence is checked with fs::exists.
    static std::string read(const fs::path& p) {
        std::ifstream in(p, std::ios::binary);
        std::stringstream ss;
        ss << in.rdbuf();
        return ss.str();
    }

    fs::path dir_;
    base::Lease log_;
};

}  // namespace

// A missing file is no error: load answers the defaults, logs nothing and does not create the
// file.
TEST_F(StoreTest, MissingFileIsAFirstRunAndCreatesNothing) {
    SettingsStore store(config());
    EXPECT_EQ(store.load(), default_settings());
    EXPECT_TRUE(store.first_run());
    EXPECT_FALSE(fs::exists(config()));
    EXPECT_TRUE(g_log.empty());
}

TEST_F(StoreTest, ByteOrderMarksAreSkippedAndLoadedRecordsAreRepaired) {
    // Two marks in a row stand before the object. Of the five widgets three survive: "pipes" and
    // "aquarium" are dropped, while "Pipes" with a capital stays. The livePath that starts with
    // "vyre:" is emptied.
    put("\xEF\xBB\xBF\xEF\xBB\xBF{\"note\": \"hi\", \"wallpaper\": {\"livePath\": \"vyre:demo\"},"
        " \"widgets\": [{\"kind\": \"clock\"}, {\"kind\": \"pipes\"}, {\"kind\": \"aquarium\"},"
        " {\"kind\": \"note\"}, {\"kind\": \"Pipes\"}]}");
    SettingsStore store(config());
    Settings s = store.load();
    EXPECT_FALSE(store.first_run());
    EXPECT_EQ(s.note, "hi");
    EXPECT_EQ(s.wallpaper.livePath, "");
    // An assertion that stops the test, because the indexing below would run past the end of a
    // shorter list.
    ASSERT_EQ(s.widgets.size(), 3u);
    EXPECT_EQ(s.widgets[0].kind, "clock");
    EXPECT_EQ(s.widgets[1].kind, "note");
    EXPECT_EQ(s.widgets[2].kind, "Pipes");
}

// The repair empties a livePath that begins with lower-case "vyre:". Neither value here does: one
// has a capital, the other has the word after "C:/".
TEST_F(StoreTest, LivePathRepairIsCaseAndPlaceSensitive) {
    for (const char* kept : {"Vyre:x", "C:/vyre:x"}) {
        put(std::string("{\"wallpaper\": {\"livePath\": \"") + kept + "\"}}");
        // A fresh store for each value, so no record from the previous pass can be answered.
        SettingsStore store(config());
        EXPECT_EQ(store.load().wallpaper.livePath, kept);
    }
}

// An unreadable file gives the defaults, is logged once and is kept beside as a copy by the first
// write, which then replaces it; nothing of the user's file is lost.
TEST_F(StoreTest, UnreadableFileIsKeptBesideByTheFirstWrite) {
    // In order: null for a plain value, a repeated key, text after the object, an empty file, a
    // byte order mark followed by blanks, a byte that is not valid UTF-8, and a number one above
    // the 32-bit maximum of 4294967295.
    const std::vector<std::string> bad = {
        "{\"note\": \"a\", \"startWithWindows\": null}",
        "{\"note\": \"a\", \"note\": \"b\"}",
        "{} x",
        "",
        "\xEF\xBB\xBF  ",
        "{\"note\": \"\xff\"}",
        "{\"builtinLayouts\": 4294967296}",
    };
    for (const auto& bytes : bad) {
        SCOPED_TRACE(bytes);
        // An older kept file is replaced.
        std::ofstream(dir_ / "config.json.bad") << "older";
        // Emptied on each pass, so the count of one below belongs to this input alone.
        g_log.clear();
        put(bytes);
        SettingsStore store(config());
        EXPECT_EQ(store.load(), default_settings());
        // The file exists, so this is no first run even though the defaults were answered.
        EXPECT_FALSE(store.first_run());
        ASSERT_EQ(g_log.size(), 1u);
        EXPECT_EQ(g_log[0].first, "settings");
        // Loading by itself leaves the unreadable file untouched; the copy waits for a write.
        EXPECT_EQ(read(config()), bytes);

        Settings s = default_settings();
        s.note = "new";
        ASSERT_TRUE(store.write(s).ok());
        EXPECT_EQ(read(dir_ / "config.json.bad"), bytes);
        EXPECT_EQ(read(config()), settings_to_pretty_json(s));
        // The second write must not copy again: config.json now holds the good record, and copying
        // it would overwrite the user's bytes in the kept file.
        s.note = "newer";
        ASSERT_TRUE(store.write(s).ok());
        EXPECT_EQ(read(dir_ / "config.json.bad"), bytes);
        EXPECT_EQ(read(config()), settings_to_pretty_json(s));
        // Still the entry from load; keeping the file under its usual name adds none.
        EXPECT_EQ(g_log.size(), 1u);
    }
}

// The first write after a bad load fails: config.json stays as it was, so the next start is no
// first run and keeps the defaults without overwriting the user's file unseen.
TEST_F(StoreTest, FailedFirstWriteAfterABadLoadLeavesConfigInPlace) {
    put("{\"note\": ");
    {
        SettingsStore store(config());
        EXPECT_EQ(store.load(), default_settings());
        // A folder at the temporary file's name makes the write fail. Having an entry inside, it
        // cannot be cleared by a plain remove either.
        fs::create_directories(dir_ / "config.json.tmp" / "x");
        auto r = store.write(default_settings());
        ASSERT_FALSE(r.ok());
        EXPECT_EQ(r.error(), "Is a directory (os error 21)");
        EXPECT_EQ(read(config()), "{\"note\": ");
        // The copy is there although the write that made it failed.
        EXPECT_EQ(read(dir_ / "config.json.bad"), "{\"note\": ");
    }
    fs::remove_all(dir_ / "config.json.tmp");
    // A second store on the same path plays the next start and meets the same cut-off text.
    SettingsStore next_start(config());
    EXPECT_EQ(next_start.load(), default_settings());
    EXPECT_FALSE(next_start.first_run());
    Settings s = default_settings();
    s.note = "saved";
    ASSERT_TRUE(next_start.write(s).ok());
    EXPECT_EQ(read(config()), settings_to_pretty_json(s));
    EXPECT_EQ(read(dir_ / "config.json.bad"), "{\"note\": ");
}

// A folder where the kept file goes: another free name serves, and saves go on all run long.
TEST_F(StoreTest, FolderAtTheKeptNameFallsBackToAFreeName) {
    fs::create_directories(dir_ / "config.json.bad" / "x");
    // With a folder at the first name and a file at the second, the search has to go on to
    // config.json.bad.2 and leave both as they are.
    std::ofstream(dir_ / "config.json.bad.1") << "taken";
    put("[1,");
    SettingsStore store(config());
    EXPECT_EQ(store.load(), default_settings());
    // The first round does the keeping; the second shows that later saves are not held up by the
    // folder.
    for (const char* note : {"one", "two"}) {
        Settings s = default_settings();
        s.note = note;
        ASSERT_TRUE(store.write(s).ok()) << note;
        EXPECT_EQ(read(config()), settings_to_pretty_json(s));
        EXPECT_EQ(store.load().note, note);
    }
    EXPECT_EQ(read(dir_ / "config.json.bad.1"), "taken");
    EXPECT_EQ(read(dir_ / "config.json.bad.2"), "[1,");
    // One entry from the load and one from the keeping. The second save adds nothing.
    ASSERT_EQ(g_log.size(), 2u);
    EXPECT_EQ(g_log[1].second,
              "config.json was kept as config.json.bad.2: config.json.bad is not a file");
}

// A folder in config.json's place is logged with what is wrong, and saves answer the system's
// reason in its own words.
TEST_F(StoreTest, FolderInPlaceOfConfigIsLoggedAndRefusedPlainly) {
    fs::create_directories(config() / "x");
    SettingsStore store(config());
    EXPECT_EQ(store.load(), default_settings());
    // Something stands at the path, so it does not count as missing.
    EXPECT_FALSE(store.first_run());
    ASSERT_EQ(g_log.size(), 1u);
    EXPECT_NE(g_log[0].second.find("Is a directory (os error 21)"), std::string::npos)
        << g_log[0].second;
    // The log must name the failed read, not a parser's complaint about text that ended early.
    EXPECT_EQ(g_log[0].second.find("EOF"), std::string::npos) << g_log[0].second;
    auto r = store.write(default_settings());
    ASSERT_FALSE(r.ok());
    EXPECT_EQ(r.error(), "Is a directory (os error 21)");
    EXPECT_TRUE(fs::is_directory(config() / "x"));
    EXPECT_FALSE(fs::exists(dir_ / "config.json.bad"));
}

TEST_F(StoreTest, OnlyNotFoundCountsAsMissing) {
    // A path through a regular file: its metadata cannot be read, but it is not "not found".
    put("{}");
    // The parent of this path is a regular file, so the system answers "not a directory" rather
    // than "not found", and a write has no folder to work in.
    SettingsStore store(config() / "config.json");
    EXPECT_EQ(store.load(), default_settings());
    EXPECT_FALSE(store.first_run());
    EXPECT_FALSE(store.write(default_settings()).ok());
}

TEST_F(StoreTest, WriteReplacesFileThenCellThenCallsTheHook) {
    put("{\"note\": \"before\"}");
    SettingsStore store(config());
    std::vector<std::pair<std::string, std::string>> seen;
    // Held in a named local so that the subscription lasts until the end of the test.
    const shell::events::Subscription heard_writes =
        store.written().subscribe([&](const Settings& prev, const Settings& next) {
            seen.emplace_back(prev.note, next.note);
        });
    Settings s = store.load();
    s.note = "after";
    ASSERT_TRUE(store.write(s).ok());
    EXPECT_EQ(read(config()), settings_to_pretty_json(s));
    // A successful write leaves no temporary file behind.
    EXPECT_FALSE(fs::exists(dir_ / "config.json.tmp"));
    EXPECT_EQ(store.load().note, "after");
    ASSERT_EQ(seen.size(), 1u);
    EXPECT_EQ(seen[0], std::make_pair(std::string("before"), std::string("after")));
}

TEST_F(StoreTest, FailedWriteLeavesFileCellAndHookAlone) {
    put("{\"note\": \"before\"}");
    SettingsStore store(config());
    bool hooked = false;
    const shell::events::Subscription heard_writes =
        store.written().subscribe([&](const Settings&, const Settings&) { hooked = true; });
    // Loads first, so the record in memory is known before the write fails.
    EXPECT_EQ(store.load().note, "before");
    // The temporary file cannot be created where a folder of its name stands.
    fs::create_directories(dir_ / "config.json.tmp" / "x");
    Settings s = default_settings();
    s.note = "after";
    auto r = store.write(s);
    EXPECT_FALSE(r.ok());
    EXPECT_FALSE(r.error().empty());
    EXPECT_EQ(store.load().note, "before");
    EXPECT_EQ(read(config()), "{\"note\": \"before\"}");
    EXPECT_FALSE(hooked);
}

// With no load beforehand, write has to read the file itself; otherwise subscribers would be told
// a previous record that was never the stored one.
TEST_F(StoreTest, WritingBeforeAnyLoadLoadsTheOldFileFirst) {
    put("{\"note\": \"old\"}");
    SettingsStore store(config());
    std::string previous;
    const shell::events::Subscription heard_writes = store.written().subscribe(
        [&](const Settings& prev, const Settings&) { previous = prev.note; });
    Settings s = default_settings();
    s.note = "new";
    ASSERT_TRUE(store.write(s).ok());
    EXPECT_EQ(previous, "old");
    EXPECT_EQ(store.load().note, "new");
}

TEST_F(StoreTest, ConcurrentWritersLeaveFileAndCellWithTheSameRecord) {
    SettingsStore store(config());
    // The two notes differ in letter and length, so a mixture of two writes would show as a wrong
    // note or as text that does not parse.
    auto writer = [&store](const std::string& note) {
        Settings s = default_settings();
        s.note = note;
        for (int k = 0; k < 60; ++k) {
            s.builtinLayouts = static_cast<uint32_t>(k);
            EXPECT_TRUE(store.write(s).ok());
        }
    };
    std::thread a(writer, std::string(3000, 'a'));
    std::thread b(writer, std::string(5000, 'b'));
    std::thread readers([&store] {
        for (int k = 0; k < 200; ++k) {
            Settings s = store.load();
            // An empty note is allowed, since a reader may run before the first write.
            EXPECT_TRUE(s.note.empty() || s.note == std::string(3000, 'a') ||
                        s.note == std::string(5000, 'b'));
        }
    });
    a.join();
    b.join();
    readers.join();
    // Either writer may finish last; what matters is that disk and memory hold the same record.
    auto on_disk = parse_settings(read(config()));
    ASSERT_TRUE(on_disk.ok()) << on_disk.error();
    EXPECT_EQ(*on_disk, store.load());
    EXPECT_FALSE(fs::exists(dir_ / "config.json.tmp"));
}

// Two threads each change their own member of the stored record many times: with the read, the
// change and the write under one lock, no change of the one is undone by the other.
TEST_F(StoreTest, ConcurrentUpdatesLoseNothing) {
    put("{\"note\": \"\"}");
    SettingsStore store(config());
    constexpr int k_rounds = 150;
    std::thread counter([&] {
        for (int k = 0; k < k_rounds; ++k) {
            EXPECT_TRUE(store.update([](Settings& s) {
                ++s.builtinLayouts;
                return true;
            }));
        }
    });
    // Touched by the appender thread alone until it is joined, so it needs no lock.
    std::vector<uint64_t> appended;
    std::thread appender([&] {
        for (int k = 0; k < k_rounds; ++k) {
            uint64_t revision = 0;
            EXPECT_TRUE(store.update(
                [](Settings& s) {
                    s.note += 'x';
                    return true;
                },
                &revision));
            appended.push_back(revision);
        }
    });
    // Every write adds one to one of the two members, so a record and its revision read
    // together always agree on how many writes made it.
    std::thread reader([&] {
        for (int k = 0; k < 2 * k_rounds; ++k) {
            const StoredSettings now = store.stored();
            // After three counter updates and two appends, for example, the sum is 3 + 2 and the
            // revision is 5.
            EXPECT_EQ(now.settings->builtinLayouts - default_settings().builtinLayouts +
                          now.settings->note.size(),
                      now.revision);
        }
    });
    counter.join();
    appender.join();
    reader.join();
    Settings s = store.load();
    EXPECT_EQ(s.builtinLayouts, default_settings().builtinLayouts + k_rounds);
    EXPECT_EQ(s.note, std::string(k_rounds, 'x'));
    EXPECT_EQ(read(config()), settings_to_pretty_json(s));
    EXPECT_EQ(store.stored().revision, 2u * k_rounds);
    // Each update is told the revision of its own write: later writes, higher numbers.
    ASSERT_EQ(appended.size(), static_cast<size_t>(k_rounds));
    // Sorted and without equal neighbours means strictly rising.
    EXPECT_TRUE(std::is_sorted(appended.begin(), appended.end()) &&
                std::adjacent_find(appended.begin(), appended.end()) == appended.end());

    // A change that declines writes nothing and calls no hook.
    bool hooked = false;
    const shell::events::Subscription heard_writes =
        store.written().subscribe([&](const Settings&, const Settings&) { hooked = true; });
    // With the file gone, a write would show by bringing it back.
    fs::remove(config());
    uint64_t revision = 0;
    // Declining is not a failure: update still answers true.
    EXPECT_TRUE(store.update([](Settings&) { return false; }, &revision));
    EXPECT_FALSE(fs::exists(config()));
    EXPECT_FALSE(hooked);
    EXPECT_EQ(revision, 2u * k_rounds) << "the revision of the record left in place";
}

// The revision counts the writes that reached the cell: a failed write leaves it, and a store
// made afresh for the same file starts again at the record as loaded.
TEST_F(StoreTest, RevisionsCountTheWritesOfTheStore) {
    SettingsStore store(config());
    EXPECT_EQ(store.stored().revision, 0u);
    Settings a = default_settings();
    a.note = "a";
    uint64_t revision = 0;
    ASSERT_TRUE(store.write(a, &revision));
    EXPECT_EQ(revision, 1u);
    StoredSettings now = store.stored();
    EXPECT_EQ(now.revision, 1u);
    EXPECT_EQ(*now.settings, a);

    fs::create_directories(dir_ / "config.json.tmp" / "x");
    Settings b = a;
    b.note = "b";
    // Set to zero so that a number told by either failed call would show.
    revision = 0;
    EXPECT_FALSE(store.write(b, &revision));
    EXPECT_FALSE(store.update(
        [](Settings& s) {
            s.note = "c";
            return true;
        },
        &revision));
    EXPECT_EQ(revision, 0u) << "a failed write tells no revision";
    now = store.stored();
    EXPECT_EQ(now.revision, 1u);
    EXPECT_EQ(now.settings->note, "a");
    fs::remove_all(dir_ / "config.json.tmp");

    ASSERT_TRUE(store.update(
        [](Settings& s) {
            s.note = "d";
            return true;
        },
        &revision));
    // Two, not four: the failed write and the failed update used up no number.
    EXPECT_EQ(revision, 2u);
    EXPECT_EQ(store.stored().revision, 2u);
    EXPECT_EQ(SettingsStore(config()).stored().revision, 0u);
}

TEST_F(StoreTest, FirstLoadsFromManyThreadsReadOnce) {
    put("{\"note\": \"shared\"}");
    SettingsStore store(config());
    std::vector<std::thread> threads;
    std::vector<std::string> notes(8);
    for (size_t k = 0; k < notes.size(); ++k) {
        // k is captured by value because the loop moves on. Each thread fills its own element of a
        // vector that is already at full size.
        threads.emplace_back([&, k] { notes[k] = store.load().note; });
    }
    for (auto& t : threads) {
        t.join();
    }
    for (const auto& n : notes) {
        EXPECT_EQ(n, "shared");
    }
}

TEST_F(StoreTest, ProcessStoreKeepsConfigInTheDataFolderAndStartsAfreshForTests) {
    ::setenv("LOCALAPPDATA", (dir_ / "one").c_str(), 1);
    // The variable is set before the fresh start so that the new store's path lies in the new
    // folder.
    start_fresh_settings_store();
    EXPECT_EQ(settings_path(), dir_ / "one" / "Vyreshell" / "config.json");
    Settings s = load_settings();
    EXPECT_TRUE(first_run_flag());
    s.note = "process";
    // SetUp made dir_ alone, so the folders below it have to come from the code under test.
    ASSERT_TRUE(write_settings_file(s).ok());
    EXPECT_EQ(read(dir_ / "one" / "Vyreshell" / "config.json"), settings_to_pretty_json(s));
    ASSERT_TRUE(update_settings_file([](Settings& st) {
        st.whatsNewSeen = "seen";
        return true;
    }));
    EXPECT_EQ(load_settings().note, "process");
    EXPECT_EQ(load_settings().whatsNewSeen, "seen");

    // A reference, not a copy: the last check needs the old store to outlive the fresh start.
    SettingsStore& before = settings_store();
    ::setenv("LOCALAPPDATA", (dir_ / "two").c_str(), 1);
    start_fresh_settings_store();
    EXPECT_EQ(settings_store().path(), dir_ / "two" / "Vyreshell" / "config.json");
    EXPECT_EQ(load_settings(), default_settings());
    EXPECT_TRUE(first_run_flag());
    // A store taken before the fresh start still answers its own record.
    EXPECT_EQ(before.load().note, "process");
}
