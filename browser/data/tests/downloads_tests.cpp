/*
 * Drives the downloads list with a fake engine download and simulated Windows calls, checking the
 * list, the emitted events, downloads.json and the shell launches. A tracking test changes the
 * fake's facts and then calls one of its callbacks, because the code under test reads the facts
 * when it is called back. The list, the emitter and the cached settings outlive a single test, so
 * FreshDownloads clears them on both sides. Work put on the main queue runs when a test drains it,
 * which has to come before the checks that depend on it.
 */
#include <gtest/gtest.h>

#include <fstream>

#include "base/file.h"
#include "base/threads.h"
#include "browser/data/downloads.h"
#include "browser/state/settings.h"
#include "browser/state/store.h"
#include "framework/app.h"
#include "framework/headless/headless.h"
#include "win/paths.h"
#include "win/shell.h"
#include "win/sim/sim.h"

namespace browser::data {
namespace {

// What the engine would report; the test moves it and calls the callbacks.
class FakeDownload : public fw::Download {
  public:
    explicit FakeDownload(std::string name, int64_t total = -1) : name_(std::move(name)) {
        facts_.total = total;
    }
    std::string url() const override { return "https://files.test/" + name_; }
    std::string proposed_name() const override { return name_; }
    fw::DownloadFacts facts() const override { return facts_; }
    // Keeps the path in two places: accepted stays nullopt until this call, so a test can tell a
    // refused download from a started one, while facts_.path makes later facts() calls report the
    // target.
    void accept(const std::string& path) override {
        accepted = path;
        facts_.path = path;
    }
    void cancel() override { ++cancels; }
    void pause() override { ++pauses; }
    void resume() override { ++resumes; }

    // Public so that a test can set the next report. A change here tells nobody until the test
    // also calls on_bytes, on_paused_changed or on_state.
    fw::DownloadFacts facts_;
    std::optional<std::string> accepted;
    // Requests are only counted. The fake never moves its own state in answer, so a test can look
    // at the entry between the command and the engine's confirmation.
    int cancels = 0, pauses = 0, resumes = 0;

  private:
    std::string name_;
};

// The destructor body runs before the members go, so the simulated root, the app and the events
// are all still there while the last queued work is drained.
struct FreshDownloads {
    win::sim::TestRoot root;
    std::unique_ptr<fw::App> app;
    std::vector<std::string> events;
    // The progress test moves this clock by hand to step across the shortest interval between two
    // progress events.
    std::unique_ptr<base::ManualClock> clock = std::make_unique<base::ManualClock>(10'000);

    FreshDownloads() {
        base::mark_main_thread();
        // Leftover work from an earlier test has to run before the list is forgotten, or it could
        // still change the new list.
        base::drain_main_queue();
        forget_downloads();
        forget_cached_settings();
        fw::AppContext ctx;
        ctx.identity = {"Vyretest", "1.2.3", "org.vyre.test", "", "vyretest"};
        ctx.scheme = "vyretest";
        app = std::move(fw::AppBuilder().dialogs().build(std::move(ctx)).value());
        // The lambda holds this, so the emitter must be replaced before the fixture is gone; the
        // destructor does that first.
        set_download_emitter([this](const std::string& e) { events.push_back(e); });
    }
    ~FreshDownloads() {
        // Taken away before the drain, so that the last tasks report to nobody; the list is
        // forgotten after the drain because those tasks may still touch it.
        set_download_emitter(nullptr);
        base::drain_main_queue();
        forget_downloads();
        forget_cached_settings();
    }
    // With asking off, the target is accepted by the time this returns. With asking on, the main
    // queue must be drained first.
    std::shared_ptr<FakeDownload> start(const std::string& name, int64_t total = -1) {
        auto d = std::make_shared<FakeDownload>(name, total);
        track_download(*app, d);
        return d;
    }
};

std::string downloads_file_text() {
    auto text = base::read_file(browser_data_dir() / "downloads.json");
    return text ? *text : "<none>";
}

// A failed ASSERT_TRUE in a helper returns from the helper alone; the test goes on with its
// failure recorded.
void write_downloads(const std::string& text) {
    std::filesystem::create_directories(browser_data_dir());
    ASSERT_TRUE(base::write_file_atomic(browser_data_dir() / "downloads.json", text).ok());
}

Dl entry(uint64_t id, std::string state) {
    Dl d;
    d.id = id;
    d.state = std::move(state);
    return d;
}

TEST(Downloads, TheStrictReadingTurnsUnfinishedEntriesFailedAndKeepsABadFileAside) {
    struct Case {
        const char* text;
        const char* states;  // of the loaded list, oldest first; "" for an empty list
        bool bad;
    };
    // In the first case the fifth entry has no state and loads with an empty one, hence the
    // trailing space in the expected text. Entries may also be arrays, which may be short but hold
    // at most eight values. Ids reach the top of uint64_t and received the bottom of int64_t; one
    // past the int64_t maximum refuses the whole file.
    const Case cases[] = {
        {R"([{"id":1,"state":"progress"},{"id":2,"state":"paused"},{"id":3,"state":"asking"},)"
         R"({"id":4,"state":"done","other":{}},{"id":5}])",
         "failed failed failed done ", false},
        {R"([[7,"u","p","n",-5,-1,"done",9],[8]])", "done ", false},
        {R"([{"id":18446744073709551615,"received":-9223372036854775808,"state":"done"}])", "done",
         false},
        {R"([{"id":"1","state":"done"}])", "", true},
        {R"([{"id":-1}])", "", true},
        {R"([{"id":1.5}])", "", true},
        {R"([{"t":null}])", "", true},
        {R"([{"id":1,"id":2}])", "", true},
        {R"([[1,"u","p","n",0,0,"done",9,10]])", "", true},
        {R"([{"received":9223372036854775808}])", "", true},
        {R"({})", "", true},
    };
    for (const Case& c : cases) {
        FreshDownloads f;
        write_downloads(c.text);
        const auto newest = downloads_newest_first();
        std::string states;
        for (auto it = newest.rbegin(); it != newest.rend(); ++it) {
            // The space is left out only before the first entry, so an empty state stays visible:
            // "done" followed by "" gives "done ".
            states += (it == newest.rbegin() ? "" : " ") + it->state;
        }
        EXPECT_EQ(states, c.states) << c.text;
        EXPECT_EQ(std::filesystem::exists(browser_data_dir() / "downloads.json.bad"), c.bad)
            << c.text;
        // This holds for refused files too: the .bad file is an additional copy and the original
        // stays where it was.
        EXPECT_EQ(downloads_file_text(), c.text);  // loading never writes
    }
}

TEST(Downloads, ThreeHundredEntriesAtMostAndClearingKeepsTheUnfinished) {
    FreshDownloads f;
    // Ids 0 to 300 make 301 entries, so the oldest, id 0, is dropped and id 1 becomes the last of
    // the list.
    for (uint64_t i = 0; i < 301; ++i) {
        add_download(entry(i, "done"));
    }
    auto list = downloads_newest_first();
    ASSERT_EQ(list.size(), 300u);
    EXPECT_EQ(list.back().id, 1u);
    forget_downloads();
    // A file above the limit isn't cut to 300 when it is loaded. Adding one entry to these 500
    // pushes out one, so the size stays 500.
    std::string big = "[";
    for (int i = 0; i < 500; ++i) {
        big +=
            (i ? "," : "") + std::string(R"({"id":)") + std::to_string(i) + R"(,"state":"done"})";
    }
    write_downloads(big + "]");
    add_download(entry(1000, "progress"));
    EXPECT_EQ(downloads_newest_first().size(), 500u);

    forget_downloads();
    // Without the removal, the next call after forgetting would load the 500 entries again.
    std::filesystem::remove(browser_data_dir() / "downloads.json");
    for (const char* s : {"paused", "done", "asking", "failed", "", "cancelled", "progress"}) {
        // The ids run from 1 to 7, each taken from the current size of the list.
        add_download(entry(downloads_newest_first().size() + 1, s));
    }
    ASSERT_TRUE(clear_finished_downloads().ok());
    list = downloads_newest_first();
    // Paused, asking and progress survive, and the empty state is cleared with the finished ones.
    // The list is newest first, so "progress", added last, comes at index 0.
    ASSERT_EQ(list.size(), 3u);
    EXPECT_EQ(list[2].state, "paused");
    EXPECT_EQ(list[1].state, "asking");
    EXPECT_EQ(list[0].state, "progress");
    // Neither adding nor clearing emits an event.
    EXPECT_TRUE(f.events.empty());
}

TEST(Downloads, EventAndFileFormsKeepTheirKeyOrdersAndFinishingWritesFirst) {
    FreshDownloads f;
    // The event text lists the keys in the order of these fields, while the file text below has
    // them in alphabetical order.
    Dl d{12, "https://u/", "/p", "n", -1, -1, "progress", 99};
    EXPECT_EQ(dl_event_text(d),
              R"({"id":12,"url":"https://u/","path":"/p","name":"n","received":-1,"total":-1,)"
              R"("state":"progress","t":99})");
    add_download(d);
    EXPECT_TRUE(change_download(12, [](Dl& x) { x.received = 5; }));
    EXPECT_EQ(downloads_file_text(), "<none>");  // progress never writes
    std::string seen_file;
    set_download_emitter([&](const std::string&) { seen_file = downloads_file_text(); });
    EXPECT_TRUE(change_download(12, [](Dl& x) { x.state = "done"; }));
    EXPECT_EQ(seen_file,
              R"([{"id":12,"name":"n","path":"/p","received":5,"state":"done","t":99,"total":-1,)"
              R"("url":"https://u/"}])");
    EXPECT_FALSE(change_download(13, [](Dl& x) { x.state = "done"; }));
}

TEST(Downloads, IdsAreTheClockTimesAHundredPlusACounter) {
    const uint64_t a = next_download_id(5);
    const uint64_t b = next_download_id(5);
    EXPECT_EQ(a / 100, 5u);
    // The counter wraps within its two digits: after 599 comes 500, and (99 + 1) % 100 is 0. Both
    // ids still divide to 5.
    EXPECT_EQ((a % 100 + 1) % 100, b % 100);
}

TEST(Downloads, FreeNamesCountPastTheTakenOnesComparedTheWindowsWay) {
    win::sim::TestRoot root;
    const auto dir = root.path() / "dl";
    std::filesystem::create_directories(dir / "folder");
    auto touch = [&](const std::string& n) { std::ofstream(dir / n) << "x"; };
    touch("report.pdf");
    touch("report (1).pdf");
    touch("README");
    touch("archive.tar.gz");
    touch("Case.TXT");
    touch(".bashrc");
    touch("dot.");
    struct Case {
        const char* name;
        const char* want;
    };
    // The number goes before the last dot, so "archive.tar.gz" splits into "archive.tar" and
    // ".gz". A leading dot starts no extension, and a trailing dot is kept after the number. A
    // folder takes a name just as a file does, and "case.txt" gives way to "Case.TXT" but keeps
    // its own spelling.
    const Case cases[] = {
        {"report.pdf", "report (2).pdf"},
        {"README", "README (1)"},
        {"archive.tar.gz", "archive.tar (1).gz"},
        {"case.txt", "case (1).txt"},
        {"folder", "folder (1)"},
        {".bashrc", ".bashrc (1)"},
        {"dot.", "dot (1)."},
        {"fresh.bin", "fresh.bin"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(free_download_path(dir, c.name), dir / c.want) << c.name;
    }
    touch("many.bin");
    // With 1 to 999 all taken the count goes on to 1000, so the search has no limit at three
    // digits.
    for (int n = 1; n <= 999; ++n) {
        touch("many (" + std::to_string(n) + ").bin");
    }
    EXPECT_EQ(free_download_path(dir, "many.bin"), dir / "many (1000).bin");
}

TEST(Downloads, TrackingNamesThinsProgressAndFollowsTheEnginesStates) {
    FreshDownloads f;
    const auto folder = std::filesystem::path(win::get_env("USERPROFILE").value()) / "Downloads";
    std::filesystem::create_directories(folder);
    // Differs from the proposed name only in case, which is enough to push the download to "report
    // (1).pdf".
    std::ofstream(folder / "Report.PDF") << "x";
    auto d = f.start("report.pdf");
    ASSERT_TRUE(d->accepted);
    EXPECT_EQ(*d->accepted, (folder / "report (1).pdf").string());
    auto list = downloads_newest_first();
    ASSERT_EQ(list.size(), 1u);
    // The entry keeps the proposed name although the accepted path carries the number.
    EXPECT_EQ(list[0].name, "report.pdf");
    EXPECT_EQ(list[0].state, "progress");
    EXPECT_EQ(list[0].total, -1);
    const uint64_t id = list[0].id;
    ASSERT_EQ(f.events.size(), 1u);

    d->facts_.received = 10;
    d->on_bytes();  // the first is always sent
    f.clock->advance(150);
    d->facts_.received = 20;
    d->on_bytes();  // dropped
    // 150 + 50 makes 200 since the last event sent, so the next one is due. The dropped call
    // didn't restart the wait, or only 50 would have passed.
    f.clock->advance(50);
    d->facts_.received = 30;
    d->facts_.total = 0;
    d->on_bytes();
    // One event from the start, then the first and third progress calls.
    ASSERT_EQ(f.events.size(), 3u);
    EXPECT_NE(f.events[2].find(R"("received":30,"total":0,)"), std::string::npos);

    // Pause: the command asks; the entry changes when the engine confirms.
    ASSERT_TRUE(download_action(id, "pause").ok());
    base::drain_main_queue();
    EXPECT_EQ(d->pauses, 1);
    EXPECT_EQ(downloads_newest_first()[0].state, "progress");
    d->facts_.paused = true;
    d->on_paused_changed();
    EXPECT_EQ(downloads_newest_first()[0].state, "paused");
    ASSERT_TRUE(download_action(id, "resume").ok());
    base::drain_main_queue();
    EXPECT_EQ(d->resumes, 1);
    d->facts_.paused = false;
    d->on_paused_changed();
    EXPECT_EQ(downloads_newest_first()[0].state, "progress");

    // A lost connection the engine can take up again reads "paused"; a total of 0 or less never
    // replaces a known one.
    d->facts_.total = 500;
    // Interrupted alone doesn't decide the word: with resumable set the entry reads "paused", and
    // without it, as in the loop below, "failed".
    d->facts_.state = fw::DownloadState::Interrupted;
    d->facts_.resumable = true;
    d->on_state();
    EXPECT_EQ(downloads_newest_first()[0].state, "paused");
    EXPECT_EQ(downloads_newest_first()[0].total, 500);
    d->facts_.total = -1;
    d->facts_.state = fw::DownloadState::Completed;
    d->facts_.received = 500;
    d->on_state();
    EXPECT_EQ(downloads_newest_first()[0].state, "done");
    EXPECT_EQ(downloads_newest_first()[0].total, 500);
    EXPECT_NE(downloads_file_text().find(R"("state":"done")"), std::string::npos);
    ASSERT_TRUE(download_action(id, "cancel").ok());  // no live operation any more
    base::drain_main_queue();
    EXPECT_EQ(d->cancels, 0);

    struct End {
        fw::DownloadState state;
        bool resumable;
        const char* word;
    };
    for (const End& e : {End{fw::DownloadState::Cancelled, false, "cancelled"},
                         End{fw::DownloadState::Interrupted, false, "failed"}}) {
        // Nothing is ever written at the accepted path, so the same name can be used in both
        // rounds.
        auto other = f.start("other.bin", 100);
        other->facts_.state = e.state;
        other->facts_.resumable = e.resumable;
        other->on_state();
        EXPECT_EQ(downloads_newest_first()[0].state, e.word);
        EXPECT_EQ(downloads_newest_first()[0].total, 100);
    }
}

TEST(Downloads, AskingOpensTheSaveDialogAndDismissingCancelsOnce) {
    FreshDownloads f;
    Core core = default_core_settings();
    core.downloads.ask = true;
    // A folder of spaces counts as not set, so the dialog still starts in Downloads.
    core.downloads.folder = "   ";
    set_cached_settings(core);
    // The answer has to be waiting before the download starts, since tracking is what opens the
    // dialog. No value means that the dialog was dismissed.
    fw::headless::answer_next_save(*f.app, std::nullopt);
    auto d = f.start("a.zip");
    base::drain_main_queue();
    EXPECT_FALSE(d->accepted);
    // The fake never reports Cancelled by itself, so the entry's "cancelled" comes from the
    // dismissal and not from an engine callback.
    EXPECT_EQ(d->cancels, 1);
    ASSERT_EQ(f.events.size(), 2u);
    EXPECT_NE(f.events[0].find(R"("state":"asking")"), std::string::npos);
    EXPECT_NE(f.events[1].find(R"("state":"cancelled")"), std::string::npos);
    EXPECT_NE(downloads_file_text().find("cancelled"), std::string::npos);
    const auto asked = fw::headless::dialogs(*f.app);
    ASSERT_EQ(asked.size(), 1u);
    EXPECT_TRUE(asked[0].options.default_path.ends_with("Downloads/a.zip"))
        << asked[0].options.default_path;

    // The chosen path is accepted as it is, though its folder "x" doesn't exist, and its last part
    // replaces the proposed name. Asking is still on from the settings above.
    const std::string chosen = (f.root.path() / "x" / "y.bin").string();
    fw::headless::answer_next_save(*f.app, chosen);
    auto e = f.start("b.zip");
    base::drain_main_queue();
    ASSERT_TRUE(e->accepted);
    EXPECT_EQ(*e->accepted, chosen);
    EXPECT_EQ(downloads_newest_first()[0].name, "y.bin");
    EXPECT_EQ(downloads_newest_first()[0].state, "progress");
}

TEST(Downloads, CommandsActOnTheListAndOnlyOnEntriesItHolds) {
    FreshDownloads f;
    add_download(Dl{1, "u", "/tmp/with space/a.txt", "a.txt", 0, 0, "done", 1});
    add_download(Dl{2, "u", "/nowhere/b.txt", "b.txt", 0, 0, "done", 2});
    EXPECT_EQ(download_action(1, "delete").error(), "unknown action");
    ASSERT_TRUE(download_action(1, "show").ok());
    const auto launched = win::sim::launches();
    ASSERT_FALSE(launched.empty());
    EXPECT_EQ(launched.back()["file"], "explorer.exe");
    // The path holds a space, and splitting the parameters must still give one argument.
    EXPECT_EQ(win::split_arguments(launched.back()["params"].get<std::string>()),
              std::vector<std::string>{"/select,/tmp/with space/a.txt"});
    const size_t before = win::sim::launches().size();
    // An id the list doesn't hold is no error; the unchanged launch count shows that nothing was
    // started.
    EXPECT_TRUE(download_action(99, "show").ok());
    EXPECT_TRUE(download_action(99, "open").ok());
    EXPECT_EQ(win::sim::launches().size(), before);
    // Makes the shell call fail, so that the error text naming the entry's path can be checked.
    win::sim::fail_call("ShellExecuteW", 2);
    EXPECT_EQ(download_action(2, "open").error(), "Couldn't open /nowhere/b.txt");
    ASSERT_TRUE(download_action(77, "remove").ok());
    EXPECT_NE(downloads_file_text(), "<none>");  // written even when nothing was removed
    ASSERT_TRUE(download_action(1, "remove").ok());
    EXPECT_EQ(downloads_newest_first().size(), 1u);
    EXPECT_TRUE(f.events.empty());
}

}  // namespace
}  // namespace browser::data
