#pragma once
// Display modes: every display attached to the desktop with the modes its driver offers, trying a
// mode behind a timed revert, keeping one (saved in Windows and recorded in the change journal)
// and putting a kept one back.
#include <atomic>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "base/codec.h"
#include "base/json.h"
#include "base/result.h"
#include "win/display_settings.h"

namespace fw {
class App;
}

namespace shell::devices {

// One display mode; hz 0 asks for no refresh rate (Windows chooses).
struct Mode {
    uint32_t width = 0;
    uint32_t height = 0;
    uint32_t hz = 0;
    bool operator==(const Mode&) const = default;
};
const base::codec::Table& codec_table(const Mode*);
base::Json mode_json(const Mode& m);

struct DisplayMonitor {
    std::string device;
    std::string name;
    bool primary = false;
    Mode current;
    std::string scaling;
    std::vector<Mode> modes;
};
base::Json display_monitor_json(const DisplayMonitor& m);

// The flags of ChangeDisplaySettingsExW for a temporary and for a saved mode.
inline constexpr uint32_t k_temporary_mode = win::k_cds_fullscreen;
inline constexpr uint32_t k_saved_mode = win::k_cds_global | win::k_cds_updateregistry;
// How long a tried mode stays before every display goes back to its saved mode.
inline constexpr int64_t k_display_revert_ms = 15000;

// 0: no revert pending; otherwise the token of the newest try, which alone may revert.
std::atomic<uint64_t>& display_revert_token();

std::optional<win::DevMode> current_display_mode(const std::string& device);
std::optional<Mode> saved_display_mode(const std::string& device);
// "default", "stretch" or "center" set the fixed output; any other text leaves it alone.
base::Status set_display_mode(const std::string& device, const Mode& mode,
                              const std::string& scaling, uint32_t flags);
std::vector<DisplayMonitor> list_display_monitors();
std::optional<std::string> primary_display_device();
std::optional<Mode> saved_primary_mode();

// The commands' work, for the owners and tests.
base::Json display_monitors();
base::Status display_try(fw::App& app, const std::string& device, const Mode& mode,
                         const std::string& scaling);
base::Status display_keep(const std::string& device, const Mode& mode, const std::string& scaling);
void display_cancel();

// Reverses a "displaymode" entry of the change journal: its `previous` mode (an object with
// width, height and hz, or an array of those three) saved again on its `device`.
base::Status undo_display_mode(const base::Json& entry);

base::Status register_display_owners();

}  // namespace shell::devices
