#pragma once
// The save_settings command and the change event that every writer of the settings sends.
#include <string>

#include "base/json.h"
#include "base/result.h"
#include "shell/settings/apply.h"
#include "shell/settings/settings.h"
#include "shell/settings/store.h"

namespace shell::settings {

// Sends the whole record as "settings://changed" to every window.
base::Status emit_settings_changed(const Neighbours& n, const Settings& s);

// The command: args is the call's argument object, whose member "settings" holds the record.
// Answers the stored record as compact JSON text, or one error text.
base::Result<std::string> save_settings(SettingsStore& store, const Neighbours& n,
                                        const base::Json& args,
                                        ApplyState& state = process_apply_state());

// The members only their own commands change; a page's copy never overwrites them.
void carry_protected_members(const Settings& stored, Settings& incoming);

}  // namespace shell::settings
