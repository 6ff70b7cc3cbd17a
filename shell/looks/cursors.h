#pragma once
// The generated Windows cursor scheme: the shell's cursors written into its data folder and named
// under the current user's cursor settings. It is on while the change journal holds an open
// "cursors" entry, which keeps the values from before it was first turned on.
#include "base/json.h"
#include "base/result.h"

namespace shell::looks {

// Draws the seventeen cursor files in the stored settings and points Windows at them; the first
// run backs the key up and records what it overwrites. A first run that fails after it began
// writing puts the values it read back before answering, so Windows is never left changed with
// no entry to undo it.
base::Status apply_cursor_scheme();

// Restores every open "cursors" entry, newest first, and marks each undone; the first that cannot
// be restored ends it with its text and the journal as it was.
base::Status cursors_off();

// The CursorBaseSize a cursor size asks for: 32 up to 32, then the size, at most 128.
uint32_t cursor_base_size(uint32_t size);

// The previews as the command answers them: 17 [role name, data address] pairs.
base::Result<base::Json> cursor_previews_json();

}  // namespace shell::looks
