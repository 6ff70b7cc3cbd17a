// Reading an imported look's text: no file is touched here, so the fuzzer runs it alone.
#include "base/codec.h"
#include "shell/looks/exchange.h"
#include "win/paths.h"

namespace shell::looks {

std::string_view drop_byte_order_marks(std::string_view text) {
    while (text.starts_with("\xEF\xBB\xBF")) {
        text.remove_prefix(3);
    }
    return text;
}

bool is_network_or_device_path(std::string_view path) {
    return win::is_network_path(path);
}

base::Result<settings::Look> read_imported_look(std::string_view text) {
    auto look = settings::parse_look_json(drop_byte_order_marks(text));
    if (!look) {
        return base::err("not a Vyreshell look: " + look.error());
    }
    const std::pair<const char*, const std::string*> colours[] = {
        {"accent", &look->theme.accent},
        {"background", &look->theme.background},
        {"foreground", &look->theme.foreground},
    };
    for (const auto& [name, value] : colours) {
        if (!settings::is_hex_colour(*value)) {
            return base::err(settings::not_a_colour_text(name));
        }
    }
    // A network or device path would reach out to another machine just by being looked at.
    if (is_network_or_device_path(look->wallpaper.path)) {
        look->wallpaper.path.clear();
    }
    if (look->wallpaper.card && is_network_or_device_path(look->wallpaper.card->thumb)) {
        look->wallpaper.card.reset();
    }
    if (is_network_or_device_path(look->live)) {
        look->live.clear();
    }
    // store_look looks for the preview it names, so it would reach out just the same.
    if (is_network_or_device_path(look->thumb)) {
        look->thumb.clear();
    }
    return look;
}

}  // namespace shell::looks
