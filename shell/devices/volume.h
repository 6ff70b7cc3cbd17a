#pragma once
// The master volume and mute state of the default playback device and the mute state of the
// default recording device, each change of the first shown on the on-screen display.
#include <optional>
#include <vector>

#include "base/result.h"
#include "shell/surface/osd.h"

namespace shell::devices {

// The level payload: the clamped level in percent, halves away from zero; none when not finite.
surface::OsdPayload volume_osd(float level);
// The mute payload: value 0 when muting, -1 when unmuting.
surface::OsdPayload mute_osd(bool mute);

// Sets what is given; the payloads to show, in order, or the error text.
base::Result<std::vector<surface::OsdPayload>> set_volume(std::optional<float> level,
                                                          std::optional<bool> mute);
base::Status set_mic_mute(bool mute);
// The recording device's mute state; none without a microphone or when it cannot be read.
std::optional<bool> mic_muted();

base::Status register_volume_owners();

}  // namespace shell::devices
