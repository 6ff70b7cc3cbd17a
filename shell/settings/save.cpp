#include "shell/settings/save.h"

#include "base/unbuilt.h"

namespace shell::settings {

std::string stored_settings_json(const Settings& s, uint64_t revision) {
    std::string text = settings_to_json(s);
    // The record is an object, so its text ends with the closing brace.
    text.pop_back();
    text += ",\"revision\":" + std::to_string(revision) + "}";
    return text;
}

std::string stored_settings_json(const StoredSettings& stored) {
    return stored_settings_json(*stored.settings, stored.revision);
}

base::Status emit_settings_changed(const Neighbours& n, SettingsStore& store) {
    if (!n.emit) {
        return base::not_available_yet("The event service");
    }
    return n.emit("settings://changed", stored_settings_json(store.stored()));
}

void carry_protected_members(const Settings& stored, Settings& incoming) {
    incoming.wallpaper.unsplashKeyProtected = stored.wallpaper.unsplashKeyProtected;
    incoming.liveBrowser.pexelsKeyProtected = stored.liveBrowser.pexelsKeyProtected;
    incoming.liveBrowser.pixabayKeyProtected = stored.liveBrowser.pixabayKeyProtected;
    incoming.tutorialDone = stored.tutorialDone;
    incoming.activeLook = stored.activeLook;
    // Set by their own commands too: a settings window opened before them must not undo them.
    incoming.termsAccepted = stored.termsAccepted;
    incoming.whatsNewSeen = stored.whatsNewSeen;
}

base::Result<std::string> save_settings(SettingsStore& store, const Neighbours& n,
                                        const base::Json& args, ApplyState& state) {
    static const std::string k_invalid = "invalid args `settings` for command `save_settings`: ";
    if (!args.is_object() || !args.contains("settings")) {
        return base::err("command save_settings missing required key settings");
    }
    auto decoded = decode_settings(args.at("settings"));
    if (!decoded) {
        return base::err(k_invalid + decoded.error());
    }
    // The accent goes on to the optimisation script and into Windows' own colour values.
    if (!is_hex_colour(decoded->theme.accent)) {
        return base::err(k_invalid + not_a_colour_text("accent"));
    }
    Settings next = std::move(*decoded);
    // The carried-over members come from the record as stored at the write: a command that
    // changed one of them while this save ran is not undone.
    Settings old;
    uint64_t revision = 0;
    auto w = store.update(
        [&](Settings& stored) {
            old = stored;
            carry_protected_members(stored, next);
            stored = next;
            return true;
        },
        &revision);
    if (!w) {
        return base::err(w.error());
    }
    Neighbours with_store = n;
    if (!with_store.stored) {
        with_store.stored = [&store] { return store.load(); };
    }
    ApplyOutcome applied = apply_settings_steps(with_store, old, next, state);
    if (applied.start_entry_failed) {
        // The start-up entry is unchanged: store the old switch again so that the page shows the
        // truth and the next save tries again; but only while the record is still this save's,
        // so that a save made in between is not overwritten.
        (void)store.update([&](Settings& stored) {
            if (!(stored == next)) {
                return false;
            }
            stored.startWithWindows = old.startWithWindows;
            return true;
        });
    }
    // The file holds a record now, so every window hears of it even when applying failed. That
    // is the record as stored when the event goes: a save made meanwhile, or the old switch
    // stored again, and not necessarily this save's.
    (void)emit_settings_changed(n, store);
    if (!applied.status) {
        return base::err(applied.status.error());
    }
    return stored_settings_json(next, revision);
}

}  // namespace shell::settings
