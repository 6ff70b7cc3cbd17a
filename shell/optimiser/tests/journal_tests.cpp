/*
 * Pins down how the change journal is stored and updated: the bytes it writes, what it makes of
 * odd or damaged files, the id and time it stamps on entries, and which entries count as open.
 * Several tests put raw bytes into the file and then read the outcome through the journal service,
 * or change the journal through the service and compare the file's text. Others cover writers that
 * overlap and updates that must touch one entry or nothing at all.
 */
#include <gtest/gtest.h>

#include <regex>
#include <thread>

#include "base/file.h"
#include "base/json.h"
#include "shell/optimiser/runner.h"
#include "shell/services/journal.h"
#include "win/sim/sim.h"

namespace shell::optimiser {
namespace {

using base::Json;

class Journal : public ::testing::Test {
  protected:
    // GoogleTest builds a new fixture object for each test, so each gets its own root. Tests that
    // record one change and then read entry 0 rely on starting without a journal.
    win::sim::TestRoot root_;

    // Goes around the journal service, so damaged bytes arrive exactly as given. A failed
    // assertion here ends only this helper, not the calling test.
    static void put_file(const std::string& bytes) {
        ASSERT_TRUE(base::write_file_atomic(services::changes_path(), bytes).ok());
    }
    static std::string file_text() { return base::read_file(services::changes_path()).value(); }
};

TEST_F(Journal, WritesPrettyJsonWithKeysInByteOrderAndNoTrailingBreak) {
    struct Case {
        std::vector<Json> entries;
        std::string bytes;
    };
    // "Zed" comes before "kind" because capital letters have smaller byte values. The split
    // literals join into one line of two spaces and a closing brace. Entries that are not objects
    // are written as they are.
    const Case cases[] = {
        {{}, "[]"},
        {{Json{{"tweak", "app:cursors"}, {"kind", "cursors"}, {"Zed", nullptr}}},
         "[\n  {\n    \"Zed\": null,\n    \"kind\": \"cursors\",\n    \"tweak\": \"app:cursors\"\n "
         " "
         "}\n]"},
        {{Json("just text"), Json(3)}, "[\n  \"just text\",\n  3\n]"},
    };
    for (const auto& c : cases) {
        ASSERT_TRUE(services::save_changes(c.entries).ok());
        EXPECT_EQ(file_text(), c.bytes);
    }
}

TEST_F(Journal, ReadsWhateverTheFileHoldsAsAListAndNeverFails) {
    struct Case {
        const char* bytes;  // nullptr: no file
        Json entries;
    };
    // A single value other than null becomes a list of one. EF BB BF is the UTF-8 byte order mark,
    // and even two in a row are skipped.
    const Case cases[] = {
        {nullptr, Json::array()},
        {"", Json::array()},
        {"null", Json::array()},
        {"not json", Json::array()},
        {"[1, {\"kind\": \"x\"}]", Json::parse(R"([1, {"kind": "x"}])")},
        {"\xEF\xBB\xBF\xEF\xBB\xBF[true]", Json::parse("[true]")},
        {"{\"kind\": \"one\"}", Json::parse(R"([{"kind": "one"}])")},
        {"\"text\"", Json::parse(R"(["text"])")},
    };
    for (const auto& c : cases) {
        // Removed before each case, so that the case without a file does not see what an earlier
        // one left.
        std::filesystem::remove(services::changes_path());
        if (c.bytes) {
            put_file(c.bytes);
        }
        EXPECT_EQ(Json(services::load_changes()), c.entries) << (c.bytes ? c.bytes : "(no file)");
    }
}

TEST_F(Journal, RecordsWithItsOwnIdTimeAndUndoneAppendedAtTheEnd) {
    // Minutes from UTC: 150 is 2 hours and 30 minutes, which must show up as "-02:30" at the end
    // of the time.
    win::sim::set_local_time_offset(-150);
    put_file(R"({"kind": "older"})");
    // The entry brings its own "undone" and "id"; both must be replaced, or a new change could
    // start out closed or under a foreign id.
    ASSERT_TRUE(
        services::record_change(Json{{"kind", "cursors"}, {"undone", true}, {"id", "mine"}}).ok());
    auto entries = services::load_changes();
    ASSERT_EQ(entries.size(), 2u);
    EXPECT_EQ(entries[0]["kind"], "older");
    const Json& e = entries[1];
    EXPECT_EQ(e["undone"], false);
    std::smatch m;
    const std::string id = e["id"];
    ASSERT_TRUE(std::regex_match(id, m, std::regex(R"(app-([1-9][0-9]*)-(0|[1-9][0-9]*))"))) << id;
    // The second number is the nanoseconds within the second, cut to steps of 100, so its last two
    // digits are zero.
    EXPECT_EQ(std::stoll(m[2]) % 100, 0);
    const std::string ts = e["ts"];
    EXPECT_TRUE(
        std::regex_match(ts, std::regex(R"(\d{4}-\d{2}-\d{2}T\d{2}:\d{2}:\d{2}\.\d{7}-02:30)")))
        << ts;
}

TEST_F(Journal, IdsCountFrom1970InHundredNanosecondSteps) {
    using std::chrono::nanoseconds;
    // Times before 1970 count as 1970. 1'500'000'199 ns is 1 second and 500'000'199 ns, and the
    // rest is cut down to 500000100, not rounded.
    EXPECT_EQ(services::change_id(nanoseconds(-5'000'000'000)), "app-0-0");
    EXPECT_EQ(services::change_id(nanoseconds(0)), "app-0-0");
    EXPECT_EQ(services::change_id(nanoseconds(1'500'000'199)), "app-1-500000100");
    EXPECT_EQ(services::change_id(nanoseconds(1'700'000'000'000'000'050)), "app-1700000000-0");
}

TEST_F(Journal, RecordsWithAnEmptyTimeWhenPowerShellCannotStart) {
    // The time text comes from PowerShell, but a change matters more than its time: the entry is
    // still recorded, with "ts" empty.
    win::sim::fail_call("CreateProcessW:POWERSHELL", 2);
    ASSERT_TRUE(services::record_change(Json{{"kind", "x"}}).ok());
    EXPECT_EQ(services::load_changes().at(0)["ts"], "");
}

TEST_F(Journal, KeepsADamagedJournalAsBadBeforeReplacingIt) {
    struct Case {
        std::string before;
        bool kept;
    };
    // Only content that fails to parse is worth keeping. Blank text and an empty list hold no
    // entries, so no copy is made.
    const Case cases[] = {
        {"[{\"kind\": \"cursors\", \"undone\": fal", true},
        {"\xEF\xBB\xBF{oops", true},
        {" \r\n\t", false},
        {"[]", false},
    };
    for (const auto& c : cases) {
        auto bad = services::changes_path();
        bad += ".bad";
        // A copy left by the previous case would make the check below pass or fail for the wrong
        // reason.
        std::filesystem::remove(bad);
        put_file(c.before);
        ASSERT_TRUE(services::record_change(Json{{"kind", "new"}}).ok());
        EXPECT_EQ(services::load_changes().size(), 1u);
        EXPECT_EQ(std::filesystem::exists(bad), c.kept) << c.before;
        if (c.kept) {
            EXPECT_EQ(base::read_file(bad).value(), c.before);
        }
    }
}

TEST_F(Journal, EightThreadsRecordingAtOnceLoseNoEntry) {
    constexpr int k_threads = 8, k_each = 4;
    std::vector<std::thread> threads;
    for (int t = 0; t < k_threads; ++t) {
        threads.emplace_back([t] {
            for (int i = 0; i < k_each; ++i) {
                // The numbers cannot collide, since i stays below 100: thread 3 writes 300 to 303.
                // The set must therefore end with 32 members, and an entry overwritten by another
                // thread would leave it smaller.
                ASSERT_TRUE(services::record_change(Json{{"kind", "t"}, {"n", t * 100 + i}}).ok());
            }
        });
    }
    for (auto& t : threads) {
        t.join();
    }
    std::set<int> seen;
    for (const auto& e : services::load_changes()) {
        seen.insert(e["n"].get<int>());
    }
    EXPECT_EQ(seen.size(), size_t{k_threads * k_each});
}

TEST_F(Journal, AnApplyRunningWhileTheShellRecordsKeepsBoth) {
    put_file(R"([{"kind": "older"}])");
    {
        // The script's run holds the scripts' turn; the shell's own writers do not wait for it.
        auto turn = script_turn();
        ASSERT_TRUE(services::record_change(Json{{"kind", "wallpaper"}}).ok());
        // Just before it writes, the script reads the file again and appends its entries to
        // what it finds there, as another process replacing the file would.
        auto now = base::parse_json(file_text()).value();
        now.push_back(Json{{"kind", "registry"}, {"id", "5f0c8a1e"}});
        put_file(base::dump_pretty(now));
    }
    // The shell reads the file afresh for each change, so the script's entries stay too.
    ASSERT_TRUE(services::record_change(Json{{"kind", "cursors"}}).ok());
    std::vector<std::string> kinds;
    for (const auto& e : services::load_changes()) {
        kinds.push_back(e["kind"]);
    }
    // A writer working from a stale copy of the file would drop "wallpaper" or "registry"; the
    // order shows that each one appended.
    EXPECT_EQ(kinds, (std::vector<std::string>{"older", "wallpaper", "registry", "cursors"}));
}

TEST_F(Journal, AnEntryIsOpenUnlessUndoneIsTrue) {
    struct Case {
        const char* entry;
        bool open;
    };
    // Only the boolean true closes an entry; the text "true" and the number 1 do not. The kind
    // must be a string and match in case, and an entry that is not an object never counts.
    const Case cases[] = {
        {R"({"kind": "cursors"})", true},
        {R"({"kind": "cursors", "undone": false})", true},
        {R"({"kind": "cursors", "undone": "true"})", true},
        {R"({"kind": "cursors", "undone": 1})", true},
        {R"({"kind": "cursors", "undone": true})", false},
        {R"({"kind": "Cursors"})", false},
        {R"({"kind": ["cursors"]})", false},
        {R"(["cursors"])", false},
    };
    for (const auto& c : cases) {
        ASSERT_TRUE(services::save_changes({Json::parse(c.entry)}).ok());
        EXPECT_EQ(services::has_open_change("cursors"), c.open) << c.entry;
    }
    std::filesystem::remove(services::changes_path());
    EXPECT_FALSE(services::has_open_change("cursors"));
}

TEST_F(Journal, RecordsOnceWhileItsKindIsOpen) {
    // An undone entry of the same kind does not stand in the way of a new one.
    ASSERT_TRUE(services::save_changes({Json{{"kind", "soundscheme"}, {"undone", true}}}).ok());
    EXPECT_EQ(services::record_change_unless_open(Json{{"kind", "soundscheme"}, {"n", 1}}).value(),
              true);
    // False means that nothing was recorded, because entry 1 is still open; it is not a failure.
    EXPECT_EQ(services::record_change_unless_open(Json{{"kind", "soundscheme"}, {"n", 2}}).value(),
              false);
    EXPECT_EQ(services::record_change_unless_open(Json{{"kind", "cursors"}, {"n", 3}}).value(),
              true);
    auto entries = services::load_changes();
    ASSERT_EQ(entries.size(), 3u);
    EXPECT_EQ(entries[1]["n"], 1);
    EXPECT_EQ(entries[2]["n"], 3);
}

TEST_F(Journal, CompletesOnlyTheNewestOpenCursorEntryMissingItsBaseSize) {
    // Entry 3 is the one to complete: 4 is of another kind, 2 is undone and 0 is older. Entry 0
    // lacks the size too and must stay that way, even on the second run.
    const Json before = Json::parse(R"([
        {"kind": "cursors", "previous": {"Arrow": ""}},
        {"kind": "other", "previous": {}},
        {"kind": "cursors", "undone": true, "previous": {"Arrow": ""}},
        {"kind": "cursors", "previous": {"Arrow": "x"}},
        {"kind": "soundscheme", "previous": {}}
    ])");
    ASSERT_TRUE(services::save_changes(before.get<std::vector<Json>>()).ok());
    ASSERT_TRUE(services::complete_cursor_base_size(48).ok());
    Json after = before;
    after[3]["previous"]["CursorBaseSize"] = 48;
    EXPECT_EQ(Json(services::load_changes()), after);

    // Done once: a later run finds the member and leaves the journal alone, even for null.
    ASSERT_TRUE(services::complete_cursor_base_size(std::nullopt).ok());
    EXPECT_EQ(Json(services::load_changes()), after);

    ASSERT_TRUE(
        services::save_changes({Json::parse(R"({"kind": "cursors", "previous": {}})")}).ok());
    // Without a known size the member is still written, as null, so the entry counts as completed
    // from then on.
    ASSERT_TRUE(services::complete_cursor_base_size(std::nullopt).ok());
    EXPECT_EQ(services::load_changes().at(0)["previous"],
              Json::parse(R"({"CursorBaseSize": null})"));
}

TEST_F(Journal, AnUpdateThatFailsOrDeclinesWritesNothing) {
    put_file("[1]");
    // The callback edits the list before it fails, which shows that its edits are thrown away and
    // its error is passed on.
    auto refused = services::update_changes([](std::vector<Json>& e) -> base::Result<bool> {
        e.push_back(2);
        return base::err("no");
    });
    EXPECT_EQ(refused.error(), "no");
    ASSERT_TRUE(services::update_changes([](std::vector<Json>& e) -> base::Result<bool> {
                    e.push_back(3);
                    return false;
                }).ok());
    // The compact form matters: a save would have written "[\n  1\n]", so even rewriting the same
    // entries would be noticed.
    EXPECT_EQ(file_text(), "[1]");
}

}  // namespace
}  // namespace shell::optimiser
