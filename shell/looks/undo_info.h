#pragma once
// What applying a look changed, handed to the page so that it can send it back to undo the look.
#include <cstdint>
#include <optional>
#include <string>

#include "base/codec.h"
#include "base/json.h"
#include "base/result.h"
#include "shell/settings/look.h"
#include "shell/settings/settings.h"

namespace shell::looks {

struct UndoInfo {
    // The desktop wallpaper's picture (empty when it could not be read) and its position.
    std::string wallpaper;
    uint32_t position = 0;
    std::string livePath;
    settings::Theme theme;
    // The Wallpaper Engine wallpaper selected while it ran; empty otherwise.
    std::string engine;
    std::optional<settings::LookShell> shell;
    std::optional<settings::Lighting> lighting;
    std::string activeLook;
    bool operator==(const UndoInfo&) const = default;
};

const base::codec::Table& codec_table(const UndoInfo*);

// The page's value: an object (unknown members skipped) or an array of the members in order;
// wallpaper, position, livePath and theme must be given, the rest default to empty or null.
base::Result<UndoInfo> read_undo_info(const base::Json& value);
// Compact, members in order, null for an absent shell or lighting.
std::string undo_info_json(const UndoInfo& undo);

}  // namespace shell::looks
