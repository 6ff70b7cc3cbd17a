/*
 * Answers a PowerShell command line without running PowerShell. run_powershell first offers the
 * arguments to start_apps_answer, then walks the switches until -Command or -File decides the
 * outcome. A command text passes through date_query, optimiser_ps_command and
 * product_version_query in that order; the first two may decline, while the last always answers,
 * if only with an error. Each answer carries an exit code, the output and the error text.
 */
#include <chrono>
#include <cstdio>
#include <ctime>
#include <filesystem>
#include <optional>

#include "win/shell.h"
#include "win/sim/apps.h"
#include "win/sim/optimiser_sim.h"
#include "win/sim/powershell.h"
#include "win/sim/programs.h"
#include "win/sim/ps_text.h"
#include "win/sim/sim.h"

// The stand-in PowerShell: the Start menu's app queries, a file's product version, the local
// time, each in PowerShell's own answer form, and the shell's scripts run with -File.
namespace win::sim {
namespace {

// The length of a PowerShell single-quote character at s[i] (the ASCII one and U+2018 to
// U+201B), 0 when there is none.
size_t quote_at(const std::string& s, size_t i) {
    if (s[i] == '\'') {
        return 1;
    }
    // U+2018 to U+201B are the UTF-8 bytes E2 80 98 to E2 80 9B. The length check comes first, so
    // a sequence cut off at the end of the string counts as no quote.
    if (i + 2 < s.size() && static_cast<unsigned char>(s[i]) == 0xE2 &&
        static_cast<unsigned char>(s[i + 1]) == 0x80) {
        auto c = static_cast<unsigned char>(s[i + 2]);
        if (c >= 0x98 && c <= 0x9B) {
            return 3;
        }
    }
    return 0;
}

sim::ProgramAnswer parser_error(const std::string& command) {
    return {1, "",
            "At line:1 char:1\r\n+ " + command +
                "\r\nUnexpected token in expression or statement.\r\n"
                "    + CategoryInfo          : ParserError: (:) [], "
                "ParentContainsErrorRecordException\r\n"
                "    + FullyQualifiedErrorId : UnexpectedToken\r\n"};
}

// The one query the stand-in PowerShell knows: a file's product version.
sim::ProgramAnswer product_version_query(const std::string& command) {
    const std::string head = "(Get-Item -LiteralPath ";
    const std::string tail = ").VersionInfo.ProductVersion";
    auto text = ps::trim_space(command);
    // With a start position of 0, rfind tests only the beginning of the text and does not search
    // further on.
    if (text.rfind(head, 0) != 0) {
        return {1, "",
                "The stand-in PowerShell answers only the product-version query of Get-Item.\r\n"};
    }
    size_t i = head.size();
    if (i >= text.size() || quote_at(text, i) == 0) {
        return parser_error(command);
    }
    i += quote_at(text, i);
    std::string literal;
    bool closed = false;
    while (i < text.size()) {
        size_t q = quote_at(text, i);
        if (q == 0) {
            literal += text[i++];
            continue;
        }
        // Two quotes in a row stand for one inside the literal: 'it''s' yields it's. The first of
        // the pair is kept as written, and the two may be of different kinds, as may the opening
        // and closing quotes.
        size_t next = i + q < text.size() ? quote_at(text, i + q) : 0;
        if (next != 0) {
            literal += text.substr(i, q);
            i += q + next;
            continue;
        }
        // A lone quote ends the literal. i moves past it so that the rest can be compared with the
        // tail, closing bracket included.
        i += q;
        closed = true;
        break;
    }
    if (!closed || ps::trim_space(text.substr(i)) != tail) {
        return parser_error(command);
    }
    auto real = sim::real_file(literal);
    std::error_code ec;
    // The error_code form does not throw on a file system error; a path that cannot be examined is
    // then reported as not found. The message quotes the path as the command gave it, not the one
    // from real_file.
    if (!std::filesystem::exists(real, ec)) {
        return {1, "",
                "Get-Item : Cannot find path '" + literal +
                    "' because it does not exist.\r\n"
                    "    + CategoryInfo          : ObjectNotFound: (" +
                    literal +
                    ":String) [Get-Item], ItemNotFoundException\r\n"
                    "    + FullyQualifiedErrorId : "
                    "PathNotFound,Microsoft.PowerShell.Commands.GetItemCommand\r\n"};
    }
    // A folder gives no output at all, while a file without a version still gives an empty line.
    if (std::filesystem::is_directory(real, ec)) {
        return {0, "", ""};
    }
    auto version = sim::file_product_version(real);
    return {0, version ? *version + "\r\n" : "\r\n", ""};
}

// The local time: the system clock moved by the machine's offset from UTC.
struct LocalNow {
    std::tm fields{};
    int64_t ticks = 0;  // 100 ns units past the second
    int32_t offset_minutes = 0;
};

LocalNow local_now() {
    LocalNow n;
    n.offset_minutes = local_time_offset();
    // The offset is added to the clock before gmtime_r splits it, so the host's own time zone
    // plays no part. With an offset of 120, 22:30 UTC becomes 00:30 on the next day.
    auto since = std::chrono::system_clock::now().time_since_epoch() +
                 std::chrono::minutes(n.offset_minutes);
    // floor rounds down even for times before the epoch, which keeps the remainder from going
    // negative. ticks therefore stays within 0 to 9999999 and fits the seven digits printed:
    // 123456789 ns become 1234567.
    auto secs = std::chrono::floor<std::chrono::seconds>(since);
    n.ticks = std::chrono::duration_cast<std::chrono::nanoseconds>(since - secs).count() / 100;
    std::time_t t = static_cast<std::time_t>(secs.count());
    gmtime_r(&t, &n.fields);
    return n;
}

// The two ways our programs ask for the time: the round-trip form and a file-name stamp.
std::optional<sim::ProgramAnswer> date_query(const std::string& command) {
    auto text = ps::trim_space(command);
    const LocalNow n = local_now();
    const std::tm& f = n.fields;
    char buf[64];
    if (text == "(Get-Date).ToString('o')") {
        // The sign is printed separately, so the division must work on the absolute value: -210
        // gives 210 and prints as -03:30.
        int32_t off = n.offset_minutes < 0 ? -n.offset_minutes : n.offset_minutes;
        std::snprintf(buf, sizeof buf, "%04d-%02d-%02dT%02d:%02d:%02d.%07lld%c%02d:%02d",
                      f.tm_year + 1900, f.tm_mon + 1, f.tm_mday, f.tm_hour, f.tm_min, f.tm_sec,
                      static_cast<long long>(n.ticks), n.offset_minutes < 0 ? '-' : '+', off / 60,
                      off % 60);
        return sim::ProgramAnswer{0, std::string(buf) + "\r\n", ""};
    }
    if (text == "Get-Date -Format yyyyMMdd-HHmmss") {
        std::snprintf(buf, sizeof buf, "%04d%02d%02d-%02d%02d%02d", f.tm_year + 1900, f.tm_mon + 1,
                      f.tm_mday, f.tm_hour, f.tm_min, f.tm_sec);
        return sim::ProgramAnswer{0, std::string(buf) + "\r\n", ""};
    }
    // No value means that the command is not a date query, and run_powershell goes on to the next
    // handler.
    return std::nullopt;
}

}  // namespace

ProgramAnswer run_powershell(const std::vector<std::string>& args, bool elevated) {
    if (auto answer = detail::start_apps_answer(args)) {
        return *answer;
    }
    for (size_t i = 0; i < args.size(); ++i) {
        if (names_equal_ci(args[i], "-Command") || names_equal_ci(args[i], "-c")) {
            std::string command;
            // Everything after -Command belongs to the command, joined by single spaces, so a
            // switch placed there is no longer read as a switch.
            for (size_t j = i + 1; j < args.size(); ++j) {
                command += (j > i + 1 ? " " : "") + args[j];
            }
            if (auto date = date_query(command)) {
                return *date;
            }
            if (auto answer = detail::optimiser_ps_command(command, elevated)) {
                return *answer;
            }
            return product_version_query(command);
        }
        if (names_equal_ci(args[i], "-File")) {
            if (i + 1 >= args.size()) {
                return {4294770688u, "",
                        "Missing the argument to the -File parameter. Specify a path to a .ps1 "
                        "file.\r\n"};
            }
            // The script gets the arguments after its own path. The check above guarantees that i
            // + 2 is at most the size, so the range is valid and may be empty.
            return detail::run_script_file(
                args[i + 1],
                std::vector<std::string>(args.begin() + static_cast<long>(i) + 2, args.end()),
                elevated);
        }
        // The policy value is skipped unread. As the last argument, -ExecutionPolicy has no value
        // and falls through to the error below.
        if (names_equal_ci(args[i], "-ExecutionPolicy") && i + 1 < args.size()) {
            ++i;
            continue;
        }
        if (!names_equal_ci(args[i], "-NoProfile") && !names_equal_ci(args[i], "-NonInteractive")) {
            return {
                1, "",
                "The stand-in PowerShell takes only -NoProfile, -NonInteractive, -ExecutionPolicy, "
                "-Command and -File.\r\n"};
        }
    }
    // Reached with no arguments, or when only the accepted switches were given.
    return {1, "", "The stand-in PowerShell runs no interactive session.\r\n"};
}

}  // namespace win::sim
