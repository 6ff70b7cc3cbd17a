// An imported look's text: reading it must never crash; what it accepts has good colours, no
// network or device path, is valid JSON text, and comes back unchanged through the look writer.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "base/codec.h"
#include "shell/looks/exchange.h"

using namespace shell::looks;
using namespace shell::settings;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    auto look = read_imported_look(text);
    if (!look) {
        return 0;
    }
    if (!base::codec::check_text(drop_byte_order_marks(text))) {
        std::abort();
    }
    for (const std::string* c :
         {&look->theme.accent, &look->theme.background, &look->theme.foreground}) {
        if (c->size() != 7 || (*c)[0] != '#') {
            std::abort();
        }
    }
    if (is_network_or_device_path(look->wallpaper.path) || is_network_or_device_path(look->live) ||
        is_network_or_device_path(look->thumb) ||
        (look->wallpaper.card && is_network_or_device_path(look->wallpaper.card->thumb))) {
        std::abort();
    }
    auto back = parse_look_json(write_look_json(*look));
    if (!back || !(*back == *look)) {
        std::abort();
    }
    return 0;
}
