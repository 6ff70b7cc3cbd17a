#pragma once
// Windows' own forms of paths and command lines, read the way Windows reads them. This module knows
// nothing of the stand-in: it reaches the system only through the environment of win/shell.h.
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace win {

// ExpandEnvironmentStringsW: every %NAME% of a variable that is set is replaced (names compare
// case-insensitively); an unknown or empty name stays as written, percent signs included.
std::string expand_environment(std::string_view text);

// CommandLineToArgvW's rules for the arguments after the program: white space separates, double
// quotes group, 2n backslashes before a quote give n backslashes and the quote acts, 2n+1 give n
// and a literal quote, "" inside a quoted part is a literal quote.
std::vector<std::string> split_arguments(std::string_view text);

// A value that names a program to run or to take an icon from: an uninstall string, a
// DisplayIcon, a shell command.
struct ProgramCommand {
    std::string program;            // expanded, without its quotes
    std::string arguments;          // the rest as written (expanded), for ShellExecute
    std::vector<std::string> args;  // the rest split, for CreateProcess
    std::optional<int> icon_index;  // ",0" after the program, as in a DisplayIcon
};

// Reads a command line or a DisplayIcon value. Environment variables are expanded first. A quoted
// program ends at its closing quote. An unquoted one ends after the first ".exe" that is followed
// by the end, white space or a comma (so "C:\Program Files\App\app.exe /S" needs no quotes), else
// at the first white space. A comma and a whole number right after the program, with nothing
// after them, is the icon index. None for a value with no program.
std::optional<ProgramCommand> parse_program_command(std::string_view value);

// A path read component by component, the same for a Windows path text ("C:\Users\x") and a
// folder of this machine ("/home/x"): both "\" and "/" separate, empty components are dropped,
// and a leading drive ("C:") is a component of its own.
std::vector<std::string_view> path_components(std::string_view path);

// The part after the last "\" or "/" (the whole text when there is none).
std::string_view path_file_name(std::string_view path);

// True when path lies in folder or is the folder itself: folder's components begin path's, each
// matching as a whole (so "DesktopOld" is not in "Desktop"), a drive letter without regard to case
// and every other component exactly. A path holding a ".." component lies in no folder, nor does
// anything lie in an empty folder.
bool path_within(std::string_view path, std::string_view folder);

// A path that begins with two separators ("\\\\host\\share", "//host/share", "\\\\?\\..."): a
// network or device path, which Windows reaches out for as soon as it is looked at.
inline bool is_network_path(std::string_view path) {
    auto sep = [](char c) { return c == '\\' || c == '/'; };
    return path.size() >= 2 && sep(path[0]) && sep(path[1]);
}

// The text as one single-quoted PowerShell literal, quotes included. PowerShell ends such a
// literal at the ASCII quote and at U+2018 to U+201B alike, so each of them is doubled; nothing
// else in a single-quoted literal is special.
std::string powershell_literal(std::string_view text);

}  // namespace win
