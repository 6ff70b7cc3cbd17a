// The video record's page-value reader and the readers of the photo and video services' answers,
// on any JSON value: never a crash, and an accepted video comes back unchanged through its writer.
#include <cstddef>
#include <cstdint>
#include <cstdlib>

#include "shell/wallpaper/video.h"
#include "shell/wallpaper_web/service_answers.h"

using base::Json;
using namespace shell::wallpaper;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    Json v = Json::parse(data, data + size, nullptr, false);
    if (v.is_discarded()) {
        return 0;
    }
    if (auto video = decode_video_value(v)) {
        auto back = decode_video_value(Json::parse(video_json(*video)));
        if (!back || !(*back == *video)) {
            std::abort();
        }
    }
    (void)wallhaven_result_card(v);
    (void)unsplash_result_card(v, 1920);
    if (auto hit = read_pexels_hit(v)) {
        if (hit->video.source != "pexels" || hit->video.tags.size() > 6) {
            std::abort();
        }
    }
    if (auto hit = read_pixabay_hit(v, "https://pixabay.test")) {
        if (hit->video.videoUrl.empty()) {
            std::abort();
        }
    }
    if (v.is_object()) {
        for (const char* list : {"data", "results", "videos", "hits"}) {
            if (auto it = v.find(list); it != v.end() && it->is_array()) {
                for (const Json& item : *it) {
                    (void)wallhaven_result_card(item);
                    (void)unsplash_result_card(item, 800);
                    (void)read_pexels_hit(item);
                    (void)read_pixabay_hit(item, "https://pixabay.test");
                }
            }
        }
    }
    return 0;
}
