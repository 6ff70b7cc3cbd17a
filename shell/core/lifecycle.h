#pragma once
// What the shell's start-up builds on: the platform checks, the crash hook, the second-launch
// hand-over, the tray and quitting.
#include <atomic>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <source_location>
#include <string>
#include <string_view>
#include <vector>

#include "base/needed.h"
#include "base/result.h"
#include "framework/app.h"

namespace shell::settings {
struct Neighbours;
}

namespace shell::core {

// A fatal error: logs "panicked at <file>:<line>:<column>:\n<message>" with kind "crash",
// restores the Windows shell and ends the process.
[[noreturn]] void fatal(std::string_view message,
                        std::source_location where = std::source_location::current());
// Installs the crash hook for uncaught exceptions and fatal signals.
void install_crash_hook();
// The text the crash hook logs.
std::string panic_text(std::string_view file, uint32_t line, uint32_t column,
                       std::optional<std::string_view> payload);

// The version gate: the message to show, or nothing when this Windows is supported.
std::optional<std::string> unsupported_windows_message();

// The packaged-install check: true when the program was relaunched through Explorer.
bool relaunch_if_packaged();

// Second launch.
void on_second_instance(fw::App& app, const std::vector<std::string>& argv, const std::string& cwd);
struct CliAction {
    const char* name;
    uint32_t code;
    bool takes_number;
};
std::optional<CliAction> find_cli_action(std::string_view name);
void post_cli_action(std::string_view name, std::optional<uint64_t> number);
// The one way to end the shell.
void quit_shell(fw::App& app, int code);

// Set once the shell has started; the login window stands in front of it until then.
std::atomic<bool>& shell_started();

// Tray.
base::Status build_tray(fw::App& app);
void tray_menu_event(fw::App& app, const std::string& id);
void tray_icon_event(fw::App& app, const fw::TrayEvent& event);
void set_widgets_edit(fw::App& app, bool on);
// Switches the mode to its opposite in one atomic step; answers the new mode.
bool toggle_widgets_edit(fw::App& app);
bool widgets_edit_on();

// The operations of the running shell that applying changed settings reaches, as the shell's
// assembly handed their builder over at the core's registration (every one empty until then).
settings::Neighbours settings_neighbours(fw::App& app);
// What applying changed settings reaches above the core, which the shell's assembly builds that
// table with: the cursor scheme's apply routine, the widget windows' sync and the equaliser's
// include file (its folder and its writer).
using CursorSchemeApply = base::Status (*)();
using WidgetWindowsSync = base::Status (*)(fw::App& app);
template <template <class> class Entry = base::Plain>
struct EqFileOpsOf {
    Entry<std::optional<std::string> (*)()> config_dir;
    Entry<base::Status (*)(const std::filesystem::path& dir, const std::vector<float>& gains,
                           bool enabled)>
        write;
};
using EqFileOps = EqFileOpsOf<>;

}  // namespace shell::core
