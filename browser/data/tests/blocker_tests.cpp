/*
 * Checks the request blocker from list text to verdict: parsing rules into host sets, looking
 * hosts up, deciding on requests, reading hosts out of addresses and downloading the lists from a
 * loopback server. The hand-written tables pin single rules, while the tests on real lists compare
 * the code with slower, separately written references. The blocker's rules, the download settings
 * and the cached settings are shared by the whole process, so a test rebuilds the blocker before
 * it counts rules, and ListServer puts the download settings back when it ends.
 */
#include <gtest/gtest.h>

#include <condition_variable>
#include <fstream>
#include <random>
#include <regex>
#include <set>
#include <thread>
#include <unordered_set>

#include "base/file.h"
#include "base/json.h"
#include "browser/data/blocker.h"
#include "browser/data/url_host.h"
#include "tests/support/loopback.h"
#include "browser/state/settings.h"
#include "browser/state/store.h"
#include "win/sim/sim.h"

namespace browser::data {
namespace {

// The environment variable wins over the built-in path and is not checked for existence.
std::filesystem::path shared_lists() {
    if (const char* env = std::getenv("VYRE_SHARED_DATA")) {
        return std::filesystem::path(env) / "filterlists";
    }
    // The checkout's neighbour, or that of the folder holding the worktrees.
    const std::filesystem::path near =
        std::filesystem::path(VYRE_SHARED_DATA).lexically_normal() / "filterlists";
    // Four steps up from near leave the folder that holds the worktrees' own parent: with near at
    // /w/trees/shared/data/filterlists, far is /w/shared/data/filterlists.
    const std::filesystem::path far = near.parent_path().parent_path().parent_path().parent_path() /
                                      "shared" / "data" / "filterlists";
    // When neither folder exists the answer is near, so the skip message names the usual place.
    return std::filesystem::exists(near) || !std::filesystem::exists(far) ? near : far;
}

// This has to be a macro, because GTEST_SKIP returns from the function it stands in and a helper
// function would only end itself. Only easylist.txt is looked for, though the tests also read
// easyprivacy.txt and, in two of them, requests.json from the same folder.
#define NEED_REAL_LISTS()                                                     \
    if (!std::filesystem::exists(shared_lists() / "easylist.txt")) {          \
        GTEST_SKIP() << "the real filter lists are not at " << shared_lists() \
                     << " (set VYRE_SHARED_DATA to the shared data folder)";  \
    }

// Starts from empty rules on every call. parse_filter_list itself adds to the rules it is given,
// which the tests that merge several lists rely on.
BlockerRules parse(std::string_view text) {
    BlockerRules r;
    parse_filter_list(text, r);
    return r;
}

// Copies the names so that sets can be compared whatever their order. A name listed twice would
// vanish here, so callers that care compare size() as well.
std::unordered_set<std::string> as_set(const HostSet& set) {
    std::unordered_set<std::string> out;
    for (std::string_view n : set.names()) {
        out.emplace(n);
    }
    return out;
}

TEST(FilterRules, TheParserTakesWholeHostRulesOnly) {
    struct Case {
        const char* line;
        const char* block;      // "" none
        const char* exception;  // "" none
    };
    // The rows fix where a host ends and which options drop a rule. Carets and then bars may trail
    // the host, so "^^||" is taken while "|^" is not; a port, a path, a star or a missing dot
    // refuses the line. A trailing dot stays part of the name.
    const Case cases[] = {
        {"||Ads.Example.COM^$third-party", "ads.example.com", ""},
        {"@@||ok.example.com^$script", "", "ok.example.com"},
        {"@@", "", ""},
        {"@@x", "", ""},
        {"||a.example.com^$domain=b.com", "", ""},
        {"||a.example.com^$~third-party", "", ""},
        {"||a.example.com^$redirect-rule=noop", "", ""},
        {"||a.example.com^$badfilter", "", ""},
        {"||a.example.com^$csp=x", "", ""},
        {"||a.example.com^$removeparam=x", "", ""},
        {"||a.example.com^$header=x", "", ""},
        {"||a.example.com^$permissions=x", "", ""},
        {"||a.example.com^$important,image", "a.example.com", ""},
        {"||a.example.com/path^", "", ""},
        {"||a.example.com*", "", ""},
        {"||a.exa*mple.com^", "", ""},
        {"||ab*.com^", "", ""},
        {"||a.example.com^|", "a.example.com", ""},
        {"||a.example.com", "a.example.com", ""},
        {"||a.example.com|^", "", ""},
        {"||a.example.com^^||", "a.example.com", ""},
        {"||localhost^", "", ""},
        {"||a.example.com:8080^", "", ""},
        {"||a.example.com^##.ad", "", ""},
        {"example.com##.ad", "", ""},
        {"! ||comment.example.com^", "", ""},
        {"[Adblock Plus 2.0]", "", ""},
        {"|https://a.example.com^", "", ""},
        {"/ads/*", "", ""},
        {" \t||spaced.example.com^ \u00A0\r", "spaced.example.com", ""},
        {"||trailing.dot.example.", "trailing.dot.example.", ""},
        {"||", "", ""},
        {"||^", "", ""},
    };
    for (const Case& c : cases) {
        const BlockerRules r = parse(c.line);
        // Both sizes are checked for each line, so an exception that also landed among the blocked
        // hosts would fail.
        EXPECT_EQ(r.blockHosts.size(), *c.block ? 1u : 0u) << c.line;
        EXPECT_EQ(r.exceptionHosts.size(), *c.exception ? 1u : 0u) << c.line;
        if (*c.block) {
            EXPECT_TRUE(r.blockHosts.contains(c.block)) << c.line;
        }
        if (*c.exception) {
            EXPECT_TRUE(r.exceptionHosts.contains(c.exception)) << c.line;
        }
    }
    // Covers CRLF line ends, a last line without a newline and a repeated host: four lines leave
    // three names, as a.b with an option is the same host as a.b without one.
    const BlockerRules many = parse("||a.b^\r\n||c.d^\n||a.b^$script\n||e.f^");
    EXPECT_EQ(many.blockHosts, (HostSet{"a.b", "c.d", "e.f"}));
}

TEST(FilterRules, TheBuiltInListsHaveTheirSizesAndTheLevelsTheirCounts) {
    win::sim::TestRoot root;
    // These numbers pin the exact text of the built-in lists, so an edit to either list has to
    // change its size, line count and host count here, and the level counts below.
    for (auto [list, bytes, lines] : {std::tuple{builtin_tracker_list(), 2952u, 144u},
                                      std::tuple{builtin_ad_list(), 2884u, 159u}}) {
        EXPECT_EQ(list.size(), bytes);
        EXPECT_EQ(std::count(list.begin(), list.end(), '\n'), lines);
        EXPECT_TRUE(list.ends_with('\n'));
        EXPECT_EQ(list.find("@@"), std::string_view::npos);
    }
    EXPECT_EQ(parse(builtin_tracker_list()).blockHosts.size(), 137u);
    EXPECT_EQ(parse(builtin_ad_list()).blockHosts.size(), 157u);
    struct Case {
        const char* level;
        uint64_t rules;
    };
    // The two lists hold 137 and 157 hosts, 294 together, and "balanced" counts 293 because one
    // host is in both. An empty level and "Balanced" behave as "balanced", and "strict" adds
    // nothing while the lists folder is empty.
    for (const Case& c : {Case{"basic", 137}, Case{"balanced", 293}, Case{"Balanced", 293},
                          Case{"", 293}, Case{"strict", 293}, Case{"off", 0}}) {
        rebuild_blocker(c.level);
        EXPECT_EQ(blocker_rule_count(), c.rules) << c.level;
    }
    // Of these entries only mine.txt may count, and only with one host, since google-analytics.com
    // is built in already: 293 + 1 = 294. The upper-case extension, the .bak file and the folder
    // are passed over, and the invalid byte in bad.txt discards that whole file, its well-formed
    // first line included.
    std::ofstream(lists_dir() / "mine.txt") << "||mine.example^\n||google-analytics.com^\n";
    std::ofstream(lists_dir() / "caps.TXT") << "||caps.example^\n";
    std::ofstream(lists_dir() / "more.txt.bak") << "||bak.example^\n";
    std::ofstream(lists_dir() / "bad.txt") << "||bad.example^\n\xFF";
    std::filesystem::create_directories(lists_dir() / "folder.txt");
    rebuild_blocker("strict");
    EXPECT_EQ(blocker_rule_count(), 294u);
    // Files in the folder count at "strict" only, so going back drops the extra host again.
    rebuild_blocker("balanced");
    EXPECT_EQ(blocker_rule_count(), 293u);
}

// Names that share prefixes and suffixes, so a look-up that read past a name's end in the pool,
// or stopped a run early, would answer for a neighbour.
TEST(HostSet, HoldsExactlyTheNamesAddedAcrossMergesOfEverySize) {
    // The fixed seed makes a failure repeat with the same names.
    std::mt19937 random(7);
    for (size_t count : {0u, 1u, 2u, 3u, 5u, 64u, 1000u, 20'000u}) {
        std::unordered_set<std::string> want;
        HostSet set;
        std::vector<std::string> batch;
        for (size_t i = 0; i < count; ++i) {
            // Drawing from count * 2 + 1 numbers gives some duplicates and leaves many numbers
            // undrawn, so the probes below meet both present and absent names.
            std::string name = "h" + std::to_string(random() % (count * 2 + 1)) + ".test";
            if (i % 3 == 0) {
                name = "a." + name;
            }
            batch.push_back(name);
            want.insert(name);
            // Adding in batches of 700 makes the set merge into what it already holds: 20,000
            // names take 28 full batches and a last one of 400. With a count of 0 nothing is ever
            // added, which tests the untouched set.
            if (batch.size() == 700 || i + 1 == count) {
                set.add(batch);
                set.add(batch);  // the same names again change nothing
                batch.clear();
            }
        }
        EXPECT_EQ(set.size(), want.size()) << count;
        EXPECT_EQ(set.empty(), want.empty()) << count;
        EXPECT_EQ(as_set(set), want) << count;
        // Runs over every number that can be drawn, 0 to count * 2, and one beyond. Each probe
        // differs from a possible name by a prefix, a lost first or last character or an added
        // dot, and the empty name is asked for too.
        for (size_t i = 0; i < count * 2 + 2; ++i) {
            const std::string base = "h" + std::to_string(i) + ".test";
            for (const std::string& probe :
                 {base, "a." + base, base.substr(0, base.size() - 1), base + ".", "x" + base,
                  base.substr(1), std::string()}) {
                EXPECT_EQ(set.contains(probe), want.contains(probe)) << probe << " of " << count;
            }
        }
        EXPECT_GE(set.bytes(), set.size() * sizeof(uint64_t)) << count;
    }
    // Equality ignores order and duplicates; the next two lines differ in one name's length and in
    // the number of names.
    EXPECT_EQ((HostSet{"a.b", "c.d"}), (HostSet{"c.d", "a.b", "c.d"}));
    EXPECT_NE((HostSet{"a.b", "c.d"}), (HostSet{"a.b", "c.de"}));
    EXPECT_NE((HostSet{"a.b"}), (HostSet{"a.b", "c.d"}));
}

TEST(RequestFilter, HostDecisionsFollowRulesExceptionsAllowListAndTheFirstParty) {
    BlockerRules r;
    // One rule for each situation: a plain domain, a sub-domain of the page, a filtering service
    // that must pass in spite of its rule, and a host whose parent has an exception.
    r.blockHosts = {"d.test", "x.own.test", "goguardian.com", "sub.e.test"};
    r.exceptionHosts = {"ok.d.test", "e.test"};
    struct Case {
        const char* request;
        const char* page;
        bool blocked;
    };
    // The first-party test compares the page with the matched rule, not with the request's host.
    // For x.d.test on y.d.test the match is d.test and the page lies under it, so the request
    // passes; for x.own.test on own.test the match is x.own.test, which the page is not under, so
    // it is blocked.
    const Case cases[] = {
        {"x.d.test", "e2.test", true},
        {"d.test", "e2.test", true},
        {"x.d.test", "d.test", false},          // first party
        {"x.d.test", "y.d.test", false},        // the page is on a sub-domain of the match
        {"x.d.test", "notd.test", true},        // a suffix that is no sub-domain
        {"x.own.test", "own.test", true},       // a rule for a sub-domain of the page's host
        {"y.ok.d.test", "e2.test", false},      // an exception on a parent domain wins
        {"z.d.test", "e2.test", false + true},  // no exception for z
        {"sub.e.test", "e2.test", false},       // exception on the parent of the match
        {"goguardian.com", "e2.test", false},   // filtering services are never blocked
        {"a.b.goguardian.com", "e2.test", false},
        {"x.d.test", "", true},
        {"", "e2.test", false},
        {"d.test.", "e2.test", false},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(is_blocked_host_in(r, c.request, c.page), c.blocked)
            << c.request << " on " << c.page;
    }
    // The walk ends at the last two labels, so a bare top-level name is not looked up. A host
    // without dots, even the empty one, still gives one entry, so back() on the result always has
    // an element.
    EXPECT_EQ(parent_domains("a.b.c.d"),
              (std::vector<std::string_view>{"a.b.c.d", "b.c.d", "c.d"}));
    EXPECT_EQ(parent_domains("host"), (std::vector<std::string_view>{"host"}));
    EXPECT_EQ(parent_domains(""), (std::vector<std::string_view>{""}));
    const auto& allow = filter_service_allowlist();
    EXPECT_EQ(allow.size(), 34u);
    // Each entry has to be a two-label name. The reference decision further down compares entries
    // only with the last name of parent_domains, and one with three labels could never equal it.
    for (std::string_view a : allow) {
        EXPECT_EQ(std::count(a.begin(), a.end(), '.'), 1) << a;
    }
}

TEST(RequestFilter, RequestsGetHeadersAndDocumentsOfTheTabPass) {
    win::sim::TestRoot root;
    rebuild_blocker("balanced");
    struct Case {
        const char* url;
        bool document;
        bool blocker_on;
        bool headers;
        bool blocked;
    };
    const Case cases[] = {
        {"https://www.google-analytics.com/a.js", false, true, true, true},
        {"https://www.google-analytics.com:8443/a.js", false, true, true, true},
        {"https://doubleclick.net/", true, true, true, false},  // the navigation's own document
        {"https://stats.doubleclick.net/f.html", true, true, true, true},  // a frame elsewhere
        {"https://www.google-analytics.com/a.js", false, false, true, false},
        {"data:text/html,x", false, true, false, false},
        {"HTTPS://www.google-analytics.com/a.js", false, true, false, false},
        {"vyretest://localhost/x", false, true, false, false},
        {"http://127.0.0.1:1/own", false, true, false, false},  // the program's own origin
        {"http://127.0.0.1:12/x", false, true, true, false},    // only the whole origin counts
    };
    for (const Case& c : cases) {
        const RequestVerdict v =
            decide_request({c.url, c.document, "news.example", "doubleclick.net", c.blocker_on},
                           true, "http://127.0.0.1:1");
        EXPECT_EQ(v.privacy_headers, c.headers) << c.url;
        EXPECT_EQ(v.block, c.blocked) << c.url;
    }
    EXPECT_FALSE(
        decide_request({"https://a.test/", false, "", "", false}, false, "").privacy_headers);
    // At most one update in any 300 ms.
    EXPECT_TRUE(count_sends_update(std::nullopt, 0));
    // The limit is strict: 300 ms after an update at 1000 is still too early, 301 ms is enough.
    // Without an earlier update the first one goes out even at time 0.
    EXPECT_FALSE(count_sends_update(1000, 1300));
    EXPECT_TRUE(count_sends_update(1000, 1301));
}

TEST(UrlHost, ParsesHostsTheWhatwgWay) {
    struct Case {
        const char* url;
        const char* host;
    };
    const Case cases[] = {
        {"HTTPS://WWW.Example.COM:8080/x", "www.example.com"},
        {"https://user:pw@host.test/", "host.test"},
        {"http://a.test?x", "a.test"},
        {"http://a.test#x", "a.test"},
        {"http:\\\\a.test\\x", "a.test"},
        {"  https://a.test/  ", "a.test"},
        {"ht\ttps://a.te\nst/", "a.test"},
        {"http://192.168.0.1/", "192.168.0.1"},
        {"http://0x7f.1/", "127.0.0.1"},
        {"http://0300.0250.0.1/", "192.168.0.1"},
        {"http://3232235521/", "192.168.0.1"},
        {"http://10.1.2/", "10.1.0.2"},
        {"http://1.2.3.4.5/", ""},
        {"http://256.0.0.1/", ""},
        {"http://[::1]:8000/", "[::1]"},
        {"http://[2001:DB8:0:0:0:0:0:1]/", "[2001:db8::1]"},
        {"http://[::ffff:192.168.0.1]/", "[::ffff:c0a8:1]"},
        {"http://[1::2::3]/", ""},
        {"https://bücher.example/", "xn--bcher-kva.example"},
        {"https://xn--bcher-kva.example/", "xn--bcher-kva.example"},
        {"https://EXAMPLE%2Ecom/", "example.com"},
        {"https://a b.test/", ""},
        {"https://a.test:99999/", ""},
        {"https://a.test:x/", ""},
        {"https:///", ""},
        {"about:blank", ""},
        {"data:text/html,x", ""},
        {"not an address", ""},
        {"file:///C:/x", ""},
        {"file://server/share", "server"},
        {"custom://Opaque.Host/x", "opaque.host"},
        {"https:a.test", "a.test"},
        {"wss://a_b.test:/x", "a_b.test"},
        {"ws://a.test:65535", "a.test"},
        {"https://a.test:65536/", ""},
        {"https://a.test:8@b.test/", "b.test"},
        {"https://a.test\t/x", "a.test"},
        {"https://a.test/\n", "a.test"},
        {"https://a.test./", "a.test."},
        {"https://0xab/", "0.0.0.171"},
        {"https://a.1/", ""},
    };
    // The view reads most hosts in place and must answer exactly as the full parse does.
    std::string storage;
    // All cases share one storage, so text left there by an earlier address would show up as a
    // wrong answer.
    for (const Case& c : cases) {
        EXPECT_EQ(url_host(c.url), c.host) << c.url;
        EXPECT_EQ(url_host_view(c.url, storage), c.host) << c.url;
    }
}

// ---- the list download ----

struct ListServer {
    // Members go in reverse order, so the test root outlives the server declared last.
    win::sim::TestRoot root;
    // Guards open and asked, which the handler and the test thread share. The handler reads status
    // and the two bodies without it, so a test has to set those before it starts a download.
    std::mutex lock;
    std::condition_variable opened;
    bool open = false;  // "/slow.txt" answers only once this is set
    std::vector<std::string> asked;
    std::string easylist = "[Adblock Plus 2.0]\n||new-ad.example^\n";
    // Starts with a byte order mark and blank lines, so the check for a filter list has to look
    // past them to the first "!" line.
    std::string easyprivacy = "\xEF\xBB\xBF\n\n! Title: EasyPrivacy\n||new-tracker.example^\n";
    int status = 200;
    // A copy taken before the constructor body changes the shared settings; the destructor writes
    // it back.
    ListDownload saved = list_download_settings();
    // Last, so it stops before anything its handler reads goes.
    test_support::Loopback server{test_support::Loopback::later};

    void release() {
        std::lock_guard hold(lock);
        open = true;
        opened.notify_all();
    }

    ListServer() {
        forget_cached_settings();
        // The handler is registered before the server starts, and the lists' addresses are filled
        // in after that, from the running server's url().
        server->Get(R"(/(\w+)\.txt)", [this](const httplib::Request& r, httplib::Response& res) {
            {
                std::lock_guard hold(lock);
                // Recorded before any waiting, so a test can see that "/slow.txt" was reached
                // while its answer is still held back.
                asked.push_back(r.path);
            }
            if (r.path == "/slow.txt") {
                std::unique_lock hold(lock);
                // The wait gives up the lock, without which release() could never set open.
                opened.wait(hold, [this] { return open; });
            }
            // Only easylist.txt uses the test's status; every other path, "/slow.txt" included,
            // answers 200 with the easyprivacy text.
            res.status = r.path == "/easylist.txt" ? status : 200;
            res.set_content(r.path == "/easylist.txt" ? easylist : easyprivacy, "text/plain");
        });
        server.start();
        list_download_settings().lists = {{"easylist.txt", server.url() + "/easylist.txt"},
                                          {"easyprivacy.txt", server.url() + "/easyprivacy.txt"}};
        list_download_settings().timeout_ms = 40'000;
        rebuild_blocker("balanced");
    }
    ~ListServer() {
        // Comes first because a handler may still be waiting in "/slow.txt", as after the time-out
        // test, where the client has given up but nothing has opened it. It has to return before
        // the server member can finish.
        release();
        list_download_settings() = saved;
        forget_cached_settings();
    }
};

TEST(ListDownload, BothListsAreStoredAndStrictCountsThem) {
    ListServer s;
    EXPECT_TRUE(blocker_info()["listsUpdated"].is_null());
    auto got = download_filter_lists();
    ASSERT_TRUE(got.ok()) << got.error();
    // The result is the rule count in force after the download, not the number of hosts
    // downloaded.
    EXPECT_EQ(*got, 293u);  // stored, not used at "balanced"
    EXPECT_TRUE(blocker_info()["listsUpdated"].is_number_integer());
    EXPECT_EQ(base::read_file(lists_dir() / "easylist.txt").value(), s.easylist);
    rebuild_blocker("strict");
    // Each downloaded list brings one host that is not built in: 293 + 2 = 295.
    EXPECT_EQ(blocker_rule_count(), 295u);
    // Nothing but the two lists stands in the folder: no temporary file is left.
    size_t files = 0;
    for (const auto& e : std::filesystem::directory_iterator(lists_dir())) {
        (void)e;
        ++files;
    }
    EXPECT_EQ(files, 2u);
}

TEST(ListDownload, FailuresNameTheFileAndStopTheJob) {
    struct Case {
        int status;
        const char* body;
        const char* want;
    };
    // The 404 comes with a body that begins like a filter list, so the status alone has to stop
    // it; the second case has a good status and the wrong content.
    for (const Case& c : {Case{404, "[Adblock", "easylist.txt: HTTP status 404"},
                          Case{200, "<html>nothing</html>", "easylist.txt: not a filter list"}}) {
        ListServer s;
        s.status = c.status;
        s.easylist = c.body;
        auto got = download_filter_lists();
        ASSERT_FALSE(got.ok());
        EXPECT_EQ(got.error(), c.want);
        // A failure of the first list ends the job: the second is never asked for, and nothing is
        // written for the first.
        EXPECT_EQ(s.asked, std::vector<std::string>{"/easylist.txt"});
        EXPECT_FALSE(std::filesystem::exists(lists_dir() / "easylist.txt"));
    }
    {
        ListServer s;
        list_download_settings().lists[0].url = "http://127.0.0.1:1/easylist.txt";
        auto got = download_filter_lists();
        ASSERT_FALSE(got.ok());
        // Only the file name is fixed, as the rest of the message depends on how the connection
        // fails.
        EXPECT_TRUE(got.error().starts_with("easylist.txt: ")) << got.error();
    }
    {
        // The second list times out (a short time-out stands in for the 40 s).
        ListServer s;
        list_download_settings().lists[1].url = s.server.url() + "/slow.txt";
        list_download_settings().timeout_ms = 200;
        // The level has to be "strict" in the settings too. At "balanced" the stored list would
        // not count anyway, and the unchanged 293 at the end would prove nothing about a rebuild.
        std::ofstream(browser_data_dir() / "settings.json")
            << R"({"privacy":{"blocker":"strict"}})";
        forget_cached_settings();
        rebuild_blocker("strict");
        auto got = download_filter_lists();
        ASSERT_FALSE(got.ok());
        EXPECT_TRUE(got.error().starts_with("easyprivacy.txt: ")) << got.error();
        // The first list stays stored and dated although the job failed. A rebuild at "strict"
        // would count its new host and give 294.
        EXPECT_TRUE(std::filesystem::exists(lists_dir() / "easylist.txt"));
        EXPECT_FALSE(blocker_info()["listsUpdated"].is_null());
        EXPECT_EQ(blocker_rule_count(), 293u);  // not rebuilt
    }
}

TEST(ListDownload, ASecondUpdateDuringOneWaitsForItsResult) {
    ListServer s;
    list_download_settings().lists[1].url = s.server.url() + "/slow.txt";
    // Both results start as errors, so a thread that brought nothing back fails the test.
    base::Result<uint64_t> first = base::err("not run");
    base::Result<uint64_t> second = base::err("not run");
    std::thread a([&] { first = download_filter_lists(); });
    // The first job waits in "/slow.txt" until released.
    while ([&] {
        std::lock_guard hold(s.lock);
        return s.asked.size() < 2;
    }()) {
        std::this_thread::yield();
    }
    std::thread b([&] { second = download_filter_lists(); });
    // The release has to wait until the second caller is counted as waiting. Otherwise the first
    // job could end before the second call began, which would then start a job of its own and ask
    // for the lists again.
    while (filter_list_download_waiters() == 0) {
        std::this_thread::yield();
    }
    s.release();
    a.join();
    b.join();
    ASSERT_TRUE(first.ok()) << first.error();
    ASSERT_TRUE(second.ok()) << second.error();
    // Joining both threads comes first, so no handler or download is still adding to asked when it
    // is read here.
    EXPECT_EQ(s.asked.size(), 2u);  // one job: each list asked once
}

// ---- the real lists ----

// An independent reading of one line, written from the rule syntax rather than the parser.
std::optional<std::pair<bool, std::string>> classify(std::string line) {
    static const std::regex space(R"(^[\s\u00A0]+|[\s\u00A0]+$)");
    while (!line.empty() && std::isspace(static_cast<unsigned char>(line.back()))) {
        line.pop_back();
    }
    size_t lead = 0;
    while (lead < line.size() && std::isspace(static_cast<unsigned char>(line[lead]))) {
        ++lead;
    }
    line.erase(0, lead);
    // A "#" anywhere drops the line, which covers element-hiding rules such as example.com##.ad as
    // well as a host with such a tail.
    if (line.empty() || line[0] == '!' || line[0] == '[' || line.find('#') != std::string::npos) {
        return std::nullopt;
    }
    // The groups are the exception mark, the host and the options: "@@||ok.example.com^$script"
    // gives "@@", "ok.example.com" and "$script". The host stops at the first of $ * / ^ |, and
    // anything but carets, bars and options after it fails the match.
    static const std::regex rule(R"(^(@@)?\|\|([^$*/^|]+)\^*\|*(\$.*)?$)");
    std::smatch m;
    if (!std::regex_match(line, m, rule)) {
        return std::nullopt;
    }
    const std::string host = m[2];
    if (host.find('.') == std::string::npos || host.find(':') != std::string::npos) {
        return std::nullopt;
    }
    const std::string options = m[3];
    // Searched for anywhere in the options, so "redirect" also catches redirect-rule=noop, and one
    // such word refuses the rule whatever other options it has.
    for (const char* w : {"domain=", "redirect", "removeparam", "csp", "badfilter", "~third-party",
                          "header=", "permissions"}) {
        if (options.find(w) != std::string::npos) {
            return std::nullopt;
        }
    }
    std::string lower;
    for (char c : host) {
        lower += static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    }
    // The first value is true for an exception, as the optional "@@" group then took part in the
    // match.
    return std::pair{m[1].matched, lower};
}

TEST(RealLists, TheParserTakesWhatAnIndependentClassifierTakes) {
    NEED_REAL_LISTS();
    for (const char* name : {"easylist.txt", "easyprivacy.txt"}) {
        const std::string text = base::read_file(shared_lists() / name).value();
        std::unordered_set<std::string> want_block;
        std::unordered_set<std::string> want_exception;
        std::string line;
        // A last line without a newline is still read; setting start to the text's size then ends
        // the loop.
        for (size_t start = 0; start < text.size();) {
            const size_t nl = text.find('\n', start);
            line = text.substr(start, nl == std::string::npos ? std::string::npos : nl - start);
            if (auto c = classify(line)) {
                (c->first ? want_exception : want_block).insert(c->second);
            }
            start = nl == std::string::npos ? text.size() : nl + 1;
        }
        const BlockerRules got = parse(text);
        EXPECT_EQ(as_set(got.blockHosts), want_block) << name;
        EXPECT_EQ(as_set(got.exceptionHosts), want_exception) << name;
        // Keeps the comparison from passing on two nearly empty sets, for instance when the file
        // was cut short.
        EXPECT_GT(got.blockHosts.size(), 1000u) << name;
    }
}

TEST(RealLists, StrictCountsBalancedPlusTheListsNewHostsAndDecidesLikeABruteForce) {
    NEED_REAL_LISTS();
    win::sim::TestRoot root;
    BlockerRules all = parse(builtin_tracker_list());
    parse_filter_list(builtin_ad_list(), all);
    for (const char* name : {"easylist.txt", "easyprivacy.txt"}) {
        // The same files go to the lists folder and into the local rules, so the count at "strict"
        // can be compared with a union built without rebuild_blocker.
        std::filesystem::copy_file(shared_lists() / name, lists_dir() / name);
        parse_filter_list(base::read_file(shared_lists() / name).value(), all);
    }
    rebuild_blocker("strict");
    EXPECT_EQ(blocker_rule_count(), all.blockHosts.size());
    EXPECT_GT(blocker_rule_count(), 293u);

    // The reference: ordered sets and every suffix that starts after a dot, most specific first.
    const auto block_names = all.blockHosts.names();
    const auto except_names = all.exceptionHosts.names();
    const std::set<std::string> block(block_names.begin(), block_names.end());
    const std::set<std::string> except(except_names.begin(), except_names.end());
    auto covers = [](const std::set<std::string>& set, const std::string& host,
                     std::string* first) {
        // Steps from one dot to the next: "a.b.c" is tried as a.b.c, b.c and c. The first hit is
        // the most specific one, and first receives it for the first-party test.
        for (size_t at = 0; at != std::string::npos; at = host.find('.', at) == std::string::npos
                                                              ? std::string::npos
                                                              : host.find('.', at) + 1) {
            if (set.count(host.substr(at))) {
                if (first) {
                    *first = host.substr(at);
                }
                return true;
            }
        }
        return false;
    };
    const base::Json requests =
        base::Json::parse(base::read_file(shared_lists() / "requests.json").value());
    size_t blocked = 0;
    size_t checked = 0;
    std::string storage;
    for (const base::Json& r : requests) {
        const std::string url = r.at("url");
        const std::string page = url_host(r.at("sourceUrl").get<std::string>());
        const std::string type = r.at("type");
        const bool document = type == "main_frame" || type == "sub_frame";
        const bool got = decide_request({url, document, page, "", true}, false, "").block;
        const std::string host = url_host(url);
        EXPECT_EQ(url_host_view(url, storage), host) << url;
        bool want = false;
        std::string match;
        const bool web = url.starts_with("https://") || url.starts_with("http://");
        // Restates the conditions before any rule is looked up: a web address, not the page's own
        // document, and a host with a dot in it.
        if (web && !(document && host == page) && host.find('.') != std::string::npos) {
            const bool allowed =
                std::any_of(filter_service_allowlist().begin(), filter_service_allowlist().end(),
                            [&](std::string_view a) {
                                return host == a || host.ends_with("." + std::string(a));
                            });
            if (!allowed && covers(block, host, &match) && !covers(except, host, nullptr)) {
                // The added dot keeps notd.test from passing as a sub-domain of d.test.
                want = !(page == match || page.ends_with("." + match));
            }
        }
        EXPECT_EQ(got, want) << url << " from " << page;
        blocked += got;
        ++checked;
        // After 2,000 requests one failure is enough to stop, which bounds the output; with no
        // failure the whole file is checked.
        if (checked >= 2000 && ::testing::Test::HasFailure()) {
            break;
        }
    }
    // Agreement alone would also hold if neither side blocked anything.
    EXPECT_GT(blocked, 0u);
    std::cout << checked << " requests, " << blocked << " blocked\n";
}

// The decision as it was made on hash sets of strings, the reference of the flat sets.
bool decide_on_string_sets(const std::unordered_set<std::string>& block,
                           const std::unordered_set<std::string>& except, const std::string& host,
                           const std::string& page) {
    const std::vector<std::string_view> names = parent_domains(host);
    // The shortest name, two labels for a host with dots, is what an allowed service has to equal,
    // so a.b.goguardian.com passes through goguardian.com before any rule is read.
    const std::string last(names.back());
    for (std::string_view a : filter_service_allowlist()) {
        if (last == a) {
            return false;
        }
    }
    if (block.empty()) {
        return false;
    }
    std::optional<std::string> match;
    // Goes on after a match, because an exception on a less specific name still wins: sub.e.test
    // is blocked by its own rule but passes through an exception for e.test. The match kept is the
    // first, most specific one, which the first-party test at the end uses.
    for (std::string_view n : names) {
        if (except.contains(std::string(n))) {
            return false;
        }
        if (!match && block.contains(std::string(n))) {
            match = std::string(n);
        }
    }
    if (!match) {
        return false;
    }
    return !(page == *match || page.ends_with("." + *match));
}

TEST(RealLists, TheFlatSetsDecideEveryRequestLikeStringHashSetsOfTheSameHosts) {
    NEED_REAL_LISTS();
    BlockerRules rules;
    std::unordered_set<std::string> block;
    std::unordered_set<std::string> except;
    for (const char* name : {"easylist.txt", "easyprivacy.txt"}) {
        const std::string text = base::read_file(shared_lists() / name).value();
        parse_filter_list(text, rules);
        for (size_t start = 0; start < text.size();) {
            const size_t nl = text.find('\n', start);
            // On a last line without a newline nl - start is a huge count, which substr cuts to
            // the end of the text.
            if (auto c = classify(text.substr(start, nl - start))) {
                (c->first ? except : block).insert(c->second);
            }
            start = nl == std::string::npos ? text.size() : nl + 1;
        }
    }
    // Equal sizes and every expected name present make the sets the same, so a difference found
    // later lies in the look-up or the decision and not in the parsing.
    ASSERT_EQ(rules.blockHosts.size(), block.size());
    ASSERT_EQ(rules.exceptionHosts.size(), except.size());
    for (const std::string& h : block) {
        ASSERT_TRUE(rules.blockHosts.contains(h)) << h;
    }
    for (const std::string& h : except) {
        ASSERT_TRUE(rules.exceptionHosts.contains(h)) << h;
    }
    const base::Json requests =
        base::Json::parse(base::read_file(shared_lists() / "requests.json").value());
    size_t blocked = 0;
    for (const base::Json& r : requests) {
        const std::string host = url_host(r.at("url").get<std::string>());
        const std::string page = url_host(r.at("sourceUrl").get<std::string>());
        // Every name a decision can look up, of the request's host and of the page's.
        for (const std::string& h : {host, page}) {
            for (std::string_view n : parent_domains(h)) {
                // The string sets are keyed by std::string and need a copy to look up, while
                // HostSet takes the view as it is.
                const std::string name(n);
                ASSERT_EQ(rules.blockHosts.contains(n), block.contains(name)) << name;
                ASSERT_EQ(rules.exceptionHosts.contains(n), except.contains(name)) << name;
            }
        }
        const bool got = is_blocked_host_in(rules, host, page);
        ASSERT_EQ(got, decide_on_string_sets(block, except, host, page))
            << host << " from " << page;
        blocked += got;
    }
    EXPECT_GT(blocked, 0u);
    std::cout << requests.size() << " requests, " << blocked << " blocked\n";
}

}  // namespace
}  // namespace browser::data
