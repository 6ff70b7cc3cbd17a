/*
 * Builds one record from the shell's config file and the Windows settings, and reports when it
 * changes. read_shell_theme gathers the values and replaces missing or wrongly typed ones with
 * defaults; the record is then written as text for sending or as JSON for comparing. The watcher
 * ties these together on a timer: a cheap file stamp decides whether to read, and json_deep_equal
 * decides whether to send. Its state lives in the timer callback.
 */
#include "browser/data/theme.h"

#include <chrono>
#include <memory>
#include <system_error>

#include "base/codec.h"
#include "base/file.h"
#include "base/threads.h"
#include "base/utf.h"
#include "win/personalize.h"
#include "win/shell.h"

namespace browser::data {
namespace {

bool is_whole(const base::Json& v) {
    return v.is_number_integer();  // signed or unsigned
}

}  // namespace

std::filesystem::path shell_config_path() {
    std::filesystem::path base;
    if (auto local = win::get_env("LOCALAPPDATA")) {
        base = *local;
    }
    return base / "Vyreshell" / "config.json";
}

bool windows_transparency_on() {
    return win::transparency_effects_on();
}

// Never fails: a file that cannot be read, is not UTF-8 or does not parse gives the defaults with
// installed false. A wrong type costs just that one key.
ShellTheme read_shell_theme() {
    ShellTheme t;
    std::optional<base::Json> config;
    if (auto bytes = base::read_regular_file(shell_config_path(), 16u << 20);
        bytes && base::is_valid_utf8(*bytes)) {
        config = base::parse_file_json(*bytes);
    }
    base::Json none;
    // A null value stands in for the missing config, so the lookups below find nothing and need no
    // separate branch.
    const base::Json& c = config ? *config : none;
    t.installed = config.has_value();
    if (const base::Json* theme = base::find_member(c, "theme"); theme && theme->is_object()) {
        t.theme = *theme;
    }
    if (const base::Json* w = base::find_member(c, "weather")) {
        if (const base::Json* city = base::find_member(*w, "city"); city && city->is_string()) {
            t.weatherCity = city->get<std::string>();
        }
        if (const base::Json* f = base::find_member(*w, "fahrenheit"); f && f->is_boolean()) {
            t.fahrenheit = f->get<bool>();
        }
    }
    bool home_light = false;
    if (const base::Json* home = base::find_member(c, "home")) {
        if (const base::Json* light = base::find_member(*home, "light");
            light && light->is_boolean()) {
            home_light = light->get<bool>();
        }
    }
    // Either side can turn effects off: Windows (transparency off or battery saver on) or
    // home.light in the config.
    t.effectsAllowed = windows_transparency_on() && !home_light;
    auto apps_light = win::personalize_dword("AppsUseLightTheme");
    // Just the value 1 means light; an absent value or another number gives false.
    t.windowsLight = apps_light && *apps_light == 1;
    return t;
}

// Written by hand so that the key order is fixed. A new field must be added here and in
// shell_theme_json: the watcher compares the JSON but sends this text.
std::string shell_theme_text(const ShellTheme& t) {
    std::string out = "{\"installed\":";
    out += t.installed ? "true" : "false";
    out += ",\"theme\":" + base::dump_compact(t.theme);
    out += ",\"weatherCity\":";
    // The city is free text from the file, so its quotes and control characters need escaping.
    base::codec::append_json_string(out, t.weatherCity);
    out += ",\"fahrenheit\":";
    out += t.fahrenheit ? "true" : "false";
    out += ",\"effectsAllowed\":";
    out += t.effectsAllowed ? "true" : "false";
    out += ",\"windowsLight\":";
    out += t.windowsLight ? "true" : "false";
    return out + "}";
}

base::Json shell_theme_json(const ShellTheme& t) {
    return base::Json{{"installed", t.installed},           {"theme", t.theme},
                      {"weatherCity", t.weatherCity},       {"fahrenheit", t.fahrenheit},
                      {"effectsAllowed", t.effectsAllowed}, {"windowsLight", t.windowsLight}};
}

bool json_deep_equal(const base::Json& a, const base::Json& b) {
    // Numbers come before the type check because a signed and an unsigned 1 have different types
    // but must be equal.
    if (a.is_number() && b.is_number()) {
        if (is_whole(a) != is_whole(b)) {
            return false;
        }
        if (is_whole(a)) {
            // The sign is compared first: as uint64_t, -1 would equal 18446744073709551615. With
            // equal signs, a type that holds both values is used.
            const bool an = a.is_number_unsigned() ? false : a.get<int64_t>() < 0;
            const bool bn = b.is_number_unsigned() ? false : b.get<int64_t>() < 0;
            if (an != bn) {
                return false;
            }
            return an ? a.get<int64_t>() == b.get<int64_t>()
                      : a.get<uint64_t>() == b.get<uint64_t>();
        }
        return a.get<double>() == b.get<double>();
    }
    if (a.type() != b.type()) {
        return false;
    }
    if (a.is_array()) {
        if (a.size() != b.size()) {
            return false;
        }
        for (size_t i = 0; i < a.size(); ++i) {
            if (!json_deep_equal(a[i], b[i])) {
                return false;
            }
        }
        return true;
    }
    if (a.is_object()) {
        if (a.size() != b.size()) {
            return false;
        }
        // The sizes are equal and keys are unique, so finding every key of a in b also rules out
        // extra keys in b. Key order does not matter.
        for (auto it = a.begin(); it != a.end(); ++it) {
            auto other = b.find(it.key());
            if (other == b.end() || !json_deep_equal(*it, *other)) {
                return false;
            }
        }
        return true;
    }
    return a == b;
}

// The error_code overloads keep a missing file from throwing, so its absence is an ordinary
// result.
std::optional<ConfigStamp> shell_config_stamp() {
    std::error_code ec;
    const auto path = shell_config_path();
    const auto t = std::filesystem::last_write_time(path, ec);
    if (ec) {
        return std::nullopt;
    }
    const auto size = std::filesystem::file_size(path, ec);
    if (ec) {
        return std::nullopt;
    }
    return ConfigStamp{t.time_since_epoch().count(), size};
}

void start_theme_watcher(std::function<void(const std::string& theme_text)> emit) {
    struct Watch {
        std::optional<ConfigStamp> stamp;
        base::Json last;
        uint32_t ticks = 0;
        std::function<void(const std::string&)> emit;
    };
    auto w = std::make_shared<Watch>();
    // The stamp is taken before the content. A write between the two leaves an old stamp, so the
    // next tick reads again; the other way round, the change could wait for a twelfth tick.
    w->stamp = shell_config_stamp();
    w->last = shell_theme_json(read_shell_theme());
    w->emit = std::move(emit);
    // The callback holds the shared pointer, which keeps the state alive after this function
    // returns.
    base::run_every(400, [w] {
        ++w->ticks;
        auto stamp = shell_config_stamp();
        // Two missing stamps are equal, so an absent file is not read on every tick. Registry and
        // battery changes leave the stamp alone; every twelfth tick, 12 * 400 = 4800 ms, picks
        // them up.
        if (stamp == w->stamp && w->ticks % 12 != 0) {
            return;
        }
        // Stored even if the record proves equal, so a rewrite with the same content causes one
        // extra read and not one per tick.
        w->stamp = stamp;
        const ShellTheme fresh = read_shell_theme();
        base::Json value = shell_theme_json(fresh);
        if (json_deep_equal(value, w->last)) {
            return;
        }
        w->last = std::move(value);
        w->emit(shell_theme_text(fresh));
    });
}

}  // namespace browser::data
