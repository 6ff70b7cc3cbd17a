#pragma once
// Power status and the client-area animation setting.
#include <cstdint>
#include <optional>

namespace win {

inline constexpr uint8_t k_battery_flag_charging = 8;
inline constexpr uint8_t k_battery_flag_no_battery = 128;
inline constexpr uint8_t k_battery_flag_unknown = 255;
inline constexpr uint8_t k_battery_percentage_unknown = 255;

// SYSTEM_POWER_STATUS.
struct PowerStatus {
    uint8_t ac_line_status = 1;  // 0 offline, 1 online, 255 unknown
    uint8_t battery_flag = k_battery_flag_no_battery;
    uint8_t battery_life_percent = k_battery_percentage_unknown;
    uint8_t system_status_flag = 0;  // 1 while battery saver is on
    uint32_t battery_life_time = UINT32_MAX;
    uint32_t battery_full_life_time = UINT32_MAX;
};

// GetSystemPowerStatus; none when the call fails.
std::optional<PowerStatus> get_system_power_status();
// SystemParametersInfoW(SPI_GETCLIENTAREAANIMATION); none when the call fails.
std::optional<bool> client_area_animation();

}  // namespace win
