#pragma once
// One online video of the live-wallpaper browser: the file the shell would download, its cached
// thumbnail and its credits, with its two JSON forms.
#include <cstdint>
#include <string>
#include <vector>

#include "base/codec.h"
#include "base/json.h"
#include "base/result.h"

namespace shell::wallpaper {

struct Video {
    std::string id;
    std::string source;
    std::string title;
    std::vector<std::string> tags;
    std::string thumb;
    std::string videoUrl;
    uint32_t width = 0;
    uint32_t height = 0;
    uint32_t duration = 0;
    std::string author;
    std::string authorUrl;
    std::string pageUrl;
    bool operator==(const Video&) const = default;
};

const base::codec::Table& codec_table(const Video*);

// A page's value: an object with exactly the twelve keys (others skipped) or an array of twelve
// in their order; anything else fails as a whole with the reader's error text.
base::Result<Video> decode_video_value(const base::Json& value);
// The compact object, keys in declaration order.
std::string video_json(const Video& video);
// A list of them as one compact JSON array.
std::string videos_json(const std::vector<Video>& videos);

}  // namespace shell::wallpaper
