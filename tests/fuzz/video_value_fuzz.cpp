// A Video as the page sends it back, on any JSON: the argument of the live-video commands. The
// reader must never crash, and what it accepts must be written and read back to the same value.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "shell/wallpaper/video.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    std::string_view text(reinterpret_cast<const char*>(data), size);
    base::Json value = base::Json::parse(text, nullptr, false);
    if (value.is_discarded()) {
        return 0;
    }
    auto video = shell::wallpaper::decode_video_value(value);
    if (video) {
        const std::string written = shell::wallpaper::video_json(*video);
        auto back = shell::wallpaper::decode_video_value(base::Json::parse(written));
        if (!back || !(*back == *video) || shell::wallpaper::video_json(*back) != written) {
            std::abort();
        }
    }
    return 0;
}
