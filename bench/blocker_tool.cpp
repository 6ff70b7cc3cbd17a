// Builds the blocker's rule set from filter lists and decides every request of a requests.json
// with the request filter's own decision, timing both; prints the figures as one JSON line for
// bench/e2e/blocker.mjs, which times other filter engines on the same lists and requests.
#include <algorithm>
#include <chrono>
#include <cstdio>

#include "base/file.h"
#include "base/json.h"
#include "browser/data/blocker.h"
#include "browser/data/url_host.h"

using namespace browser::data;
using Clock = std::chrono::steady_clock;

namespace {

double us(Clock::duration d) {
    return std::chrono::duration<double, std::micro>(d).count();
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
    for (int round = 0; round < 15; ++round) {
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
    std::vector<double> decide;
    decide.reserve(reqs.size());
    size_t blocked = 0;
    for (const Req& r : reqs) {
        const auto start = Clock::now();
        std::string storage;
        const std::string_view host = url_host_view(r.url, storage);
        const bool b = !(r.document && host == r.page) && is_blocked_host_in(rules, host, r.page);
        decide.push_back(us(Clock::now() - start));
        blocked += b;
    }
    const base::Json out{{"build", figures(build)},
                         {"decide", figures(decide)},
                         {"blocked", blocked},
                         {"requests", reqs.size()},
                         {"rules", rules.blockHosts.size()},
                         {"setBytes", rules.blockHosts.bytes() + rules.exceptionHosts.bytes()}};
    std::printf("%s\n", out.dump().c_str());
    return 0;
}
