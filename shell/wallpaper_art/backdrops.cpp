/*
 * Picks the photo that goes with a theme and keeps a local copy of it. pick_backdrop chooses a row
 * of the looks' table, by photo name or by colour distance, and settings_backdrop makes sure that
 * row's file is in the data folder, downloading it only when absent. The two command owners read a
 * theme from the call and wrap these functions: one answers with the file and its credits, the
 * other with the whole table and the current pick, without downloading.
 */
#include "shell/wallpaper_art/backdrops.h"

#include <cmath>
#include <filesystem>
#include <limits>
#include <system_error>

#include "base/file.h"
#include "shell/commands/commands.h"
#include "shell/platform/services.h"
#include "shell/services/colour.h"
#include "shell/settings/data_dir.h"
#include "shell/wallpaper_web/web_client.h"

namespace shell::wallpaper {

namespace {

struct Colour {
    float r = 0, g = 0, b = 0;
};

// The channels stay in the range 0 to 255 and become floats, so differences can be negative.
Colour colour_or(std::string_view text, services::Rgb fallback) {
    const services::Rgb c = services::parse_hex_color(text).value_or(fallback);
    return {float(c.r), float(c.g), float(c.b)};
}

// A colour that does not parse differs in nothing: it stands in for the one it is compared with.
float redmean(const Colour& a, const std::optional<services::Rgb>& other) {
    const Colour b = other ? Colour{float(other->r), float(other->g), float(other->b)} : a;
    // The mean red shifts weight between red and blue. For (23, 147, 209) against (15, 16, 20) the
    // mean is 19, the differences are 8, 131 and 189, the weights about 2.07, 4 and 2.92, and the
    // distance about 416.
    const float m = (a.r + b.r) / 2;
    const float dr = a.r - b.r, dg = a.g - b.g, db = a.b - b.b;
    return std::sqrt((2 + m / 256) * dr * dr + 4 * dg * dg + (2 + (255 - m) / 256) * db * db);
}

const looks::BuiltinLook* builtin_look(std::string_view id) {
    for (const auto& look : looks::builtin_looks()) {
        if (look.id == id) {
            return &look;
        }
    }
    return nullptr;
}

}  // namespace

// Returns a reference to a row, so the table behind look_backdrops must outlive the call. It must
// also have at least one row, because the first is the starting choice.
const looks::LookBackdrop& pick_backdrop(const settings::BackdropLook& theme) {
    const auto rows = looks::look_backdrops();
    // A chosen photo is compared as exact text. One that names no row is no error: the choice
    // falls through to the colours.
    for (const auto& row : rows) {
        if (row.photo == theme.backdrop) {
            return row;
        }
    }
    const Colour ta = colour_or(theme.accent, {23, 147, 209});
    const Colour tb = colour_or(theme.background, {15, 16, 20});
    const looks::LookBackdrop* best = &rows.front();
    float best_distance = std::numeric_limits<float>::infinity();
    for (const auto& row : rows) {
        // A row whose look is not built in keeps the largest finite distance. That is still below
        // the infinite start, yet loses to any row with an ordinary distance.
        float d = std::numeric_limits<float>::max();
        if (const auto* look = builtin_look(row.look_id)) {
            // The accent counts in full and the background at 0.7: distances of 100 and 100 add up
            // to 170, while 50 and 150 give 155 and win.
            d = redmean(ta, services::parse_hex_color(look->accent)) +
                0.7f * redmean(tb, services::parse_hex_color(look->background));
        }
        // Strictly less, so the earlier row wins a tie.
        if (d < best_distance) {
            best_distance = d;
            best = &row;
        }
    }
    return *best;
}

base::Result<Backdrop> settings_backdrop(const settings::BackdropLook& theme) {
    const looks::LookBackdrop& row = pick_backdrop(theme);
    const auto folder = settings::data_dir() / "backdrops";
    std::error_code ec;
    // A folder that already exists is no error here; ec is set only when it could not be made.
    std::filesystem::create_directories(folder, ec);
    if (ec) {
        return base::err(base::os_error_text(ec.value()));
    }
    const auto file = folder / (std::string(row.photo) + ".jpg");
    // Existence is the whole test for a finished download. If the check itself fails it answers
    // false, and the photo is fetched again.
    if (!std::filesystem::exists(file, ec)) {
        auto client = photo_http_client();
        if (!client) {
            return base::err(client.error());
        }
        client->timeout_ms = k_photo_timeout_ms;
        const std::string url = platform::service_address(platform::Service::photo_host) + "/" +
                                std::string(row.photo) + "?w=1920&q=80&fm=jpg&fit=max";
        auto reply = web_get(*client, url);
        if (!reply) {
            return base::err("Couldn't download the photo. Are you online?");
        }
        // An error page must not reach the disk: the next call would find the file and take it for
        // the photo.
        if (reply->status < 200 || reply->status > 299) {
            return base::err("The photo couldn't be downloaded (HTTP " +
                             std::to_string(reply->status) + ").");
        }
        // Written atomically because a half-written file would pass the existence check above from
        // then on.
        if (auto written = base::write_file_atomic(file, reply->body); !written) {
            return base::err(written.error());
        }
    }
    return Backdrop{file.string(), std::string(row.credit),
                    platform::service_address(platform::Service::photo_site) + "/photos/" +
                        std::string(row.page_id)};
}

namespace {

commands::Reply settings_backdrop_owner(const commands::Call& call) {
    auto theme = settings::theme_from_value(call.name, call.args.body());
    if (!theme) {
        return commands::Reply::error(theme.error());
    }
    auto backdrop = settings_backdrop(*theme);
    if (!backdrop) {
        return commands::Reply::error(backdrop.error());
    }
    return base::Json{
        {"path", backdrop->path}, {"author", backdrop->author}, {"pageUrl", backdrop->page_url}};
}

commands::Reply backdrop_list_owner(const commands::Call& call) {
    auto theme = settings::theme_from_value(call.name, call.args.body());
    if (!theme) {
        return commands::Reply::error(theme.error());
    }
    base::Json rows = base::Json::array();
    for (const auto& row : looks::look_backdrops()) {
        rows.push_back(base::Json{{"look", std::string(row.look_id)},
                                  {"img", std::string(row.photo)},
                                  {"author", std::string(row.credit)}});
    }
    // A pair: the list of rows first, then the name of the photo this theme would get, which
    // equals the "img" of one of them.
    return base::Json::array({rows, std::string(pick_backdrop(*theme).photo)});
}

}  // namespace

base::Status register_backdrop_owners() {
    // Static, so the table outlives this call whatever register_owners keeps of it.
    static constexpr commands::OwnerEntry k_owners[] = {
        {"settings_backdrop", settings_backdrop_owner},
        {"backdrop_list", backdrop_list_owner},
    };
    return commands::register_owners(k_owners);
}

}  // namespace shell::wallpaper
