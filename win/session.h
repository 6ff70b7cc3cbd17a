#pragma once
// Facts about the current boot and desktop that outlive a process.
#include <cstdint>
#include <optional>
#include <string>

namespace win {

// An identifier of the current boot; window handles are only meaningful within one boot.
std::optional<std::string> boot_session_id();

// SystemParametersInfoW(SPI_SETDESKWALLPAPER) with the current wallpaper: repaints the ordinary
// desktop wallpaper. Answers whether the call succeeded.
bool refresh_desktop_wallpaper();

// LockWorkStation: false when the call fails (last_error says why).
bool lock_workstation();

// QUERY_USER_NOTIFICATION_STATE values.
inline constexpr uint32_t k_quns_not_present = 1;  // a screen saver runs, the machine is locked
inline constexpr uint32_t k_quns_busy = 2;         // a full-screen application runs
inline constexpr uint32_t k_quns_running_d3d_full_screen = 3;
inline constexpr uint32_t k_quns_presentation_mode = 4;
inline constexpr uint32_t k_quns_accepts_notifications = 5;
inline constexpr uint32_t k_quns_quiet_time = 6;  // the first hour after a new user signs in
inline constexpr uint32_t k_quns_app = 7;         // a Windows Store app runs

// SHQueryUserNotificationState; none when the call fails.
std::optional<uint32_t> query_user_notification_state();

}  // namespace win
