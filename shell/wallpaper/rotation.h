#pragma once
// The favourites rotation: every rotateMinutes (0 counts as 1) the next favourite becomes the
// wallpaper, checked at each poll of the rotation thread. Only memory is kept: the time of the
// last change and the position shown last.
#include <atomic>
#include <cstdint>
#include <optional>
#include <string>

#include "shell/settings/settings.h"

namespace shell::wallpaper {

// How often the rotation thread looks at the settings.
inline constexpr int64_t k_rotation_poll_ms = 30'000;

class Rotation {
  public:
    explicit Rotation(int64_t now_ms) : last_ms_(now_ms) {}
    // One poll at now_ms: the picture to set, or none (off, no favourites, the period not over,
    // or the favourite's file gone, which skips this turn).
    std::optional<std::string> poll(int64_t now_ms, const settings::WallpaperSettings& w);

  private:
    int64_t last_ms_;
    size_t index_ = 0;
};

// The rotation thread's loop: a poll of the settings every 30 s on the timer service's clock
// until stop is set (the shell's thread never sets it).
void run_rotation(const std::atomic<bool>& stop);

}  // namespace shell::wallpaper
