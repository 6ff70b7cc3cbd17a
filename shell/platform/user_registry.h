#pragma once
// Writes under HKEY_CURRENT_USER that the cursor and sound schemes and their restores share, and
// the cursor reload that makes Windows use what was written.
#include <cstdint>
#include <string_view>

#include "base/result.h"

namespace shell::platform {

// RegSetKeyValueW (a missing key is created) of the text, REG_EXPAND_SZ when expand, else REG_SZ;
// an empty name is the key's default value. The error reads "couldn't write HKCU\<subkey>\<name>".
base::Status reg_set_string(std::string_view subkey, std::string_view name, std::string_view text,
                            bool expand);
// A REG_DWORD under HKCU\Control Panel\Cursors, with the same error text.
base::Status set_cursor_dword(std::string_view name, uint32_t value);
// SPI_SETCURSORS with SPIF_UPDATEINIFILE | SPIF_SENDCHANGE: Windows reloads its cursors from the
// registry and tells the running programs. Nobody acts on its outcome.
void reload_system_cursors();

}  // namespace shell::platform
