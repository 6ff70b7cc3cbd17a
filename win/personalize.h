#pragma once
// What the user set under Windows' Personalize settings, read the same way on every
// implementation through the registry and power areas.
#include <cstdint>
#include <optional>
#include <string>

namespace win {

// A REG_DWORD under HKCU\Software\Microsoft\Windows\CurrentVersion\Themes\Personalize; none when
// it is missing or of another type.
std::optional<uint32_t> personalize_dword(const std::string& name);

// Windows' own transparency effects: on unless "EnableTransparency" is 0 or battery saver is on.
bool transparency_effects_on();

}  // namespace win
