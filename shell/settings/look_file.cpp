// Own looks kept as files.
#include "base/file.h"
#include "base/utf.h"
#include "shell/settings/look.h"

namespace shell::settings {

std::optional<Look> read_look_file(const std::filesystem::path& path) {
    auto text = base::read_file(path);
    if (!text || !base::is_valid_utf8(*text)) {
        return std::nullopt;
    }
    std::string_view body = *text;
    while (body.substr(0, 3) == "\xEF\xBB\xBF") {
        body.remove_prefix(3);
    }
    auto look = parse_look_json(body);
    if (!look) {
        return std::nullopt;
    }
    if (look->live.rfind("vyre:", 0) == 0) {
        look->live.clear();
    }
    look->builtin = false;
    return std::move(*look);
}

}  // namespace shell::settings
