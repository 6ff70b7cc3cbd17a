// vyre-sim's parts: the word readers and printers its commands share, and its two tables, the
// commands and the facts "get" reads.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "base/json.h"

namespace vyre_sim {

// Prints the usage error to stderr and answers the exit code 2.
int usage_error(const std::string& text);
// A whole word as a number (0x... and 0... too), or none.
std::optional<int64_t> parse_int(const std::string& s);
std::optional<uint32_t> parse_u32(const std::string& s);
// One compact JSON line on stdout.
void print(const base::Json& j);

// One command's words after its name.
struct Call {
    const std::string& cmd;
    const std::vector<std::string>& args;
    size_t n() const { return args.size(); }
    const std::string& arg(size_t i) const { return args[i]; }
};

// The answer to a known command given words it does not take.
int wrong_arguments(const Call& c);

constexpr size_t k_any = SIZE_MAX;

// A row of the command table: its name, how many words it takes and what it does. The handler
// answers the exit code; a word out of its choices answers wrong_arguments.
struct Command {
    const char* name;
    size_t min_args;
    size_t max_args;
    int (*run)(const Call&);
};

const Command* find_command(const std::string& name);

// "get WHAT": prints the fact as JSON, or answers a usage error for an unknown one.
int get(const std::string& what);

}  // namespace vyre_sim
