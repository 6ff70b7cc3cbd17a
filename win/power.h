#pragma once
// Power status, the client-area animation setting, keeping the machine awake and sleeping.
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

// SetThreadExecutionState flags.
inline constexpr uint32_t k_es_system_required = 0x00000001;
inline constexpr uint32_t k_es_display_required = 0x00000002;
inline constexpr uint32_t k_es_awaymode_required = 0x00000040;
inline constexpr uint32_t k_es_continuous = 0x80000000;

// SetThreadExecutionState: the calling thread's previous state, 0 when the call fails. Without
// k_es_continuous the flags only reset the idle timers once and the thread's state stays.
uint32_t set_thread_execution_state(uint32_t flags);
// SetSuspendState: false when Windows refuses (last_error says why).
bool set_suspend_state(bool hibernate, bool force, bool wake_events_disabled);

}  // namespace win
