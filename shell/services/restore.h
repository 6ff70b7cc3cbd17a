#pragma once
// What the journal's entries need to be undone: a backup of a registry key taken before a
// change, and the routines that put a recorded cursor or sound scheme back.
#include <string>
#include <string_view>

#include "base/json.h"
#include "base/result.h"

namespace shell::services {

// Exports the key ("HKCU\Control Panel\Cursors") with reg.exe into the backups folder, as
// <stamp>-<name>\<name>.reg, the stamp being the local time as yyyyMMdd-HHmmss ("now" without
// PowerShell). Answers the file's path; "could not back up <key>" when reg.exe fails, or the
// system's text.
base::Result<std::string> export_registry_backup(std::string_view key, std::string_view name);

// Writes every member of the entry's "previous" back under HKCU\Control Panel\Cursors (a text as
// REG_EXPAND_SZ, "(Default)" as the key's REG_SZ default value, a number as a DWORD, null deletes
// the value, anything else is skipped), then removes the shell's saved scheme and reloads the
// cursors. The first failed write ends it with its text, before the last two steps.
base::Status restore_cursor_scheme(const base::Json& entry);

// Writes every member of "previous" back as the REG_EXPAND_SZ default value of
// HKCU\AppEvents\Schemes\Apps\.Default\<member>\.Current; anything but a text deletes it.
base::Status restore_sound_scheme(const base::Json& entry);

// Puts the lock-screen picture kept in the entry's "previous" back and stops looks from changing
// it again (lockFollowsLook off; a failure to save that is not the undo's). "the saved lock-screen
// picture is missing" when "previous" is empty or names no file.
base::Status restore_lockscreen_picture(const base::Json& entry);

// RegDeleteKeyValueW under HKEY_CURRENT_USER (an empty name is the default value); whether it
// was there or could be deleted does not matter to anyone.
void reg_delete_value(std::string_view subkey, std::string_view name);

}  // namespace shell::services
