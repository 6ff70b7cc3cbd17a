#pragma once
// Facts about the current boot and desktop that outlive a process.
#include <optional>
#include <string>

namespace win {

// An identifier of the current boot; window handles are only meaningful within one boot.
std::optional<std::string> boot_session_id();

// SystemParametersInfoW(SPI_SETDESKWALLPAPER) with the current wallpaper: repaints the ordinary
// desktop wallpaper. Answers whether the call succeeded.
bool refresh_desktop_wallpaper();

}  // namespace win
