#pragma once
// The readers of the photo and video services' answers: one search result in, the record the
// shell keeps out. Pure: no request, no file.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "base/json.h"
#include "shell/settings/look.h"
#include "shell/wallpaper/video.h"

namespace shell::wallpaper {

// A member's text; empty when the value is no object or the member is no text.
std::string text_of(const base::Json& object, std::string_view key);
// A whole number of zero or more, cut to its low 32 bits; otherwise for any other value.
uint32_t low_u32(const base::Json& v, uint32_t otherwise);

settings::Card wallhaven_result_card(const base::Json& result);
// Nothing for a picture narrower than the screen.
std::optional<settings::Card> unsplash_result_card(const base::Json& result, uint32_t screen_width);

// A usable video hit, with the address of its picture (the video's thumb is left empty).
struct VideoHit {
    Video video;
    std::string image;
};
std::optional<VideoHit> read_pexels_hit(const base::Json& hit);
// pixabay: the service's address, which its user pages are below.
std::optional<VideoHit> read_pixabay_hit(const base::Json& hit, std::string_view pixabay);

}  // namespace shell::wallpaper
