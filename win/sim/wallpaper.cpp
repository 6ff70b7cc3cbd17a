/*
 * Stands in for the Windows desktop wallpaper calls, keeping the result in simulated state instead
 * of touching a real desktop. Two stores are involved: a state file holding one picture per
 * monitor plus the position, and the profile's registry value holding a single path. Setters write
 * the per-monitor entries first and then, where the call asks for it, the registry value; getters
 * prefer a monitor's own entry and fall back to the registry value. The COM-style methods report
 * through HRESULTs, the system-parameters calls through a bool and the last error, and both let a
 * planned failure cut the call short before any state changes. The functions in the sim namespace
 * reach the same stores without planned failures, file checks or call records.
 */
#include "win/wallpaper.h"

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <system_error>

#include "base/utf.h"
#include "win/error.h"
#include "win/monitors.h"
#include "win/programs.h"
#include "win/registry.h"
#include "win/sim/sim.h"
#include "win/sim/state.h"

namespace win {

namespace {

using base::Json;
using sim::detail::append_record;
using sim::detail::read_state;
using sim::detail::set_last_error;
using sim::detail::take_failure;
using sim::detail::update_state;

constexpr const char* k_wallpaper_file = "wallpaper.json";
constexpr const char* k_desktop_key = "Control Panel\\Desktop";

// Monitors whose info cannot be read are left out, and a failed enumeration gives an empty list,
// so callers must cope with no names at all.
std::vector<std::string> monitor_names() {
    std::vector<std::string> names;
    if (auto monitors = enum_display_monitors()) {
        for (Hmonitor m : *monitors) {
            if (auto info = get_monitor_info(m)) {
                names.push_back(info->device_name);
            }
        }
    }
    return names;
}

// The profile's Wallpaper value is what the system-parameters call reads back.
std::string record() {
    // A missing or unreadable value counts as an empty path, the same answer as for a desktop
    // without a picture.
    auto v = reg_get_value(RegRoot::current_user, k_desktop_key, "Wallpaper", k_rrf_rt_reg_sz);
    return v ? v->text : std::string();
}

void write_record(const std::string& path) {
    reg_set_value(RegRoot::current_user, k_desktop_key, "Wallpaper", RegValue::sz(path));
}

// Every monitor (or one) shows the picture from now on.
void show_picture(const std::optional<std::string>& monitor, const std::string& path) {
    // With no monitors listed the loop writes nothing, and readers then go by the registry value
    // alone.
    auto names = monitor ? std::vector<std::string>{*monitor} : monitor_names();
    update_state(k_wallpaper_file, [&](Json& s) {
        for (const auto& name : names) {
            s["monitors"][name] = path;
        }
        return true;
    });
}

// An entry that is present wins even when its text is empty, which is how a removed picture stays
// removed although the registry value still names one. The fallback covers monitors never written
// and entries of the wrong type.
std::string picture_of(const Json& state, const std::string& monitor, const std::string& rec) {
    auto it = state.find("monitors");
    if (it != state.end() && it->is_object() && it->contains(monitor) &&
        (*it)[monitor].is_string()) {
        return (*it)[monitor].get<std::string>();
    }
    return rec;
}

bool file_exists(const std::string& path) {
    std::error_code ec;
    // The error_code overload makes a path that cannot be examined count as absent instead of
    // throwing. A folder counts as existing too.
    return std::filesystem::exists(std::filesystem::path(path), ec);
}

// An empty result means the call may go on; otherwise the caller returns the HRESULT at once.
std::optional<int32_t> com_failure(const char* call) {
    if (auto code = take_failure(call)) {
        return hresult_from_win32(*code);
    }
    return std::nullopt;
}

}  // namespace

// Zero, negative and over-wide codes pass through as a plain cast, and a code with its top bit set
// is taken to be an HRESULT already. The rest keep their low 16 bits under the Win32 facility: 2
// becomes 0x80070002, while 0x80004005 stays as it is.
int32_t hresult_from_win32(int64_t code) {
    if (code <= 0 || code > 0xFFFFFFFFLL) {
        return static_cast<int32_t>(code);
    }
    const auto c = static_cast<uint32_t>(code);
    if ((c & 0x80000000u) != 0) {
        return static_cast<int32_t>(c);
    }
    return static_cast<int32_t>((c & 0xFFFFu) | 0x80070000u);
}

std::string hresult_text(int32_t hr) {
    char code[16];
    std::snprintf(code, sizeof code, "0x%08X", static_cast<uint32_t>(hr));
    const auto u = static_cast<uint32_t>(hr);
    std::optional<std::string> message;
    // Only the Win32 facility carries a system error number in its low half, so 0x80070005 looks
    // up message 5 and ends in " (0x80070005)". Codes without a message come back as the bare
    // hexadecimal text.
    if ((u & 0xFFFF0000u) == 0x80070000u) {
        message = system_message(u & 0xFFFFu);
    } else if (u == 0x80004005u) {
        message = "Unspecified error";
    } else if (u == 0x80040154u) {
        message = "Class not registered";
    }
    if (!message) {
        return code;
    }
    return *message + " (" + code + ")";
}

int32_t co_initialize_apartment() {
    if (auto hr = com_failure("CoInitializeEx")) {
        return *hr;
    }
    return k_s_ok;
}

// The object is put in place only on success; on failure the caller's optional is left as it was.
int32_t DesktopWallpaper::create(std::optional<DesktopWallpaper>& out) {
    if (auto hr = com_failure("CoCreateInstance(DesktopWallpaper)")) {
        return *hr;
    }
    out = DesktopWallpaper();
    return k_s_ok;
}

int32_t DesktopWallpaper::set_wallpaper(const std::optional<std::string>& monitor,
                                        const std::string& path) {
    sim::detail::wait_while_held("IDesktopWallpaper::SetWallpaper");
    if (auto hr = com_failure("IDesktopWallpaper::SetWallpaper")) {
        return *hr;
    }
    // The file is checked before the monitor, so a bad path together with an unknown monitor
    // reports the missing file. Both checks come before the first write, so a refused call changes
    // nothing.
    if (!file_exists(path)) {
        return hresult_from_win32(k_error_file_not_found);
    }
    if (monitor) {
        auto names = monitor_names();
        if (std::find(names.begin(), names.end(), *monitor) == names.end()) {
            return k_e_invalidarg;
        }
    }
    show_picture(monitor, path);
    // The registry holds one path for the whole desktop, so a call for a single monitor replaces
    // it as well.
    write_record(path);
    append_record("desktop.jsonl", Json{{"call", "IDesktopWallpaper::SetWallpaper"},
                                        {"monitor", monitor ? Json(*monitor) : Json()},
                                        {"path", path}});
    return k_s_ok;
}

int32_t DesktopWallpaper::get_wallpaper(const std::optional<std::string>& monitor,
                                        std::string& path) {
    if (auto hr = com_failure("IDesktopWallpaper::GetWallpaper")) {
        return *hr;
    }
    const auto state = read_state(k_wallpaper_file);
    const auto rec = record();
    if (monitor) {
        path = picture_of(state, *monitor, rec);
        return k_s_ok;
    }
    auto names = monitor_names();
    // The first monitor's picture is the yardstick for the rest. Without monitors the registry
    // value is the answer and the loop has nothing to compare.
    path = names.empty() ? rec : picture_of(state, names.front(), rec);
    for (const auto& name : names) {
        if (picture_of(state, name, rec) != path) {
            // different pictures: Windows answers S_FALSE with an empty text
            path.clear();
            return 1;
        }
    }
    return k_s_ok;
}

int32_t DesktopWallpaper::set_position(int32_t position) {
    if (auto hr = com_failure("IDesktopWallpaper::SetPosition")) {
        return *hr;
    }
    // The range is checked here because the sim setter stores whatever it is given.
    if (position < 0 || position > 5) {
        return k_e_invalidarg;
    }
    sim::set_desktop_wallpaper_position(position);
    return k_s_ok;
}

int32_t DesktopWallpaper::get_position(int32_t& position) {
    if (auto hr = com_failure("IDesktopWallpaper::GetPosition")) {
        return *hr;
    }
    position = sim::desktop_wallpaper_position();
    return k_s_ok;
}

bool spi_set_desk_wallpaper(const char16_t* path, uint32_t fwinini) {
    if (auto code = take_failure("SystemParametersInfoW(SPI_SETDESKWALLPAPER)")) {
        set_last_error(static_cast<uint32_t>(*code));
        return false;
    }
    std::u16string units = path != nullptr ? std::u16string(path) : std::u16string();
    // A path as long as the limit is refused too, which leaves room for the terminating NUL.
    if (units.size() >= k_desk_wallpaper_units) {
        set_last_error(k_error_invalid_parameter);
        return false;
    }
    const std::string text = base::utf16_to_utf8(units);
    // A null or empty path means no picture, so there is no file to look for.
    if (!text.empty() && !file_exists(text)) {
        set_last_error(k_error_file_not_found);
        return false;
    }
    show_picture(std::nullopt, text);
    // Bit 0 asks for the change to be kept in the profile. Without it the monitors show the new
    // picture while spi_get_desk_wallpaper goes on answering the old path.
    if ((fwinini & 1u) != 0) {
        write_record(text);
    }
    append_record("desktop.jsonl", Json{{"call", "SystemParametersInfoW"},
                                        {"action", "SPI_SETDESKWALLPAPER"},
                                        {"path", text},
                                        {"fWinIni", fwinini}});
    return true;
}

bool spi_get_desk_wallpaper(DeskWallpaperBuffer& buffer) {
    if (auto code = take_failure("SystemParametersInfoW(SPI_GETDESKWALLPAPER)")) {
        set_last_error(static_cast<uint32_t>(*code));
        return false;
    }
    const auto units = base::utf8_to_utf16(record());
    // A record that fills the whole buffer is handed over without its terminating NUL.
    const size_t n = std::min(units.size(), buffer.size());
    std::copy_n(units.begin(), n, buffer.begin());
    return true;
}

namespace sim {

void set_desktop_wallpaper(const std::optional<std::string>& monitor, const std::string& path) {
    show_picture(monitor, path);
    write_record(path);
}

void set_desktop_wallpaper_position(int32_t position) {
    update_state(k_wallpaper_file, [&](Json& s) {
        s["position"] = position;
        return true;
    });
}

std::string desktop_wallpaper_of(const std::string& monitor) {
    return picture_of(read_state(k_wallpaper_file), monitor, record());
}

int32_t desktop_wallpaper_position() {
    // Fill is the answer until a position has been stored.
    return read_state(k_wallpaper_file).value("position", k_dwpos_fill);
}

std::string desktop_wallpaper_record() {
    return record();
}

}  // namespace sim

}  // namespace win
