#pragma once
// Message boxes.
#include <cstdint>
#include <string>

#include "win/types.h"

namespace win {

inline constexpr uint32_t k_mb_ok = 0x0;
inline constexpr uint32_t k_mb_okcancel = 0x1;
inline constexpr uint32_t k_mb_yesno = 0x4;
inline constexpr uint32_t k_mb_iconerror = 0x10;
inline constexpr uint32_t k_mb_iconwarning = 0x30;
inline constexpr uint32_t k_mb_iconinformation = 0x40;
inline constexpr uint32_t k_mb_defbutton2 = 0x100;

inline constexpr int k_idok = 1;
inline constexpr int k_idcancel = 2;
inline constexpr int k_idyes = 6;
inline constexpr int k_idno = 7;

// MessageBoxW: the button chosen, 0 when the box could not be shown.
int message_box(Hwnd owner, const std::string& text, const std::string& caption, uint32_t flags);

}  // namespace win
