/*
 * Carries a Video to JSON text and back through one field table. The table in codec_table pairs
 * each member with its key, and decoding and both writers hand their work to base::codec, so no
 * key is spelled anywhere else here.
 */
#include "shell/wallpaper/video.h"

namespace shell::wallpaper {
namespace {

Video no_video() {
    return Video{};
}

}  // namespace

// The pointer is unnamed and never read: its type alone selects this overload, so null will do.
const base::codec::Table& codec_table(const Video*) {
    using base::codec::field;
    // Built on the first call and shared by later ones; a function static is initialised once even
    // when threads race. The order of the entries matters, since the array form has positions
    // instead of keys.
    static const base::codec::Table t =
        base::codec::table<Video>("Video", &no_video,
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
    return base::codec::write_text(video, base::codec::Layout::Compact);
}

std::string videos_json(const std::vector<Video>& videos) {
    return base::codec::write_list_text(videos, base::codec::Layout::Compact);
}

}  // namespace shell::wallpaper
