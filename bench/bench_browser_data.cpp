// The browser's data services against plain anchors in the same run: the history file's load and
// flush against nlohmann's parse and dump of the same text, the address bar's suggestions against
// one lower-case-and-find pass over the same visits and, as the page command asks them, against
// the command's empty-text floor, and the blocker's rule build and request decision on EasyList and
// EasyPrivacy, the decision and the sets' bytes also against hash sets of strings of the same
// hosts (the comparison with other filter engines is bench/e2e/blocker.mjs).
#include <malloc.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <optional>
#include <unordered_set>

#include "base/file.h"
#include "base/json.h"
#include "base/utf.h"
#include "bench/host_walk.h"
#include "bench/sample.h"
#include "browser/data/blocker.h"
#include "browser/data/history.h"
#include "browser/data/url_host.h"
#include "browser/state/store.h"

using namespace browser::data;

namespace {

std::filesystem::path g_dir;

std::vector<Visit> sample_visits() {
    std::vector<Visit> v;
    for (uint64_t i = 0; i < k_history_cap; ++i) {
        v.push_back({"https://www.site" + std::to_string(i % 900) + ".example/articles/" +
                         std::to_string(i) + "?ref=feed",
                     "Article " + std::to_string(i) + " – News of the day",
                     1'700'000'000'000 + i * 60'000});
    }
    return v;
}

const std::string& history_text() {
    static const std::string text = visits_file_text(sample_visits());
    return text;
}

void BM_HistoryLoadAndFlush(benchmark::State& state) {
    bench::each_call(state, [&] {
        forget_history();
        record_visit_at("https://www.site1.example/articles/1?ref=feed", "", 1'800'000'000'000);
        auto s = flush_history();
        benchmark::DoNotOptimize(s);
    });
}

void BM_HistoryLoadAndFlush_Anchor_NlohmannParseAndDump(benchmark::State& state) {
    bench::each_call(state, [&] {
        auto bytes = base::read_file(g_dir / "Vyrebrowser" / "history.json");
        auto v = base::Json::parse(*bytes);
        auto s = base::write_file_atomic(g_dir / "anchor.json", v.dump(), ".tmp");
        benchmark::DoNotOptimize(s);
    });
}

// The index of the newest visits is built by the first suggestion after a load (the load and flush
// benchmark, run in random turns with these, drops it); an untimed one first keeps each figure
// that of a keystroke, and the first suggestion has a figure of its own.
void warm_index() {
    (void)suggest_at("zz", 1'800'000'000'000);
}

void BM_Suggest(benchmark::State& state) {
    warm_index();
    bench::each_call(state, [&] {
        auto s = suggest_at("site42", 1'800'000'000'000);
        benchmark::DoNotOptimize(s);
    });
}

// What the address bar asks while a user types, through the calls the page command makes (the
// suggestions, then their answer text): growing words, a host, a word from the middle of titles,
// mixed case, non-ASCII, a miss.
void BM_SuggestAsTheCommand(benchmark::State& state) {
    static const std::vector<std::string> queries = {
        "s", "si", "sit",       "site",          "site4",   "site42",     "site42.ex",
        "n", "ne", "new",       "news",          "News of", "ARTICLE 19", "day",
        "é", "zq", "www.site7", "articles/1999", "Ä",       "of the"};
    static size_t next = 0;
    warm_index();
    bench::each_call(state, [&] {
        auto s = suggestions_answer_text(suggest(queries[next++ % queries.size()]));
        benchmark::DoNotOptimize(s);
    });
}

// The first suggestion after the visits were loaded, which builds the index.
void BM_SuggestFirstAfterLoad(benchmark::State& state) {
    forget_history();
    (void)history_search("", 1, std::nullopt);
    bench::each_call(state, [&] {
        auto s = suggestions_answer_text(suggest("site42"));
        benchmark::DoNotOptimize(s);
    });
}

// The floor of the same calls: an empty text answers before the visits are looked at.
void BM_SuggestAsTheCommand_Floor_EmptyText(benchmark::State& state) {
    bench::each_call(state, [&] {
        auto s = suggestions_answer_text(suggest(""));
        benchmark::DoNotOptimize(s);
    });
}

// The plain pass: lower-case each of the newest 8,000 visits' address and title and look for
// the text, nothing ranked.
void BM_Suggest_Anchor_LowerCaseAndFind(benchmark::State& state) {
    static const std::vector<Visit> visits = sample_visits();
    bench::each_call(state, [&] {
        size_t hits = 0;
        for (size_t i = 0; i < 8000; ++i) {
            const Visit& v = visits[visits.size() - 1 - i];
            hits += base::to_lower(v.url).find("site42") != std::string::npos ||
                    base::to_lower(v.title).find("site42") != std::string::npos;
        }
        benchmark::DoNotOptimize(hits);
    });
}

std::filesystem::path lists() {
    const char* env = std::getenv("VYRE_SHARED_DATA");
    return std::filesystem::path(env ? env : "../shared/data") / "filterlists";
}

const std::string& list_text(const char* name) {
    static std::map<std::string, std::string> texts;
    auto& t = texts[name];
    if (t.empty()) {
        t = base::read_file(lists() / name).value();
    }
    return t;
}

void BM_BlockerBuildEasyListAndEasyPrivacy(benchmark::State& state) {
    bench::each_call(state, [&] {
        BlockerRules r;
        parse_filter_list(list_text("easylist.txt"), r);
        parse_filter_list(list_text("easyprivacy.txt"), r);
        benchmark::DoNotOptimize(r);
    });
}

// Against the build: each line of both lists split off and kept in a hash set of its text.
void BM_BlockerBuild_Anchor_LinesIntoHashSet(benchmark::State& state) {
    bench::each_call(state, [&] {
        std::unordered_set<std::string_view> lines;
        for (const char* name : {"easylist.txt", "easyprivacy.txt"}) {
            std::string_view text = list_text(name);
            while (!text.empty()) {
                const size_t end = text.find('\n');
                lines.insert(text.substr(0, end));
                text = end == std::string_view::npos ? std::string_view() : text.substr(end + 1);
            }
        }
        benchmark::DoNotOptimize(lines);
    });
}

struct Req {
    std::string url;
    std::string page;
    bool document;
};

const std::vector<Req>& requests() {
    static const std::vector<Req> reqs = [] {
        std::vector<Req> out;
        for (const auto& r : base::Json::parse(list_text("requests.json"))) {
            const std::string type = r.at("type");
            out.push_back({r.at("url"), url_host(r.at("sourceUrl").get<std::string>()),
                           type == "main_frame" || type == "sub_frame"});
        }
        return out;
    }();
    return reqs;
}

// The heap bytes in use, to weigh a rule set by what its build left allocated.
size_t heap_in_use() {
    return mallinfo2().uordblks;
}

struct MeasuredRules {
    BlockerRules rules;
    size_t heap = 0;
};

const MeasuredRules& measured_rules() {
    static const MeasuredRules m = [] {
        (void)list_text("easylist.txt");
        (void)list_text("easyprivacy.txt");
        MeasuredRules out;
        const size_t before = heap_in_use();
        parse_filter_list(list_text("easylist.txt"), out.rules);
        parse_filter_list(list_text("easyprivacy.txt"), out.rules);
        out.heap = heap_in_use() - before;
        return out;
    }();
    return m;
}

void BM_BlockerDecideRequest(benchmark::State& state) {
    const BlockerRules& rules = measured_rules().rules;
    const auto& reqs = requests();
    static size_t next = 0;
    bench::each_call(state, [&] {
        const Req& r = reqs[next++ % reqs.size()];
        std::string storage;
        const std::string_view host = url_host_view(r.url, storage);
        const bool blocked =
            !(r.document && host == r.page) && is_blocked_host_in(rules, host, r.page);
        benchmark::DoNotOptimize(blocked);
    });
    state.counters["set_bytes"] =
        static_cast<double>(rules.blockHosts.bytes() + rules.exceptionHosts.bytes());
    state.counters["heap_bytes"] = static_cast<double>(measured_rules().heap);
}

// The same hosts in hash sets of strings, the sets' earlier form, and the same decision on them.
struct ViewHash {
    using is_transparent = void;
    size_t operator()(std::string_view s) const { return std::hash<std::string_view>{}(s); }
};
using StringSet = std::unordered_set<std::string, ViewHash, std::equal_to<>>;
struct StringRules {
    StringSet block;
    StringSet except;
    size_t heap = 0;
};

const StringRules& string_rules() {
    static const StringRules s = [] {
        const BlockerRules& rules = measured_rules().rules;
        const auto block = rules.blockHosts.names();
        const auto except = rules.exceptionHosts.names();
        StringRules out;
        const size_t before = heap_in_use();
        for (std::string_view n : block) {
            out.block.emplace(n);
        }
        for (std::string_view n : except) {
            out.except.emplace(n);
        }
        out.heap = heap_in_use() - before;
        return out;
    }();
    return s;
}

bool blocked_on_string_sets(const StringRules& rules, std::string_view request_host,
                            std::string_view page_host) {
    return bench::blocked_in_plain_sets(rules.block, rules.except, request_host, page_host);
}

void BM_BlockerDecideRequest_Anchor_StringHashSets(benchmark::State& state) {
    const StringRules& rules = string_rules();
    const auto& reqs = requests();
    static size_t next = 0;
    bench::each_call(state, [&] {
        const Req& r = reqs[next++ % reqs.size()];
        std::string storage;
        const std::string_view host = url_host_view(r.url, storage);
        const bool blocked =
            !(r.document && host == r.page) && blocked_on_string_sets(rules, host, r.page);
        benchmark::DoNotOptimize(blocked);
    });
    state.counters["heap_bytes"] = static_cast<double>(rules.heap);
}

}  // namespace

int main(int argc, char** argv) {
    g_dir =
        std::filesystem::temp_directory_path() / ("vyre-bench-data-" + std::to_string(::getpid()));
    std::filesystem::create_directories(g_dir / "Vyrebrowser");
    ::setenv("LOCALAPPDATA", g_dir.c_str(), 1);
    if (!base::write_file_atomic(g_dir / "Vyrebrowser" / "history.json", history_text()).ok()) {
        std::fprintf(stderr, "cannot write the sample history\n");
        return 1;
    }
    forget_history();
    if (history_search("", 1, std::nullopt).empty()) {
        std::fprintf(stderr, "the sample history does not read back\n");
        return 1;
    }
    BENCHMARK(BM_HistoryLoadAndFlush)->Apply([](auto* b) { bench::per_call(b, 100); });
    BENCHMARK(BM_HistoryLoadAndFlush_Anchor_NlohmannParseAndDump)->Apply([](auto* b) {
        bench::per_call(b, 100);
    });
    BENCHMARK(BM_Suggest)->Apply([](auto* b) { bench::per_call(b, 500); });
    BENCHMARK(BM_Suggest_Anchor_LowerCaseAndFind)->Apply([](auto* b) { bench::per_call(b, 500); });
    BENCHMARK(BM_SuggestAsTheCommand)->Apply([](auto* b) { bench::per_call(b, 2000); });
    BENCHMARK(BM_SuggestAsTheCommand_Floor_EmptyText)->Apply([](auto* b) {
        bench::per_call(b, 2000);
    });
    BENCHMARK(BM_SuggestFirstAfterLoad)->Apply([](auto* b) { bench::per_call(b, 50); });
    if (std::filesystem::exists(lists() / "easylist.txt")) {
        BENCHMARK(BM_BlockerBuildEasyListAndEasyPrivacy)->Apply([](auto* b) {
            bench::per_call(b, 20);
        });
        BENCHMARK(BM_BlockerBuild_Anchor_LinesIntoHashSet)->Apply([](auto* b) {
            bench::per_call(b, 20);
        });
        BENCHMARK(BM_BlockerDecideRequest)->Apply([](auto* b) { bench::per_call(b, 50'000); });
        BENCHMARK(BM_BlockerDecideRequest_Anchor_StringHashSets)->Apply([](auto* b) {
            bench::per_call(b, 50'000);
        });
    } else {
        std::fprintf(stderr, "blocker benchmarks skipped: no filter lists at %s\n",
                     lists().c_str());
    }
    const int code = bench::run(
        argc, argv,
        {{"BM_HistoryLoadAndFlush", "BM_HistoryLoadAndFlush_Anchor_NlohmannParseAndDump", 2.0},
         {"BM_Suggest", "BM_Suggest_Anchor_LowerCaseAndFind", 3.0},
         {"BM_SuggestAsTheCommand", "BM_Suggest_Anchor_LowerCaseAndFind", 3.0},
         // The first keystroke after a load builds the index of the newest visits.
         {"BM_SuggestFirstAfterLoad", "BM_Suggest_Anchor_LowerCaseAndFind", 10.0},
         {"BM_BlockerBuildEasyListAndEasyPrivacy", "BM_BlockerBuild_Anchor_LinesIntoHashSet", 1.0},
         {"BM_BlockerDecideRequest", "BM_BlockerDecideRequest_Anchor_StringHashSets", 1.0}});
    std::filesystem::remove_all(g_dir);
    return code;
}
