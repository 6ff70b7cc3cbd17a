/*
 * Hooks an include file into Equalizer APO's config.txt and unhooks it again, with a backup and a
 * journal under the shell's data folder. The entry point binds the arguments, checks the folder
 * and the elevation, then runs one of the two actions; a ScriptStop thrown on the way is caught
 * there and becomes a result with ok false and exit code 1. Both actions edit config.txt as raw
 * bytes, line by line, so the lines they leave alone keep their own line ends. They share
 * changes.json, where an entry not yet marked undone keeps a second Setup from adding another.
 */
#include <filesystem>
#include <fstream>
#include <optional>
#include <set>
#include <string>
#include <system_error>

#include "base/file.h"
#include "win/sim/equalizer.h"
#include "win/sim/optimise_facts.h"
#include "win/sim/ps_common.h"
#include "win/sim/ps_scripts.h"
#include "win/sim/ps_text.h"
#include "win/sim/sim.h"
#include "win/sim/state.h"

// The stand-in PowerShell's eq-apo.ps1: Setup backs up config.txt, creates the include file, has
// icacls grant the user that one file, adds the include line and records one journal entry;
// Remove takes the line and the file away and marks the entries undone.
namespace win::sim::ps {
namespace {

namespace fs = std::filesystem;
using base::Json;

constexpr const char* k_include_line = "Include: vyreshell-eq.txt";

struct Params {
    std::string action;
    std::string config_dir;
    std::string user;
    std::optional<std::string> out_file;
};

// Reads names in any case, each followed by its value. An unknown argument is stepped over alone,
// so the one after it is still tried as a name. A name at the very end has no value and is
// ignored, and a repeated name keeps its last value.
Params bind(const std::vector<std::string>& args) {
    Params p;
    for (size_t i = 0; i + 1 < args.size(); ++i) {
        const std::string name = lower_ascii(args[i]);
        const std::string& value = args[i + 1];
        if (name == "-action") {
            p.action = lower_ascii(value);
        } else if (name == "-configdir") {
            p.config_dir = value;
        } else if (name == "-user") {
            p.user = value;
        } else if (name == "-outfile") {
            p.out_file = value;
        } else {
            continue;
        }
        ++i;
    }
    return p;
}

std::string join_windows(const std::string& folder, const std::string& name) {
    if (!folder.empty() && (folder.back() == '\\' || folder.back() == '/')) {
        return folder + name;
    }
    return folder + "\\" + name;
}

std::string read_bytes(const fs::path& file) {
    auto text = base::read_file(file);
    if (!text) {
        throw ScriptStop{text.error()};
    }
    return *text;
}

void write_bytes(const fs::path& file, const std::string& bytes) {
    std::ofstream out(file, std::ios::binary | std::ios::trunc);
    out << bytes;
    // Closing before the test flushes the buffer, so a write that fails only at the flush is
    // reported too.
    out.close();
    if (!out) {
        throw ScriptStop{"Access to the path '" + windows_path(file) + "' is denied."};
    }
}

// The file's lines with their own line ends; the byte-order mark stays with the first.
std::vector<std::string> split_keeping_ends(const std::string& text) {
    std::vector<std::string> lines;
    size_t start = 0;
    while (start < text.size()) {
        const size_t nl = text.find('\n', start);
        // The line feed stays with the line it ends: "a\r\nb" gives "a\r\n" and "b", and joining
        // the pieces gives the text back unchanged.
        const size_t end = nl == std::string::npos ? text.size() : nl + 1;
        lines.push_back(text.substr(start, end - start));
        start = end;
    }
    return lines;
}

std::string content_of(std::string line) {
    if (line.starts_with("\xEF\xBB\xBF")) {
        line.erase(0, 3);
    }
    while (!line.empty() && (line.back() == '\n' || line.back() == '\r')) {
        line.pop_back();
    }
    return line;
}

// Does nothing when the line is already there in any case, so a repeated Setup does not add it
// twice.
void add_include_line(const fs::path& config) {
    const std::string text = read_bytes(config);
    for (const auto& line : split_keeping_ends(text)) {
        if (lower_ascii(content_of(line)) == lower_ascii(k_include_line)) {
            return;
        }
    }
    // Follows the file's own style: CRLF when it has one anywhere or has no line feed at all,
    // otherwise LF.
    const std::string eol =
        text.find("\r\n") != std::string::npos || text.find('\n') == std::string::npos ? "\r\n"
                                                                                       : "\n";
    std::string add;
    // An unfinished last line is ended first, or the include would be glued to it.
    if (!text.empty() && text.back() != '\n') {
        add = eol;
    }
    add += k_include_line + eol;
    write_bytes(config, text + add);
}

// Drops each matching line together with its line end, blanks around it ignored, and keeps the
// other lines byte for byte.
void drop_include_lines(const fs::path& config) {
    const std::string text = read_bytes(config);
    std::string kept;
    bool bom = text.starts_with("\xEF\xBB\xBF");
    for (const auto& line : split_keeping_ends(text)) {
        if (lower_ascii(trim_space(content_of(line))) == lower_ascii(k_include_line)) {
            continue;
        }
        kept += line;
    }
    // The byte-order mark belongs to the first line, so it goes missing when that line was the
    // include; it is put back here.
    if (bom && !kept.starts_with("\xEF\xBB\xBF")) {
        kept = "\xEF\xBB\xBF" + kept;
    }
    write_bytes(config, kept);
}

Json setup(const Params& p, const fs::path& dir, int64_t started) {
    if (p.user.empty()) {
        throw ScriptStop{"No user given."};
    }
    const fs::path root = data_root();
    const fs::path backup = root / "backups" / (stamp_local(started) + "-eqapo");
    std::error_code ec;
    fs::create_directories(backup, ec);
    fs::copy_file(dir / "config.txt", backup / "config.txt", fs::copy_options::overwrite_existing,
                  ec);
    // The copy sets the same error code again, so a backup folder that could not be made shows up
    // here as a failed copy.
    if (ec) {
        throw ScriptStop{ec.message()};
    }
    const fs::path include = dir / "vyreshell-eq.txt";
    // An include file that is already there keeps its content, so a second Setup does not reset
    // the user's curve.
    if (!fs::exists(include, ec)) {
        write_bytes(include,
                    "# Written by Vyreshell. Remove with Vyreshell > Optimiser > Undo all "
                    "changes.\r\nPreamp: 0 dB\r\nGraphicEQ: 31 0; 63 0; 125 0; 250 0; 500 0; 1000 "
                    "0; 2000 0; 4000 0; 8000 0; 16000 0\r\n");
    }
    if (detail::take_failure("icacls.exe")) {
        throw ScriptStop{"Could not give " + p.user + " access to vyreshell-eq.txt."};
    }
    grant_file_write(include);
    add_include_line(dir / "config.txt");

    const fs::path journal = root / "changes.json";
    const std::vector<Json> entries = read_journal(journal);
    // One eqapo entry not marked undone is enough; an entry without the field counts as open too.
    bool open = false;
    for (const auto& e : entries) {
        open = open || (e.is_object() && e.value("kind", Json()) == "eqapo" &&
                        e.value("undone", Json()) != Json(true));
    }
    if (!open) {
        const std::string config_text = join_windows(p.config_dir, "config.txt");
        save_journal(journal, entries,
                     {Json{{"id", detail::new_guid()},
                           {"kind", "eqapo"},
                           {"tweak", "app:equalizer"},
                           {"ts", iso_local(now_ns())},
                           {"config", config_text},
                           {"file", join_windows(p.config_dir, "vyreshell-eq.txt")},
                           {"backup", windows_path(backup / "config.txt")},
                           {"undone", false}}},
                     {}, k_eq_apo_journal_write);
    }
    return Json{{"ok", true},
                {"file", join_windows(p.config_dir, "vyreshell-eq.txt")},
                {"backup", windows_path(backup)}};
}

Json remove_setup(const fs::path& dir) {
    // A journal that cannot be read stops the run before anything changed.
    const fs::path journal = data_root() / "changes.json";
    const std::vector<Json> entries = read_journal(journal);
    // The line goes before the file, so config.txt does not name a missing file in between.
    drop_include_lines(dir / "config.txt");
    std::error_code ec;
    fs::remove(dir / "vyreshell-eq.txt", ec);
    // Marks the eqapo entries that have a text id, those already undone included, which changes
    // nothing for them.
    std::set<std::string> marked;
    for (const auto& e : entries) {
        if (e.is_object() && e.value("kind", Json()) == "eqapo" && e.contains("id") &&
            e["id"].is_string()) {
            marked.insert(e["id"].get<std::string>());
        }
    }
    save_journal(journal, entries, {}, marked, k_eq_apo_journal_write);
    return Json{{"ok", true}, {"reverted", 1}};
}

// The exit code passes through unchanged. A path that has no native form is used as given.
ProgramAnswer write_result(const Params& p, const Json& value, uint32_t exit_code) {
    const std::string text = base::dump_pretty(value);
    if (!p.out_file) {
        return {exit_code, text + "\r\n", ""};
    }
    const fs::path path = native_path(*p.out_file).value_or(fs::path(*p.out_file));
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out << text;
    return {exit_code, "", ""};
}

}  // namespace

// The start time is taken once and names the backup folder. An action other than setup runs the
// removal.
ProgramAnswer eq_apo_script(const ScriptRun& run) {
    const Params p = bind(run.args);
    const int64_t started = now_ns();
    try {
        const fs::path dir = native_or_throw(p.config_dir);
        std::error_code ec;
        if (!fs::exists(dir / "config.txt", ec)) {
            throw ScriptStop{"Equalizer APO's config.txt was not found in " + p.config_dir + "."};
        }
        // config.txt lies in a folder only administrators may change.
        if (!run.elevated) {
            throw ScriptStop{"Access to the path '" + join_windows(p.config_dir, "config.txt") +
                             "' is denied."};
        }
        return write_result(p, p.action == "setup" ? setup(p, dir, started) : remove_setup(dir), 0);
    } catch (const ScriptStop& stop) {
        return write_result(p, Json{{"ok", false}, {"error", stop.message}}, 1);
    }
}

}  // namespace win::sim::ps
