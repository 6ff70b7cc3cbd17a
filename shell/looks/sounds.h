#pragma once
// The Windows sound scheme: nine of Windows' event sounds replaced by short tones the shell
// synthesises in its sound theme. The first apply backs the scheme's key up and records the
// sounds it replaced in the change journal, whose undo puts them back.
#include <array>
#include <string>
#include <string_view>

#include "base/json.h"
#include "base/result.h"

namespace shell::looks {

struct SchemeSoundEvent {
    std::string_view event;
    std::string_view sound;
};
extern const std::array<SchemeSoundEvent, 9> scheme_sound_events;

// The bytes of a 44.1 kHz 16-bit mono WAV file of the sound ("glass" is the bright timbre).
std::string synthesize_scheme_sound(std::string_view sound, std::string_view theme, float volume);

// Writes the six sound files and points the nine events at them. A first apply that fails after
// it began writing puts back the values it had read before answering.
base::Status apply_sound_scheme();

// The command's answer: per event what it sounds now ("current", empty for none), the event and
// the sound it would get.
base::Json sound_scheme_plan();

}  // namespace shell::looks
