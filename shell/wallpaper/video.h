#pragma once
// One online video of the live-wallpaper browser: the one file the shell would download, its
// cached thumbnail and its credits, with its JSON forms.
#include <cstdint>
#include <string>
#include <vector>

#include "base/codec.h"
#include "base/json.h"
#include "base/result.h"

namespace shell::wallpaper {

struct Video {
    std::string id, source, title;
    std::vector<std::string> tags;
    std::string thumb, videoUrl;
    uint32_t width = 0, height = 0, duration = 0;
    std::string author, authorUrl, pageUrl;
    bool operator==(const Video&) const = default;
};

const base::codec::Table& codec_table(const Video*);

// The object form (all twelve keys) or the array form of exactly twelve values.
base::Result<Video> decode_video_value(const base::Json& value);
std::string video_json(const Video& video);
std::string videos_json(const std::vector<Video>& videos);

}  // namespace shell::wallpaper
