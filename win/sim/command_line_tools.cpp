/*
 * Each run function reads a program's arguments, refuses bad ones before it acts, and returns an
 * exit code with the text for standard output and standard error. tasklist and taskkill share one
 * path: parse_filter checks a filter's text, process_table supplies the rows, and passes tests a
 * row against the parsed filter. taskkill then ends the chosen processes, by changing the machine
 * state or by sending a signal. whoami reports the user's name and SID, while shutdown only
 * records its arguments, which shutdown_requests reads back.
 */
#include <signal.h>

#include <algorithm>
#include <charconv>

#include "base/json.h"
#include "win/shell.h"
#include "win/sim/programs.h"
#include "win/sim/sim.h"
#include "win/sim/state.h"

// Windows' command-line tools (tasklist, taskkill, whoami, shutdown) answered from the stand-in's
// state in their own output forms.
namespace win::sim {
namespace {

using base::Json;
using namespace detail;

// ---- Filters shared by tasklist and taskkill --------------------------------------------------

struct Filter {
    std::string field;  // upper case
    std::string op;     // upper case
    // Keeps the case it was typed in, since the text comparisons in passes ignore case.
    std::string value;
};

// Splits the text at its first two runs of spaces: "pid ge 100" becomes PID, GE and 100. The
// result is nullopt when a part is missing, the field is unknown, the operator does not suit the
// field, or a number does not parse.
std::optional<Filter> parse_filter(const std::string& text) {
    std::vector<std::string> words;
    size_t i = 0;
    while (i < text.size() && words.size() < 2) {
        while (i < text.size() && text[i] == ' ') {
            ++i;
        }
        auto end = text.find(' ', i);
        // Both words need a space after them, so "PID eq" without a value is refused here.
        if (end == std::string::npos) {
            return std::nullopt;
        }
        words.push_back(text.substr(i, end - i));
        i = end;
    }
    while (i < text.size() && text[i] == ' ') {
        ++i;
    }
    // A value made only of spaces also ends up here, because skipping them reaches the end of the
    // text.
    if (words.size() != 2 || i >= text.size()) {
        return std::nullopt;
    }
    // Everything after the operator is the value, so spaces inside it survive; only those at its
    // end are cut.
    Filter f{upper_ascii(words[0]), upper_ascii(words[1]), text.substr(i)};
    while (!f.value.empty() && f.value.back() == ' ') {
        f.value.pop_back();
    }
    static const char* k_text_fields[] = {"IMAGENAME", "USERNAME", "SESSIONNAME", "STATUS"};
    static const char* k_number_fields[] = {"PID", "SESSION", "MEMUSAGE"};
    bool text_field = std::any_of(std::begin(k_text_fields), std::end(k_text_fields),
                                  [&](const char* n) { return f.field == n; });
    bool number_field = std::any_of(std::begin(k_number_fields), std::end(k_number_fields),
                                    [&](const char* n) { return f.field == n; });
    // Text has no order here, so the greater and less operators are refused for these fields.
    if (text_field && (f.op == "EQ" || f.op == "NE")) {
        return f;
    }
    if (number_field) {
        static const char* k_ops[] = {"EQ", "NE", "GT", "LT", "GE", "LE"};
        uint64_t n = 0;
        // The number must fill the whole value: "12x" stops at the x and a minus sign is not
        // accepted. passes relies on this check when it converts the value again without handling
        // a failure.
        auto [p, ec] = std::from_chars(f.value.data(), f.value.data() + f.value.size(), n);
        bool ok = ec == std::errc() && p == f.value.data() + f.value.size();
        if (ok && std::any_of(std::begin(k_ops), std::end(k_ops),
                              [&](const char* o) { return f.op == o; })) {
            return f;
        }
    }
    return std::nullopt;
}

// Image names match case-insensitively, a trailing "*" matching any rest.
bool image_matches(const std::string& pattern, const std::string& image) {
    // "note*" compares only the first four characters of the image, and a lone "*" leaves an empty
    // prefix that matches every image.
    if (!pattern.empty() && pattern.back() == '*') {
        auto prefix = pattern.substr(0, pattern.size() - 1);
        return image.size() >= prefix.size() &&
               names_equal_ci(image.substr(0, prefix.size()), prefix);
    }
    return names_equal_ci(pattern, image);
}

// A value with a backslash must equal the whole account name. Without one it is compared with the
// part after the backslash, so "bob" matches "PC\bob".
bool user_matches(const std::string& value, const std::string& user) {
    if (value.find('\\') != std::string::npos) {
        return names_equal_ci(value, user);
    }
    auto slash = user.find('\\');
    return names_equal_ci(value, slash == std::string::npos ? user : user.substr(slash + 1));
}

std::string session_name(uint32_t session) {
    // Session 0 is tested first, so it is named Services whatever the console session is.
    if (session == 0) {
        return "Services";
    }
    return session == console_session() ? "Console" : "RDP-Tcp#" + std::to_string(session);
}

// Expects a filter that came through parse_filter. Equality is worked out once in eq, and NE
// inverts it at the end; the ordering operators return early.
bool passes(const Filter& f, const sim::ProcessRow& row) {
    bool eq = true;
    if (f.field == "IMAGENAME") {
        eq = image_matches(f.value, row.image);
    } else if (f.field == "USERNAME") {
        eq = user_matches(f.value, row.user);
    } else if (f.field == "SESSIONNAME") {
        eq = names_equal_ci(f.value, session_name(row.session));
    } else if (f.field == "STATUS") {
        // Every listed row counts as running, so "STATUS eq running" keeps all rows and any other
        // status keeps none.
        eq = names_equal_ci(f.value, "RUNNING");
    } else {
        // Only PID, SESSION and MEMUSAGE reach this branch. Memory is compared in the kilobytes of
        // the row, without the commas that the listing shows.
        uint64_t want = std::stoull(f.value);
        uint64_t have = f.field == "PID"       ? row.pid
                        : f.field == "SESSION" ? row.session
                                               : row.mem_kb;
        if (f.op == "GT")
            return have > want;
        if (f.op == "LT")
            return have < want;
        if (f.op == "GE")
            return have >= want;
        if (f.op == "LE")
            return have <= want;
        eq = have == want;
    }
    return f.op == "NE" ? !eq : eq;
}

std::string grouped(uint64_t n) {
    auto s = std::to_string(n);
    // Works from the right so that an insertion does not shift the places still to come: 1234567
    // becomes 1234,567 and then 1,234,567. The index is signed because it starts at zero or below
    // for three digits or fewer.
    for (int i = static_cast<int>(s.size()) - 3; i > 0; i -= 3) {
        s.insert(static_cast<size_t>(i), ",");
    }
    return s;
}

// The field is always quoted and a quote inside it is doubled, so a"b is written as "a""b".
std::string csv_field(const std::string& s) {
    std::string out = "\"";
    for (char c : s) {
        out += c;
        if (c == '"') {
            out += '"';
        }
    }
    return out + "\"";
}

// Gives exactly width bytes: longer text loses its end, shorter text is filled with spaces. With
// right set the fill goes in front, so "42" at width 4 has two spaces before it.
std::string pad(std::string s, size_t width, bool right) {
    if (s.size() >= width) {
        return s.substr(0, width);
    }
    std::string fill(width - s.size(), ' ');
    return right ? fill + s : s + fill;
}

sim::ProgramAnswer invalid_option(const std::string& program, const std::string& arg) {
    return {1, "",
            "ERROR: Invalid argument/option - '" + arg + "'.\r\nType \"" + program +
                " /?\" for usage.\r\n"};
}

// Takes the name without its sign and accepts either "/" or "-" before it, in any case.
bool is_switch(const std::string& arg, const char* name) {
    return names_equal_ci(arg, std::string("/") + name) ||
           names_equal_ci(arg, std::string("-") + name);
}

}  // namespace

ProgramAnswer run_tasklist(const std::vector<std::string>& args) {
    std::vector<Filter> filters;
    bool header = true;
    std::string format = "TABLE";
    for (size_t i = 0; i < args.size(); ++i) {
        const auto& a = args[i];
        // An option that needs a value but comes last fails this test and falls through to the
        // invalid option answer.
        if (is_switch(a, "FI") && i + 1 < args.size()) {
            auto f = parse_filter(args[++i]);
            if (!f) {
                return {1, "", "ERROR: The search filter cannot be recognized.\r\n"};
            }
            filters.push_back(*f);
        } else if (is_switch(a, "NH")) {
            header = false;
        } else if (is_switch(a, "FO") && i + 1 < args.size()) {
            format = upper_ascii(args[++i]);
            if (format != "TABLE" && format != "CSV" && format != "LIST") {
                return {1, "", "ERROR: Invalid value '" + args[i] + "' for the /FO option.\r\n"};
            }
        } else {
            return invalid_option("TASKLIST", a);
        }
    }
    // Checked after the loop so that the order of /NH and /FO does not matter.
    if (!header && format == "LIST") {
        return {1, "", "ERROR: \"LIST\" format does not support /NH option.\r\n"};
    }
    std::vector<ProcessRow> rows;
    for (auto& row : process_table()) {
        // A row must pass every filter; with no filters all_of is true and the whole table is
        // listed.
        if (std::all_of(filters.begin(), filters.end(),
                        [&](const Filter& f) { return passes(f, row); })) {
            rows.push_back(std::move(row));
        }
    }
    if (rows.empty()) {
        // Finding nothing is not an error: the exit code is 0 and the notice goes to standard
        // output, so a caller has to read the text to tell.
        return {0, "INFO: No tasks are running which match the specified criteria.\r\n", ""};
    }
    std::string out;
    if (format == "CSV") {
        if (header) {
            out += "\"Image Name\",\"PID\",\"Session Name\",\"Session#\",\"Mem Usage\"\r\n";
        }
        for (const auto& r : rows) {
            // The memory figure holds commas, as in "12,345 K", which would split the column
            // without the quotes.
            out += csv_field(r.image) + "," + csv_field(std::to_string(r.pid)) + "," +
                   csv_field(session_name(r.session)) + "," + csv_field(std::to_string(r.session)) +
                   "," + csv_field(grouped(r.mem_kb) + " K") + "\r\n";
        }
    } else if (format == "LIST") {
        for (const auto& r : rows) {
            out += "\r\nImage Name:   " + r.image + "\r\nPID:          " + std::to_string(r.pid) +
                   "\r\nSession Name: " + session_name(r.session) +
                   "\r\nSession#:     " + std::to_string(r.session) +
                   "\r\nMem Usage:    " + grouped(r.mem_kb) + " K\r\n";
        }
    } else {
        if (header) {
            out +=
                "\r\nImage Name                     PID Session Name        Session#    Mem "
                "Usage\r\n"
                "========================= ======== ================ =========== ============\r\n";
        }
        for (const auto& r : rows) {
            // These widths must equal the runs of "=" in the header: 25, 8, 16, 11 and 12. An
            // image name over 25 bytes is cut so that the later columns stay aligned.
            out += pad(r.image, 25, false) + " " + pad(std::to_string(r.pid), 8, true) + " " +
                   pad(session_name(r.session), 16, false) + " " +
                   pad(std::to_string(r.session), 11, true) + " " +
                   pad(grouped(r.mem_kb) + " K", 12, true) + "\r\n";
        }
    }
    return {0, out, ""};
}

ProgramAnswer run_taskkill(const std::vector<std::string>& args) {
    std::vector<std::string> images;
    std::vector<uint32_t> pids;
    std::vector<Filter> filters;
    bool force = false;
    for (size_t i = 0; i < args.size(); ++i) {
        const auto& a = args[i];
        if (is_switch(a, "IM") && i + 1 < args.size()) {
            images.push_back(args[++i]);
        } else if (is_switch(a, "PID") && i + 1 < args.size()) {
            uint32_t pid = 0;
            const auto& v = args[++i];
            // The whole value must be a number that fits 32 bits; text after the digits or an
            // overflow is refused before any process is touched.
            auto [p, ec] = std::from_chars(v.data(), v.data() + v.size(), pid);
            if (ec != std::errc() || p != v.data() + v.size()) {
                return {1, "", "ERROR: Invalid syntax. Value expected for '/PID'.\r\n"};
            }
            pids.push_back(pid);
        } else if (is_switch(a, "FI") && i + 1 < args.size()) {
            auto f = parse_filter(args[++i]);
            if (!f) {
                return {1, "", "ERROR: The search filter cannot be recognized.\r\n"};
            }
            filters.push_back(*f);
        } else if (is_switch(a, "F")) {
            force = true;
        } else if (is_switch(a, "T")) {
        } else {
            return invalid_option("TASKKILL", a);
        }
    }
    if (images.empty() && pids.empty() && filters.empty()) {
        return {1, "",
                "ERROR: Invalid syntax. Neither /FI nor /PID nor /IM were specified.\r\n"
                "Type \"TASKKILL /?\" for usage.\r\n"};
    }
    // Names, PIDs and filters are all resolved against this one table, so a process that starts
    // later is not picked up.
    auto table = process_table();
    ProgramAnswer answer;
    std::vector<ProcessRow> chosen;
    for (const auto& image : images) {
        bool any = false;
        for (const auto& r : table) {
            if (image_matches(image, r.image)) {
                any = true;
                chosen.push_back(r);
            }
        }
        // With filters present a missing name stays silent, and the notice about the criteria
        // below covers an empty result.
        if (!any && filters.empty()) {
            answer.err += "ERROR: The process \"" + image + "\" not found.\r\n";
            answer.exit_code = 128;
        }
    }
    for (uint32_t pid : pids) {
        auto it = std::find_if(table.begin(), table.end(),
                               [&](const ProcessRow& r) { return r.pid == pid; });
        if (it == table.end()) {
            if (filters.empty()) {
                answer.err += "ERROR: The process \"" + std::to_string(pid) + "\" not found.\r\n";
                answer.exit_code = 128;
            }
        } else {
            chosen.push_back(*it);
        }
    }
    // Filters on their own start from the whole table and narrow it down.
    if (images.empty() && pids.empty()) {
        chosen = table;
    }
    std::vector<ProcessRow> targets;
    for (const auto& r : chosen) {
        bool ok = std::all_of(filters.begin(), filters.end(),
                              [&](const Filter& f) { return passes(f, r); });
        // A process can be chosen both by name and by PID. Keeping one entry for each PID avoids
        // ending it twice, where the second try could report a failure.
        bool seen = std::any_of(targets.begin(), targets.end(),
                                [&](const ProcessRow& t) { return t.pid == r.pid; });
        if (ok && !seen) {
            targets.push_back(r);
        }
    }
    // No error text is lost by this return, since the lookups above add errors only when there are
    // no filters.
    if (targets.empty() && !filters.empty()) {
        return {0, "INFO: No tasks running with the specified criteria.\r\n", ""};
    }
    for (const auto& r : targets) {
        // Stays false unless one of the branches below succeeds, so a PID that neither branch
        // handles is reported as denied.
        bool done = false;
        if (r.pid >= k_first_emulated_pid) {
            update_state(k_machine_file, [&](Json& s) {
                for (auto& p : s["processes"]) {
                    // An entry marked access_denied is passed over and keeps running, which leads
                    // to the denied message below.
                    if (p.value("pid", uint32_t{0}) == r.pid && !p.value("access_denied", false)) {
                        p["running"] = false;
                        p["exit_code"] = 1;
                        done = true;
                        return true;
                    }
                }
                return false;
            });
        } else if (is_process_of_machine(r.pid)) {
            // Zero means the signal was accepted, not that the process has already gone; SIGTERM
            // can still be handled or ignored by it.
            done = ::kill(static_cast<pid_t>(r.pid), force ? SIGKILL : SIGTERM) == 0;
        }
        if (!done) {
            answer.err += "ERROR: The process \"" + r.image + "\" with PID " +
                          std::to_string(r.pid) +
                          " could not be terminated.\r\nReason: Access is denied.\r\n";
            // Replaces a 128 from a name or PID that was not found. Successes leave the code
            // alone, so a mixed run still reports its failure.
            answer.exit_code = 1;
        } else if (force) {
            answer.out += "SUCCESS: The process \"" + r.image + "\" with PID " +
                          std::to_string(r.pid) + " has been terminated.\r\n";
        } else {
            answer.out += "SUCCESS: Sent termination signal to the process \"" + r.image +
                          "\" with PID " + std::to_string(r.pid) + ".\r\n";
        }
    }
    return answer;
}

// Falls back to a fixed SID when the machine state holds none, so whoami has one to print.
std::string user_sid() {
    return state_snapshot(k_machine_file)
        ->value("sid", "S-1-5-21-3623811015-3361044348-30300820-1013");
}

ProgramAnswer run_whoami(const std::vector<std::string>& args) {
    bool user = false;
    bool no_header = false;
    std::string format = "TABLE";
    for (size_t i = 0; i < args.size(); ++i) {
        const auto& a = args[i];
        if (is_switch(a, "USER")) {
            user = true;
        } else if (is_switch(a, "NH")) {
            no_header = true;
        } else if (is_switch(a, "FO") && i + 1 < args.size()) {
            format = upper_ascii(args[++i]);
            if (format != "TABLE" && format != "LIST" && format != "CSV") {
                return invalid_option("WHOAMI", args[i]);
            }
        } else {
            return invalid_option("WHOAMI", a);
        }
    }
    // whoami names the account in lower case, whatever case it was created in.
    std::string name = machine_user();
    for (auto& c : name) {
        // The cast to unsigned char is needed because tolower is undefined for negative values,
        // which a plain char can hold for bytes above 127.
        c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    }
    if (!user) {
        // /NH and /FO only make sense with /USER, so without it any argument is an error and a
        // bare call prints just the name.
        if (!args.empty()) {
            return {1, "", "ERROR: Invalid syntax.\r\nType \"WHOAMI /?\" for usage.\r\n"};
        }
        return {0, name + "\r\n", ""};
    }
    if (no_header && format == "LIST") {
        return {1, "",
                "ERROR: /NH switch can be used only with TABLE and CSV formats.\r\n"
                "Type \"WHOAMI /?\" for usage.\r\n"};
    }
    const std::string sid = user_sid();
    std::string out;
    if (format == "CSV") {
        if (!no_header) {
            out += "\"User Name\",\"SID\"\r\n";
        }
        return {0, out + csv_field(name) + "," + csv_field(sid) + "\r\n", ""};
    }
    const std::string title = "\r\nUSER INFORMATION\r\n----------------\r\n\r\n";
    if (format == "LIST") {
        return {0, title + "User Name: " + name + "\r\nSID:       " + sid + "\r\n", ""};
    }
    // Each column is as wide as the longer of its heading and its value: a name of 6 characters
    // still gets the 9 of "User Name". As a result pad never cuts the name or the SID.
    size_t name_width = std::max(name.size(), std::string("User Name").size());
    size_t sid_width = std::max(sid.size(), std::string("SID").size());
    if (!no_header) {
        // The title belongs to the header here, so /NH leaves the data row alone.
        out += title + pad("User Name", name_width, false) + " " + pad("SID", sid_width, false) +
               "\r\n" + std::string(name_width, '=') + " " + std::string(sid_width, '=') + "\r\n";
    }
    return {0, out + pad(name, name_width, false) + " " + sid + "\r\n", ""};
}

ProgramAnswer run_shutdown(const std::vector<std::string>& args) {
    static const char* k_actions[] = {"S", "R", "L", "H", "P"};
    static const ProgramAnswer k_usage = {
        87, "",
        "Usage: shutdown [/i | /l | /s | /sg | /r | /g | /a | /p | /h | /e | /o] [/hybrid] "
        "[/soft] [/fw] [/f]\r\n"
        "    [/m \\\\computer][/t xxx][/d [p|u:]xx:yy [/c \"comment\"]]\r\n"};
    std::string action;
    bool timeout = false;
    for (size_t i = 0; i < args.size(); ++i) {
        const auto& a = args[i];
        auto named = std::find_if(std::begin(k_actions), std::end(k_actions),
                                  [&](const char* n) { return is_switch(a, n); });
        if (named != std::end(k_actions)) {
            // Only one action is allowed, and giving the same one twice is refused as well.
            if (!action.empty()) {
                return k_usage;
            }
            action = *named;
        } else if (is_switch(a, "T") && i + 1 < args.size()) {
            const auto& v = args[++i];
            uint64_t seconds = 0;
            auto [p, ec] = std::from_chars(v.data(), v.data() + v.size(), seconds);
            // The seconds are only checked, not kept; the record below holds the arguments as
            // typed. "30s" fails because parsing stops before the s.
            if (ec != std::errc() || p != v.data() + v.size() || seconds > 315360000) {
                return k_usage;
            }
            timeout = true;
        } else if (is_switch(a, "C") && i + 1 < args.size()) {
            // Skips the comment text so that a comment such as "/r" is not taken for an action.
            ++i;
        } else if (!is_switch(a, "F")) {
            return k_usage;
        }
    }
    // Signing out, hibernating and powering off happen at once: they take no time-out.
    if (action.empty() || (timeout && (action == "L" || action == "H" || action == "P"))) {
        return k_usage;
    }
    // Reached only by a valid request, so refused ones leave no record. Nothing is shut down here.
    append_record("shutdown.jsonl", Json{{"args", args}});
    return {0, "", ""};
}

// Returns the argument lists in the order read_records gives them; a record without "args" yields
// an empty list instead of being dropped.
std::vector<std::vector<std::string>> shutdown_requests() {
    std::vector<std::vector<std::string>> out;
    for (const auto& r : read_records("shutdown.jsonl")) {
        out.push_back(r.value("args", std::vector<std::string>{}));
    }
    return out;
}

}  // namespace win::sim
