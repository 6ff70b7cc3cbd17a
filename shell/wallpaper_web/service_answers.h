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

// The text without blanks, tabs and line ends at either end.
std::string trim_ascii_space(std::string_view s);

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
