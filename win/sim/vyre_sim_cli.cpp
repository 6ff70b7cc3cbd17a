/*
 * Turns command-line words into checked numbers and sends answers out: results go to stdout as
 * JSON lines, while usage errors go to stderr with exit code 2, so a caller can parse stdout
 * without filtering.
 */
#include "win/sim/vyre_sim_cli.h"

#include <cstdio>
#include <exception>
#include <iostream>

#include "base/json.h"

namespace vyre_sim {

int usage_error(const std::string& text) {
    std::fprintf(stderr, "vyre-sim: %s (see vyre-sim --help)\n", text.c_str());
    return 2;
}

std::optional<int64_t> parse_int(const std::string& s) {
    if (s.empty()) {
        return std::nullopt;
    }
    size_t used = 0;
    try {
        int64_t v = std::stoll(s, &used, 0);
        // stoll stops at the first character it cannot read: "12ab" gives 12 with used at 2, which
        // differs from the size 4, so the word is refused.
        if (used != s.size()) {
            return std::nullopt;
        }
        return v;
    } catch (const std::exception&) {
        return std::nullopt;
    }
}

std::optional<uint32_t> parse_u32(const std::string& s) {
    auto v = parse_int(s);
    if (!v || *v < 0 || *v > UINT32_MAX) {
        return std::nullopt;
    }
    return static_cast<uint32_t>(*v);
}

void print(const base::Json& j) {
    std::cout << base::dump_compact(j) << "\n";
}

int wrong_arguments(const Call& c) {
    return usage_error("unknown command or wrong arguments: " + c.cmd);
}

}  // namespace vyre_sim
