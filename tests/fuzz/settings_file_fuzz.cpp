// config.json's reader on any bytes: it must never crash, and what it accepts must be written and
// read back to the same record.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "shell/settings/look.h"
#include "shell/settings/settings.h"

using namespace shell::settings;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    std::string_view text(reinterpret_cast<const char*>(data), size);
    auto s = parse_settings(text);
    if (s) {
        // An explicit null showBattery reads as absent, is left out when written and then reads
        // as the default again.
        Settings want = *s;
        if (!want.bar.showBattery) {
            want.bar.showBattery = true;
        }
        auto back = parse_settings(settings_to_pretty_json(*s));
        if (!back || !(*back == want)) {
            std::abort();
        }
        auto compact = parse_settings(settings_to_json(*s));
        if (!compact || !(*compact == want)) {
            std::abort();
        }
    }
    auto look = parse_look_json(text);
    if (look) {
        auto back = parse_look_json(write_look_json(*look));
        if (!back) {
            std::abort();
        }
    }
    return 0;
}
