#include "shell/wallpaper/video.h"

namespace shell::wallpaper {

using base::codec::field;
using base::codec::Table;
using base::codec::table;

namespace {

Video default_video() {
    return Video{};
}

}  // namespace

const Table& codec_table(const Video*) {
    static const Table t = table<Video>("Video", &default_video,
                                        {
                                            field<&Video::id>("id"),
                                            field<&Video::source>("source"),
                                            field<&Video::title>("title"),
                                            field<&Video::tags>("tags"),
                                            field<&Video::thumb>("thumb"),
                                            field<&Video::videoUrl>("videoUrl"),
                                            field<&Video::width>("width"),
                                            field<&Video::height>("height"),
                                            field<&Video::duration>("duration"),
                                            field<&Video::author>("author"),
                                            field<&Video::authorUrl>("authorUrl"),
                                            field<&Video::pageUrl>("pageUrl"),
                                        },
                                        {.all_required = true});
    return t;
}

base::Result<Video> decode_video_value(const base::Json& value) {
    return base::codec::decode_value<Video>(value, base::codec::ValueMode::Page);
}

std::string video_json(const Video& video) {
    std::string out;
    base::codec::write_text(out, codec_table(static_cast<const Video*>(nullptr)), &video,
                            base::codec::Layout::Compact);
    return out;
}

std::string videos_json(const std::vector<Video>& videos) {
    std::string out = "[";
    for (size_t i = 0; i < videos.size(); ++i) {
        if (i)
            out += ",";
        out += video_json(videos[i]);
    }
    return out + "]";
}

}  // namespace shell::wallpaper
