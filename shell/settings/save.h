#pragma once
// The save_settings command and the change event that every writer of the settings sends.
#include <string>

#include "base/json.h"
#include "base/result.h"
#include "shell/settings/apply.h"
#include "shell/settings/settings.h"
#include "shell/settings/store.h"

namespace shell::settings {

// The compact record with its revision as one more top-level member, "revision", which the
// record's readers ignore: what the pages get of a stored record.
std::string stored_settings_json(const Settings& s, uint64_t revision);
std::string stored_settings_json(const StoredSettings& stored);

// Sends the record the store holds now, with its revision, as "settings://changed" to every
// window. Events of two writes can arrive in either order; the revision tells the later one.
base::Status emit_settings_changed(const Neighbours& n, SettingsStore& store);

// The command: args is the call's argument object, whose member "settings" holds the record.
// Answers the record it stored, with the revision of its write, as compact JSON text, or one
// error text.
base::Result<std::string> save_settings(SettingsStore& store, const Neighbours& n,
                                        const base::Json& args,
                                        ApplyState& state = process_apply_state());

// The members only their own commands change; a page's copy never overwrites them.
void carry_protected_members(const Settings& stored, Settings& incoming);

}  // namespace shell::settings
