#include "shell/wallpaper/setter.h"

#include <exception>
#include <filesystem>
#include <functional>
#include <optional>
#include <system_error>
#include <thread>

#include "base/json.h"
#include "base/utf.h"
#include "shell/services/journal.h"
#include "shell/wallpaper/engine.h"
#include "shell/wallpaper/engine_generation.h"
#include "win/error.h"
#include "win/processes.h"
#include "win/wallpaper.h"

namespace shell::wallpaper {

namespace {

// Runs work on a short-lived thread of its own (the object belongs to that thread's apartment)
// and waits for it. None when the thread could not be started or the work threw.
template <class T>
std::optional<T> on_wallpaper_thread(const std::function<T()>& work) {
    std::optional<T> out;
    try {
        std::thread t([&] {
            try {
                out = work();
            } catch (...) {
                out.reset();
            }
        });
        t.join();
    } catch (const std::system_error&) {
        return std::nullopt;
    }
    return out;
}

// Sets the picture for all monitors and then, ignoring its outcome, the position; the error
// text of the first failure that ends it.
base::Status set_through_object(const std::optional<std::string>& path, int32_t position) {
    (void)win::co_initialize_apartment();
    std::optional<win::DesktopWallpaper> dw;
    if (int32_t hr = win::DesktopWallpaper::create(dw); hr < 0) {
        return base::err(win::hresult_text(hr));
    }
    if (path) {
        if (int32_t hr = dw->set_wallpaper(std::nullopt, *path); hr < 0) {
            return base::err(win::hresult_text(hr));
        }
    }
    (void)dw->set_position(position);
    return {};
}

bool object_route(const std::optional<std::string>& path, int32_t position) {
    auto done = on_wallpaper_thread<bool>([&] { return set_through_object(path, position).ok(); });
    return done.value_or(false);
}

std::string last_error_text() {
    return win::hresult_text(win::hresult_from_win32(win::last_error()));
}

std::optional<std::string> read_record() {
    win::DeskWallpaperBuffer buffer{};
    if (!win::spi_get_desk_wallpaper(buffer)) {
        return std::nullopt;
    }
    std::u16string_view units(buffer.data(), buffer.size());
    units = units.substr(0, units.find(u'\0'));
    return base::utf16_to_utf8(units);
}

bool exists(const std::string& path) {
    std::error_code ec;
    (void)std::filesystem::status(std::filesystem::u8path(path), ec);
    return !ec;
}

}  // namespace

base::Status set_wallpaper(const std::string& path) {
    if (!exists(path)) {
        return base::err("file not found: " + path);
    }
    // Checked first so the common case reads no wallpaper; the record itself only lands while
    // no wallpaper change is open, so two shells setting at once still record the first state.
    if (!services::has_open_change("wallpaper")) {
        const CurrentWallpaper before = current_wallpaper();
        (void)services::record_change_unless_open(
            base::Json{{"kind", "wallpaper"},
                       {"tweak", "app:wallpaper"},
                       {"previous", before.path},
                       {"previousPosition", before.position}});
    }
    if (!object_route(path, win::k_dwpos_fill)) {
        if (auto fallback = spi_set_wallpaper(path); !fallback) {
            return fallback;
        }
    }
    (void)close_wallpaper_engine();
    return {};
}

CurrentWallpaper current_wallpaper() {
    auto read = on_wallpaper_thread<std::optional<CurrentWallpaper>>(
        []() -> std::optional<CurrentWallpaper> {
            (void)win::co_initialize_apartment();
            std::optional<win::DesktopWallpaper> dw;
            if (win::DesktopWallpaper::create(dw) < 0) {
                return std::nullopt;
            }
            CurrentWallpaper c;
            if (dw->get_wallpaper(std::nullopt, c.path) < 0) {
                c.path.clear();
            }
            if (dw->get_position(c.position) < 0) {
                c.position = win::k_dwpos_fill;
            }
            return c;
        });
    CurrentWallpaper c = read && *read ? **read : CurrentWallpaper{};
    if (c.path.empty()) {
        // The object answers "" when the monitors show different pictures; the record still
        // names the one set last.
        c.path = read_record().value_or("");
    }
    return c;
}

base::Status spi_set_wallpaper(const std::string& path) {
    const std::u16string units = base::utf8_to_utf16(path);
    if (!win::spi_set_desk_wallpaper(units.c_str(), 3)) {
        return base::err(last_error_text());
    }
    return {};
}

uint32_t refresh_desktop_wallpaper() {
    win::DeskWallpaperBuffer buffer{};
    if (!win::spi_get_desk_wallpaper(buffer)) {
        return win::last_error();
    }
    // The record may fill the whole buffer without a NUL; the call needs one.
    std::u16string units(buffer.data(), buffer.size());
    units = units.substr(0, units.find(u'\0'));
    if (!win::spi_set_desk_wallpaper(units.c_str(), 0)) {
        return win::last_error();
    }
    return 0;
}

base::Status apply_wallpaper_on_thread(const std::string& path, int32_t position) {
    std::error_code ec;
    const bool file =
        !path.empty() && std::filesystem::is_regular_file(std::filesystem::u8path(path), ec);
    const bool done =
        object_route(file ? std::optional<std::string>(path) : std::nullopt, position);
    if (file) {
        return done ? base::Status{} : spi_set_wallpaper(path);
    }
    if (!path.empty()) {
        (void)spi_set_wallpaper(path);
    }
    return {};
}

base::Status restore_wallpaper_engine(const std::string& previous) {
    std::error_code ec;
    if (previous.empty() || !std::filesystem::exists(std::filesystem::u8path(previous), ec)) {
        return {};
    }
    auto exe = wallpaper_engine_exe();
    if (!exe) {
        return base::err(exe.error());
    }
    if (!*exe) {
        return base::err("Wallpaper Engine is not installed.");
    }
    next_close_generation();
    auto started = win::create_process(**exe, {"-control", "openWallpaper", "-file", previous}, 0);
    if (!started) {
        return base::err(started.error());
    }
    return {};
}

}  // namespace shell::wallpaper
