// Own looks kept as files.
#include "base/file.h"
#include "base/utf.h"
#include "shell/settings/look.h"
#include "shell/settings/look_files.h"

namespace shell::settings {

// An empty file still goes to the parser, so what counts as a look is decided there.
std::optional<Look> read_look_file(const std::filesystem::path& path) {
    auto text = base::read_regular_file(path, k_max_look_file_bytes);
    if (!text || !base::is_valid_utf8(*text)) {
        return std::nullopt;
    }
    std::string_view body = *text;
    // A loop removes repeated marks too. substr shortens its result near the end, so a body under
    // three bytes ends it.
    while (body.substr(0, 3) == "\xEF\xBB\xBF") {
        body.remove_prefix(3);
    }
    auto look = parse_look_json(body);
    if (!look) {
        return std::nullopt;
    }
    // rfind from position 0 tests just the start: "vyre:a" is cleared, "a vyre:b" stays.
    if (look->live.rfind("vyre:", 0) == 0) {
        look->live.clear();
    }
    look->builtin = false;
    return std::move(*look);
}

std::string write_widget_set_json(const WidgetSet& set) {
    return base::codec::write_text(set, base::codec::Layout::Pretty);
}

base::Result<WidgetSet> deserialize_widget_set(std::string_view text) {
    return base::codec::read_text<WidgetSet>(text);
}

}  // namespace shell::settings
