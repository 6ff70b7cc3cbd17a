/*
 * Turns text from commands, icon values and paths into parts a caller can use, and quotes text for
 * PowerShell. parse_program_command drives most of the helpers: it trims and expands the value,
 * finds where the program ends, takes off an icon index, and hands what is left to
 * split_arguments. path_within compares two paths by the pieces that path_components cuts. The
 * work is on text alone, with no look at the disk, and the environment is read only in
 * expand_environment. Helpers that give back string views point into the caller's text, so that
 * text must outlive them.
 */
#include "win/paths.h"

#include "win/shell.h"

namespace win {
namespace {

// Only blanks and tabs separate arguments. trim also strips carriage returns and line feeds at the
// ends, but inside a command line those stay part of an argument.
bool is_space(char c) {
    return c == ' ' || c == '\t';
}

std::string_view trim(std::string_view s) {
    while (!s.empty() && (is_space(s.front()) || s.front() == '\r' || s.front() == '\n')) {
        s.remove_prefix(1);
    }
    while (!s.empty() && (is_space(s.back()) || s.back() == '\r' || s.back() == '\n')) {
        s.remove_suffix(1);
    }
    return s;
}

// The length check comes first because size() - 4 would wrap round on shorter text. Case is folded
// for ASCII letters only, so "APP.EXE" matches too.
bool ends_with_exe(std::string_view s) {
    if (s.size() < 4) {
        return false;
    }
    auto tail = s.substr(s.size() - 4);
    auto lower = [](char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; };
    return tail[0] == '.' && lower(tail[1]) == 'e' && lower(tail[2]) == 'x' &&
           lower(tail[3]) == 'e';
}

// ",N" (N a whole number, maybe negative) and nothing else.
std::optional<int> icon_index_of(std::string_view s) {
    // Blanks are allowed around the comma and the number but not after the minus sign: ", -101 "
    // gives -101, while ",- 1" gives none.
    s = trim(s);
    if (s.size() < 2 || s[0] != ',') {
        return std::nullopt;
    }
    s = trim(s.substr(1));
    bool negative = !s.empty() && s[0] == '-';
    if (negative) {
        s.remove_prefix(1);
    }
    // At most nine digits keeps the value within 999999999, which fits a 32-bit int, so std::stoi
    // cannot throw here.
    if (s.empty() || s.size() > 9 || s.find_first_not_of("0123456789") != s.npos) {
        return std::nullopt;
    }
    int n = std::stoi(std::string(s));
    return negative ? -n : n;
}

// Splits "path,N" at its last comma when what follows is an icon index.
std::optional<std::pair<std::string_view, int>> split_icon(std::string_view s) {
    // Searching from the end lets the path hold commas itself: "a,b.dll,3" gives "a,b.dll" and 3.
    // A comma at position 0 leaves no path, so it is refused.
    auto comma = s.rfind(',');
    if (comma == s.npos || comma == 0) {
        return std::nullopt;
    }
    if (auto index = icon_index_of(s.substr(comma))) {
        return std::pair{trim(s.substr(0, comma)), *index};
    }
    return std::nullopt;
}

}  // namespace

std::string expand_environment(std::string_view text) {
    std::string out;
    size_t i = 0;
    while (i < text.size()) {
        size_t start = text.find('%', i);
        size_t end = start == text.npos ? text.npos : text.find('%', start + 1);
        // A percent sign with no partner is plain text, so the remainder is copied as it stands.
        if (end == text.npos) {
            out += text.substr(i);
            break;
        }
        // With A unset and B set to x, "%A%B%" first copies "%A" and resumes at the second percent
        // sign, which then opens "%B%"; the result is "%Ax".
        out += text.substr(i, start - i);
        auto value = get_env(std::string(text.substr(start + 1, end - start - 1)));
        if (value && end > start + 1) {
            out += *value;
            i = end + 1;
        } else {
            // The closing percent sign may open the next name, as Windows reads it.
            out += text.substr(start, end - start);
            i = end;
        }
    }
    return out;
}

// A small state machine. in_arg is kept apart from cur being empty so that "" on its own still
// yields an empty argument. A quote left open runs to the end of the line.
std::vector<std::string> split_arguments(std::string_view line) {
    std::vector<std::string> args;
    std::string cur;
    bool in_arg = false;
    bool quoted = false;
    size_t i = 0;
    while (i < line.size()) {
        char c = line[i];
        if (!quoted && is_space(c)) {
            if (in_arg) {
                args.push_back(cur);
                cur.clear();
                in_arg = false;
            }
            ++i;
            continue;
        }
        in_arg = true;
        if (c == '\\') {
            size_t n = 0;
            while (i < line.size() && line[i] == '\\') {
                ++n;
                ++i;
            }
            if (i < line.size() && line[i] == '"') {
                cur.append(n / 2, '\\');
                if (n % 2 == 1) {
                    cur += '"';
                    ++i;
                }
            } else {
                cur.append(n, '\\');
            }
            continue;
        }
        if (c == '"') {
            if (quoted && i + 1 < line.size() && line[i + 1] == '"') {
                cur += '"';
                i += 2;
                continue;
            }
            quoted = !quoted;
            ++i;
            continue;
        }
        cur += c;
        ++i;
    }
    if (in_arg) {
        args.push_back(cur);
    }
    return args;
}

std::optional<ProgramCommand> parse_program_command(std::string_view value) {
    // Expansion precedes parsing so that blanks, quotes or ".exe" brought in by a variable take
    // part in finding the program's end. The views below point into this string, and the result
    // copies them before it goes away.
    const std::string expanded = expand_environment(trim(value));
    std::string_view text = expanded;
    std::string_view program;
    std::string_view rest;
    std::optional<int> icon;
    if (!text.empty() && text[0] == '"') {
        auto close = text.find('"', 1);
        // Without a closing quote the whole remainder is the program and there are no arguments.
        program = text.substr(1, close == text.npos ? text.npos : close - 1);
        rest = close == text.npos ? std::string_view() : text.substr(close + 1);
        // A whole DisplayIcon in quotes: "C:\App\app.exe,0".
        if (trim(rest).empty()) {
            if (auto split = split_icon(program)) {
                program = split->first;
                icon = split->second;
            }
        }
    } else {
        if (icon_index_of(text)) {
            return std::nullopt;  // an icon index with no file before it
        }
        size_t end = text.npos;
        // Takes the shortest prefix that ends in ".exe" at a boundary, starting at 4, the length
        // of ".exe". "C:\Program Files\App\app.exe /S" ends at 28 despite the earlier blank, while
        // "a.exe.bak" does not match because a dot follows.
        for (size_t i = 4; i <= text.size(); ++i) {
            if ((i == text.size() || is_space(text[i]) || text[i] == ',') &&
                ends_with_exe(text.substr(0, i))) {
                end = i;
                break;
            }
        }
        if (end == text.npos) {
            // An icon file that is not an .exe may have blanks in its path: "C:\My Icons\a.ico,2"
            // is cut at the comma, where the first blank would have cut it after "C:\My".
            if (auto split = split_icon(text)) {
                end = split->first.size();
            } else {
                end = text.find_first_of(" \t");
            }
        }
        program = text.substr(0, end);
        rest = end == text.npos ? std::string_view() : text.substr(end);
    }
    // Skipped when the index came from inside the quotes. Otherwise the rest must be nothing but
    // the index; it is then cleared so that ",0" is not passed on as an argument.
    if (!icon) {
        icon = icon_index_of(rest);
        if (icon) {
            rest = {};
        }
    }
    program = trim(program);
    if (program.empty()) {
        return std::nullopt;
    }
    ProgramCommand cmd;
    cmd.program = std::string(program);
    cmd.arguments = std::string(trim(rest));
    cmd.args = split_arguments(cmd.arguments);
    cmd.icon_index = icon;
    return cmd;
}

std::vector<std::string_view> path_components(std::string_view path) {
    std::vector<std::string_view> out;
    size_t start = 0;
    // Runs one step past the last character so that the final component is stored as well.
    for (size_t i = 0; i <= path.size(); ++i) {
        if (i == path.size() || path[i] == '\\' || path[i] == '/') {
            if (i > start) {
                out.push_back(path.substr(start, i - start));
            }
            start = i + 1;
        }
    }
    return out;
}

// A path that ends in a separator gives an empty name.
std::string_view path_file_name(std::string_view path) {
    auto slash = path.find_last_of("\\/");
    return slash == std::string_view::npos ? path : path.substr(slash + 1);
}

bool path_within(std::string_view path, std::string_view folder) {
    const auto inner = path_components(path);
    const auto outer = path_components(folder);
    if (outer.empty() || inner.size() < outer.size()) {
        return false;
    }
    // Components are compared as text without resolving "..", so "Desktop\..\x" would otherwise
    // count as lying in "Desktop".
    for (auto c : inner) {
        if (c == "..") {
            return false;
        }
    }
    // A rooted path and a relative one never meet, whatever their components.
    auto rooted = [](std::string_view p) { return !p.empty() && (p[0] == '\\' || p[0] == '/'); };
    if (rooted(path) != rooted(folder)) {
        return false;
    }
    auto is_drive = [](std::string_view c) {
        return c.size() == 2 && c[1] == ':' &&
               ((c[0] >= 'A' && c[0] <= 'Z') || (c[0] >= 'a' && c[0] <= 'z'));
    };
    for (size_t i = 0; i < outer.size(); ++i) {
        if (i == 0 && is_drive(outer[0]) && is_drive(inner[0])) {
            // Setting bit 0x20 lowercases an ASCII letter ('C' 0x43 becomes 'c' 0x63); is_drive
            // has already made sure both are letters.
            if ((outer[0][0] | 0x20) != (inner[0][0] | 0x20)) {
                return false;
            }
            continue;
        }
        if (inner[i] != outer[i]) {
            return false;
        }
    }
    return true;
}

std::string powershell_literal(std::string_view text) {
    std::string out = "'";
    for (size_t i = 0; i < text.size(); ++i) {
        // Compared as unsigned because a plain char may be signed, and the byte 0xE2 would then be
        // negative and match nothing.
        const auto c = static_cast<unsigned char>(text[i]);
        if (c == '\'') {
            out += "''";
            continue;
        }
        // In UTF-8, U+2018 to U+201B are the bytes E2 80 98 to E2 80 9B. All three bytes are
        // written twice, and i += 2 together with the loop's own step moves past them.
        if (c == 0xE2 && i + 2 < text.size() && static_cast<unsigned char>(text[i + 1]) == 0x80) {
            const auto last = static_cast<unsigned char>(text[i + 2]);
            if (last >= 0x98 && last <= 0x9B) {
                out.append(text.substr(i, 3));
                out.append(text.substr(i, 3));
                i += 2;
                continue;
            }
        }
        out += text[i];
    }
    return out + "'";
}

}  // namespace win
