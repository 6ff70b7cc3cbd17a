#pragma once
// Downloading a found video into the video folder, using it as the live wallpaper, keeping it in
// the library of saved videos and the search terms suggested from the theme and liked tags.
#include <cstdint>
#include <string>
#include <vector>

#include "base/result.h"
#include "shell/settings/apply.h"
#include "shell/settings/settings.h"
#include "shell/wallpaper/video.h"

namespace shell::wallpaper {

inline constexpr uint64_t k_live_video_cap = 314'572'800;

// The stored file's path; downloaded once, through a temporary file of the call's own beside it.
base::Result<std::string> download_live_video(const Video& video);
base::Status store_live_video(const Video& video, const std::string& path, bool library);
// The liked tags and the library after a use (library false) or a save of video.
void remember_live_video(settings::Settings& s, const Video& video, const std::string& path,
                         bool library);
std::vector<std::string> live_recommendations(const settings::Settings& s);

// `live_apply`, `live_save`, `live_remove`, `live_recommend`. Applying a video reaches the running
// shell through the settings' neighbours handed over.
base::Status register_live_library_owners(settings::NeighboursFor settings_neighbours);

}  // namespace shell::wallpaper
