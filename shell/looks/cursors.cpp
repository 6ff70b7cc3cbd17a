/*
 * Switches the generated cursor scheme on and off for the current user. Switching on reads the
 * settings, collects the old registry values if no "cursors" entry is open, writes the files and
 * the values that name them, has the cursors reloaded and then journals the change. Switching off
 * goes back through the journal and restores from its entries. The open entry ties the two
 * together: while there is one, later runs rewrite the scheme without a new record, so the values
 * kept are not the shell's own.
 */
#include "shell/looks/cursors.h"

#include <filesystem>

#include "base/file.h"
#include "shell/looks/cursors_raster.h"
#include "shell/platform/platform.h"
#include "shell/platform/user_registry.h"
#include "shell/services/journal.h"
#include "shell/services/restore.h"
#include "shell/settings/data_dir.h"
#include "win/registry.h"

namespace shell::looks {
namespace {

using base::Json;

constexpr const char* k_key = "Control Panel\\Cursors";
constexpr uintptr_t k_hkcu = static_cast<uintptr_t>(win::RegRoot::current_user);

// A value that is absent is kept as null, which the record can tell apart from one that is present
// but empty.
Json text_or_null(const std::optional<std::string>& v) {
    return v ? Json(*v) : Json();
}

Json number_or_null(const std::optional<uint32_t>& v) {
    return v ? Json(*v) : Json();
}

// What the scheme overwrites, read before anything is written.
Json read_previous(std::span<const CursorRole, k_cursor_role_count> roles) {
    Json previous = Json::object();
    for (const auto& role : roles) {
        previous[std::string(role.name)] =
            text_or_null(platform::reg_get_string(k_hkcu, k_key, role.name));
    }
    // An empty name addresses the key's default value, recorded here under a readable name.
    previous["(Default)"] = text_or_null(platform::reg_get_string(k_hkcu, k_key, ""));
    previous["Scheme Source"] =
        number_or_null(platform::reg_get_dword(k_hkcu, k_key, "Scheme Source"));
    previous["CursorBaseSize"] =
        number_or_null(platform::reg_get_dword(k_hkcu, k_key, "CursorBaseSize"));
    return previous;
}

// Steps 5 to 9 of a run: the files, the values and the reload.
base::Status write_scheme(const std::filesystem::path& dir, const CursorStyle& style,
                          std::span<const CursorRole, k_cursor_role_count> roles,
                          bool& registry_touched) {
    const auto files = encode_cursor_files(roles, style, cursor_file_helpers());
    std::string joined;
    for (size_t i = 0; i < roles.size(); ++i) {
        const auto path = dir / ("vyre-" + std::string(roles[i].name) + ".cur");
        // The file goes first, so the registry never names a cursor that was not written.
        if (auto w = base::write_file_atomic(path, files[i]); !w) {
            return w;
        }
        if (auto w = platform::reg_set_string(k_key, roles[i].name, path.string(), true); !w) {
            return w;
        }
        // Set after the first value is in. A run that fails earlier has changed nothing in the
        // registry and needs no put-back.
        registry_touched = true;
        // Windows reads a scheme as one comma-separated list in which the position tells the role,
        // so the order of the role table matters here.
        joined += (i ? "," : "") + path.string();
    }
    if (auto w =
            platform::reg_set_string("Control Panel\\Cursors\\Schemes", "Vyreshell", joined, true);
        !w) {
        return w;
    }
    if (auto w = platform::reg_set_string(k_key, "", "Vyreshell", false); !w) {
        return w;
    }
    if (auto w = platform::set_cursor_dword("Scheme Source", 1); !w) {
        return w;
    }
    if (auto w = platform::set_cursor_dword("CursorBaseSize", cursor_base_size(style.cursor.size));
        !w) {
        return w;
    }
    // Comes last, so the reload finds the complete set of values and not a mix of old and new
    // cursors.
    platform::reload_system_cursors();
    return {};
}

}  // namespace

uint32_t cursor_base_size(uint32_t size) {
    return size < 33 ? 32 : std::min<uint32_t>(size, 128);
}

base::Status apply_cursor_scheme() {
    const CursorStyle style = cursor_style_from_settings();
    const auto dir = settings::data_dir() / "cursors";
    std::error_code ec;
    std::filesystem::create_directories(dir, ec);
    if (ec) {
        return base::err(base::os_error_text(ec.value()));
    }
    const auto roles = cursor_roles(style.cursor.shape);
    const bool first = !services::has_open_change("cursors");
    Json record;
    // Everything that undoing needs is gathered before write_scheme runs; afterwards the old
    // values would be gone. A failed backup ends the run with the registry untouched.
    if (first) {
        auto backup = services::export_registry_backup("HKCU\\Control Panel\\Cursors", "cursors");
        if (!backup) {
            return base::err(backup.error());
        }
        record = Json{{"kind", "cursors"},
                      {"tweak", "app:cursors"},
                      {"previous", read_previous(roles)},
                      {"backup", *backup},
                      {"undone", false}};
    } else if (auto done = services::complete_cursor_base_size(
                   platform::reg_get_dword(k_hkcu, k_key, "CursorBaseSize"));
               !done) {
        // With an entry already open, the present CursorBaseSize is handed to the journal before
        // this run overwrites it. A failure there stops the run before any cursor file or value is
        // written.
        return done;
    }
    bool touched = false;
    base::Status status = write_scheme(dir, style, roles, touched);
    if (status && first) {
        // Journalled only once the scheme is in place. If that fails, the run counts as failed and
        // falls into the put-back below.
        auto recorded = services::record_change_unless_open(record);
        if (!recorded) {
            status = base::err(recorded.error());
        }
    }
    if (!status && first && touched) {
        // Nothing records this run, so nothing could undo it: put back what it overwrote.
        (void)services::restore_cursor_scheme(record);
    }
    return status;
}

base::Status cursors_off() {
    return services::update_changes([](std::vector<Json>& entries) -> base::Result<bool> {
        // Going backwards means the oldest entry is restored last, so its values are the ones that
        // remain.
        for (auto it = entries.rbegin(); it != entries.rend(); ++it) {
            if (!services::is_open_change(*it, "cursors")) {
                continue;
            }
            if (auto restored = services::restore_cursor_scheme(*it); !restored) {
                return base::err(restored.error());
            }
            (*it)["undone"] = true;
        }
        return true;
    });
}

base::Result<Json> cursor_previews_json() {
    auto previews = cursor_preview_images();
    if (!previews) {
        return base::err(previews.error());
    }
    Json out = Json::array();
    for (auto& [name, text] : *previews) {
        out.push_back(Json::array({name, text}));
    }
    return out;
}

}  // namespace shell::looks
