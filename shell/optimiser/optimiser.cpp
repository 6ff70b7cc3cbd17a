#include "shell/optimiser/optimiser.h"

#include <chrono>
#include <fstream>
#include <sstream>

#include "base/file.h"
#include "base/unbuilt.h"
#include "shell/settings/data_dir.h"
#include "win/processes.h"
#include "win/programs.h"

namespace shell::optimiser {
namespace {

// The local time as PowerShell writes it for the journal; empty when PowerShell can't be run.
std::string local_timestamp() {
    auto out = win::run_program(
        "powershell.exe", {"-NoProfile", "-NonInteractive", "-Command", "(Get-Date).ToString('o')"},
        win::k_create_no_window);
    if (!out.ok() || out->exit_code != 0) {
        return {};
    }
    std::string t = out->out;
    while (!t.empty() && (t.back() == '\n' || t.back() == '\r' || t.back() == ' ')) {
        t.pop_back();
    }
    size_t b = 0;
    while (b < t.size() && t[b] == ' ') {
        ++b;
    }
    return t.substr(b);
}

}  // namespace

base::Status open_optimiser_window(fw::App&) {
    return base::not_available_yet("The optimiser");
}

base::Status record_change(base::Json entry) {
    const auto now = std::chrono::system_clock::now().time_since_epoch();
    const auto secs = std::chrono::duration_cast<std::chrono::seconds>(now);
    const auto nanos = std::chrono::duration_cast<std::chrono::nanoseconds>(now - secs);
    entry["id"] = "app-" + std::to_string(secs.count()) + "-" + std::to_string(nanos.count());
    entry["ts"] = local_timestamp();
    entry["undone"] = false;
    const auto path = settings::data_dir() / "changes.json";
    base::Json journal = base::Json::array();
    {
        std::ifstream in(path, std::ios::binary);
        std::stringstream text;
        text << in.rdbuf();
        auto parsed = base::parse_json(text.str());
        if (parsed && parsed->is_array()) {
            journal = std::move(*parsed);
        }
    }
    journal.push_back(std::move(entry));
    return base::write_file_atomic(path, base::dump_pretty(journal));
}

}  // namespace shell::optimiser
