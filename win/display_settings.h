#pragma once
// Display outputs and their modes: the adapters' outputs with the monitors behind them, the
// modes each driver offers, the current and saved settings, and changing them.
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "base/json.h"

namespace win {

// DISPLAY_DEVICEW as EnumDisplayDevicesW fills it.
struct DisplayDevice {
    std::string device_name;  // "\\.\DISPLAY1" for an output, "\\.\DISPLAY1\Monitor0" for a monitor
    std::string device_string;  // the adapter's or the monitor's description
    uint32_t state_flags = 0;
};
inline constexpr uint32_t k_display_device_attached_to_desktop = 0x1;
inline constexpr uint32_t k_display_device_primary_device = 0x4;

// EnumDisplayDevicesW: with no device, the output at that index; with an output's name, the
// monitor at that index behind it. None past the end.
std::optional<DisplayDevice> enum_display_devices(const std::optional<std::string>& device,
                                                  uint32_t index, uint32_t flags);

// The members of DEVMODEW that display settings use.
struct DevMode {
    uint32_t fields = 0;  // DM_* bits
    uint32_t bits_per_pel = 0;
    uint32_t pels_width = 0;
    uint32_t pels_height = 0;
    uint32_t display_frequency = 0;
    uint32_t display_fixed_output = 0;  // DMDFO_*
};
inline constexpr uint32_t k_dm_bitsperpel = 0x40000;
inline constexpr uint32_t k_dm_pelswidth = 0x80000;
inline constexpr uint32_t k_dm_pelsheight = 0x100000;
inline constexpr uint32_t k_dm_displayfrequency = 0x400000;
inline constexpr uint32_t k_dm_displayfixedoutput = 0x20000000;
inline constexpr uint32_t k_dmdfo_default = 0;
inline constexpr uint32_t k_dmdfo_stretch = 1;
inline constexpr uint32_t k_dmdfo_center = 2;

inline constexpr uint32_t k_enum_current_settings = 0xFFFFFFFFu;
inline constexpr uint32_t k_enum_registry_settings = 0xFFFFFFFEu;

// EnumDisplaySettingsExW for an output: the mode at that index of the driver's list, or the
// current or registry settings; none when there is no such mode or the output is unknown.
std::optional<DevMode> enum_display_settings_ex(const std::string& device, uint32_t mode_index,
                                                uint32_t flags);

inline constexpr uint32_t k_cds_updateregistry = 0x1;
inline constexpr uint32_t k_cds_fullscreen = 0x4;
inline constexpr uint32_t k_cds_global = 0x8;
inline constexpr int32_t k_disp_change_restart = 1;
inline constexpr int32_t k_disp_change_badmode = -2;
inline constexpr int32_t k_disp_change_badparam = -5;

// ChangeDisplaySettingsExW for one output with a mode structure; DISP_CHANGE_SUCCESSFUL (0) or
// another DISP_CHANGE_* code. Only the members flagged in `fields` are changed. (Every display
// back to its saved mode is change_display_settings_reset, win/windows.h.)
int32_t change_display_settings_ex(const std::string& device, const DevMode& mode, uint32_t flags);

namespace sim {

struct SimDisplayMode {
    uint32_t width = 0;
    uint32_t height = 0;
    uint32_t hz = 0;
    uint32_t bpp = 32;
    bool operator==(const SimDisplayMode&) const = default;
};
// One adapter output. Until set, the machine has one, "\\.\DISPLAY1", primary, with a monitor.
struct SimDisplayOutput {
    std::string device = "\\\\.\\DISPLAY1";
    std::string adapter = "Standard Display Adapter";
    std::optional<std::string> monitor = "Generic PnP Monitor";  // none: no monitor enumerates
    bool attached = true;
    bool primary = false;
    SimDisplayMode current;
    uint32_t fixed_output = 0;
    std::optional<SimDisplayMode> saved;  // none: the registry settings cannot be read
    std::vector<SimDisplayMode> modes;    // in the driver's order, duplicates and all
    bool current_unreadable = false;
    // A result every change of this output answers (1, restart needed; -1, failed), none: the
    // driver decides (-2 for a mode it does not list).
    std::optional<int32_t> refusal;
};
void set_display_outputs(const std::vector<SimDisplayOutput>& outputs);
std::vector<SimDisplayOutput> display_outputs();
// The same in JSON, one object per output with the members above as snake_case keys ("device",
// "adapter", "monitor", "attached", "primary", "current", "fixed_output", "saved", "modes",
// "current_unreadable", "refusal"; a mode is {"width", "height", "hz", "bpp"}), for the tool.
base::Json display_outputs_json();
void set_display_outputs_json(const base::Json& outputs);
void set_display_refusal(const std::string& device, std::optional<int32_t> code);
// Every change asked of one output, in order: {"device", "fields", "width", "height", "hz",
// "fixed", "flags", "result"}.
std::vector<base::Json> display_change_log();
// What ChangeDisplaySettingsExW with no device does to the outputs: each takes its saved mode.
void revert_display_outputs();

}  // namespace sim
}  // namespace win
