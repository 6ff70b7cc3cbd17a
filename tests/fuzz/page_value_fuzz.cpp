// The page-value decoders on any JSON value: they must never crash, and what they accept must come
// back unchanged through the compact writer and through the backup value form.
#include <cstddef>
#include <cstdint>
#include <cstdlib>

#include "shell/settings/look.h"
#include "shell/settings/settings.h"

using namespace shell::settings;
using base::Json;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    Json v = Json::parse(data, data + size, nullptr, false);
    if (v.is_discarded()) {
        return 0;
    }
    auto s = decode_settings(v);
    if (s) {
        auto back = decode_settings(Json::parse(settings_to_json(*s)));
        if (!back || !(*back == *s)) {
            std::abort();
        }
        auto backup = decode_settings_backup_value(settings_to_value(*s));
        if (!backup || !(*backup == *s)) {
            std::abort();
        }
    }
    (void)decode_settings_backup_value(v);
    auto look = decode_look_value(v);
    if (look) {
        auto back = decode_look_value(Json::parse(look_to_json(*look)));
        if (!back || !(*back == *look)) {
            std::abort();
        }
    }
    (void)decode_card_value(v);
    return 0;
}
