#pragma once
// The command owners of devices and media.
#include "base/result.h"

namespace shell::devices {

base::Status register_owners();

}  // namespace shell::devices
