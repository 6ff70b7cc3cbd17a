// A built-in look is rebuilt from its row at every listing: its shell starts from the user's
// current sections, its photo follows the screen and its card the photo cache.
#include "shell/looks/builtin.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <limits>
#include <system_error>

#include "shell/looks/look_state.h"
#include "shell/platform/services.h"
#include "shell/settings/look_files.h"
#include "win/cursors.h"
#include "win/monitors.h"

namespace shell::looks {
namespace {

using settings::Look;

// An unsigned decimal with an optional leading "+"; anything else, or more than 64 bits, is 0.
uint64_t photo_number(std::string_view rest) {
    // from_chars accepts no plus sign, so one is dropped first: "+7" gives 7, while "++7" still
    // fails and gives 0.
    if (!rest.empty() && rest.front() == '+') {
        rest.remove_prefix(1);
    }
    uint64_t n = 0;
    auto [end, ec] = std::from_chars(rest.data(), rest.data() + rest.size(), n);
    // The whole text has to be digits, so "12a" gives 0 although 12 was read. As 0 is also a valid
    // row number, text that is no number picks the first photo.
    if (rest.empty() || ec != std::errc() || end != rest.data() + rest.size()) {
        return 0;
    }
    return n;
}

// Converting a float that does not fit an int32_t is undefined, so NaN and both ends are settled
// before the cast. As a float 2147483647 is really 2147483648, which is why the upper test is >=
// and not >. The cast cuts towards zero: 12.9 gives 12.
int32_t to_i32_trunc(float v) {
    if (std::isnan(v)) {
        return 0;
    }
    if (v >= 2147483647.0f) {
        return std::numeric_limits<int32_t>::max();
    }
    if (v <= -2147483648.0f) {
        return std::numeric_limits<int32_t>::min();
    }
    return static_cast<int32_t>(v);
}

// Uses the overloads that report through an error code, so a path that cannot be queried counts as
// absent instead of throwing in the middle of a listing.
bool file_exists(const std::string& path) {
    if (path.empty()) {
        return false;
    }
    std::error_code ec;
    const auto st = std::filesystem::status(path, ec);
    return !ec && std::filesystem::exists(st);
}

// The search goes on behind each token in the source text, so an inserted accent is never searched
// itself. With the accent "#123456", "a {accent} b" becomes "a #123456 b"; a value without the
// token comes back unchanged.
std::string replace_accent(std::string_view value, std::string_view accent) {
    std::string out;
    const std::string_view token = "{accent}";
    size_t at = 0;
    while (true) {
        size_t hit = value.find(token, at);
        if (hit == std::string_view::npos) {
            out.append(value.substr(at));
            return out;
        }
        out.append(value.substr(at, hit - at));
        out.append(accent);
        at = hit + token.size();
    }
}

// Starts from the default theme, so a field that the row has no column for keeps its default.
settings::Theme row_theme(const BuiltinLook& row) {
    settings::Theme t = settings::default_theme();
    t.name = row.name;
    t.accent = row.accent;
    t.background = row.background;
    t.surface = row.surface;
    t.foreground = row.foreground;
    t.muted = row.muted;
    t.border = row.border;
    t.font = row.font;
    t.monoFont = row.mono_font;
    t.radius = row.radius;
    t.shape = row.shape;
    t.wallpaper = settings::default_wallpaper_spec();
    t.wallpaper.color = row.background;
    const uint32_t blur = row.shape == "expressive" ? 26 : 18;
    // A surface's opacity is the row's scale times the surface's own factor, at most 1: a scale of
    // 1.2 gives the bar 0.888, while the popups' 1.08 is cut to 1.
    auto surface = [&](float factor) {
        return settings::SurfaceStyle{std::string(row.surface_style), "",
                                      std::min(1.0f, row.opacity_scale * factor), blur, row.glow};
    };
    t.surfaces.bar = surface(0.74f);
    t.surfaces.dock = surface(0.78f);
    t.surfaces.launcher = surface(0.84f);
    t.surfaces.settings = surface(0.88f);
    t.surfaces.looks = surface(0.86f);
    t.surfaces.login = surface(0.42f);
    // Set after surface() has filled in the row's glow, so the login surface glows in rows without
    // glow too.
    t.surfaces.login.glow = true;
    t.surfaces.popups = surface(0.9f);
    t.surfaces.widgets = surface(0.55f);
    // Cleared first, so a look without a row in the backdrop table ends up with none rather than
    // with the default theme's. The first matching row wins.
    t.backdrop.clear();
    for (const LookBackdrop& b : look_backdrops()) {
        if (b.look_id == row.id) {
            t.backdrop = b.photo;
            break;
        }
    }
    return t;
}

// The art column is split at its first colon: "photo:3" gives the prefix "photo" and the rest "3".
// Without a colon the whole text is the prefix and the rest is empty. A prefix other than "photo"
// and "solid" is treated as a browser wallpaper with the rest as its keywords.
settings::LookWallpaper row_wallpaper(const BuiltinLook& row, std::span<const LookPhoto> photos,
                                      const std::map<std::string, settings::Card>& cards) {
    settings::LookWallpaper w = settings::default_look_wallpaper();
    std::string_view prefix = row.art, rest;
    if (size_t colon = row.art.find(':'); colon != std::string_view::npos) {
        prefix = row.art.substr(0, colon);
        rest = row.art.substr(colon + 1);
    }
    const std::string filter = row.filter.empty() ? "none" : std::string(row.filter);
    if (prefix == "photo") {
        w.source = "photo";
        uint64_t n = photo_number(rest);
        // A number beyond the table keeps the default wallpaper's card, but the source still says
        // "photo".
        if (n < photos.size()) {
            w.card = look_photo_card(photos[n]);
        }
        w.filter = settings::WallFilter{filter, 1.0f};
    } else if (prefix == "solid") {
        w.source = "solid";
    } else {
        w.source = "browser";
        w.keywords = rest;
        w.filter = settings::WallFilter{filter, 1.0f};
        // A stored card counts only while its thumbnail is on disk; otherwise the default card
        // stays.
        if (auto c = cards.find(std::string(row.id));
            c != cards.end() && file_exists(c->second.thumb)) {
            w.card = c->second;
        }
    }
    return w;
}

}  // namespace

std::pair<int32_t, int32_t> primary_screen_size() {
    int32_t w = win::get_system_metric(win::k_sm_cxscreen);
    int32_t h = win::get_system_metric(win::k_sm_cyscreen);
    // One side that is too small replaces both, so a real width is never paired with a made-up
    // height.
    if (w < 320 || h < 240) {
        return {1920, 1080};
    }
    return {w, h};
}

settings::Card look_photo_card(const LookPhoto& photo) {
    // Limits the size of the download: a 1366 pixel screen asks for 1366, a 5120 pixel one for
    // 3840 and a 1024 pixel one for 1280.
    const int32_t width = std::clamp(primary_screen_size().first, 1280, 3840);
    settings::Card c;
    c.id = photo.page_id;
    c.source = "unsplash";
    c.fullUrl = platform::service_address(platform::Service::photo_host) + "/" +
                std::string(photo.photo) + "?w=" + std::to_string(width) + "&q=85&fm=jpg&fit=max";
    c.pageUrl = platform::service_address(platform::Service::photo_site) + "/photos/" +
                std::string(photo.page_id);
    c.author = photo.credit;
    c.authorUrl = c.pageUrl;
    return c;
}

void place_preset_widgets(settings::LookShell& shell, std::span<const WidgetPreset> presets) {
    const auto [sw, sh] = primary_screen_size();
    // Widget sizes are in units of 96 dpi, so the screen's pixels are divided by this scale: at
    // 144 dpi it is 1.5, and 1920 pixels become 1280 units.
    const float s = static_cast<float>(std::max<uint32_t>(win::get_dpi_for_system(), 96)) / 96.0f;
    // Has to come before the presets are placed, or it would switch those off as well. Widgets of
    // other kinds stay in the list with their settings, only disabled.
    for (settings::Widget& w : shell.widgets) {
        w.enabled = false;
    }
    for (const WidgetPreset& p : presets) {
        // The room left once the widget and its margins are taken off: 12 on both sides, 44 above
        // and 20 below. On a width of 1280 a widget 256 wide has 1000 free, so an fx of 0.5 puts
        // it at 12 + 500 = 512. A widget larger than the screen gets no free room and sits at 12,
        // 44.
        const float free_w =
            std::max(0.0f, static_cast<float>(sw) / s - static_cast<float>(p.w) - 24);
        const float free_h =
            std::max(0.0f, static_cast<float>(sh) / s - static_cast<float>(p.h) - 64);
        settings::Widget next;
        next.kind = p.kind;
        next.style = p.style;
        next.enabled = true;
        next.x = to_i32_trunc(12 + p.fx * free_w);
        next.y = to_i32_trunc(44 + p.fy * free_h);
        next.w = p.w;
        next.h = p.h;
        // The list searched includes presets added by earlier turns, so of two presets of one kind
        // the later replaces the earlier.
        auto same = std::find_if(shell.widgets.begin(), shell.widgets.end(),
                                 [&](const settings::Widget& w) { return w.kind == p.kind; });
        if (same != shell.widgets.end()) {
            // Taken over before the assignment below, which would otherwise lose the user's lines.
            next.lines = std::move(same->lines);
            *same = std::move(next);
        } else {
            shell.widgets.push_back(std::move(next));
        }
    }
}

std::vector<Look> build_builtin_looks(std::span<const BuiltinLook> rows,
                                      std::span<const LookPhoto> photos,
                                      const std::map<std::string, settings::Card>& cards) {
    std::vector<Look> out;
    out.reserve(rows.size());
    for (const BuiltinLook& row : rows) {
        Look l;
        l.id = row.id;
        l.name = row.name;
        l.desc = row.desc;
        l.builtin = true;
        l.theme = row_theme(row);
        l.wallpaper = row_wallpaper(row, photos, cards);
        settings::Lighting lighting;
        lighting.effect = row.effect;
        for (const EffectParam& p : row.params) {
            lighting.params[std::string(p.name)] = replace_accent(p.value, row.accent);
        }
        l.lighting = std::move(lighting);
        // A row with neither a shell nor widgets leaves l.shell unset. One with widgets alone gets
        // the current shell with only its widgets changed.
        if (!row.shell) {
            if (!row.widgets.empty()) {
                l.shell = capture_look_state();
                place_preset_widgets(*l.shell, row.widgets);
            }
        } else {
            const ShellPreset& p = *row.shell;
            // Captured anew for each row, so one row's changes never reach the next. What the
            // preset does not set below stays as the user has it.
            settings::LookShell shell = capture_look_state();
            shell.bar.style = p.bar_style;
            shell.bar.position = p.bar_position;
            shell.bar.height = p.bar_height;
            // The preset has no column for this, so a bar the user hides automatically is shown
            // under these looks.
            shell.bar.autohide = false;
            if (p.bar_modules) {
                shell.bar.modules.left.assign(p.bar_modules->left.begin(),
                                              p.bar_modules->left.end());
                shell.bar.modules.center.assign(p.bar_modules->center.begin(),
                                                p.bar_modules->center.end());
                shell.bar.modules.right.assign(p.bar_modules->right.begin(),
                                               p.bar_modules->right.end());
            }
            shell.dock.enabled = p.dock_enabled;
            shell.dock.autohide = p.dock_autohide;
            shell.dock.magnify = p.dock_magnify;
            shell.dock.iconSize = p.dock_icon_size;
            place_preset_widgets(shell, p.widgets);
            shell.start.effect = p.start_effect;
            shell.sounds.theme = p.sound_theme;
            l.shell = std::move(shell);
        }
        // Looked up by the row's id, the only link between a shipped row and the layout saved for
        // it, so ids have to stay stable.
        l.savedWidgets = settings::load_look_layout(row.id);
        out.push_back(std::move(l));
    }
    return out;
}

}  // namespace shell::looks
