#pragma once
// The static desktop wallpaper: the desktop-wallpaper COM object (IDesktopWallpaper) with one
// picture per monitor and one position for all, and the older system-parameters record of the
// wallpaper file, a buffer of 520 UTF-16 units.
#include <array>
#include <cstdint>
#include <optional>
#include <string>

#include "win/windows.h"

namespace win {

inline constexpr int32_t k_dwpos_fill = 4;
inline constexpr size_t k_desk_wallpaper_units = 520;
using DeskWallpaperBuffer = std::array<char16_t, k_desk_wallpaper_units>;

// HRESULT_FROM_WIN32: codes that are already 0 or negative are taken as they are.
int32_t hresult_from_win32(int64_t code);
// The system's message for an HRESULT, a blank and the code as "(0x" and eight upper-case
// hexadecimal digits ")"; the code alone in that form when the system has no message for it.
std::string hresult_text(int32_t hr);

// One desktop-wallpaper object of the calling thread (after CoInitializeEx). Every call answers
// S_OK or the HRESULT of its failure.
class DesktopWallpaper {
  public:
    // CoCreateInstance(CLSID_DesktopWallpaper, CLSCTX_ALL).
    static int32_t create(std::optional<DesktopWallpaper>& out);
    // SetWallpaper: with no monitor the picture goes to every monitor in one call.
    int32_t set_wallpaper(const std::optional<std::string>& monitor, const std::string& path);
    // GetWallpaper: with no monitor the common picture, or "" when the monitors differ.
    int32_t get_wallpaper(const std::optional<std::string>& monitor, std::string& path);
    int32_t set_position(int32_t position);
    int32_t get_position(int32_t& position);

  private:
    DesktopWallpaper() = default;
};

// CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED) for the calling thread.
int32_t co_initialize_apartment();

// SystemParametersInfoW(SPI_SETDESKWALLPAPER, 0, path, fwinini): false on failure (last_error
// says why). fwinini 3 writes the user profile and broadcasts the change.
bool spi_set_desk_wallpaper(const char16_t* path, uint32_t fwinini);
// SystemParametersInfoW(SPI_GETDESKWALLPAPER, 520, buffer, 0): false on failure.
bool spi_get_desk_wallpaper(DeskWallpaperBuffer& buffer);

namespace sim {

// What the user set by hand before the shell ran: a picture per monitor (none for all) and the
// position; the record follows the last picture, as Windows keeps it.
void set_desktop_wallpaper(const std::optional<std::string>& monitor, const std::string& path);
void set_desktop_wallpaper_position(int32_t position);
// The picture of one monitor ("" when none), the position and the record.
std::string desktop_wallpaper_of(const std::string& monitor);
int32_t desktop_wallpaper_position();
std::string desktop_wallpaper_record();

}  // namespace sim

}  // namespace win
