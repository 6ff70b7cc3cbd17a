#include "browser/data/data.h"

#include <algorithm>
#include <array>
#include <optional>
#include <stdexcept>
#include <vector>

#include "browser/state/args.h"
#include "browser/state/events.h"
#include "framework/app.h"
#include "win/shell.h"
#include "win/types.h"

namespace browser::data {
namespace {

std::string blocker_info_text() {
    const base::Json info = blocker_info();
    return "{\"rules\":" + base::dump_compact(info.at("rules")) +
           ",\"listsUpdated\":" + base::dump_compact(info.at("listsUpdated")) + "}";
}

using Answer = base::Result<std::string>;

// The page commands of these stores, one row each, sorted by name for the lookup. The blocking
// ones do network work and run on the blocking pool.
struct Row {
    std::string_view name;
    bool blocking;
    Answer (*run)(const Args& a);
};

constexpr std::array<Row, 10> k_commands = {{
    {"blocker_info", false, [](const Args&) -> Answer { return blocker_info_text(); }},
    {"blocker_update", true,
     [](const Args&) -> Answer {
         if (auto done = download_filter_lists(); !done) {
             return base::err(done.error());
         }
         return blocker_info_text();
     }},
    {"download_action", false,
     [](const Args& a) -> Answer {
         const uint64_t id = a.u64("id", a.required("id"));
         const std::string action = a.text("action");
         if (auto done = download_action(id, action); !done) {
             return base::err(done.error());
         }
         return std::string("null");
     }},
    {"downloads_clear", false,
     [](const Args&) -> Answer {
         (void)clear_finished_downloads();
         return std::string("null");
     }},
    {"downloads_list", false,
     [](const Args&) -> Answer {
         std::string out = "[";
         for (const Dl& d : downloads_newest_first()) {
             out += (out.size() > 1 ? "," : "") + dl_event_text(d);
         }
         return out + "]";
     }},
    {"history_delete", false,
     [](const Args& a) -> Answer {
         history_delete(a.text("url"));
         return std::string("null");
     }},
    {"history_search", false,
     [](const Args& a) -> Answer {
         const std::string q = a.text("q");
         uint64_t limit = 200;
         if (const base::Json* l = a.optional("limit")) {
             limit = a.u64("limit", *l);
         }
         std::optional<uint64_t> before;
         if (const base::Json* b = a.optional("before")) {
             before = a.u64("before", *b);
         }
         return visits_answer_text(history_search(q, limit, before));
     }},
    {"suggest", false,
     [](const Args& a) -> Answer { return suggestions_answer_text(suggest(a.text("q"))); }},
    {"vyre_theme", false,
     [](const Args&) -> Answer { return shell_theme_text(read_shell_theme()); }},
    {"weather", true,
     [](const Args& a) -> Answer {
         const std::string city = a.text("city");
         return fetch_weather(city, a.flag("fahrenheit"));
     }},
}};

static_assert(std::is_sorted(k_commands.begin(), k_commands.end(),
                             [](const Row& x, const Row& y) { return x.name < y.name; }),
              "the data commands must stay sorted by name");

const Row* find_command(std::string_view name) {
    auto it = std::lower_bound(k_commands.begin(), k_commands.end(), name,
                               [](const Row& r, std::string_view n) { return r.name < n; });
    return it != k_commands.end() && it->name == name ? &*it : nullptr;
}

}  // namespace

base::Result<base::Json> blocker_counts() {
    return blocker_info();
}

base::Result<base::Json> vyre_theme() {
    return shell_theme_json(read_shell_theme());
}

base::Result<std::string> download_folder() {
    return downloads_folder_path().string();
}

base::Status open_with_shell(const std::string& target) {
    if (win::shell_execute("open", target, std::nullopt, std::nullopt, win::k_sw_shownormal) <=
        32) {
        return base::err("Couldn't open " + target);
    }
    return {};
}

void start_services(fw::App& app) {
    fw::App* a = &app;
    // Tests of the whole program point the outside services at their own loopback server.
    if (auto base = win::get_env("VYRE_TEST_BROWSER_SERVICES"); base && !base->empty()) {
        weather_service().geocoding = *base;
        weather_service().forecast = *base;
        for (ListSource& list : list_download_settings().lists) {
            list.url = *base + "/" + list.file;
        }
    }
    start_history_flush();
    start_theme_watcher(
        [a](const std::string& text) { emit_text_to_views(*a, "vyre://theme", text); });
    set_download_emitter(
        [a](const std::string& text) { emit_text_to_views(*a, "dl://update", text); });
    start_download_tracking(app);
}

bool is_data_command(std::string_view name) {
    return find_command(name) != nullptr;
}

bool is_blocking_data_command(std::string_view name) {
    const Row* row = find_command(name);
    return row && row->blocking;
}

std::vector<std::string_view> data_command_names() {
    std::vector<std::string_view> names;
    names.reserve(k_commands.size());
    for (const Row& row : k_commands) {
        names.push_back(row.name);
    }
    return names;
}

Answer run_data_command(std::string_view name, const std::string& args) {
    const Row* row = find_command(name);
    try {
        const Args a(name, args, Args::Parse::strict);
        if (!row) {
            return base::err(std::string(name) + " is not a command of the browser's data.");
        }
        return row->run(a);
    } catch (const ArgError& e) {
        return base::err(e.what());
    }
}

}  // namespace browser::data
