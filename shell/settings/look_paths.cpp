// The files of looks under the data folder.
#include <algorithm>
#include <system_error>

#include "base/file.h"
#include "base/utf.h"
#include "shell/settings/data_dir.h"
#include "shell/settings/look_files.h"
#include "shell/settings/store.h"

namespace shell::settings {

bool is_valid_look_id(std::string_view id) {
    // The bounds are inclusive, so 64 characters pass and 65 fail. The empty test has to stand
    // here because all_of is true for an empty range.
    if (id.empty() || id.size() > 64) {
        return false;
    }
    return std::all_of(id.begin(), id.end(), [](char c) {
        return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') ||
               c == '-';
    });
}

std::optional<std::string_view> builtin_look_name(std::string_view id) {
    for (const BuiltinLookName& b : k_builtin_look_names) {
        if (b.id == id) {
            return b.name;
        }
    }
    return std::nullopt;
}

bool is_builtin_look(std::string_view id) {
    return builtin_look_name(id).has_value();
}

std::filesystem::path presets_dir() {
    std::filesystem::path dir = data_dir() / "presets";
    // With an error_code the call doesn't throw, and the path is returned whether or not the
    // folder could be made.
    std::error_code ec;
    std::filesystem::create_directories(dir, ec);
    return dir;
}

base::Result<std::filesystem::path> look_file_path(std::string_view id) {
    if (!is_valid_look_id(id)) {
        return base::err("bad look id");
    }
    return presets_dir() / (std::string(id) + ".json");
}

base::Result<std::filesystem::path> look_layout_path(std::string_view id) {
    if (!is_valid_look_id(id)) {
        return base::err("bad look id");
    }
    return presets_dir() / "layouts" / (std::string(id) + ".json");
}

base::Status write_file_atomic(const std::filesystem::path& path, std::string_view bytes) {
    // A bare file name has no parent to create, so it goes straight to the write.
    if (path.has_parent_path()) {
        std::error_code ec;
        std::filesystem::create_directories(path.parent_path(), ec);
        // A folder that already exists leaves ec clear, so this catches real failures such as a
        // file standing in the folder's place.
        if (ec) {
            return base::err(base::os_error_text(ec.value()));
        }
    }
    return base::write_file_atomic(path, bytes, ".tmp");
}

// The round trip isn't exact: read_look_file sets builtin to false and empties a "vyre:" live
// text.
base::Status save_look_file(const Look& look) {
    auto path = look_file_path(look.id);
    if (!path) {
        return base::err(path.error());
    }
    return write_file_atomic(*path, write_look_json(look));
}

std::optional<WidgetSet> load_look_layout(std::string_view id) {
    auto path = look_layout_path(id);
    if (!path) {
        return std::nullopt;
    }
    auto text = base::read_regular_file(*path, k_max_look_file_bytes);
    // A file that can't be read or isn't UTF-8 stays where it is and is not logged. Only a parse
    // failure gets as far as the rename.
    if (!text || !base::is_valid_utf8(*text)) {
        return std::nullopt;
    }
    std::string_view body = *text;
    while (body.substr(0, 3) == "\xEF\xBB\xBF") {
        body.remove_prefix(3);
    }
    auto set = deserialize_widget_set(body);
    if (set) {
        return std::move(*set);
    }
    settings_log("widgets", "the saved widgets of " + std::string(id) + " couldn't be read (" +
                                set.error() + "); using the look's own layout");
    std::filesystem::path bad = *path;
    // The new extension replaces "json" and gets its dot by itself, so ocean.json becomes
    // ocean.json.bad.
    bad.replace_extension("json.bad");
    std::error_code ec;
    // The outcome is ignored on purpose of the return below: if the rename fails, the file stays
    // and the next load logs it again.
    std::filesystem::rename(*path, bad, ec);
    return std::nullopt;
}

base::Result<Look> read_own_look(std::string_view id) {
    auto path = look_file_path(id);
    if (!path) {
        return base::err(path.error());
    }
    auto look = read_look_file(*path);
    if (!look) {
        return base::err(std::string(k_look_gone));
    }
    return std::move(*look);
}

}  // namespace shell::settings
