#pragma once
// What another program of the machine sees: the command-line tool, run on the same root.
#include <cstdio>
#include <string>

namespace win::tests {

inline std::string run_tool(const std::string& args) {
    std::string cmd = std::string(VYRE_SIM_TOOL) + " " + args;
    std::string out;
    FILE* p = ::popen(cmd.c_str(), "r");
    if (!p) {
        return out;
    }
    char buf[4096];
    size_t n;
    while ((n = std::fread(buf, 1, sizeof buf, p)) > 0) {
        out.append(buf, n);
    }
    ::pclose(p);
    return out;
}

}  // namespace win::tests
