#pragma once
// The lighting program: where its launcher is, whether it runs and whether its local lighting
// interface answers, starting it, and handing it an effect with checked setting values.
#include <filesystem>
#include <map>
#include <string>

#include "base/result.h"

namespace fw {
class App;
}

namespace shell::devices {

inline constexpr const char* k_rgb_not_installed = "SignalRGB isn't installed.";
inline constexpr const char* k_rgb_unknown_effect = "That effect isn't in SignalRGB's list.";
inline constexpr const char* k_rgb_lighting_url = "http://127.0.0.1:16038/api/v1/lighting";

struct SignalRgbStatus {
    bool installed = false;
    bool running = false;
    std::string api = "off";  // "pro", "locked" or "off"
};

using RgbParams = std::map<std::string, std::string>;

// The launcher file; it need not exist.
std::filesystem::path signalrgb_launcher_path();
bool signalrgb_installed();
bool signalrgb_running();
// Blocks up to two seconds while the program runs.
SignalRgbStatus signalrgb_status();
std::string status_json(const SignalRgbStatus& s);

// The launcher's one argument for an effect (the values are not checked here).
std::string rgb_launch_argument(const std::string& effect, const RgbParams& params);

// Checks the effect and each value against the catalogue, then starts the launcher with the
// effect's address; the error text otherwise.
base::Status apply_rgb_effect(const std::string& effect, const RgbParams& params);
base::Status open_signalrgb();

// Stores the effect as the last sent one and tells every window of the settings' change.
base::Status remember_rgb_effect(fw::App& app, const std::string& effect, const RgbParams& params);
// Applies and remembers the effect only while the program runs; reports nothing.
void apply_lighting_if_running(fw::App& app, const std::string& effect, const RgbParams& params);

// The commands and the control centre's installed check.
base::Status register_rgb_owners();

}  // namespace shell::devices
