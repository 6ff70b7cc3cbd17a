#include "shell/wallpaper/rotation.h"

#include <algorithm>
#include <filesystem>
#include <system_error>

#include "base/threads.h"
#include "shell/settings/store.h"
#include "shell/wallpaper/setter.h"
#include "shell/wallpaper/wallpaper.h"

namespace shell::wallpaper {

std::optional<std::string> Rotation::poll(int64_t now_ms, const settings::WallpaperSettings& w) {
    if (!w.rotate || w.favourites.empty()) {
        // Off restarts the period: the first change after turning it on is a whole one away.
        last_ms_ = now_ms;
        return std::nullopt;
    }
    const int64_t period_ms = static_cast<int64_t>(std::max<uint32_t>(w.rotateMinutes, 1)) * 60'000;
    // Whole seconds, as the period is counted.
    if ((now_ms - last_ms_) / 1000 * 1000 < period_ms) {
        return std::nullopt;
    }
    last_ms_ = now_ms;
    index_ = (index_ + 1) % w.favourites.size();
    const std::string& path = w.favourites[index_].path;
    std::error_code ec;
    (void)std::filesystem::status(std::filesystem::u8path(path), ec);
    if (ec) {
        return std::nullopt;
    }
    return path;
}

void run_rotation(const std::atomic<bool>& stop) {
    Rotation rotation(base::clock_ms());
    while (!stop) {
        base::sleep_on_clock(k_rotation_poll_ms);
        if (stop) {
            break;
        }
        const auto w = settings::load_settings().wallpaper;
        if (auto path = rotation.poll(base::clock_ms(), w)) {
            // A picture Windows refuses is dropped; the next turn tries the next one.
            (void)set_wallpaper(*path);
        }
    }
}

base::Status wallpaper_rotation_thread() {
    static const std::atomic<bool> never{false};
    run_rotation(never);
    return {};
}

}  // namespace shell::wallpaper
