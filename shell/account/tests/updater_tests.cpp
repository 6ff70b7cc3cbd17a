#include <gtest/gtest.h>
#include <httplib.h>

#include <atomic>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <mutex>
#include <thread>

#include "base/codec_bytes.h"
#include "base/file.h"
#include "base/json.h"
#include "base/tests/test_pki.h"
#include "base/threads.h"
#include "shell/account/account.h"
#include "shell/account/updater.h"
#include "shell/settings/store.h"
#include "tests/support/loopback.h"
#include "win/idle.h"
#include "win/processes.h"
#include "win/sim/sim.h"

namespace fs = std::filesystem;
using namespace shell::account;

namespace {

// The shared loopback server, counting the requests its handlers saw.
class Loopback : public test_support::Loopback {
  public:
    using test_support::Loopback::Loopback;
    std::string base(const std::string& scheme = "http") const { return url("", scheme); }
    int requests() const { return requests_.load(); }
    void count() { ++requests_; }

  private:
    // Atomic because handlers count on the server's threads while the test reads the number on its
    // own. Requests to handlers that don't call count() are not included, so comparing counts
    // makes sense with the handlers of serve().
    std::atomic<int> requests_{0};
};

// Sets an environment variable for one scope. The destructor unsets it and restores no earlier
// value: when an inner one for the same name ends, the variable is gone, not back at the outer
// value.
struct ScopedEnv {
    ScopedEnv(const char* name, const std::string& value) : name_(name) {
        ::setenv(name, value.c_str(), 1);
    }
    ~ScopedEnv() { ::unsetenv(name_); }
    // A bare pointer, so the name must outlive the object; the string literals used here do.
    const char* name_;
};

// Collects what the updater tells its host. The callbacks from host() capture this object, so it
// must outlive their last use, including a delayed quit that fires when the clock is moved.
struct Recorded {
    std::mutex lock;
    std::vector<std::pair<std::string, std::string>> events;
    std::vector<int> quits;
    UpdateHost host() {
        UpdateHost h;
        h.emit = [this](const std::string& e, std::string p) {
            std::lock_guard g(lock);
            events.emplace_back(e, std::move(p));
        };
        h.quit = [this](int code) {
            std::lock_guard g(lock);
            quits.push_back(code);
        };
        return h;
    }
    // Copies the matching payloads in the order they arrived, so the caller can look at them after
    // the lock is released.
    std::vector<std::string> named(const std::string& name) {
        std::lock_guard g(lock);
        std::vector<std::string> out;
        for (auto& [e, p] : events)
            if (e == name)
                out.push_back(p);
        return out;
    }
};

// Gives lower-case digits, the form the feeds here carry. PendingUpdateIsCheckedOnEveryLoad
// changes case and padding to show that loading accepts those too.
std::string hex_sha(const std::string& bytes) {
    return base::hex_lower(base::sha256(bytes));
}

// Joins the text without escaping, so the arguments must not hold quotes or backslashes. Leaving
// out the size gives 0, which a check accepts.
std::string feed(const std::string& version, const std::string& url, const std::string& sha,
                 uint64_t size = 0) {
    return "{\"version\":\"" + version +
           "\",\"date\":\"2026-12-01\",\"title\":\"Sharper\",\"url\":\"" + url +
           "\",\"sha256\":\"" + sha + "\",\"size\":" + std::to_string(size) + "}";
}

// A fresh stand-in root with the update site pointed at a loopback server.
class UpdaterTest : public ::testing::Test {
  protected:
    // The members below are built before this runs, so the settings store starts with the new root
    // and the update address already in place.
    void SetUp() override {
        shell::settings::start_fresh_settings_store();
        // Every test is a new start of the shell: no hand-over of an earlier one is under way.
        test_hooks::forget_own_hand_over();
    }
    void TearDown() override { test_hooks::forget_own_hand_over(); }
    win::sim::TestRoot root;
    Loopback srv;
    // Must stay declared after srv, whose address it reads while being built. Destruction runs the
    // other way round, so the variable is gone before the server is.
    ScopedEnv env{"VYRE_UPDATE_BASE_URL", srv.base()};
    // 300,000 + 5 = 300,005 bytes, the size the check test expects in its JSON. A test that wants
    // another payload must assign it before serve(), which puts its digest and size into the feed.
    std::string payload = std::string(300000, 'x') + "setup";

    // Serves the feed and the setup program; the feed's text can be changed by the test.
    std::mutex feed_lock;
    std::string feed_text;
    // The version changes the feed alone; address, digest and size come from the same payload. A
    // second call takes effect through the new feed text, since the handlers it adds do the same
    // as the first ones.
    void serve(const std::string& version = "0.3.21") {
        set_feed(feed(version, srv.base() + "/dl/setup.exe", hex_sha(payload), payload.size()));
        srv->Get("/updates/latest.json",
                 [this](const httplib::Request& req, httplib::Response& res) {
                     srv.count();
                     // Runs on a server thread. EXPECT records a wrong agent and carries on, so
                     // the client still gets its feed and the test fails on this point alone.
                     EXPECT_EQ(req.get_header_value("User-Agent"), "Vyreshell/0.3.20");
                     std::lock_guard g(feed_lock);
                     res.set_content(feed_text, "application/json");
                 });
        srv->Get("/dl/setup.exe", [this](const httplib::Request&, httplib::Response& res) {
            srv.count();
            res.set_content(payload, "application/octet-stream");
        });
    }
    // Decides what the next request for the feed gets. The lock is needed because the handler
    // reads the text on a server thread.
    void set_feed(std::string text) {
        std::lock_guard g(feed_lock);
        feed_text = std::move(text);
    }
};

}  // namespace

TEST(UpdaterVersions, CompareAsDottedNumbers) {
    struct Case {
        const char* a;
        bool newer_than_running;
    };
    const Case cases[] = {
        {"0.3.21", true},
        {"v0.4", true},
        {"vv0.3.21", true},
        {" +0.3.21 ", true},
        {"V0.3.21", true},  // "V0" is no number: 0, 3, 21 is still past 0, 3, 20
        {"0.3.20", false},
        {"0.3.20.0", false},
        {"0.3.21-beta", false},
        {"", false},
        {"0.3.-21", false},
        {"1", true},
        {"0.3.18446744073709551616", false},
        {"0.3.18446744073709551615", true},
    };
    for (const auto& c : cases)
        EXPECT_EQ(version_is_newer(c.a, k_running_version), c.newer_than_running) << c.a;
    // Spaces around a part and a leading plus are accepted, and "x" becomes 0 without shifting the
    // parts after it. Empty text gives a single 0, not an empty list.
    EXPECT_EQ(parse_version("v1. 2 .x.+3"), (std::vector<uint64_t>{1, 2, 0, 3}));
    EXPECT_EQ(parse_version(""), (std::vector<uint64_t>{0}));
}

TEST(UpdaterManifest, ReadsStrictlyAndWritesInOrder) {
    struct Case {
        const char* text;
        bool ok;
    };
    // Unknown members are skipped and missing ones accepted, so "{}" reads well; the check is what
    // later refuses an empty version. Refused here are repeated members, null, wrong types, a size
    // that is negative, fractional or past 64 bits, trailing text and a top-level array.
    const Case cases[] = {
        {R"( {"version":"1","size":18446744073709551615,"extra":{"a":[1]}} )", true},
        {R"({})", true},
        {R"({"version":"1","version":"2"})", false},
        {R"({"version":null})", false},
        {R"({"title":5})", false},
        {R"({"size":-1})", false},
        {R"({"size":1.5})", false},
        {R"({"size":18446744073709551616})", false},
        {R"({"size":"1"})", false},
        {R"({} x)", false},
        {R"(["1","","","","",0])", false},
    };
    for (const auto& c : cases)
        EXPECT_EQ(read_manifest(c.text).ok(), c.ok) << c.text;
    // The members come in reverse to show that the written order is fixed and doesn't follow the
    // input. The download test relies on this when it compares the pending record as plain text.
    auto m =
        read_manifest(R"({"size":7,"sha256":"ab","url":"u","title":"t","date":"d","version":"v"})");
    ASSERT_TRUE(m);
    EXPECT_EQ(manifest_to_json(*m),
              R"({"version":"v","date":"d","title":"t","url":"u","sha256":"ab","size":7})");
}

// Other characters are dropped, not replaced: "1.0 rc/2" gives "1.0rc2". As both kinds of slash go
// too, "../x\y" shrinks to "..xy" and the file stays directly in the update folder, whatever
// version a feed names.
TEST_F(UpdaterTest, SetupFileNameKeepsLettersDigitsAndDots) {
    EXPECT_EQ(setup_file_path("0.3.21").filename(), "Vyreshell-Setup-0.3.21.exe");
    EXPECT_EQ(setup_file_path("1.0 rc/2").filename(), "Vyreshell-Setup-1.0rc2.exe");
    EXPECT_EQ(setup_file_path("../x\\y").parent_path(), update_dir());
}

TEST_F(UpdaterTest, CheckValidatesTheFeedAndKeepsTheEarlierAnswer) {
    serve();
    auto first = check_for_update();
    ASSERT_TRUE(first) << first.error();
    EXPECT_EQ(
        update_info_json(*first),
        R"({"current":"0.3.20","latest":"0.3.21","newer":true,"title":"Sharper","date":"2026-12-01","size":300005,"ready":false})");

    const std::string sha = hex_sha(payload);
    const std::string looks_wrong = "The update information looks wrong, so it was ignored.";
    struct Case {
        std::string feed;
        std::string error;
    };
    // These feeds break one rule at a time: a setup on another host, a digest of 63 or 65
    // characters, an empty version, an address with no path after the site, a version that is a
    // number, and text that isn't JSON. None names 0.3.21, so a feed accepted by mistake would
    // show in the cached version.
    const Case cases[] = {
        {feed("0.3.22", "https://elsewhere.example/dl/setup.exe", sha), looks_wrong},
        {feed("0.3.22", srv.base() + "/dl/setup.exe", sha.substr(1)), looks_wrong},
        {feed("0.3.22", srv.base() + "/dl/setup.exe", sha + "0"), looks_wrong},
        {feed("", srv.base() + "/dl/setup.exe", sha), looks_wrong},
        {feed("0.3.22", srv.base(), sha), looks_wrong},
        {"{\"version\":1}", "The update information couldn't be read. Try again later."},
        {"not json", "The update information couldn't be read. Try again later."},
    };
    for (const auto& c : cases) {
        set_feed(c.feed);
        auto r = check_for_update();
        ASSERT_FALSE(r) << c.feed;
        EXPECT_EQ(r.error(), c.error) << c.feed;
        // A refused answer must not displace the good one: the manifest of the first check stays
        // cached through the whole loop.
        ASSERT_TRUE(cached_manifest());
        EXPECT_EQ(cached_manifest()->version, "0.3.21");
    }

    // Not hexadecimal, but 64 long: accepted here, never matched by a download.
    set_feed(feed("0.3.20", srv.base() + "/dl/setup.exe", std::string(64, 'z')));
    // A feed for the running version is a proper answer, not an error. It isn't newer, yet it
    // replaces the cached 0.3.21.
    auto same = check_for_update();
    ASSERT_TRUE(same) << same.error();
    EXPECT_FALSE(same->newer);
    EXPECT_EQ(cached_manifest()->version, "0.3.20");
}

TEST_F(UpdaterTest, CheckErrorsNameTheStatusOrTheHost) {
    srv->Get("/updates/latest.json",
             [](const httplib::Request&, httplib::Response& res) { res.status = 404; });
    auto missing = check_for_update();
    ASSERT_FALSE(missing);
    EXPECT_EQ(missing.error(), "The update server answered 404. Try again later.");

    // Nothing is expected to listen on port 1, so the connection itself fails. The message then
    // names the host without its port.
    ScopedEnv nowhere{"VYRE_UPDATE_BASE_URL", "http://127.0.0.1:1"};
    auto unreachable = check_for_update();
    ASSERT_FALSE(unreachable);
    EXPECT_EQ(unreachable.error(), "Couldn't reach 127.0.0.1. Check your internet connection.");

    // Plain http to another machine is no update site: the build's https address stays.
    ScopedEnv plain{"VYRE_UPDATE_BASE_URL", "http://example.com"};
    EXPECT_EQ(update_base_url().rfind("https://", 0), 0u);
}

TEST_F(UpdaterTest, DownloadVerifiesThenRecordsThePendingUpdate) {
    // Progress is paced by the clock: held still, however long the download takes here.
    base::ManualClock clock;
    serve();
    Recorded rec;
    // The answer of the run's first check stays for the process; a fresh process has none.
    if (!cached_manifest()) {
        EXPECT_EQ(download_update(rec.host()).error(), "No update found yet.");
    }
    ASSERT_TRUE(check_for_update());
    auto done = download_update(rec.host());
    ASSERT_TRUE(done) << done.error();

    // The bytes are gathered in a .part file, which takes the final name once the digest matches.
    // That is why the finished file is there and the .part file is gone.
    EXPECT_EQ(base::read_file(setup_file_path("0.3.21")).value(), payload);
    EXPECT_FALSE(fs::exists(update_dir() / "Vyreshell-Setup-0.3.21.part"));
    EXPECT_EQ(base::read_file(pending_json_path()).value(), manifest_to_json(*cached_manifest()));
    auto ready = rec.named("update://ready");
    ASSERT_EQ(ready.size(), 1u);
    EXPECT_NE(ready[0].find("\"ready\":true"), std::string::npos) << ready[0];
    // The clock did not move: no progress event for a quick download.
    EXPECT_TRUE(rec.named("update://progress").empty());
    auto pending = load_pending_update();
    ASSERT_TRUE(pending);
    EXPECT_EQ(pending->setup_file, setup_file_path("0.3.21"));

    // Already downloaded and verified: no request at all.
    const int before = srv.requests();
    // The second call succeeds from what is on disk and sends no second ready event, so a caller
    // can't take success as a sign that the event will follow.
    ASSERT_TRUE(download_update(rec.host()));
    EXPECT_EQ(srv.requests(), before);
    EXPECT_EQ(rec.named("update://ready").size(), 1u);
}

TEST_F(UpdaterTest, AMismatchedDigestLeavesNoPartFileAndNoPendingRecord) {
    serve();
    // 64 characters long, so the check lets it pass; the mismatch shows when the downloaded bytes
    // are hashed.
    set_feed(feed("0.3.21", srv.base() + "/dl/setup.exe", std::string(64, 'a')));
    ASSERT_TRUE(check_for_update());
    // Stands under the final name before the download starts. A failed attempt must delete its own
    // .part file and leave this one as it was.
    ASSERT_TRUE(base::write_file_atomic(setup_file_path("0.3.21"), "earlier"));
    Recorded rec;
    auto r = download_update(rec.host());
    ASSERT_FALSE(r);
    EXPECT_EQ(r.error(),
              "The downloaded file didn't match, so it was deleted. It will try again later.");
    EXPECT_FALSE(fs::exists(update_dir() / "Vyreshell-Setup-0.3.21.part"));
    EXPECT_FALSE(fs::exists(pending_json_path()));
    EXPECT_EQ(base::read_file(setup_file_path("0.3.21")).value(), "earlier");
    EXPECT_TRUE(rec.named("update://ready").empty());
}

TEST_F(UpdaterTest, DownloadFailuresAndTheProgressTotal) {
    base::ManualClock clock;
    const std::string body(200000, 'b');
    const std::string sha = hex_sha(body);
    // Every body waits a second on the test clock before its first byte, so each download sends
    // exactly one progress event, after its first piece.
    srv->Get("/dl/sized.exe", [&](const httplib::Request&, httplib::Response& res) {
        // The known length is sent as Content-Length, and that 200,000 wins over the size of 5 in
        // the feed.
        res.set_content_provider(body.size(), "application/octet-stream",
                                 [&](size_t offset, size_t, httplib::DataSink& sink) {
                                     if (offset == 0)
                                         clock.advance(1000);
                                     sink.write(body.data() + offset, body.size() - offset);
                                     return true;
                                 });
    });
    srv->Get("/dl/chunked.exe", [&](const httplib::Request&, httplib::Response& res) {
        // A chunked reply carries no length, so the total falls back to the feed's size: 123 in
        // one case and 0 in the other. The provider is called again after the body was written,
        // with an offset above 0, and then ends the reply.
        res.set_chunked_content_provider("application/octet-stream",
                                         [&](size_t offset, httplib::DataSink& sink) {
                                             if (offset == 0) {
                                                 clock.advance(1000);
                                                 sink.write(body.data(), body.size());
                                             } else {
                                                 sink.done();
                                             }
                                             return true;
                                         });
    });
    srv->Get("/dl/cut.exe", [&](const httplib::Request&, httplib::Response& res) {
        // Promises 200,000 bytes, writes 100,000 and then gives up, so the client sees the reply
        // break off in the middle. The clock isn't moved here, hence no progress event.
        res.set_content_provider(body.size(), "application/octet-stream",
                                 [&](size_t offset, size_t, httplib::DataSink& sink) {
                                     if (offset > 0)
                                         return false;
                                     sink.write(body.data(), body.size() / 2);
                                     return true;
                                 });
    });
    srv->Get("/dl/gone.exe",
             [](const httplib::Request&, httplib::Response& res) { res.status = 404; });
    std::string feed_now;
    srv->Get("/updates/latest.json", [&](const httplib::Request&, httplib::Response& res) {
        res.set_content(feed_now, "application/json");
    });

    struct Case {
        std::string path;
        uint64_t size;
        std::string error;  // empty: succeeds
        std::string progress;
    };
    const Case cases[] = {
        {"/dl/sized.exe", 5, "", "{\"done\":200000,\"total\":200000}"},
        {"/dl/chunked.exe", 123, "", "{\"done\":200000,\"total\":123}"},
        {"/dl/chunked.exe", 0, "", "{\"done\":200000,\"total\":0}"},
        {"/dl/cut.exe", 0, "The download was interrupted. It will try again later.", ""},
        {"/dl/gone.exe", 0, "The download failed (404).", ""},
    };
    int n = 0;
    for (const auto& c : cases) {
        // A new version for each case gives it a setup file of its own, so an earlier success
        // can't be reused. The cut download is the fourth case and gets 0.4.3, the name looked for
        // after the loop.
        const std::string version = "0.4." + std::to_string(n++);
        feed_now = feed(version, srv.base() + c.path, sha, c.size);
        ASSERT_TRUE(check_for_update());
        Recorded rec;
        auto r = download_update(rec.host());
        EXPECT_EQ(r ? "" : r.error(), c.error) << c.path;
        auto progress = rec.named("update://progress");
        if (c.progress.empty()) {
            EXPECT_TRUE(progress.empty()) << c.path;
        } else {
            ASSERT_EQ(progress.size(), 1u) << c.path;
            // The comparison starts at the total because the done count in the event depends on
            // how large the first piece happened to be.
            EXPECT_EQ(progress[0].substr(progress[0].find(",\"total\"")),
                      c.progress.substr(c.progress.find(",\"total\"")))
                << c.path;
        }
    }
    // The interrupted attempt's part file stays until the next attempt truncates it.
    EXPECT_TRUE(fs::exists(update_dir() / "Vyreshell-Setup-0.4.3.part"));
}

TEST(UpdaterProgress, AnEventOnlyAfterMoreThan150Ms) {
    // The gate counts from 1000. At 1150 exactly 150 ms have passed, which isn't enough; 1151 is
    // due and becomes the new start, so 1301 is again 150 and 1302 is due. A refused step doesn't
    // move the start: had 1100 done so, 1151 would come too early.
    ProgressGate gate(1000);
    struct Step {
        int64_t now;
        bool due;
    };
    const Step steps[] = {{1100, false}, {1150, false}, {1151, true}, {1300, false},
                          {1301, false}, {1302, true},  {5000, true}};
    for (const auto& s : steps)
        EXPECT_EQ(gate.due(s.now), s.due) << s.now;
}

TEST_F(UpdaterTest, PendingUpdateIsCheckedOnEveryLoad) {
    const std::string bytes = "setup bytes";
    Manifest m{"0.3.21", "d", "t", srv.base() + "/x", hex_sha(bytes), bytes.size()};
    ASSERT_TRUE(base::write_file_atomic(pending_json_path(), manifest_to_json(m)));
    EXPECT_FALSE(load_pending_update());  // no setup file yet
    ASSERT_TRUE(base::write_file_atomic(setup_file_path("0.3.21"), "tampered"));
    // The digest is taken from the file at load time, so a record alone proves nothing. A mismatch
    // makes the load fail but leaves the file where it is.
    EXPECT_FALSE(load_pending_update());
    EXPECT_TRUE(fs::exists(setup_file_path("0.3.21")));
    ASSERT_TRUE(base::write_file_atomic(setup_file_path("0.3.21"), bytes));
    // Spaces, a line break and upper-case digits around the same digest: the load must trim and
    // ignore case before it compares.
    m.sha256 = "  " + hex_sha(bytes) + "\n";
    for (auto& c : m.sha256)
        c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    ASSERT_TRUE(base::write_file_atomic(pending_json_path(), manifest_to_json(m)));
    EXPECT_TRUE(load_pending_update());

    // Once the running version has caught up, the whole folder goes.
    for (const char* version : {"0.3.20", "0.3.1"}) {
        // An equal version and an older one both count as caught up. Record and stray file are
        // written anew in each pass because the load removes them with the folder.
        m.version = version;
        ASSERT_TRUE(base::write_file_atomic(pending_json_path(), manifest_to_json(m)));
        ASSERT_TRUE(base::write_file_atomic(update_dir() / "left.part", "x"));
        EXPECT_FALSE(load_pending_update());
        EXPECT_FALSE(fs::exists(pending_json_path())) << version;
        EXPECT_FALSE(fs::exists(update_dir() / "left.part")) << version;
    }
}

TEST_F(UpdaterTest, InstallHandsOverOrSaysWhy) {
    Recorded rec;
    // Nothing newer is no setup failure.
    serve("0.3.20");
    ASSERT_TRUE(check_for_update());
    auto none = update_install(rec.host());
    ASSERT_FALSE(none);
    EXPECT_EQ(none.error(), "Vyreshell is already up to date.");
    // An install that ends early must give the busy flag back, or the next attempt would be told
    // that a download is running.
    EXPECT_FALSE(download_busy().load());

    download_busy().store(true);
    EXPECT_EQ(update_install(rec.host()).error(), "The update is already downloading.");
    // The other side of that rule: a call that didn't take the flag must not clear it, since the
    // download that holds it would lose its protection against a second one.
    EXPECT_TRUE(download_busy().load());
    download_busy().store(false);

    // A verified setup waits: it starts at once, with no request.
    const std::string setup = "#!/bin/sh\nexit 0\n";
    // The last feed named 0.3.20, so the cached manifest offers nothing newer. The install must
    // therefore work from the record and file on disk.
    Manifest m{"0.3.21", "d", "t", srv.base() + "/x", hex_sha(setup), setup.size()};
    ASSERT_TRUE(base::write_file_atomic(setup_file_path("0.3.21"), setup));
    ASSERT_TRUE(base::write_file_atomic(pending_json_path(), manifest_to_json(m)));
    const int before = srv.requests();
    base::ManualClock clock;
    auto r = update_install(rec.host());
    ASSERT_TRUE(r) << r.error();
    EXPECT_EQ(srv.requests(), before);
    const auto launches = win::sim::launches();
    ASSERT_FALSE(launches.empty());
    const auto& last = launches.back();
    EXPECT_EQ(last["exe"], setup_file_path("0.3.21").string());
    EXPECT_EQ(last["args"],
              base::Json::array({"--update", "--wait", std::to_string(win::current_pid())}));
    EXPECT_TRUE(last.contains("pid"));
    // The quit comes 700 ms after the launch by the test clock: nothing at 699, exit code 0 one
    // millisecond later.
    clock.advance(699);
    EXPECT_TRUE(rec.quits.empty());
    clock.advance(1);
    EXPECT_EQ(rec.quits, std::vector<int>{0});
}

TEST_F(UpdaterTest, InstallChecksDownloadsAndStartsTheSetupProgram) {
    // Assigned before serve() so that the feed's digest and size belong to this script.
    payload = "#!/bin/sh\nexit 0\n";
    serve();
    // A manifest left by an earlier test would be used in place of this feed, so it is refreshed.
    // With an empty cache the step is skipped, and update_install has to make the check itself.
    if (cached_manifest()) {
        ASSERT_TRUE(check_for_update());
    }
    Recorded rec;
    base::ManualClock clock;
    auto r = update_install(rec.host());
    ASSERT_TRUE(r) << r.error();
    EXPECT_EQ(rec.named("update://ready").size(), 1u);
    EXPECT_EQ(win::sim::launches().back()["exe"], setup_file_path("0.3.21").string());
    clock.advance(700);
    EXPECT_EQ(rec.quits, std::vector<int>{0});
}

// A feed naming 0.3.21 whose setup carries 0.3.20: the setup runs, the shell starts again as
// 0.3.20 with the update still pending. One hand-over, then the update is put aside for good.
TEST_F(UpdaterTest, AHandOverThatLeftTheVersionIsNotRepeated) {
    payload = "#!/bin/sh\nexit 0\n";
    serve("0.3.21");
    ASSERT_TRUE(check_for_update());
    Recorded rec;
    base::ManualClock clock;
    ASSERT_TRUE(update_install(rec.host()));
    ASSERT_EQ(win::sim::launches().size(), 1u);
    // Within the quit delay the hand-over is under way: a second one would start a second setup
    // into the same folder.
    EXPECT_EQ(update_install(rec.host()).error(),
              "The update is already being installed. Vyreshell closes in a moment.");
    // False here is a value, not an error: there was no new hand-over. The pending record must
    // survive this call, as the setup started a moment ago is still at work.
    EXPECT_FALSE(*launch_pending_update());
    EXPECT_TRUE(load_pending_update()) << "still pending while this run hands over";
    EXPECT_EQ(win::sim::launches().size(), 1u);
    clock.advance(700);
    EXPECT_EQ(rec.quits, std::vector<int>{0});

    // The next start: still 0.3.20, so the setup changed nothing. No second hand-over.
    test_hooks::forget_own_hand_over();
    // With the run's own memory of the hand-over gone, the earlier attempt has to be recognised
    // from what was recorded elsewhere. The still pending 0.3.21 is then removed from disk and
    // remembered as dropped.
    EXPECT_FALSE(*launch_pending_update());
    EXPECT_EQ(win::sim::launches().size(), 1u);
    EXPECT_FALSE(fs::exists(pending_json_path()));
    EXPECT_FALSE(fs::exists(setup_file_path("0.3.21")));
    EXPECT_EQ(dropped_update_version(), "0.3.21");
    // Later starts and checks neither hand over nor fetch it again, and the page is told.
    EXPECT_FALSE(*launch_pending_update());
    auto info = check_for_update();
    ASSERT_TRUE(info);
    EXPECT_EQ(info->dropped, "0.3.21");
    // The member comes last and appears when a version was dropped; the JSON in the first check
    // test has none.
    EXPECT_NE(update_info_json(*info).find(",\"dropped\":\"0.3.21\"}"), std::string::npos);
    const int before = srv.requests();
    EXPECT_EQ(update_install(rec.host()).error(),
              "The update to 0.3.21 didn't install the last time, so it won't be tried again.");
    // The refusal comes before any request, so a dropped version costs no download.
    EXPECT_EQ(srv.requests(), before);
    EXPECT_EQ(win::sim::launches().size(), 1u);

    // A newer release is offered and fetched as usual.
    serve("0.3.22");
    // Dropping is tied to the version. Here the setup's bytes and digest are the same as before,
    // and 0.3.22 is still accepted.
    ASSERT_TRUE(check_for_update());
    ASSERT_TRUE(update_install(rec.host()));
    EXPECT_EQ(win::sim::launches().back()["exe"], setup_file_path("0.3.22").string());
}

TEST_F(UpdaterTest, TheStartUpHandOverStartsOnlyAVerifiedNewerSetup) {
    auto handed = launch_pending_update();
    ASSERT_TRUE(handed.ok());
    EXPECT_FALSE(*handed);
    EXPECT_TRUE(win::sim::launches().empty());

    const std::string setup = "#!/bin/sh\nexit 0\n";
    Manifest m{"0.3.21", "d", "t", srv.base() + "/x", hex_sha(setup), setup.size()};
    ASSERT_TRUE(base::write_file_atomic(setup_file_path("0.3.21"), setup));
    ASSERT_TRUE(base::write_file_atomic(pending_json_path(), manifest_to_json(m)));
    // Makes the first start fail. That comes back as plain false, just like having nothing to hand
    // over, and the second attempt goes through.
    win::sim::fail_call("CreateProcessW", 5, 1);
    EXPECT_FALSE(*launch_pending_update());
    // A setup that did not start is no hand-over: the next start tries it, nothing is put aside.
    test_hooks::forget_own_hand_over();
    EXPECT_TRUE(*launch_pending_update());
    EXPECT_EQ(dropped_update_version(), std::nullopt);
    auto launches = win::sim::launches();
    // The simulator lists the failed attempt too, so the setup that did start is the second entry.
    ASSERT_EQ(launches.size(), 2u);
    EXPECT_EQ(launches[1]["args"],
              base::Json::array({"--update", "--wait", std::to_string(win::current_pid())}));
}

TEST(UpdaterAway, FourMinutesAcrossTheTickWrap) {
    struct Case {
        std::optional<uint32_t> last;
        uint32_t now;
        bool away;
    };
    // The limit is 240,000 ms: 241000 - 1000 reaches it and 240999 - 1000 misses it by one. In the
    // wrapped rows the last input lies 65,536 ticks before the wrap and now is 174,463 or 174,464;
    // unsigned subtraction still gives 239,999 and 240,000. With no last input the user doesn't
    // count as away.
    const Case cases[] = {
        {1000, 240999, false},
        {1000, 241000, true},
        {0xFFFF0000u, 239999u - 0x10000u, false},  // 239,999 ms, the tick count wrapped
        {0xFFFF0000u, 240000u - 0x10000u, true},   // 240,000 ms
        {std::nullopt, 500000, false},
    };
    for (const auto& c : cases)
        EXPECT_EQ(user_away(c.last, c.now), c.away) << c.now;
}

namespace {

// A watch thread on the test clock, with every neighbour recorded.
struct Watch {
    std::mutex lock;
    std::vector<std::string> calls;
    std::atomic<bool> manual{false};
    std::atomic<bool> away{false};
    std::atomic<bool> pending{false};
    std::atomic<bool> download_ok{true};
    std::atomic<bool> feed_ok{true};
    std::atomic<bool> quit{false};
    std::atomic<bool> stop{false};
    std::atomic<bool> returned{false};

    void note(const std::string& s) {
        std::lock_guard g(lock);
        calls.push_back(s);
    }
    // Hands out the notes since the last call and empties the list, so an expectation covers just
    // the stretch of time before it.
    std::vector<std::string> take() {
        std::lock_guard g(lock);
        auto out = std::move(calls);
        // A moved-from vector may hold anything valid, so it is emptied explicitly before the next
        // note.
        calls.clear();
        return out;
    }
    // The callbacks and the stop pointer refer to this object, so the thread using them must be
    // joined before it goes out of scope.
    WatchOps ops() {
        WatchOps o;
        o.manual_updates = [this] { return manual.load(); };
        o.check = [this]() -> base::Result<UpdateInfo> {
            note("check");
            if (!feed_ok)
                return base::err("no answer");
            UpdateInfo i;
            i.latest = "0.3.21";
            i.newer = true;
            return i;
        };
        o.download = [this]() -> base::Status {
            note("download");
            return download_ok ? base::Status{} : base::err("The download failed (500).");
        };
        o.away = [this] { return away.load(); };
        o.pending_waits = [this] { return pending.load(); };
        o.launch = [this] {
            note("launch");
            return true;
        };
        o.emit = [this](const std::string& e, std::string) { note(e); };
        o.log = [this](std::string_view t) { note("log " + std::string(t)); };
        o.delayed_quit = [this] { quit = true; };
        o.stop = &stop;
        return o;
    }
};

}  // namespace

TEST(UpdaterWatch, ChecksOnItsScheduleAndHandsOverWhenAway) {
    base::ManualClock clock;
    Watch w;
    w.feed_ok = false;
    std::thread t([&] {
        run_update_watch(w.ops());
        w.returned = true;
    });
    // Advances by ms in one-minute passes, waiting for the thread to sleep again after each.
    auto pass = [&](int64_t ms) {
        // Without this wait the clock could move before the thread has begun its sleep, and the
        // sleep would end too late. The wait after the advance lets the thread finish its work
        // before the test takes the notes.
        clock.wait_pending(1);
        clock.advance(ms);
        clock.wait_pending(1);
    };
    // The first check is due at 45,000 ms, so one millisecond less must show nothing.
    pass(44999);
    EXPECT_TRUE(w.take().empty());
    pass(1);
    EXPECT_EQ(w.take(), std::vector<std::string>{"check"});
    // No answer: the next check six hours on.
    for (int i = 0; i < 359; ++i)
        pass(60000);
    // 359 one-minute passes are a minute short of six hours; the next pass brings the second
    // check.
    EXPECT_TRUE(w.take().empty());
    w.feed_ok = true;
    w.download_ok = false;
    pass(60000);
    EXPECT_EQ(w.take(), (std::vector<std::string>{"check", "update://available", "download",
                                                  "log The download failed (500)."}));
    // A failed download brings the check back after an hour.
    for (int i = 0; i < 59; ++i)
        pass(60000);
    EXPECT_TRUE(w.take().empty());
    // With manual updates on, the check still runs and announces its find, but neither the
    // download nor the launch follows, although the user is away and an update is pending.
    w.manual = true;
    w.away = true;
    w.pending = true;
    pass(60000);
    EXPECT_EQ(w.take(), (std::vector<std::string>{"check", "update://available"}));
    EXPECT_FALSE(download_busy().load());
    w.manual = false;
    // Not pass(): the watch returns after its hand-over, so a second wait for a sleeping thread
    // would find none.
    clock.wait_pending(1);
    clock.advance(60000);
    t.join();
    // One minute after manual updates are off the launch comes alone, since the next check isn't
    // due yet.
    EXPECT_EQ(w.take(), std::vector<std::string>{"launch"});
    EXPECT_TRUE(w.quit.load());
    EXPECT_TRUE(w.returned.load());
}

TEST(UpdaterWatch, SkipsTheDownloadWhileUpdateNowHoldsIt) {
    base::ManualClock clock;
    Watch w;
    // Plays the part of an install in progress. The watch must still check and announce, skip its
    // download and leave the flag set.
    download_busy().store(true);
    std::thread t([&] { run_update_watch(w.ops()); });
    clock.wait_pending(1);
    clock.advance(45000);
    clock.wait_pending(1);
    EXPECT_EQ(w.take(), (std::vector<std::string>{"check", "update://available"}));
    EXPECT_TRUE(download_busy().load());
    // Cleared because the flag belongs to the process and a later test would find it taken.
    download_busy().store(false);
    w.stop = true;
    // The thread sleeps on the test clock, so it has to be woken by moving the clock before it can
    // see the stop flag and be joined.
    clock.advance(60000);
    t.join();
}

// Builds its own root, settings and server, because the fixture's server speaks plain http. The
// check and the download both have to accept the test authority before a pending update can be
// loaded.
TEST(UpdaterTls, ChecksAndDownloadsOverVerifiedTls) {
    win::sim::TestRoot root;
    shell::settings::start_fresh_settings_store();
    base_test::TestPki pki;
    const fs::path ca = root.path() / "ca.pem";
    pki.write_ca(ca);
    Loopback srv(std::make_unique<httplib::SSLServer>(pki.server, pki.server_key));
    const std::string body = "signed setup";
    srv->Get("/updates/latest.json", [&](const httplib::Request&, httplib::Response& res) {
        res.set_content(feed("0.3.21", srv.base("https") + "/dl/s.exe", hex_sha(body)),
                        "application/json");
    });
    srv->Get("/dl/s.exe", [&](const httplib::Request&, httplib::Response& res) {
        res.set_content(body, "application/octet-stream");
    });
    ScopedEnv url{"VYRE_UPDATE_BASE_URL", srv.base("https")};
    {
        // Without the test's authority the site is not trusted.
        auto untrusted = check_for_update();
        ASSERT_FALSE(untrusted);
        // A refused certificate gives the same text as a host that can't be reached.
        EXPECT_EQ(untrusted.error(), "Couldn't reach 127.0.0.1. Check your internet connection.");
    }
    ScopedEnv trust{"VYRE_CA_FILE", ca.string()};
    auto info = check_for_update();
    ASSERT_TRUE(info) << info.error();
    Recorded rec;
    auto done = download_update(rec.host());
    ASSERT_TRUE(done) << done.error();
    EXPECT_TRUE(load_pending_update());
}

TEST_F(UpdaterTest, AFileThatCantBeWrittenGivesTheSystemsText) {
    serve();
    ASSERT_TRUE(check_for_update());
    Recorded rec;
    // A folder with something in it stands where a file must go, which even root can't replace.
    struct Case {
        fs::path blocked;
    };
    // The first folder blocks the beginning of the download, the second the record written at its
    // end. In both cases the ready event must be missing, so it can't be sent before the record is
    // in place.
    const Case cases[] = {{update_dir() / "Vyreshell-Setup-0.3.21.part"}, {pending_json_path()}};
    for (const auto& c : cases) {
        fs::create_directories(c.blocked / "inside");
        auto r = download_update(rec.host());
        ASSERT_FALSE(r) << c.blocked;
        // Looks for the fixed part of the message, since the wording before it comes from the
        // system.
        EXPECT_NE(r.error().find("(os error "), std::string::npos) << r.error();
        EXPECT_TRUE(rec.named("update://ready").empty());
        // Clears the way so that the next case fails at its own obstacle and not at this one.
        fs::remove_all(c.blocked);
    }
}
