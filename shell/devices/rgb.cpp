/*
 * Drives SignalRGB from outside: finds its launcher, probes its local lighting interface for
 * status, and applies effects by starting the launcher with a URL argument. apply_rgb_effect
 * checks the effect and each parameter against the catalogue from list_rgb_effects before anything
 * is started. The rgb_apply command then stores the choice through remember_rgb_effect, which also
 * tells the windows; apply_lighting_if_running takes the same two steps without reporting errors.
 */
#include "shell/devices/rgb.h"

#include <algorithm>
#include <system_error>

#include <nlohmann/json.hpp>

#include "base/http.h"
#include "base/url_text.h"
#include "framework/app.h"
#include "shell/commands/commands.h"
#include "shell/devices/rgb_catalogue.h"
#include "shell/platform/platform.h"
#include "shell/settings/save.h"
#include "shell/settings/store.h"
#include "win/processes.h"
#include "win/shell.h"

namespace shell::devices {
namespace fs = std::filesystem;

namespace {

std::string in_quotes(std::string_view s) {
    return "\"" + std::string(s) + "\"";
}

bool hex_colour(std::string_view v) {
    return v.size() == 7 && v[0] == '#' && std::all_of(v.begin() + 1, v.end(), [](char c) {
               return std::isxdigit(static_cast<unsigned char>(c));
           });
}

// Values arrive as text and are checked by the setting's kind; number bounds are inclusive. Any
// kind other than boolean, number and color is treated as a choice that must equal one of the
// listed values exactly.
bool value_allowed(const EffectSetting& s, const std::string& v) {
    if (s.kind == "boolean")
        return v == "true" || v == "false";
    if (s.kind == "number") {
        auto n = parse_decimal(v);
        return n && *n >= s.min && *n <= s.max;
    }
    if (s.kind == "color")
        return hex_colour(v);
    return std::find(s.values.begin(), s.values.end(), v) != s.values.end();
}

bool entry_exists(const fs::path& p) {
    std::error_code ec;
    // Looks at the entry itself without following a link, so a link counts even if its target is
    // missing. The error code overload keeps a failed lookup from throwing.
    return fs::exists(fs::symlink_status(p, ec));
}

commands::Reply rgb_status_owner(const commands::Call&) {
    return commands::Reply::json_text(status_json(signalrgb_status()));
}

commands::Reply rgb_effects_owner(const commands::Call&) {
    return commands::Reply::json_text(rgb_effects_json(list_rgb_effects()));
}

commands::Reply rgb_open_owner(const commands::Call&) {
    if (auto s = open_signalrgb(); !s)
        return commands::Reply::error(s.error());
    return {};
}

commands::Reply rgb_apply_owner(const commands::Call& call) {
    RgbParams params;
    if (const base::Json* p = call.args.find("params")) {
        for (auto it = p->begin(); it != p->end(); ++it)
            params[it.key()] = it.value().get<std::string>();
    }
    const std::string name = call.args.text("name");
    if (auto s = apply_rgb_effect(name, params); !s)
        return commands::Reply::error(s.error());
    // Stored only after the launch succeeded, so a refused effect never replaces the remembered
    // one.
    if (auto s = remember_rgb_effect(call.app, name, params); !s)
        return commands::Reply::error(s.error());
    return {};
}

}  // namespace

fs::path signalrgb_launcher_path() {
    // Without LOCALAPPDATA the path becomes relative.
    fs::path base = win::get_env("LOCALAPPDATA").value_or(std::string());
    return base / "VortxEngine" / "SignalRgbLauncher.exe";
}

bool signalrgb_installed() {
    return entry_exists(signalrgb_launcher_path());
}

bool signalrgb_running() {
    for (const auto& name : platform::running_exe_names()) {
        std::string lower = name;
        for (char& c : lower) {
            // Lowers ASCII letters only, which is enough for the fixed name below and doesn't
            // depend on the locale.
            if (c >= 'A' && c <= 'Z')
                c = static_cast<char>(c - 'A' + 'a');
        }
        if (lower == "signalrgb.exe")
            return true;
    }
    return false;
}

SignalRgbStatus signalrgb_status() {
    SignalRgbStatus s;
    s.installed = entry_exists(signalrgb_launcher_path());
    s.running = signalrgb_running();
    // When the program isn't running the request is skipped, so the status comes back without
    // waiting for the timeout.
    if (!s.running)
        return s;
    base::http::Request req;
    req.url = k_rgb_lighting_url;
    req.total_timeout_ms = 2000;
    // A redirect isn't followed, and its 3xx status matches neither case below.
    req.max_redirects = 0;
    // Only the status counts: the body is never read.
    long status = 0;
    // Returning an error makes the fetch stop after the headers; the status has been copied out by
    // then, so the failed result doesn't matter.
    req.on_headers = [&status](const base::http::Reply& r) -> base::Status {
        status = r.status;
        return base::err("status only");
    };
    if (auto reply = base::http::fetch(req))
        status = reply->status;
    // If no answer came, status is still 0 and api keeps its default, as it does for any code
    // other than 2xx and 403.
    if (status >= 200 && status < 300)
        s.api = "pro";
    else if (status == 403)
        s.api = "locked";
    return s;
}

std::string status_json(const SignalRgbStatus& s) {
    nlohmann::ordered_json j{{"installed", s.installed}, {"running", s.running}, {"api", s.api}};
    return j.dump();
}

// Names and values are percent-encoded so that a space, & or ? inside them can't split the URL.
// Effect Neon Shift with speed 5 ends in Neon%20Shift?speed=5&-silentlaunch-; without parameters
// the flag follows the question mark directly.
std::string rgb_launch_argument(const std::string& effect, const RgbParams& params) {
    std::string arg =
        "--url=signalrgb://effect/apply/" + base::percent_encode_unreserved(effect) + "?";
    for (const auto& [key, value] : params)
        arg += base::percent_encode_unreserved(key) + "=" + base::percent_encode_unreserved(value) +
               "&";
    return arg + "-silentlaunch-";
}

// Checks run in order: effect, settings and values, launcher. The first failure returns its text
// and nothing is started. Success means that the launcher process was created, not that the effect
// is showing.
base::Status apply_rgb_effect(const std::string& effect, const RgbParams& params) {
    const auto effects = list_rgb_effects();
    auto found = std::find_if(effects.begin(), effects.end(),
                              [&](const RgbEffect& e) { return e.name == effect; });
    if (found == effects.end())
        return base::err(k_rgb_unknown_effect);
    for (const auto& [key, value] : params) {
        auto s = std::find_if(found->settings.begin(), found->settings.end(),
                              [&](const EffectSetting& s) { return s.id == key; });
        // The map's key is the setting's id; the message about a bad value shows its label
        // instead.
        if (s == found->settings.end())
            return base::err(in_quotes(effect) + " has no setting " + in_quotes(key) + ".");
        if (!value_allowed(*s, value))
            return base::err(in_quotes(s->label) + " can't be " + value + ".");
    }
    const fs::path launcher = signalrgb_launcher_path();
    if (!entry_exists(launcher))
        return base::err(k_rgb_not_installed);
    auto started = win::create_process(launcher.string(), {rgb_launch_argument(effect, params)},
                                       win::k_create_no_window);
    if (!started)
        return base::err(started.error());
    return {};
}

base::Status open_signalrgb() {
    const fs::path launcher = signalrgb_launcher_path();
    if (!entry_exists(launcher))
        return base::err(k_rgb_not_installed);
    auto started = win::create_process(launcher.string(), {}, 0);
    if (!started)
        return base::err(started.error());
    return {};
}

// Replaces both the effect and its whole parameter set, so parameters of an earlier effect don't
// linger.
base::Status remember_rgb_effect(fw::App& app, const std::string& effect, const RgbParams& params) {
    auto& store = settings::settings_store();
    if (auto s = store.update([&](settings::Settings& s) {
            s.rgbLast = effect;
            s.rgbParams = params;
            return true;
        });
        !s) {
        return s;
    }
    // Sent only after the update succeeded, and built from the store, so the windows see what was
    // kept.
    app.emit_json_text("settings://changed", settings::stored_settings_json(store.stored()));
    return {};
}

void apply_lighting_if_running(fw::App& app, const std::string& effect, const RgbParams& params) {
    // The running check matters because apply_rgb_effect asks only whether the launcher exists and
    // would start it even with SignalRGB closed. An empty name means that there is no effect to
    // apply.
    if (effect.empty() || !signalrgb_running())
        return;
    // An effect that couldn't be applied is dropped silently and not remembered.
    if (!apply_rgb_effect(effect, params))
        return;
    (void)remember_rgb_effect(app, effect, params);
}

base::Status register_rgb_owners() {
    static constexpr commands::OwnerEntry k_owners[] = {
        {"rgb_status", rgb_status_owner},
        {"rgb_effects", rgb_effects_owner},
        {"rgb_apply", rgb_apply_owner},
        {"rgb_open", rgb_open_owner},
    };
    return commands::register_owners(k_owners);
}

}  // namespace shell::devices
