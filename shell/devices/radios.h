#pragma once
// Wi-Fi and Bluetooth radios and the shell's own airplane mode, which switches off every radio
// that is on and remembers them, so that switching it off turns just those back on.
#include <optional>
#include <string>
#include <utility>

#include "base/result.h"
#include "win/radios.h"

namespace shell::devices {

inline constexpr const char* k_unknown_radio = "unknown radio";
inline constexpr const char* k_radio_missing = "That radio isn't available on this PC.";

struct RadioStates {
    std::optional<bool> wifi;
    std::optional<bool> bluetooth;
};

std::optional<win::Radio> find_radio(int32_t kind);
std::string radio_name(const win::Radio& radio);
// On, not on, or none (no such radio, or its state cannot be read).
RadioStates radio_states();
bool airplane_mode_on();

base::Status set_radio(const std::string& kind, bool on);
base::Status set_airplane(bool on);

// Forgets the remembered radios, as a restart of the shell does; for tests.
void reset_airplane_mode();

// The commands, and the control centre's radio and airplane rows.
base::Status register_radio_owners();

}  // namespace shell::devices
