#pragma once
// The system's cursor set and its scale: reloading the cursors the registry names, and the DPI
// Windows draws them for.
#include <cstdint>

namespace win {

inline constexpr uint32_t k_spi_setcursors = 0x57;
inline constexpr uint32_t k_spif_updateinifile = 0x1;
inline constexpr uint32_t k_spif_sendchange = 0x2;

// SystemParametersInfoW(SPI_SETCURSORS, 0, nullptr, flags): Windows loads the cursors named
// under HKCU\Control Panel\Cursors as the active set and, with SPIF_SENDCHANGE, tells the running
// programs. False when the call fails (last_error says why).
bool reload_cursors(uint32_t flags);

// GetDpiForSystem: the DPI of the system's scale (96 at 100 %).
uint32_t get_dpi_for_system();

}  // namespace win
