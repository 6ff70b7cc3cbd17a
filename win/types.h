#pragma once
// Values shared by several areas.
#include <cstdint>

namespace win {

// A window handle; 0 is no window.
using Hwnd = int64_t;

struct Rect {
    int32_t left = 0;
    int32_t top = 0;
    int32_t right = 0;
    int32_t bottom = 0;
    bool operator==(const Rect&) const = default;
};

// ShowWindow and ShellExecuteW show commands.
inline constexpr int k_sw_hide = 0;
inline constexpr int k_sw_shownormal = 1;
inline constexpr int k_sw_showminimized = 2;
inline constexpr int k_sw_showmaximized = 3;
inline constexpr int k_sw_shownoactivate = 4;
inline constexpr int k_sw_show = 5;
inline constexpr int k_sw_minimize = 6;
inline constexpr int k_sw_showminnoactive = 7;
inline constexpr int k_sw_showna = 8;
inline constexpr int k_sw_restore = 9;

}  // namespace win
