#pragma once
// The shell's look as the browser follows it: the few keys it reads of the shell's config.json,
// the Windows personalisation values and battery saver, packed into one record, and the watcher
// that sends "vyre://theme" when that record changes.
#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <utility>

#include "base/json.h"

namespace browser::data {

struct ShellTheme {
    bool installed = false;
    base::Json theme;  // the shell's theme object, or null
    std::string weatherCity;
    bool fahrenheit = false;
    bool effectsAllowed = true;
    bool windowsLight = false;
};

// LOCALAPPDATA\Vyreshell\config.json.
std::filesystem::path shell_config_path();
ShellTheme read_shell_theme();
// {installed, theme, weatherCity, fahrenheit, effectsAllowed, windowsLight}, in that order.
std::string shell_theme_text(const ShellTheme& t);
base::Json shell_theme_json(const ShellTheme& t);

// Transparency on in Windows and battery saver off.
bool windows_transparency_on();

// Deep equality that tells a whole number from a fractional one (1 from 1.0).
bool json_deep_equal(const base::Json& a, const base::Json& b);

// The shell file's last-write time and size, without reading it; none when it cannot be had.
using ConfigStamp = std::pair<int64_t, uintmax_t>;
std::optional<ConfigStamp> shell_config_stamp();

// Every 400 ms on the timer service: a changed stamp, or every 12th tick, builds the record
// again; a record that differs from the last one is sent.
void start_theme_watcher(std::function<void(const std::string& theme_text)> emit);

}  // namespace browser::data
