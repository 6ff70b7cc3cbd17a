#pragma once
// Small text helpers the stand-in PowerShell's parts share: PowerShell compares names in ASCII
// case and trims the white space of a line.
#include <string>

namespace win::sim::ps {

inline std::string lower_ascii(std::string s) {
    for (char& c : s) {
        if (c >= 'A' && c <= 'Z') {
            c = static_cast<char>(c - 'A' + 'a');
        }
    }
    return s;
}

inline std::string trim_space(const std::string& s) {
    auto b = s.find_first_not_of(" \t\r\n");
    if (b == std::string::npos) {
        return {};
    }
    return s.substr(b, s.find_last_not_of(" \t\r\n") - b + 1);
}

}  // namespace win::sim::ps
