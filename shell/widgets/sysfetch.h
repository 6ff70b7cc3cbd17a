#pragma once
// The machine described in labelled lines, the way a terminal's system summary shows it: user
// and host, Windows, board, uptime, programs, screen, the shell's own setup, processor, display
// adapters, memory, disk and locale.
#include <cstdint>
#include <string>
#include <vector>

namespace shell::widgets {

struct InfoLine {
    std::string key, value;
    bool operator==(const InfoLine&) const = default;
};

// Never fails: a missing source leaves its value empty.
std::vector<InfoLine> collect_sysfetch_lines();
// The compact JSON array of {key, value} objects.
std::string sysfetch_json(const std::vector<InfoLine>& lines);

// "2 days, 1 hour, 5 mins" for milliseconds since start.
std::string uptime_text(uint64_t ms);
// "7.50 GiB / 15.86 GiB (47%)".
std::string used_of_total_text(uint64_t used, uint64_t total);

}  // namespace shell::widgets
