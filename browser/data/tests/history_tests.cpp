/*
 * Checks the visit history from recording and merging to the file, the search and the ranked
 * suggestions. Visits go in with explicit times and are held in memory; flush_history writes them
 * to history.json, and after forget_history the next call reads that file again. Most tests check
 * fixed small cases. The last one runs a long random history and compares suggest_at, which
 * answers from an index, with scan_suggest, which looks through the same visits one by one.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <cstdint>
#include <random>
#include <unordered_map>

#include "base/file.h"
#include "base/utf.h"
#include "browser/data/history.h"
#include "browser/data/text.h"
#include "browser/state/store.h"
#include "win/shell.h"
#include "win/sim/sim.h"

namespace browser::data {
namespace {

// The visits in memory outlive the simulated root, so they are dropped before the test and again
// after it. Otherwise the next test would begin with these visits instead of its own file.
struct Fresh {
    win::sim::TestRoot root;
    Fresh() { forget_history(); }
    ~Fresh() { forget_history(); }
};

std::string file_text() {
    auto text = base::read_file(browser_data_dir() / "history.json");
    return text ? *text : "<none>";
}

// Meant to be called while the history is forgotten, so that the next history call loads this
// text.
void write_history(const std::string& text) {
    std::filesystem::create_directories(browser_data_dir());
    ASSERT_TRUE(base::write_file_atomic(browser_data_dir() / "history.json", text).ok());
}

TEST(History, VisitsMergeWithinAMinuteAndOnlyWebAndFileAddressesCount) {
    Fresh f;
    // The minute is counted from the last merge and not from the first visit: 1,119,998 -
    // 1,059,999 is 59,999 and merges, although it lies almost two minutes after the start. A merge
    // moves the time forward and takes the new title unless that is empty.
    record_visit_at("https://a.test/", "A", 1'000'000);
    record_visit_at("https://a.test/", "", 1'059'999);    // merged, keeps "A"
    record_visit_at("https://a.test/", "A2", 1'119'998);  // 59,999 after the merge: merged
    record_visit_at("https://a.test/", "", 1'179'998);    // 60,000 after: a second visit
    record_visit_at("https://b.test/", "", 2'000'000);
    record_visit_at("https://a.test/", "again", 2'000'001);  // not the newest visit: appended
    record_visit_at("https://a.test/", "later", 1'000);      // the clock went back: appended
    for (const char* url : {"about:blank", "data:text/html,x", "HTTPS://a.test/", "vyre://history",
                            "ftp://a.test/"}) {
        record_visit_at(url, "x", 3'000'000);
    }
    record_visit_at("file:///C:/x.html", "", 4'000'000);
    const auto all = history_search("", 100, std::nullopt);
    // Two visits remain of the first four calls, then b.test, "again", "later" and the file
    // address.
    ASSERT_EQ(all.size(), 6u);
    EXPECT_EQ(all[5].title, "A2");
    EXPECT_EQ(all[5].t, 1'119'998u);
    EXPECT_EQ(all[4].title, "");
    EXPECT_EQ(all[4].t, 1'179'998u);
    EXPECT_EQ(all[2].title, "again");
    // The order is that of recording and not of time: "later" has the time 1,000 and still comes
    // before "again".
    EXPECT_EQ(all[1].title, "later");
    EXPECT_EQ(all[0].url, "file:///C:/x.html");
    ASSERT_TRUE(flush_history().ok());
    EXPECT_TRUE(file_text().starts_with(
        R"([{"t":1119998,"title":"A2","url":"https://a.test/"},{"t":1179998,"title":"")"));
}

TEST(History, TheCapKeepsTheNewestAndALargerFileStaysWholeUntilTheNextAppend) {
    Fresh f;
    std::vector<Visit> big;
    for (uint64_t i = 0; i < 25'000; ++i) {
        big.push_back({"https://s.test/" + std::to_string(i), "", i});
    }
    write_history(visits_file_text(big));
    // Same address and 10 ms after the newest visit, so it merges. Nothing is appended and all
    // 25,000 stay.
    record_visit_at("https://s.test/24999", "merged", 24'999 + 10);
    EXPECT_EQ(history_search("", 30'000, std::nullopt).size(), 25'000u);
    record_visit_at("https://new.test/", "", 100'000);
    const auto kept = history_search("", 30'000, std::nullopt);
    // The append makes 25,001 visits, and keeping the newest 20,000 drops numbers 0 to 5000. From
    // then on each append drops one, which makes 5002 the oldest after the next.
    ASSERT_EQ(kept.size(), 20'000u);
    EXPECT_EQ(kept.back().url, "https://s.test/5001");
    record_visit_at("https://newer.test/", "", 100'001);
    EXPECT_EQ(history_search("", 30'000, std::nullopt).back().url, "https://s.test/5002");
}

TEST(History, StrictReadingRefusesTheWholeFileAndKeepsItAside) {
    struct Case {
        const char* text;
        size_t visits;  // 0 with bad: the file was refused
        bool bad;
    };
    // Unknown keys are passed over, but a known key that is missing, null or repeated refuses the
    // whole file, not just its entry. The array form has exactly three values in the order url,
    // title, t, and both forms may stand in one file. Even two byte order marks in a row are
    // skipped.
    const Case cases[] = {
        {R"([{"url":"https://a/","title":"","t":5,"extra":[1]}])", 1, false},
        {R"([["https://a/","x",5],{"t":6,"title":"y","url":"https://b/"}])", 2, false},
        {"\xEF\xBB\xBF\xEF\xBB\xBF[]", 0, false},
        {R"([{"url":"https://a/","t":5}])", 0, true},                                // no title
        {R"([{"url":"https://a/","title":null,"t":5}])", 0, true},                   // null title
        {R"([{"url":"https://a/","title":"","t":-1}])", 0, true},                    // negative
        {R"([{"url":"https://a/","title":"","t":5.0}])", 0, true},                   // fraction
        {R"([{"url":"https://a/","title":"","t":5e3}])", 0, true},                   // exponent
        {R"([{"url":"https://a/","url":"https://b/","title":"","t":5}])", 0, true},  // repeated
        {R"([["https://a/","x"]])", 0, true},                                        // two values
        {R"([["https://a/","x",5,6]])", 0, true},                                    // four values
        {R"({"url":"https://a/"})", 0, true},                                        // not an array
        {R"([{"url":"https://a/","title":"","t":18446744073709551615}])", 1, false},
        {"not json", 0, true},
    };
    for (const Case& c : cases) {
        Fresh f;
        write_history(c.text);
        EXPECT_EQ(history_search("", 100, std::nullopt).size(), c.visits) << c.text;
        // An empty list and a refused file both give no visits; the .bad file tells them apart.
        EXPECT_EQ(std::filesystem::exists(browser_data_dir() / "history.json.bad"), c.bad)
            << c.text;
        if (c.bad) {
            EXPECT_EQ(base::read_file(browser_data_dir() / "history.json.bad").value(), c.text);
            // After a refusal the history starts empty and the next flush replaces history.json,
            // so the copy checked above is what keeps the old text.
            record_visit_at("https://one.test/", "", 1);
            ASSERT_TRUE(flush_history().ok());
            EXPECT_EQ(file_text(), R"([{"t":1,"title":"","url":"https://one.test/"}])");
        }
    }
}

TEST(History, TitlesFollowTheNewestThirtyAndDeletingOrClearingWrites) {
    Fresh f;
    record_visit_at("https://deep.test/", "old", 1);
    for (uint64_t i = 0; i < 30; ++i) {
        // With the one before, this makes 31 visits. Number 0 is the 30th newest and the last one
        // a title update still reaches.
        record_visit_at("https://p.test/" + std::to_string(i), "", 10 + i * 100'000);
    }
    update_visit_title("https://deep.test/", "new");  // the 31st newest: unchanged
    update_visit_title("https://p.test/0", "zero");
    update_visit_title("https://p.test/1", "");
    update_visit_title("about:blank", "x");
    const auto all = history_search("", 100, std::nullopt);
    EXPECT_EQ(all.back().title, "old");
    EXPECT_EQ(all[all.size() - 2].title, "zero");

    ASSERT_TRUE(flush_history().ok());
    EXPECT_TRUE(flush_history().ok());  // unchanged: no write
    history_delete("https://nowhere.test/");
    // Removed so that a file found after the flush proves that the flush wrote it.
    std::filesystem::remove(browser_data_dir() / "history.json");
    ASSERT_TRUE(flush_history().ok());  // an unmatched delete still rewrites
    EXPECT_NE(file_text(), "<none>");
    history_delete("https://deep.test/");
    EXPECT_EQ(history_search("deep", 100, std::nullopt).size(), 0u);
    // Clearing writes by itself; no flush is needed before the file reads "[]".
    ASSERT_TRUE(clear_history().ok());
    EXPECT_EQ(file_text(), "[]");
}

TEST(History, AFailedWriteIsTriedAgainByTheNextFlush) {
    Fresh f;
    record_visit_at("https://a.test/", "", 1);
    // A folder where the file goes makes the rename fail.
    std::filesystem::create_directories(browser_data_dir() / "history.json" / "x");
    // A failed write must leave the history marked as unsaved, or the second flush would report
    // success without writing anything.
    EXPECT_FALSE(flush_history().ok());
    std::filesystem::remove_all(browser_data_dir() / "history.json");
    ASSERT_TRUE(flush_history().ok());
    EXPECT_EQ(file_text(), R"([{"t":1,"title":"","url":"https://a.test/"}])");
}

TEST(History, SearchMatchesEveryWordNewestFirstWithLimitAndBefore) {
    Fresh f;
    record_visit_at("https://news.test/rust", "Rust News", 100);
    record_visit_at("https://blog.test/", "Straße Über", 200);
    record_visit_at("https://news.test/go", "Go News", 300);
    record_visit_at("https://x.test/", "", 400);
    auto urls = [](const std::vector<Visit>& v) {
        std::vector<std::string> out;
        for (const Visit& x : v) {
            out.push_back(x.url);
        }
        return out;
    };
    using L = std::vector<std::string>;
    // The query is split at runs of spaces, and each word must be found, whatever its case.
    EXPECT_EQ(urls(history_search("NEWS   rust", 200, std::nullopt)), L{"https://news.test/rust"});
    EXPECT_EQ(urls(history_search("news", 200, std::nullopt)),
              (L{"https://news.test/go", "https://news.test/rust"}));
    // Finds "Über", so the case folding goes beyond ASCII.
    EXPECT_EQ(urls(history_search("über", 200, std::nullopt)), L{"https://blog.test/"});
    EXPECT_EQ(urls(history_search("news https", 200, std::nullopt)).size(),
              2u);  // across the space
    EXPECT_EQ(urls(history_search("", 0, std::nullopt)), L{});
    EXPECT_EQ(urls(history_search("", 2, std::nullopt)),
              (L{"https://x.test/", "https://news.test/go"}));
    // The bound is exclusive: the visit at exactly 300 is left out, so a caller can pass the time
    // of its last result to get the next older ones.
    EXPECT_EQ(urls(history_search("", 200, 300)),
              (L{"https://blog.test/", "https://news.test/rust"}));
    // The answer has its keys in the order url, title, t, unlike the file, which has t first.
    EXPECT_EQ(visits_answer_text(history_search("go", 1, std::nullopt)),
              R"([{"url":"https://news.test/go","title":"Go News","t":300}])");
}

TEST(History, SuggestRanksByRecencyPrefixAndLengthOverTheNewest8000) {
    Fresh f;
    const uint64_t day = 86'400'000;
    const uint64_t now = 100 * day;
    record_visit_at("https://old.example.test/", "", 0);  // pushed out of the window below
    for (int i = 0; i < 10; ++i) {
        // Spaced 70,000 ms apart, more than the minute in which visits merge, so all ten count.
        record_visit_at("https://week.test/a", "Week",
                        now - 6 * day + static_cast<uint64_t>(i) * 70'000);
    }
    record_visit_at("https://today.test/a", "Today", now - 1000);
    record_visit_at("https://www.mail.test/inbox", "Mail", now);
    record_visit_at("https://other.test/mail", "Other", now);
    record_visit_at("https://t.test/", "Title has MAIL", now);
    // Merges with the line above and keeps its title, so t.test counts once.
    record_visit_at("https://t.test/", "", now);
    auto got = suggest_at("  MAIL ", now);
    // With the formula in scan_suggest, the first address gets 1 + 1.5 for the prefix less 0.27
    // for its 27 bytes, 2.23. The other two get 1 - 0.15 = 0.85 and 1 - 0.23 = 0.77.
    ASSERT_EQ(got.size(), 3u);
    EXPECT_EQ(got[0].url, "https://www.mail.test/inbox");  // prefix after www.
    EXPECT_EQ(got[1].url, "https://t.test/");              // shorter of two plain matches
    EXPECT_EQ(got[1].title, "Title has MAIL");
    EXPECT_EQ(got[2].url, "https://other.test/mail");
    got = suggest_at(".test/a", now);
    ASSERT_EQ(got.size(), 2u);
    // A visit six days old weighs 1 / (6/7 + 1), about 0.54, so ten add up to about 5.4 against
    // roughly 1 for the single visit of today.
    EXPECT_EQ(got[0].url, "https://week.test/a");  // ten this week beat one today
    EXPECT_TRUE(suggest_at(" \t", now).empty());
    EXPECT_TRUE(suggest_at("https://week", now).empty());  // the short address has no scheme
    EXPECT_EQ(suggestions_answer_text(suggest_at("today", now)),
              R"([{"title":"Today","url":"https://today.test/a"}])");
    EXPECT_EQ(suggest_at("old.example", now).size(), 1u);
    // Each address is different, so none of these merge and the newest 8,000 visits are all from
    // fill.test. The old address is still in the history but outside the window. Of the 8,000
    // matches, six come back.
    for (int i = 0; i < 8000; ++i) {
        record_visit_at("https://fill.test/" + std::to_string(i), "", now);
    }
    EXPECT_TRUE(suggest_at("old.example", now).empty());
    EXPECT_EQ(suggest_at("fill", now).size(), 6u);
}

// The plain pass the index replaced: every one of the newest 8,000 visits lower-cased and looked
// through, the reference of the index's answers.
std::vector<Suggestion> scan_suggest(const std::vector<Visit>& newest_first, std::string_view q,
                                     uint64_t now) {
    const std::string query = base::to_lower(trim_unicode(q));
    if (query.empty()) {
        return {};
    }
    struct Entry {
        std::string url;
        std::string title;
        double score = 0;
    };
    std::vector<Entry> entries;
    std::unordered_map<std::string, size_t> by_url;
    // The window counts visits and not matches or addresses, so a repeated address uses up several
    // places.
    for (size_t i = 0; i < std::min<size_t>(8000, newest_first.size()); ++i) {
        const Visit& v = newest_first[i];
        std::string_view rest = v.url;
        while (rest.starts_with("https://")) {
            rest.remove_prefix(8);
        }
        while (rest.starts_with("http://")) {
            rest.remove_prefix(7);
        }
        while (rest.starts_with("www.")) {
            rest.remove_prefix(4);
        }
        const std::string short_addr = base::to_lower(rest);
        const bool prefix = short_addr.starts_with(query);
        if (!prefix && short_addr.find(query) == std::string::npos &&
            base::to_lower(v.title).find(query) == std::string::npos) {
            continue;
        }
        // A visit later than now counts as age 0. Without the test the unsigned subtraction would
        // wrap to a huge age.
        const double age = v.t > now ? 0.0 : static_cast<double>(now - v.t);
        // Gives 1 for a visit right now, 0.5 after seven days and a third after fourteen.
        double weight = 1.0 / (age / 86'400'000.0 / 7.0 + 1.0);
        if (prefix) {
            weight += 1.5;
        }
        // Visits come newest first, so an address keeps the title of its newest matching visit,
        // while every matching visit adds to its score.
        auto [pos, fresh] = by_url.try_emplace(v.url, entries.size());
        if (fresh) {
            entries.push_back({v.url, v.title, 0});
        }
        entries[pos->second].score += weight;
    }
    // Has to be stable: with equal keys, the address whose match was seen first, the more recently
    // visited one, stays ahead. The index is held to the same order.
    std::stable_sort(entries.begin(), entries.end(), [](const Entry& a, const Entry& b) {
        return a.score - 0.01 * static_cast<double>(a.url.size()) >
               b.score - 0.01 * static_cast<double>(b.url.size());
    });
    std::vector<Suggestion> out;
    for (size_t i = 0; i < entries.size() && i < 6; ++i) {
        out.push_back({entries[i].title, entries[i].url});
    }
    return out;
}

// Puts order, addresses and titles into one string, so a single comparison covers them all and a
// failure prints both lists.
std::string listed(const std::vector<Suggestion>& list) {
    std::string out;
    for (const Suggestion& s : list) {
        out += s.url + " | " + s.title + "\n";
    }
    return out;
}

// A seeded history of more than 20,000 visits: repeats within a minute, retitled visits, deleted
// addresses, a clear and a reload, schemes stacked and mixed, non-ASCII text in hosts, paths and
// titles, equal times and equal lengths for ties. At each checkpoint the index must answer
// exactly what the plain pass answers, in the same order, for queries both made up and cut out of
// the visits (host starts, middles of words, pieces of several bytes of one character).
TEST(History, SuggestionsFromTheIndexEqualThePlainPassOverARandomHistory) {
    Fresh f;
    // The seed is fixed, so a failure comes back at the same step on another run of the same
    // build. Several picks within one expression have no set order, so another compiler may draw a
    // different history.
    std::mt19937 random(20'261'216);
    // Gives 0 to n - 1. n must not be 0, which is why the callers with lists that may be empty
    // check them first.
    const auto pick = [&](size_t n) { return static_cast<size_t>(random() % n); };
    const std::vector<std::string> schemes = {"https://",     "http://",        "https://www.",
                                              "http://www.",  "file:///",       "https://https://",
                                              "https://WWW.", "http://www.www."};
    const std::vector<std::string> names = {"news",  "Mail", "shop", "straße", "CAFÉ",  "docs",
                                            "İzmir", "wiki", "go",   "日本",   "ma-il", "x"};
    const std::vector<std::string> tops = {".test", ".example", ".Example.ORG", ".de"};
    const std::vector<std::string> words = {
        "News", "mail", "Inbox",  "Straße", "ÄRGER",   "café",   "the", "of",
        "RUST", "Go",   "日本語", "İ",      "σίσυφος", "Résumé", "day", "MAIL"};
    std::vector<std::string> urls;
    // Only 400 addresses for 26,000 steps, so most visits return to a known address and scores add
    // up over many visits.
    for (int i = 0; i < 400; ++i) {
        std::string url = schemes[pick(schemes.size())] + names[pick(names.size())] +
                          std::to_string(pick(40)) + tops[pick(tops.size())];
        if (url.starts_with("file:")) {
            // A file address gets a fixed start and no host, so the number and ending drawn above
            // are thrown away.
            url = "file:///C:/Docs/" + names[pick(names.size())] + ".txt";
        }
        url += pick(2) ? "/" : "/articles/" + std::to_string(pick(1000));
        if (pick(5) == 0) {
            url += "?q=" + words[pick(words.size())];
        }
        urls.push_back(url);
    }
    const auto title = [&] {
        std::string t;
        // Between none and three words; an empty title is a case of its own.
        for (size_t n = pick(4); n > 0; --n) {
            t += (t.empty() ? "" : " ") + words[pick(words.size())];
        }
        return t;
    };
    // Blank queries, single letters, "ß" beside "SS" and both small sigmas are here because
    // lower-casing and short pieces are where an index could part from a plain search.
    const std::vector<std::string> fixed = {
        "",         " \t",     "a",        "A",       "é",     "É",       "ß",    "SS", "www.",
        "https://", "http",    "/",        ".",       "news",  "NEWS of", "mail", "ma", "i̇",
        "日本",     "zzzz",    "straße",   "STRASSE", "Ärger", "art",     "de/",  "σ",  "ς",
        "file:",    "c:/docs", "  Mail  ", "0",       "go3",   "tie",     "TIE.t"};
    uint64_t t = 1'700'000'000'000;
    std::string last_url;
    size_t checks = 0;
    for (int step = 1; step <= 26'000; ++step) {
        // Out of 1000 rolls, 20 repeat the last address, 20 change a title, one deletes an address
        // and the other 959 record a visit.
        const size_t roll = pick(1000);
        if (roll < 20 && !last_url.empty()) {
            // Again within the minute: the visit merges, keeping its title when none is given.
            t += pick(60'000);
            record_visit_at(last_url, pick(2) ? title() : "", t);
        } else if (roll < 40) {
            // Taken from the newest 30, since a title update reaches no further back.
            const auto list = history_search("", 30, std::nullopt);
            if (!list.empty()) {
                update_visit_title(list[pick(list.size())].url, title());
            }
        } else if (roll < 41) {
            history_delete(urls[pick(urls.size())]);
            // A deletion drops the index; a suggestion builds it again, so that the visits up
            // to the next checkpoint go through its updates.
            (void)suggest_at("zz", t);
        } else {
            // One visit in five keeps the time of the one before, which gives equal ages; the
            // others move on by less than three days.
            t += pick(5) == 0 ? 0 : pick(3 * 86'400'000);
            const std::string& url = urls[pick(urls.size())];
            record_visit_at(url, title(), t);
            last_url = url;
        }
        // Early enough that the 23,000 steps left, about 22,000 of them recording visits, can fill
        // the history to its cap for the check at the end.
        if (step == 3000) {
            ASSERT_TRUE(clear_history().ok());
            (void)suggest_at("zz", t);
        }
        if (step == 20'000) {
            // Equal keys: addresses of one length, each visited once at the same time.
            for (char c = 'a'; c <= 'h'; ++c) {
                // Eight addresses with equal scores against six places: a query for "tie" must
                // agree both on the order and on the two left out.
                record_visit_at(std::string("https://tie") + c + ".test/", "Tie", t);
            }
        }
        if (step == 15'000) {
            // The flush has to come first, since forgetting drops whatever isn't in the file yet.
            ASSERT_TRUE(flush_history().ok());
            forget_history();
            (void)suggest_at("zz", t);
        }
        // Stands after the special steps, so the checks at 15,000 and 20,000 run straight after
        // the reload and the ties.
        if (step % 2500 != 0 && step != 26'000) {
            continue;
        }
        const std::vector<Visit> newest = history_search("", UINT64_MAX, std::nullopt);
        std::vector<std::string> queries = fixed;
        for (int i = 0; i < 30 && !newest.empty(); ++i) {
            // Reaches 9,000 visits back, past the window of 8,000, so some queries are cut from
            // visits that no longer count.
            const Visit& v = newest[pick(std::min<size_t>(newest.size(), 9000))];
            const std::string from = pick(3) == 0 ? v.title : v.url;
            if (from.empty()) {
                continue;
            }
            // Positions and lengths are in bytes, so a query may begin or end in the middle of a
            // character.
            const size_t at = pick(3) == 0 ? 0 : pick(from.size());
            std::string q = from.substr(at, 1 + pick(10));
            for (char& c : q) {
                if (pick(3) == 0) {
                    // The cast to unsigned char is needed because toupper is undefined for the
                    // negative values that bytes of non-ASCII text can have as plain char.
                    c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
                }
            }
            queries.push_back(q);
        }
        // The third time lies 20 days before the newest visits, so those count as age 0. 20 *
        // 86'400'000 is 1,728,000,000 and fits an int; 25 days would overflow it.
        for (const uint64_t now : {t, t + 86'400'000, t - 20 * 86'400'000}) {
            for (const std::string& q : queries) {
                ASSERT_EQ(listed(suggest_at(q, now)), listed(scan_suggest(newest, q, now)))
                    << "query \"" << q << "\" at step " << step << ", " << newest.size()
                    << " visits";
                ++checks;
            }
        }
    }
    EXPECT_EQ(history_search("", UINT64_MAX, std::nullopt).size(), k_history_cap);
    // Guards against a loop that compares nothing. The 34 fixed queries at 3 times and 11
    // checkpoints already give 1,122.
    EXPECT_GT(checks, 1000u);
}

}  // namespace
}  // namespace browser::data
