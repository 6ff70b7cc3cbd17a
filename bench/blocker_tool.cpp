// Builds the blocker's rule set from filter lists and decides every request of a requests.json
// with the request filter's own decision, timing both; prints the figures as one JSON line for
// bench/e2e/blocker.mjs.
//
// The anchor of the decision does the same work in the same process on the same requests and
// the same parsed hosts: the host taken from the address by the same parser, then the same walk
// over the host and its parent domains, each name looked up in a std::unordered_set of the rules'
// names. Its answers must be ours, request by request; the tool fails where they are not.
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <optional>
#include <string_view>
#include <unordered_set>
#include <vector>

#include "base/file.h"
#include "base/json.h"
#include "bench/host_walk.h"
#include "browser/data/blocker.h"
#include "browser/data/url_host.h"

using namespace browser::data;
using Clock = std::chrono::steady_clock;

namespace {

double us(Clock::duration d) {
    return std::chrono::duration<double, std::micro>(d).count();
}

using bench::NameSet;

NameSet plain_set(const HostSet& hosts) {
    const std::vector<std::string_view> names = hosts.names();
    return NameSet(names.begin(), names.end());
}

bool short_run() {
    const char* s = std::getenv("VYRE_BENCH_SHORT");
    return s && *s && std::string_view(s) != "0";
}

base::Json figures(std::vector<double> v) {
    std::sort(v.begin(), v.end());
    return {{"median", v[v.size() / 2]},
            {"p99", v[std::min(v.size() - 1, static_cast<size_t>(0.99 * v.size()))]}};
}

}  // namespace

int main(int argc, char** argv) {
    if (argc < 3) {
        std::fprintf(stderr, "usage: blocker_tool requests.json list.txt...\n");
        return 2;
    }
    std::vector<std::string> texts;
    for (int i = 2; i < argc; ++i) {
        texts.push_back(base::read_file(argv[i]).value());
    }
    std::vector<double> build;
    BlockerRules rules;
    const int build_rounds = short_run() ? 1 : 15;
    for (int round = 0; round < build_rounds; ++round) {
        const auto start = Clock::now();
        BlockerRules r;
        for (const std::string& t : texts) {
            parse_filter_list(t, r);
        }
        build.push_back(us(Clock::now() - start));
        rules = std::move(r);
    }
    struct Req {
        std::string url, page;
        bool document;
    };
    std::vector<Req> reqs;
    for (const auto& r : base::Json::parse(base::read_file(argv[1]).value())) {
        const std::string type = r.at("type");
        reqs.push_back({r.at("url"), url_host(r.at("sourceUrl").get<std::string>()),
                        type == "main_frame" || type == "sub_frame"});
    }
    const NameSet block = plain_set(rules.blockHosts);
    const NameSet exceptions = plain_set(rules.exceptionHosts);
    // Each side decides every request once a round; the side that goes first alternates.
    const int rounds = short_run() ? 1 : 6;
    std::vector<double> decide, anchor;
    decide.reserve(reqs.size() * rounds);
    anchor.reserve(reqs.size() * rounds);
    std::vector<char> answers(reqs.size()), anchor_answers(reqs.size());
    for (int round = 0; round < rounds; ++round) {
        for (const bool ours :
             round % 2 == 0 ? std::vector{true, false} : std::vector{false, true}) {
            std::vector<char>& got = ours ? answers : anchor_answers;
            for (size_t i = 0; i < reqs.size(); ++i) {
                const Req& r = reqs[i];
                const auto start = Clock::now();
                std::string storage;
                const std::string_view host = url_host_view(r.url, storage);
                const bool b =
                    !(r.document && host == r.page) &&
                    (ours ? is_blocked_host_in(rules, host, r.page)
                          : bench::blocked_in_plain_sets(block, exceptions, host, r.page));
                (ours ? decide : anchor).push_back(us(Clock::now() - start));
                got[i] = b;
            }
        }
    }
    if (const auto differ = std::mismatch(answers.begin(), answers.end(), anchor_answers.begin());
        differ.first != answers.end()) {
        std::fprintf(stderr, "blocker_tool: ours and the std::unordered_set anchor differ on %s\n",
                     reqs[static_cast<size_t>(differ.first - answers.begin())].url.c_str());
        return 1;
    }
    const size_t blocked = static_cast<size_t>(std::count(answers.begin(), answers.end(), 1));
    const base::Json out{{"build", figures(build)},
                         {"decide", figures(decide)},
                         {"anchorDecide", figures(anchor)},
                         {"rounds", rounds},
                         {"blocked", blocked},
                         {"requests", reqs.size()},
                         {"rules", rules.blockHosts.size()},
                         {"setBytes", rules.blockHosts.bytes() + rules.exceptionHosts.bytes()}};
    std::printf("%s\n", out.dump().c_str());
    return 0;
}
