#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <filesystem>
#include <thread>

#include "base/codec_bytes.h"
#include "base/file.h"
#include "base/json.h"
#include "base/threads.h"
#include "base/time.h"
#include "base/utf.h"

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

TEST(Utf, LowerCasesFullUnicodeAndCutsByScalarValues) {
    EXPECT_EQ(base::to_lower("EXPLORER.EXE"), "explorer.exe");
    EXPECT_EQ(base::to_lower("ΑΒΓ Ä"), "αβγ ä");
    EXPECT_EQ(base::utf8_length("aé€😀"), 4u);
    EXPECT_EQ(base::utf8_prefix("aé€😀", 3), "aé€");
    EXPECT_EQ(base::utf16_to_utf8(base::utf8_to_utf16("aé€😀")), "aé€😀");
    EXPECT_FALSE(base::is_valid_utf8("\xc3("));
}

namespace {

struct TempDir {
    fs::path path;
    explicit TempDir(const std::string& name)
        : path(fs::temp_directory_path() /
               ("vyre-base-" + name + "-" + std::to_string(::getpid()))) {
        fs::remove_all(path);
        fs::create_directories(path);
    }
    ~TempDir() { fs::remove_all(path); }
    size_t entries() const {
        return static_cast<size_t>(std::distance(fs::directory_iterator(path), {}));
    }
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
    EXPECT_EQ(dir.entries(), 1u);

    auto missing = base::write_file_atomic(dir.path / "missing" / "y.json", "z");
    EXPECT_EQ(missing.error(), "No such file or directory (os error 2)");
    // A folder in the target's place: the rename refuses it and nothing is left behind.
    fs::create_directories(dir.path / "folder" / "inside");
    EXPECT_EQ(base::write_file_atomic(dir.path / "folder", "z").error(),
              "Is a directory (os error 21)");
    EXPECT_EQ(base::write_file_atomic(dir.path / "folder", "z", ".tmp").error(),
              "Is a directory (os error 21)");
    EXPECT_EQ(dir.entries(), 2u);

    EXPECT_FALSE(base::read_file(dir.path / "nope").ok());
    auto folder = base::read_file(dir.path / "folder");
    ASSERT_FALSE(folder.ok());
    EXPECT_NE(folder.error().find("Is a directory (os error 21)"), std::string::npos)
        << folder.error();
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

TEST(Threads, TimerActsOnlyForCurrentGeneration) {
    base::Generation gen;
    std::atomic<int> acted{0};
    std::atomic<int> fired{0};
    auto g1 = gen.bump();
    base::run_after(5, [&, g1] {
        if (gen.is(g1))
            ++acted;
        ++fired;
    });
    gen.bump();
    auto g3 = gen.current();
    base::run_after(10, [&, g3] {
        if (gen.is(g3))
            ++acted;
        ++fired;
    });
    for (int i = 0; i < 500 && fired < 2; ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    EXPECT_EQ(fired.load(), 2);
    EXPECT_EQ(acted.load(), 1);
}

TEST(Json, ParsesWholeTextOnly) {
    EXPECT_TRUE(base::parse_json("{\"a\":1}").has_value());
    EXPECT_FALSE(base::parse_json("{\"a\":1} x").has_value());
    EXPECT_EQ(base::dump_compact(base::Json{{"b", 1}, {"a", 2}}), "{\"a\":2,\"b\":1}");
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
