#pragma once
// The command owners of devices and media.
#include "base/result.h"

namespace shell::devices {

base::Status register_owners();
// The devices' one registration: every command row of the displays, the brightness, the radios,
// the media, the sound and the lighting.
base::Status register_devices();

}  // namespace shell::devices
