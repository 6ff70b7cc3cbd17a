#pragma once
// The commands of the cursor and sound schemes that carry the shell's look into Windows.
#include "base/result.h"

namespace shell::looks {

// cursors_apply, cursors_off, cursors_state, cursor_previews, sound_scheme_plan and
// sound_scheme_apply.
base::Status register_scheme_owners();

}  // namespace shell::looks
