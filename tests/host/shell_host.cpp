// The shell's own application for the end-to-end tests, started past the sign-in gate, with a few
// lines on standard input standing in for the neighbours that would drive it:
//   emit NAME JSON             the event to every window
//   emit-to LABEL NAME JSON    the event to one window
//   osd JSON                   show_osd with {kind, value?, muted?, text?}
//   notify JSON                push_notification with {title, body}
//   launcher                   toggle_launcher, as the tray's menu item does
// Each line is answered on standard output with "ok" or "error: <why>"; "ready" comes first.
#include <cstdio>
#include <iostream>
#include <string>
#include <thread>

#include "base/json.h"
#include "shell/app/app.h"
#include "shell/commands/commands.h"
#include "shell/core/windows.h"
#include "shell/looks/apply.h"
#include "shell/looks/list.h"
#include "shell/settings/settings.h"
#include "shell/settings/store.h"
#include "shell/surface/notifications.h"
#include "shell/surface/osd.h"
#include "shell/wallpaper/wallpaper.h"
#include "shell/widgets/widgets.h"
#include "win/sim/sim.h"

namespace {

void say(const std::string& line) {
    std::fputs((line + "\n").c_str(), stdout);
    std::fflush(stdout);
}

// The next word of the line, or empty.
std::string take_word(std::string& rest) {
    auto start = rest.find_first_not_of(' ');
    if (start == std::string::npos) {
        rest.clear();
        return {};
    }
    auto end = rest.find(' ', start);
    std::string word =
        rest.substr(start, end == std::string::npos ? std::string::npos : end - start);
    rest = end == std::string::npos ? std::string() : rest.substr(end + 1);
    return word;
}

std::string run_line(fw::App& app, std::string line) {
    std::string verb = take_word(line);
    if (verb == "emit-to") {
        std::string label = take_word(line);
        std::string name = take_word(line);
        auto payload = base::parse_json(line);
        if (label.empty() || name.empty() || !payload)
            return "error: emit-to LABEL NAME JSON";
        app.emit_to(label, name, *payload);
        return "ok";
    }
    if (verb == "emit") {
        std::string name = take_word(line);
        auto payload = base::parse_json(line);
        if (name.empty() || !payload)
            return "error: emit NAME JSON";
        app.emit(name, *payload);
        return "ok";
    }
    if (verb == "launcher") {
        auto shown = shell::core::toggle_launcher(app);
        return shown ? "ok" : "error: " + shown.error();
    }
    auto payload = base::parse_json(line);
    if (!payload || !payload->is_object())
        return "error: " + verb + " takes a JSON object";
    const base::Json& p = *payload;
    if (verb == "osd") {
        shell::surface::OsdPayload osd;
        osd.kind = p.value("kind", std::string());
        if (p.contains("value") && p["value"].is_number_integer())
            osd.value = p["value"].get<int32_t>();
        if (p.contains("muted") && p["muted"].is_boolean())
            osd.muted = p["muted"].get<bool>();
        if (p.contains("text") && p["text"].is_string())
            osd.text = p["text"].get<std::string>();
        shell::surface::show_osd(app, osd);
        return "ok";
    }
    if (verb == "notify") {
        shell::surface::push_notification(app, p.value("title", std::string()),
                                          p.value("body", std::string()));
        return "ok";
    }
    return "error: unknown line " + verb;
}

base::Status set_up(bool config_missing, fw::App& app) {
    if (config_missing)
        (void)shell::settings::write_settings_file(shell::settings::load_settings());
    // The live wallpaper's window and widget edits kept with the active look, as the program's own
    // set-up has them.
    static const base::Lease livewall =
        shell::wallpaper::give_livewall_host(shell::app::livewall_host(app));
    static shell::widgets::WidgetsConnection widgets = shell::widgets::connect_widgets(app);
    std::thread([] {
        (void)shell::widgets::migrate_widget_sets(
            {shell::looks::list_looks, shell::looks::find_look, shell::looks::find_look_by_name});
    }).detach();
    if (auto r = shell::app::start_shell(app); !r)
        return r;
    std::thread([&app] {
        say("ready");
        std::string line;
        while (std::getline(std::cin, line)) {
            if (!line.empty())
                say(run_line(app, line));
        }
        app.exit(0);
    }).detach();
    return {};
}

}  // namespace

int main(int argc, char** argv) {
    if (auto r = win::sim::init(); !r) {
        std::fprintf(stderr, "shell_host: %s\n", r.error().c_str());
        return 1;
    }
    shell::app::connect_logs();
    if (auto r = shell::app::register_owners(); !r) {
        std::fprintf(stderr, "shell_host: %s\n", r.error().c_str());
        return 1;
    }
    return shell::app::run(argc, argv, shell::commands::invoke_handler, set_up);
}
