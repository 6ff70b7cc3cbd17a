#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <pthread.h>
#include <atomic>
#include <condition_variable>
#include <filesystem>
#include <fstream>
#include <future>
#include <limits>
#include <mutex>
#include <thread>

#include "base/codec_bytes.h"
#include "base/file.h"
#include "base/json.h"
#include "base/threads.h"
#include "base/time.h"
#include "base/url_text.h"
#include "base/utf.h"
#include "tests/support/temp_dir.h"

namespace fs = std::filesystem;

TEST(Time, FormatsUtcAcrossCalendarEdges) {
    struct Case {
        int64_t secs;
        const char* text;
    } cases[] = {
        {0, "1970-01-01 00:00:00Z"},          {-5, "1970-01-01 00:00:00Z"},
        {951782400, "2000-02-29 00:00:00Z"},  {1735689599, "2024-12-31 23:59:59Z"},
        {4102444800, "2100-01-01 00:00:00Z"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(base::utc_text(c.secs), c.text) << c.secs;
    }
}

TEST(Bytes, Base64RoundTripsAndRejectsBadText) {
    for (const std::string& s : std::vector<std::string>{"", "f", "fo", "foo", "foob", "fooba",
                                                         "foobar", std::string("\0\xff", 2)}) {
        auto enc = base::base64_encode(s);
        auto dec = base::base64_decode(enc);
        ASSERT_TRUE(dec.has_value()) << enc;
        EXPECT_EQ(*dec, s);
    }
    EXPECT_EQ(base::base64_encode("foobar"), "Zm9vYmFy");
    EXPECT_FALSE(base::base64_decode("Zm9").has_value());
    EXPECT_FALSE(base::base64_decode("Zm=v").has_value());
    EXPECT_FALSE(base::base64_decode("Zm9v!A==").has_value());
}

TEST(Bytes, Sha256OfKnownText) {
    EXPECT_EQ(base::hex_lower(base::sha256("abc")),
              "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad");
}

// The three encodings differ only in which marks stay and in the blank; bytes above 0x7f and
// the reserved marks always go as %XX.
TEST(UrlText, EachEncodingKeepsItsOwnMarks) {
    const std::string text = "a b*~'()!/?&=%\xc3\xa9-._";
    EXPECT_EQ(base::form_encode(text), "a+b*%7E%27%28%29%21%2F%3F%26%3D%25%C3%A9-._");
    EXPECT_EQ(base::percent_encode_unreserved(text),
              "a%20b%2A~%27%28%29%21%2F%3F%26%3D%25%C3%A9-._");
    EXPECT_EQ(base::encode_uri_component(text), "a%20b*~'()!%2F%3F%26%3D%25%C3%A9-._");
    EXPECT_EQ(base::percent_encode(std::string_view("\0x", 2), "", true), "%00x");
    EXPECT_EQ(base::percent_encode_unreserved("Aé-_.~/ "), "A%C3%A9-_.~%2F%20");
}

TEST(Utf, LowerCasesFullUnicodeAndCutsByScalarValues) {
    EXPECT_EQ(base::to_lower("EXPLORER.EXE"), "explorer.exe");
    EXPECT_EQ(base::to_lower("ΑΒΓ Ä"), "αβγ ä");
    EXPECT_EQ(base::utf8_length("aé€😀"), 4u);
    EXPECT_EQ(base::utf8_prefix("aé€😀", 3), "aé€");
    EXPECT_EQ(base::utf16_to_utf8(base::utf8_to_utf16("aé€😀")), "aé€😀");
    EXPECT_FALSE(base::is_valid_utf8("\xc3("));
}

TEST(Utf, WtfEightCarriesLoneSurrogatesBothWays) {
    struct Case {
        std::u16string units;
        std::string wtf8;
        std::string utf8;  // the lossy conversion of the same units
    };
    const Case cases[] = {
        {u"a\u00e9\u20ac", "a\xc3\xa9\xe2\x82\xac", "a\xc3\xa9\xe2\x82\xac"},
        {u"\U0001F600", "\xf0\x9f\x98\x80", "\xf0\x9f\x98\x80"},
        {{u'x', char16_t(0xD800)}, "x\xed\xa0\x80", "x\xef\xbf\xbd"},
        {{char16_t(0xDFFF), u'y'}, "\xed\xbf\xbfy", "\xef\xbf\xbdy"},
        // A low unit before a high one is no pair: two lone surrogates.
        {{char16_t(0xDC00), char16_t(0xD83D)},
         "\xed\xb0\x80\xed\xa0\xbd",
         "\xef\xbf\xbd\xef\xbf\xbd"},
        {{u'a', u'\0', u'b'}, std::string("a\0b", 3), std::string("a\0b", 3)},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(base::utf16_to_wtf8(c.units), c.wtf8);
        EXPECT_EQ(base::wtf8_to_utf16(c.wtf8), c.units);
        EXPECT_EQ(base::utf16_to_utf8(base::wtf8_to_utf16(c.wtf8)), c.utf8);
    }
    // Bytes that are neither UTF-8 nor a surrogate's form are replaced, one U+FFFD each.
    EXPECT_EQ(base::wtf8_to_utf16("\xc3(\xff"), u"\uFFFD(\uFFFD");
}

namespace {

// Each test's folder is named for what it tries.
struct TempDir : test_support::TempDir {
    explicit TempDir(const std::string& name) : test_support::TempDir("vyre-base-" + name) {}
};

}  // namespace

TEST(AtomicFile, ReplacesTargetAndLeavesNoTemporary) {
    TempDir dir("replace");
    auto target = dir.path / "x.json";
    ASSERT_TRUE(base::write_file_atomic(target, "one"));
    ASSERT_TRUE(base::write_file_atomic(target, "two"));
    EXPECT_EQ(*base::read_file(target), "two");
    ASSERT_TRUE(base::write_file_atomic(target, "three", ".tmp"));
    EXPECT_EQ(*base::read_file(target), "three");
    ASSERT_TRUE(base::replace_file(target, "four"));
    EXPECT_EQ(*base::read_file(target), "four");
    EXPECT_EQ(dir.entries(), 1u);

    auto missing = base::write_file_atomic(dir.path / "missing" / "y.json", "z");
    EXPECT_EQ(missing.error(), "No such file or directory (os error 2)");
    // A folder in the target's place: the rename refuses it and nothing is left behind.
    fs::create_directories(dir.path / "folder" / "inside");
    EXPECT_EQ(base::write_file_atomic(dir.path / "folder", "z").error(),
              "Is a directory (os error 21)");
    EXPECT_EQ(base::write_file_atomic(dir.path / "folder", "z", ".tmp").error(),
              "Is a directory (os error 21)");
    EXPECT_EQ(base::replace_file(dir.path / "folder", "z").error(), "Is a directory (os error 21)");
    EXPECT_EQ(dir.entries(), 2u);

    EXPECT_FALSE(base::read_file(dir.path / "nope").ok());
    auto folder = base::read_file(dir.path / "folder");
    ASSERT_FALSE(folder.ok());
    EXPECT_NE(folder.error().find("Is a directory (os error 21)"), std::string::npos)
        << folder.error();
}

// What a file or a page names may be anything: only a regular file within the limit is read, and
// a pipe with no writer or a device is refused at once instead of being waited on.
TEST(RegularFile, ReadsOnlyAPlainFileWithinTheLimit) {
    TempDir dir("regular");
    const fs::path file = dir.path / "a.txt";
    ASSERT_TRUE(base::write_file_atomic(file, "12345"));
    const fs::path fifo = dir.path / "pipe";
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    fs::create_directories(dir.path / "folder");
    fs::create_symlink(file, dir.path / "link");
    struct Case {
        fs::path path;
        uint64_t limit;
        std::string want;  // the bytes, or the end of the error
    } cases[] = {
        {file, 5, "12345"},
        {dir.path / "link", 5, "12345"},
        {file, 4, "it is larger than 4 bytes"},
        {fifo, 100, "it is not a regular file"},
        {"/dev/zero", 100, "it is not a regular file"},
        {"/dev/tty", 100, ""},  // no terminal here, or not a regular file: refused either way
        {dir.path / "folder", 100, "Is a directory (os error 21)"},
        {dir.path / "missing", 100, "No such file or directory (os error 2)"},
    };
    for (const Case& c : cases) {
        auto got = base::read_regular_file(c.path, c.limit);
        if (c.want == "12345") {
            ASSERT_TRUE(got) << c.path << ": " << got.error();
            EXPECT_EQ(*got, c.want);
        } else {
            ASSERT_FALSE(got) << c.path;
            EXPECT_TRUE(got.error().ends_with(c.want)) << got.error();
        }
    }
}

// A page may name anything as the file to write: a new or regular file (through a link too) is
// written in place, while a pipe with no reader, a device or a folder is refused at once with
// nothing written; writable_target refuses the same for a writer that renames over the target.
TEST(RegularFile, WritesOnlyANewOrPlainFile) {
    TempDir dir("regular-write");
    const fs::path file = dir.path / "a.json";
    ASSERT_TRUE(base::write_file_atomic(file, "old contents"));
    const fs::path fifo = dir.path / "pipe";
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    fs::create_directories(dir.path / "folder");
    fs::create_symlink(file, dir.path / "link");
    fs::create_symlink("/dev/null", dir.path / "null");
    struct Case {
        fs::path path;
        std::string want;  // empty when written, else the end of the error
    } cases[] = {
        {file, ""},
        {dir.path / "link", ""},
        {dir.path / "new.json", ""},
        {fifo, "it is not a regular file"},
        {dir.path / "null", "it is not a regular file"},
        {"/dev/zero", "it is not a regular file"},
        {dir.path / "folder", "Is a directory (os error 21)"},
        {dir.path / "no" / "x.json", "No such file or directory (os error 2)"},
    };
    for (const Case& c : cases) {
        auto target = base::writable_target(c.path);
        auto wrote = base::write_regular_file(c.path, "new");
        if (c.want.empty()) {
            EXPECT_TRUE(target) << c.path << ": " << target.error();
            ASSERT_TRUE(wrote) << c.path << ": " << wrote.error();
            EXPECT_EQ(base::read_file(c.path).value(), "new");
        } else {
            ASSERT_FALSE(wrote) << c.path;
            EXPECT_TRUE(wrote.error().starts_with("cannot write " + c.path.string() + ": "))
                << wrote.error();
            EXPECT_TRUE(wrote.error().ends_with(c.want)) << wrote.error();
            if (c.want != "No such file or directory (os error 2)") {
                EXPECT_FALSE(target) << c.path;
            }
        }
    }
    // A log line is added at the end, and refused where a whole file is.
    ASSERT_TRUE(base::append_regular_file(file, "+1"));
    EXPECT_EQ(base::read_file(file).value(), "new+1");
    EXPECT_TRUE(base::append_regular_file(fifo, "x").error().ends_with("it is not a regular file"));
    EXPECT_TRUE(fs::is_fifo(fifo));
    EXPECT_TRUE(fs::is_symlink(dir.path / "null"));
}

TEST(AtomicFile, ConcurrentWritersNeverInterleave) {
    TempDir dir("threads");
    auto target = dir.path / "c.json";
    std::vector<std::thread> ts;
    for (int i = 0; i < 8; ++i) {
        ts.emplace_back([&, i] {
            std::string body(100000, static_cast<char>('a' + i));
            for (int k = 0; k < 5; ++k) {
                ASSERT_TRUE(i % 2 ? base::write_file_atomic(target, body)
                                  : base::write_file_atomic(target, body, ".tmp"));
            }
        });
    }
    for (auto& t : ts)
        t.join();
    auto text = *base::read_file(target);
    ASSERT_EQ(text.size(), 100000u);
    EXPECT_EQ(text.find_first_not_of(text[0]), std::string::npos);
    EXPECT_EQ(dir.entries(), 1u);
}

// Two other processes write one file, each its own versions, while this one reads it: every read
// must be one whole version, never an empty, short or mixed file. Both forms are tried: the
// temporary file of its own per write, and the one shared temporary name.
TEST(AtomicFile, TwoProcessesWritingOneFilePublishOnlyWholeVersions) {
    constexpr int k_writes = 150;
    constexpr size_t k_base = 32768;
    auto version = [](char c, int k) {
        return std::string(k_base + static_cast<size_t>(k) * 7, c);
    };
    for (bool shared_tmp : {false, true}) {
        SCOPED_TRACE(shared_tmp ? "shared temporary name" : "own temporary names");
        TempDir dir(shared_tmp ? "procs-shared" : "procs-own");
        auto target = dir.path / "session.json";
        ASSERT_TRUE(base::write_file_atomic(target, version('a', 0)));
        std::vector<pid_t> writers;
        for (char c : {'a', 'b'}) {
            pid_t pid = ::fork();
            ASSERT_GE(pid, 0);
            if (pid == 0) {
                for (int k = 0; k < k_writes; ++k) {
                    auto body = version(c, k);
                    auto ok = shared_tmp ? base::write_file_atomic(target, body, ".tmp")
                                         : base::write_file_atomic(target, body);
                    if (!ok) {
                        ::_exit(3);
                    }
                }
                ::_exit(0);
            }
            writers.push_back(pid);
        }
        int reads = 0;
        int torn = 0;
        size_t running = writers.size();
        while (running > 0) {
            auto text = base::read_file(target);
            ++reads;
            bool whole = text.ok() && text->size() >= k_base && (text->size() - k_base) % 7 == 0 &&
                         (text->size() - k_base) / 7 < k_writes &&
                         text->find_first_not_of(text->front()) == std::string::npos;
            torn += !whole;
            running = 0;
            for (pid_t& w : writers) {
                int status = 0;
                if (w > 0 && ::waitpid(w, &status, WNOHANG) == w) {
                    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
                    w = 0;
                }
                running += w > 0;
            }
        }
        EXPECT_EQ(torn, 0) << "of " << reads << " reads";
        EXPECT_EQ(dir.entries(), 1u);
    }
}

// What a killed writer leaves: its temporary names carry its pid, so a sweep at the next start
// takes those of writers that are gone, in every folder below, and nothing else.
TEST(AtomicFile, TheSweepTakesOnlyTheTemporaryFilesOfEndedWriters) {
    TempDir dir("sweep");
    const pid_t ended = ::fork();
    ASSERT_GE(ended, 0);
    if (ended == 0) {
        ::_exit(0);
    }
    int status = 0;
    ASSERT_EQ(::waitpid(ended, &status, 0), ended);
    const std::string gone = std::to_string(ended);
    const std::string self = std::to_string(::getpid());
    struct Case {
        std::string name;
        bool removed;
    };
    const std::vector<Case> cases = {
        {"settings.json." + gone + "-0.tmp", true},
        {"sub/deeper/icons.bin." + gone + "-12.tmp", true},
        {"settings.json." + self + "-3.tmp", false},  // this writer still runs
        {"session.json.1-0.tmp", false},              // so does the first process
        {"." + gone + "-0.tmp", false},
        {"todo.json.tmp", false},
        {"todo.json." + gone + ".tmp", false},
        {"todo.json." + gone + "-x.tmp", false},
        {"todo.json.-0.tmp", false},
        {"todo.json." + gone + "-0.tmp.bak", false},
        {"todo.json." + gone + "-0.part", false},
        {"notes.txt", false},
    };
    for (const auto& c : cases) {
        fs::create_directories((dir.path / c.name).parent_path());
        std::ofstream(dir.path / c.name) << "half";
    }
    fs::create_directories(dir.path / ("folder." + gone + "-0.tmp"));

    EXPECT_EQ(base::remove_stale_temp_files(dir.path), 2u);
    for (const auto& c : cases) {
        EXPECT_EQ(fs::exists(dir.path / c.name), !c.removed) << c.name;
    }
    EXPECT_TRUE(fs::is_directory(dir.path / ("folder." + gone + "-0.tmp")));
    EXPECT_EQ(base::remove_stale_temp_files(dir.path / "missing"), 0u);
}

TEST(OsError, SystemMessageThenTheNumber) {
    EXPECT_EQ(base::os_error_text(13), "Permission denied (os error 13)");
}

TEST(Threads, MainQueueRunsInOrderAndPoolsRun) {
    std::vector<int> order;
    base::post_to_main([&] { order.push_back(1); });
    base::post_to_main([&] { order.push_back(2); });
    EXPECT_EQ(base::drain_main_queue(), 2u);
    EXPECT_EQ(order, (std::vector<int>{1, 2}));

    std::atomic<int> n{0};
    for (int i = 0; i < 10; ++i) {
        base::spawn([&] { ++n; });
        base::spawn_blocking([&] { ++n; });
    }
    base::stop_pools();
    EXPECT_EQ(n.load(), 20);
}

// Blocking work waits on something else: 64 tasks that each wait for all of them to have started
// all run at once, the threads started as the work asked for them; a task posted from a task runs
// too, and stopping runs what is queued.
TEST(Threads, BlockingPoolRunsSixtyFourWaitingTasksAtOnce) {
    const auto threads_named = [] {
        int n = 0;
        for (const auto& entry : std::filesystem::directory_iterator("/proc/self/task")) {
            std::ifstream comm(entry.path() / "comm");
            std::string name;
            std::getline(comm, name);
            n += name == "vyre-blocking";
        }
        return n;
    };
    base::stop_pools();
    EXPECT_EQ(threads_named(), 0);
    std::mutex lock;
    std::condition_variable all_in;
    int started = 0;
    std::atomic<int> done{0};
    for (int i = 0; i < 64; ++i) {
        base::spawn_blocking([&] {
            std::unique_lock l(lock);
            ++started;
            all_in.notify_all();
            if (all_in.wait_for(l, std::chrono::seconds(60), [&] { return started == 64; })) {
                ++done;
            }
        });
    }
    {
        std::unique_lock l(lock);
        ASSERT_TRUE(all_in.wait_for(l, std::chrono::seconds(60), [&] { return started == 64; }));
    }
    EXPECT_LE(threads_named(), 64);
    std::atomic<bool> nested{false};
    base::spawn_blocking([&] { base::spawn_blocking([&] { nested = true; }); });
    for (int i = 0; i < 6000 && !nested; ++i) {
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    EXPECT_TRUE(nested.load());
    base::stop_pools();
    EXPECT_EQ(done.load(), 64);
    // A joined thread can stay listed for a moment while the system lets it go.
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (threads_named() != 0 && std::chrono::steady_clock::now() < until) {
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    EXPECT_EQ(threads_named(), 0);
}

TEST(Timers, OneShotJobsRunAtTheirDueTimeInScheduleOrder) {
    base::ManualClock clock(1000);
    std::vector<std::string> ran;
    base::run_after(30, [&] { ran.push_back("b@" + std::to_string(base::clock_ms())); });
    base::run_after(10, [&] {
        ran.push_back("a@" + std::to_string(base::clock_ms()));
        // Scheduled from a job and due within the same advance: runs in it.
        base::run_after(5, [&] { ran.push_back("a2@" + std::to_string(base::clock_ms())); });
    });
    base::run_after(30, [&] { ran.push_back("c@" + std::to_string(base::clock_ms())); });
    base::run_after(-50, [&] { ran.push_back("neg@" + std::to_string(base::clock_ms())); });

    EXPECT_EQ(clock.advance(9), 1u);
    EXPECT_EQ(ran, (std::vector<std::string>{"neg@1000"}));
    EXPECT_EQ(clock.advance(21), 4u);
    EXPECT_EQ(ran, (std::vector<std::string>{"neg@1000", "a@1010", "a2@1015", "b@1030", "c@1030"}));
    EXPECT_EQ(base::clock_ms(), 1030);
    EXPECT_EQ(clock.advance(1000), 0u);
    EXPECT_EQ(clock.pending(), 0u);
}

TEST(Timers, PeriodicJobsKeepTheirCadenceUntilCancelled) {
    base::ManualClock clock;
    std::vector<int64_t> at;
    auto id = base::run_every(500, [&] { at.push_back(base::clock_ms()); });
    EXPECT_EQ(clock.advance(499), 0u);
    EXPECT_EQ(clock.advance(1101), 3u);
    EXPECT_EQ(at, (std::vector<int64_t>{500, 1000, 1500}));
    EXPECT_TRUE(base::cancel_timer(id));
    EXPECT_FALSE(base::cancel_timer(id));
    EXPECT_EQ(clock.advance(5000), 0u);

    // A job that cancels itself finishes its run and never runs again; a zero period counts as 1.
    int runs = 0;
    base::TimerId self = 0;
    self = base::run_every(0, [&] {
        if (++runs == 3)
            base::cancel_timer(self);
    });
    clock.advance(100);
    EXPECT_EQ(runs, 3);
    EXPECT_EQ(clock.pending(), 0u);
}

TEST(Timers, GridJobsStartedApartFallDueTogether) {
    base::ManualClock clock;
    std::vector<std::string> ran;
    const auto note = [&ran](const char* what) {
        return [&ran, what] { ran.push_back(what + ("@" + std::to_string(base::clock_ms()))); };
    };
    base::Generation gen;
    base::run_every_on_grid(100, gen, note("a"));
    EXPECT_EQ(clock.advance(30), 0u);
    // Started 30 ms later, a job of the same period shares the first one's moments, and one whose
    // period is a multiple of theirs meets them on each of its own; neither runs sooner than one
    // period after its start (100 is too early for b, 200 for c).
    base::run_every_on_grid(100, note("b"));
    base::run_every_on_grid(200, note("c"));
    EXPECT_EQ(clock.advance(370), 8u);
    EXPECT_EQ(ran, (std::vector<std::string>{"a@100", "b@200", "a@200", "b@300", "a@300", "c@400",
                                             "b@400", "a@400"}));
    gen.bump();
    ran.clear();
    EXPECT_EQ(clock.advance(200), 3u);
    EXPECT_EQ(ran, (std::vector<std::string>{"b@500", "c@600", "b@600"}));
}

TEST(Timers, BumpingTheGenerationCancelsItsJobs) {
    base::ManualClock clock;
    base::Generation gen;
    std::vector<std::string> ran;
    base::run_after(10, gen, [&] { ran.push_back("old"); });
    base::run_every(10, gen, [&] { ran.push_back("old tick"); });
    gen.bump();
    base::run_after(10, gen, [&] { ran.push_back("new"); });
    int ticks = 0;
    base::run_every(10, gen, [&] {
        if (++ticks == 2)
            gen.bump();  // the periodic job ends itself by moving on
    });
    clock.advance(100);
    EXPECT_EQ(ran, (std::vector<std::string>{"new"}));
    EXPECT_EQ(ticks, 2);
    EXPECT_EQ(clock.pending(), 0u);
    EXPECT_FALSE(base::cancel_timer(12345678));
}

TEST(Timers, HugeDelaysSaturateInsteadOfWrapping) {
    constexpr int64_t k_max = std::numeric_limits<int64_t>::max();
    {
        base::ManualClock clock(k_max - 100);
        int ran = 0;
        base::run_after(k_max, [&] { ++ran; });
        base::run_every(k_max, [&] { ++ran; });
        EXPECT_EQ(clock.advance(99), 0u);
        EXPECT_EQ(ran, 0);
        // At the end of the range the one-shot and the periodic job's only run happen once.
        EXPECT_EQ(clock.advance(k_max), 2u);
        EXPECT_EQ(clock.now(), k_max);
        EXPECT_EQ(ran, 2);
        EXPECT_EQ(clock.pending(), 0u);
    }
    // On the steady clock a wrapped deadline would lie in the past and run before the job due now.
    std::atomic<bool> far_ran{false};
    auto far = base::run_after(k_max, [&] { far_ran = true; });
    std::promise<bool> near;
    base::run_after(0, [&] { near.set_value(far_ran.load()); });
    EXPECT_FALSE(near.get_future().get());
    EXPECT_TRUE(base::cancel_timer(far));
}

TEST(Timers, WorkerSleepsOnTheManualClock) {
    std::atomic<int> woke{0};
    std::thread worker;
    {
        base::ManualClock clock;
        worker = std::thread([&] {
            base::sleep_on_clock(250);
            ++woke;
            base::sleep_on_clock(1'000'000);  // released when the clock ends
            ++woke;
        });
        clock.wait_pending(1);
        clock.advance(249);
        EXPECT_EQ(woke.load(), 0);
        clock.advance(1);
        clock.wait_pending(1);
        EXPECT_EQ(woke.load(), 1);
        EXPECT_THROW(base::ManualClock second, std::logic_error);
    }
    worker.join();
    EXPECT_EQ(woke.load(), 2);
}

TEST(Timers, SteadyClockRunsJobsOnTheTimerThread) {
    std::promise<std::string> name;
    base::run_after(1, [&] {
        char buf[16] = {};
        pthread_getname_np(pthread_self(), buf, sizeof buf);
        name.set_value(buf);
    });
    EXPECT_EQ(name.get_future().get(), "vyre-timers");
}

// A pool's threads, started from a timer job, carry the pool's name, not the timer thread's.
TEST(Timers, PoolThreadsCarryTheirPoolsName) {
    const std::pair<void (*)(base::Task), const char*> pools[] = {
        {base::spawn, "vyre-work"}, {base::spawn_blocking, "vyre-blocking"}};
    for (const auto& [start, expected] : pools) {
        std::promise<std::string> name;
        base::run_after(1, [&, start = start] {
            start([&] {
                char buf[16] = {};
                pthread_getname_np(pthread_self(), buf, sizeof buf);
                name.set_value(buf);
            });
        });
        EXPECT_EQ(name.get_future().get(), expected);
    }
}

TEST(Json, ParsesWholeTextOnly) {
    EXPECT_TRUE(base::parse_json("{\"a\":1}").has_value());
    EXPECT_FALSE(base::parse_json("{\"a\":1} x").has_value());
    EXPECT_EQ(base::dump_compact(base::Json{{"b", 1}, {"a", 2}}), "{\"a\":2,\"b\":1}");
}

// A file's text nested deeper than the codec reads is unreadable, however it nests; the limit
// itself, byte-order marks and (where asked) repeated keys read as they do elsewhere.
TEST(Json, FileTextNestedTooDeepIsUnreadable) {
    const auto nested = [](size_t depth, const char* open, const char* close) {
        std::string text;
        for (size_t i = 0; i < depth; ++i)
            text += open;
        text += "1";
        for (size_t i = 0; i < depth; ++i)
            text += close;
        return text;
    };
    using base::RepeatedKeys;
    struct Case {
        std::string text;
        RepeatedKeys keys;
        bool readable;
    } cases[] = {
        {nested(127, "[", "]"), RepeatedKeys::taken, true},
        {nested(128, "[", "]"), RepeatedKeys::taken, false},
        {nested(100000, "{\"a\":", "}"), RepeatedKeys::taken, false},
        {nested(100000, "[", "]"), RepeatedKeys::refused, false},
        {"[\"[[[[\"]", RepeatedKeys::taken, true},
        {"\xEF\xBB\xBF\xEF\xBB\xBF{\"a\":1}", RepeatedKeys::taken, true},
        {"{\"a\":1,\"a\":2}", RepeatedKeys::taken, true},
        {"{\"a\":1,\"a\":2}", RepeatedKeys::refused, false},
        {"{\"a\":1} x", RepeatedKeys::taken, false},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(base::parse_file_json(c.text, c.keys).has_value(), c.readable)
            << c.text.substr(0, 40);
    }
    // Where the reason is shown: the nesting refusal, or the JSON reader's own message.
    EXPECT_EQ(base::parse_file_json_or_reason(nested(100000, "[", "]")).error(),
              "recursion limit exceeded at line 1 column 128");
    EXPECT_NE(base::parse_file_json_or_reason("{not json").error().find("parse error"),
              std::string::npos);
    EXPECT_EQ(*base::parse_file_json_or_reason("\xEF\xBB\xBF[1]"), base::Json::array({1}));
}

TEST(Json, StrictParseRefusesRepeatedKeysAndDeepNesting) {
    EXPECT_TRUE(base::parse_json_strict("{\"a\":{\"b\":1},\"c\":[{\"b\":2}]}").has_value());
    EXPECT_FALSE(base::parse_json_strict("{\"a\":1,\"a\":2}").has_value());
    EXPECT_FALSE(base::parse_json_strict("{\"x\":{\"a\":1,\"a\":1}}").has_value());
    EXPECT_FALSE(base::parse_json_strict("{} {}").has_value());
    std::string ok_depth = std::string(127, '[') + std::string(127, ']');
    std::string too_deep = std::string(128, '[') + std::string(128, ']');
    EXPECT_TRUE(base::parse_json_strict(ok_depth).has_value());
    EXPECT_FALSE(base::parse_json_strict(too_deep).has_value());
}

// A file several read-ahead slots long, cut off mid-slot, hashes as the same bytes held whole;
// the piece-by-piece digest agrees however the bytes are cut.
TEST(Bytes, FileSha256MatchesTheWholeDigest) {
    TempDir dir("sha256");
    std::string bytes((3 << 20) + 12345, '\0');
    for (size_t i = 0; i < bytes.size(); ++i)
        bytes[i] = static_cast<char>((i * 131) ^ (i >> 9));
    const std::string whole = base::hex_lower(base::sha256(bytes));
    ASSERT_TRUE(base::write_file_atomic(dir.path / "big.bin", bytes));
    ASSERT_TRUE(base::write_file_atomic(dir.path / "empty.bin", ""));
    EXPECT_EQ(base::file_sha256_hex(dir.path / "big.bin"), whole);
    EXPECT_EQ(base::file_sha256_hex(dir.path / "empty.bin"), base::hex_lower(base::sha256("")));
    EXPECT_EQ(base::file_sha256_hex(dir.path / "missing.bin"), std::nullopt);
    base::Sha256 pieces;
    for (size_t at = 0; at < bytes.size(); at += 70001)
        pieces.add(std::string_view(bytes).substr(at, 70001));
    EXPECT_EQ(pieces.hex(), whole);
}
