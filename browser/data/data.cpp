/*
 * Presents the browser's stores to the page as a table of commands and starts their background
 * work. A row reads its arguments from the call, runs one store function and answers with JSON
 * text, so the rows hold no state of their own. Some answers are built by the stores' own text
 * writers, while the blocker counts and the download list are put together here. start_services
 * sets the download emitter before it turns tracking on, so the first tracked download already has
 * somewhere to send its events.
 */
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

using fw::commands::Mode;
using fw::commands::Reply;

// The page commands of these stores. The blocking ones do network work.
constexpr std::array<CommandRow, 10> k_commands = {{
    {.name = "blocker_info",
     .owner = [](const Call&) -> Reply { return Reply::json_text(blocker_info_text()); }},
    {.name = "blocker_update",
     .mode = Mode::Blocking,
     .owner = [](const Call&) -> Reply {
         // A failed update answers with its error alone. After a good one the page gets the same
         // text as from blocker_info, so it needs no second call for the new counts.
         if (auto done = download_filter_lists(); !done) {
             return base::err(done.error());
         }
         return Reply::json_text(blocker_info_text());
     }},
    {.name = "download_action",
     .owner = [](const Call& c) -> Reply {
         const uint64_t id = c.args.u64("id", c.args.required("id"));
         const std::string action = c.args.text("action");
         if (auto done = download_action(id, action); !done) {
             return base::err(done.error());
         }
         return Reply::json_text("null");
     }},
    {.name = "downloads_clear",
     .owner = [](const Call&) -> Reply {
         (void)clear_finished_downloads();
         return Reply::json_text("null");
     }},
    {.name = "downloads_list",
     .owner = [](const Call&) -> Reply {
         std::string out = "[";
         for (const Dl& d : downloads_newest_first()) {
             // The text starts as "[", one character long, so a greater length means an entry is
             // already there and a comma is due.
             out += (out.size() > 1 ? "," : "") + dl_event_text(d);
         }
         return Reply::json_text(out + "]");
     }},
    {.name = "history_delete",
     .owner = [](const Call& c) -> Reply {
         history_delete(c.args.text("url"));
         return Reply::json_text("null");
     }},
    {.name = "history_search",
     .owner = [](const Call& c) -> Reply {
         const std::string q = c.args.text("q");
         uint64_t limit = 200;
         // Without a limit the page gets up to 200 visits. An explicit 0 is passed on, and
         // history_search answers it with an empty list.
         if (const base::Json* l = c.args.optional("limit")) {
             limit = c.args.u64("limit", *l);
         }
         // Left empty, this sets no time bound. Given 500, it lets through only visits with t
         // below 500.
         std::optional<uint64_t> before;
         if (const base::Json* b = c.args.optional("before")) {
             before = c.args.u64("before", *b);
         }
         return Reply::json_text(visits_answer_text(history_search(q, limit, before)));
     }},
    {.name = "suggest",
     .owner = [](const Call& c) -> Reply {
         return Reply::json_text(suggestions_answer_text(suggest(c.args.text("q"))));
     }},
    {.name = "vyre_theme",
     .owner = [](const Call&) -> Reply {
         return Reply::json_text(shell_theme_text(read_shell_theme()));
     }},
    {.name = "weather",
     .mode = Mode::Blocking,
     .owner = [](const Call& c) -> Reply {
         const std::string city = c.args.text("city");
         auto answer = fetch_weather(city, c.args.flag("fahrenheit"));
         return answer ? Reply::json_text(std::move(*answer)) : Reply::error(answer.error());
     }},
}};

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
    // ShellExecute reports success as a value above 32; 32 and anything below are failures.
    if (win::shell_execute("open", target, std::nullopt, std::nullopt, win::k_sw_shownormal) <=
        32) {
        return base::err("Couldn't open " + target);
    }
    return {};
}

void start_services(fw::App& app) {
    // The callbacks below keep this pointer after the function returns, so the app must outlive
    // them.
    fw::App* a = &app;
    // Tests of the whole program point the outside services at their own loopback server.
    if (auto base = win::get_env("VYRE_TEST_BROWSER_SERVICES"); base && !base->empty()) {
        // The addresses change before any service starts below. A list whose file is "a.txt" is
        // then fetched from the base address plus "/a.txt".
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

std::span<const CommandRow> command_table() {
    return k_commands;
}

}  // namespace browser::data
