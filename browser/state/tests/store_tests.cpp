/*
 * Checks the key-value store that keeps each key as one JSON file in the browser's data folder.
 * Each test opens its own simulated root, then goes through kv_write and kv_read, or places bytes
 * in the folder itself to see how damaged content reads. The expectations cover the exact bytes on
 * disk, the temporary file beside the real one, the fallback folder, failed writes and several
 * threads writing one key.
 */
#include <gtest/gtest.h>
#include <unistd.h>

#include <atomic>
#include <fstream>
#include <thread>

#include "base/file.h"
#include "browser/state/store.h"
#include "win/shell.h"
#include "win/sim/sim.h"

using browser::browser_data_dir;
using browser::kv_read;
using browser::kv_write;

namespace {

// Puts bytes in a key's file without going through kv_write, so a test can store content that
// kv_write would not produce. The stream is a temporary, so the file is flushed and closed before
// the next statement reads it.
void write_raw(const std::string& key, const std::string& bytes) {
    std::ofstream(browser_data_dir() / (key + ".json"), std::ios::binary) << bytes;
}

}  // namespace

TEST(KeyValueStore, ReadsWhatItWroteAndLeavesNoTemporaryFile) {
    win::sim::TestRoot root;
    EXPECT_EQ(browser_data_dir(),
              std::filesystem::path(*win::get_env("LOCALAPPDATA")) / "Vyrebrowser");
    const base::Json value = {{"tabs", {{{"url", "https://a.example/"}}}}, {"active", 0}};
    ASSERT_TRUE(kv_write("session", value).ok());
    EXPECT_EQ(kv_read("session"), value);
    EXPECT_FALSE(std::filesystem::exists(browser_data_dir() / "session.json.tmp"));
    // Compact, no byte-order mark.
    EXPECT_EQ(*base::read_file(browser_data_dir() / "session.json"),
              "{\"active\":0,\"tabs\":[{\"url\":\"https://a.example/\"}]}");
    EXPECT_FALSE(kv_read("todo").has_value());
}

TEST(KeyValueStore, DamagedOrTooDeepFilesReadAsAbsentAndByteOrderMarksAreIgnored) {
    win::sim::TestRoot root;
    // An empty optional means the read must report the key as absent. Two byte-order marks in a
    // row are skipped just like one, while text after a complete value spoils the whole file.
    struct Case {
        const char* bytes;
        std::optional<base::Json> read;
    } cases[] = {
        {"\xEF\xBB\xBF{\"a\":1}", base::Json{{"a", 1}}},
        {"\xEF\xBB\xBF\xEF\xBB\xBF[1]", base::Json{1}},
        {"not json", std::nullopt},
        {"{\"a\":\"\xFF\"}", std::nullopt},
        {"", std::nullopt},
        {"{\"a\":1} trailing", std::nullopt},
    };
    for (const auto& c : cases) {
        write_raw("settings", c.bytes);
        EXPECT_EQ(kv_read("settings"), c.read) << c.bytes;
    }
    // Nested deeper than any record: unreadable, like bad JSON, and nothing deep is handed on.
    const std::string deep = std::string(100000, '[') + std::string(100000, ']');
    // The brackets balance, so the text is well-formed JSON and only its depth of 100000 can make
    // the read fail.
    write_raw("settings", deep);
    EXPECT_FALSE(kv_read("settings").has_value());
}

TEST(KeyValueStore, WithoutLocalAppDataTheWorkingFolderHoldsTheKeys) {
    win::sim::TestRoot root;
    const auto saved = std::filesystem::current_path();
    const auto work = root.path() / "work";
    std::filesystem::create_directories(work);
    std::filesystem::current_path(work);
    // The environment and the working folder belong to the whole process, so both are saved here
    // and put back at the end. The checks in between use EXPECT, which does not leave the test, so
    // a failed one still reaches the restoring lines.
    const std::string local = *win::get_env("LOCALAPPDATA");
    ::unsetenv("LOCALAPPDATA");
    EXPECT_EQ(browser_data_dir(), std::filesystem::path("."));
    EXPECT_TRUE(kv_write("todo", base::Json{{"items", base::Json::array()}}).ok());
    EXPECT_TRUE(std::filesystem::exists(work / "todo.json"));
    EXPECT_TRUE(kv_read("todo").has_value());
    ::setenv("LOCALAPPDATA", local.c_str(), 1);
    std::filesystem::current_path(saved);
}

TEST(KeyValueStore, AFailedWriteKeepsTheOldFileAndSaysWhy) {
    win::sim::TestRoot root;
    ASSERT_TRUE(kv_write("bookmarks", base::Json{{"items", base::Json::array()}}).ok());
    // A folder where the temporary file goes stops the write even for a privileged user.
    std::filesystem::create_directory(browser_data_dir() / "bookmarks.json.tmp");
    auto failed = kv_write("bookmarks", base::Json{{"items", {1}}});
    ASSERT_FALSE(failed.ok());
    EXPECT_NE(failed.error().find("(os error "), std::string::npos) << failed.error();
    // The failed call carried a list with one element, so reading the empty list back shows that
    // the old file was left alone.
    EXPECT_EQ(kv_read("bookmarks"), (base::Json{{"items", base::Json::array()}}));
}

// Writers of one key from several threads (the history and download stores write from their
// own): each write must land whole, none may fail on another's temporary file.
TEST(KeyValueStore, ConcurrentWritersOfOneKeyNeverMixOrFail) {
    win::sim::TestRoot root;
    std::atomic<int> failures{0};
    std::vector<std::thread> writers;
    for (int t = 0; t < 4; ++t) {
        writers.emplace_back([t, &failures] {
            // Each writer fills its record with its own letter, 'a' + t, so writer 2 stores 65536
            // times 'c'. A file mixed from two writers would not match its own writer number.
            const base::Json value = {{"writer", t}, {"pad", std::string(64 * 1024, 'a' + t)}};
            for (int i = 0; i < 25; ++i) {
                if (!kv_write("history", value).ok()) {
                    ++failures;
                }
            }
        });
    }
    for (auto& w : writers) {
        w.join();
    }
    EXPECT_EQ(failures.load(), 0);
    auto last = kv_read("history");
    ASSERT_TRUE(last.has_value());
    // Which writer finishes last is open; the test takes the number from the file and asks only
    // that the padding agrees with it.
    const int t = last->at("writer").get<int>();
    EXPECT_EQ(last->at("pad"), std::string(64 * 1024, 'a' + t));
    EXPECT_FALSE(std::filesystem::exists(browser_data_dir() / "history.json.tmp"));
}
