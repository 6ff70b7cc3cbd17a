#include "browser/data/data.h"

#include <array>
#include <stdexcept>

#include "browser/core/args.h"
#include "browser/core/events.h"
#include "framework/app.h"
#include "win/shell.h"
#include "win/types.h"

namespace browser::data {
namespace {

constexpr std::array<std::string_view, 10> k_commands = {
    "blocker_info",   "blocker_update", "download_action", "downloads_clear", "downloads_list",
    "history_delete", "history_search", "suggest",         "vyre_theme",      "weather",
};

std::string blocker_info_text() {
    const base::Json info = blocker_info();
    return "{\"rules\":" + base::dump_compact(info.at("rules")) +
           ",\"listsUpdated\":" + base::dump_compact(info.at("listsUpdated")) + "}";
}

base::Result<std::string> run(std::string_view name, const Args& a) {
    if (name == "vyre_theme") {
        return shell_theme_text(read_shell_theme());
    }
    if (name == "blocker_info") {
        return blocker_info_text();
    }
    if (name == "blocker_update") {
        if (auto done = download_filter_lists(); !done) {
            return base::err(done.error());
        }
        return blocker_info_text();
    }
    if (name == "history_search") {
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
    }
    if (name == "history_delete") {
        history_delete(a.text("url"));
        return std::string("null");
    }
    if (name == "suggest") {
        return suggestions_answer_text(suggest(a.text("q")));
    }
    if (name == "downloads_list") {
        std::string out = "[";
        for (const Dl& d : downloads_newest_first()) {
            out += (out.size() > 1 ? "," : "") + dl_event_text(d);
        }
        return out + "]";
    }
    if (name == "download_action") {
        const uint64_t id = a.u64("id", a.required("id"));
        const std::string action = a.text("action");
        if (auto done = download_action(id, action); !done) {
            return base::err(done.error());
        }
        return std::string("null");
    }
    if (name == "downloads_clear") {
        (void)clear_finished_downloads();
        return std::string("null");
    }
    if (name == "weather") {
        const std::string city = a.text("city");
        return fetch_weather(city, a.flag("fahrenheit"));
    }
    return base::err(std::string(name) + " is not a command of the browser's data.");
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
    for (std::string_view c : k_commands) {
        if (c == name) {
            return true;
        }
    }
    return false;
}

bool is_blocking_data_command(std::string_view name) {
    return name == "blocker_update" || name == "weather";
}

base::Result<std::string> run_data_command(std::string_view name, const std::string& args) {
    try {
        return run(name, Args(name, args, Args::Parse::strict));
    } catch (const ArgError& e) {
        return base::err(e.what());
    }
}

}  // namespace browser::data
