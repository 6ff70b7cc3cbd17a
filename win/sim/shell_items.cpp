/*
 * Gives pictures and link targets for shell items, named either by an app id under the apps folder
 * or by a file path. shell_item_image checks that the item is known, then works inside
 * update_state, where the mode and fixed pictures set by the functions at the end decide the
 * outcome; without a fixed picture it takes a theme icon, and failing that draws a badge.
 * shell_item_link reads an app's link from the same state file and a real file's link through
 * load_shell_link.
 */
#include <cctype>
#include <cmath>
#include <cstdlib>
#include <filesystem>

#include "base/codec_bytes.h"
#include "base/image.h"
#include "base/json.h"
#include "base/siphash.h"
#include "win/links.h"
#include "win/shell.h"
#include "win/shell_items.h"
#include "win/sim/apps.h"
#include "win/sim/sim.h"
#include "win/sim/state.h"

namespace win {
namespace {

using base::Json;
using namespace sim::detail;

constexpr const char* k_items_file = "shell-items.json";
constexpr std::string_view k_apps_folder = "shell:AppsFolder\\";

// The prefix matches in any case, while the id after it is returned as written. The prefix alone
// is no app.
std::optional<std::string> app_id_of(const std::string& parsing_name) {
    if (parsing_name.size() > k_apps_folder.size() &&
        names_equal_ci(parsing_name.substr(0, k_apps_folder.size()), std::string(k_apps_folder))) {
        return parsing_name.substr(k_apps_folder.size());
    }
    return std::nullopt;
}

// Ids are compared exactly, so an id in another case is unknown.
bool is_known_app(const std::string& id) {
    for (const auto& a : sim::start_apps()) {
        if (a.app_id == id) {
            return true;
        }
    }
    return false;
}

// Only a path that exists gives a result; a check that fails with an error counts as not existing.
std::optional<std::filesystem::path> file_of(const std::string& parsing_name) {
    std::filesystem::path p;
    if (auto native = sim::native_path(parsing_name)) {
        p = *native;
    } else if (!parsing_name.empty() && parsing_name[0] == '/') {
        p = parsing_name;
    } else {
        return std::nullopt;
    }
    std::error_code ec;
    if (!std::filesystem::exists(p, ec)) {
        return std::nullopt;
    }
    return p;
}

// A round badge in a colour of the name's own, its edge fading out, premultiplied as the
// factory gives it.
ItemBitmap drawn_icon(const std::string& parsing_name, int side) {
    // Each channel takes seven bits of the hash plus 80, which keeps it between 80 and 207, away
    // from black and white.
    const uint64_t h = base::siphash13(parsing_name);
    const uint8_t r = static_cast<uint8_t>(80 + (h & 0x7f));
    const uint8_t g = static_cast<uint8_t>(80 + ((h >> 8) & 0x7f));
    const uint8_t b = static_cast<uint8_t>(80 + ((h >> 16) & 0x7f));
    ItemBitmap bmp{side, side, std::vector<uint8_t>(static_cast<size_t>(side) * side * 4)};
    // Pixels run from 0 to side - 1, so the middle of a side of 4 is 1.5. The distance below is a
    // fraction of the radius, with 1 at the rim.
    const double c = (side - 1) / 2.0;
    for (int y = 0; y < side; ++y) {
        for (int x = 0; x < side; ++x) {
            const double d = std::hypot(x - c, y - c) / (side / 2.0);
            // Opaque up to 85 % of the radius, then a straight fall to nothing at the rim: at
            // 0.925 the factor is about 0.5 and alpha 127.
            const double a = d >= 1 ? 0 : d > 0.85 ? (1 - d) / 0.15 : 1;
            const auto alpha = static_cast<uint8_t>(a * 255);
            uint8_t* px = &bmp.bgra[(static_cast<size_t>(y) * side + x) * 4];
            // Bytes go in the order blue, green, red, alpha. A channel of 200 at alpha 127 becomes
            // 99, since the division cuts off the fraction.
            px[0] = static_cast<uint8_t>(b * alpha / 255);
            px[1] = static_cast<uint8_t>(g * alpha / 255);
            px[2] = static_cast<uint8_t>(r * alpha / 255);
            px[3] = alpha;
        }
    }
    return bmp;
}

// The icon theme the stand-in's programs take their pictures from: Debian's Adwaita, unless
// $VYRE_ICON_THEME names another theme folder.
std::filesystem::path icon_theme() {
    const char* dir = std::getenv("VYRE_ICON_THEME");
    return dir != nullptr && *dir != 0 ? std::filesystem::path(dir)
                                       : std::filesystem::path("/usr/share/icons/Adwaita");
}

std::string lower(std::string s) {
    // The cast to unsigned char is needed because tolower is undefined for negative values, which
    // bytes above 127 can be in a plain char.
    for (auto& c : s) {
        c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    }
    return s;
}

// Takes both kinds of separator; a path that ends in one gives an empty name.
std::string file_name_of(const std::string& path) {
    const auto cut = path.find_last_of("\\/");
    return cut == std::string::npos ? path : path.substr(cut + 1);
}

// The theme icon the machine description's "icons" gives an item: by the app's id, else by the
// file name of its program (in lower case).
std::optional<std::string> icon_name_of(const std::string& parsing_name) {
    const auto icons = state_snapshot(k_machine_file)->value("icons", Json::object());
    if (!icons.is_object()) {
        return std::nullopt;
    }
    std::string program = parsing_name;
    if (auto app = app_id_of(parsing_name)) {
        if (auto it = icons.find(*app); it != icons.end() && it->is_string()) {
            return it->get<std::string>();
        }
        // Without an icon of its own, the app is looked up by its program. Clearing first means
        // that an id missing from start_apps finds nothing, where the parsing name would otherwise
        // be searched as a file name.
        program.clear();
        for (const auto& a : sim::start_apps()) {
            if (a.app_id == *app) {
                program = a.exe;
            }
        }
    }
    // Only the searched name is lower-cased, so a key with capitals in "icons" is not found here.
    if (auto it = icons.find(lower(file_name_of(program)));
        !program.empty() && it != icons.end() && it->is_string()) {
        return it->get<std::string>();
    }
    return std::nullopt;
}

// The theme's picture of the icon at side × side: the smallest of its sizes that is not smaller,
// else its largest, scaled; premultiplied as the factory gives it.
std::optional<ItemBitmap> theme_icon(const std::string& parsing_name, int side) {
    auto name = icon_name_of(parsing_name);
    // The name becomes a file name below, and a slash in it would point to another folder.
    if (!name || name->find('/') != std::string::npos) {
        return std::nullopt;
    }
    constexpr int k_sizes[] = {16, 22, 24, 32, 48, 64, 96, 128, 256, 512};
    constexpr const char* k_kinds[] = {"legacy", "apps", "places"};
    const auto theme = icon_theme();
    std::filesystem::path best;
    // The sizes rise, so `best` is the largest seen so far until one is big enough. For a side of
    // 40 with 32 and 48 present, 32 is taken, then 48 replaces it and ends the loop; with only 32
    // present, that one stays and is scaled up.
    for (int size : k_sizes) {
        bool found = false;
        for (const char* kind : k_kinds) {
            auto file = theme / (std::to_string(size) + "x" + std::to_string(size)) / kind /
                        (*name + ".png");
            std::error_code ec;
            if (std::filesystem::is_regular_file(file, ec)) {
                best = file;
                found = true;
                break;
            }
        }
        if (found && size >= side) {
            break;
        }
    }
    if (best.empty()) {
        return std::nullopt;
    }
    auto picture = base::image::decode_file(best);
    if (!picture || picture->width == 0 || picture->height == 0) {
        return std::nullopt;
    }
    const auto s = static_cast<uint32_t>(side);
    // A picture that already has the right size is moved, which spares it the blur of resampling.
    base::image::Rgba rgba = picture->width == s && picture->height == s
                                 ? std::move(*picture)
                                 : base::image::resize_triangle(*picture, s, s);
    ItemBitmap bmp{side, side, std::vector<uint8_t>(rgba.pixels.size())};
    // Turns straight RGBA into premultiplied BGRA. Adding 127 rounds to the nearest value: 200 at
    // alpha 127 gives 25527 / 255 = 100, where plain division would give 99.
    for (size_t i = 0; i + 3 < rgba.pixels.size(); i += 4) {
        const unsigned a = rgba.pixels[i + 3];
        bmp.bgra[i] = static_cast<uint8_t>((rgba.pixels[i + 2] * a + 127) / 255);
        bmp.bgra[i + 1] = static_cast<uint8_t>((rgba.pixels[i + 1] * a + 127) / 255);
        bmp.bgra[i + 2] = static_cast<uint8_t>((rgba.pixels[i] * a + 127) / 255);
        bmp.bgra[i + 3] = static_cast<uint8_t>(a);
    }
    return bmp;
}

}  // namespace

std::optional<ItemBitmap> shell_item_image(const std::string& parsing_name, int size,
                                           uint32_t flags) {
    if (take_failure("SHCreateItemFromParsingName")) {
        return std::nullopt;
    }
    auto app = app_id_of(parsing_name);
    // A program of the machine's own (notepad.exe, a seeded app) has its picture though no real
    // file stands at its Windows path.
    if (app ? !is_known_app(*app) : !file_of(parsing_name) && !icon_name_of(parsing_name)) {
        return std::nullopt;
    }
    // The failure is asked for before the size is looked at, so a call with a bad size takes a
    // planned failure as well.
    if (take_failure("IShellItemImageFactory::GetImage") || size < 1) {
        return std::nullopt;
    }
    ItemBitmap bmp;
    bool made = false;
    // The callback returns true even when the picture is to fail, because the count has changed;
    // `made` carries the real outcome out of it. The count therefore includes failing calls, but
    // not items refused above.
    update_state(k_items_file, [&](Json& s) {
        const std::string mode = s.value("mode", std::string("asked_size"));
        s["made"] = s.value("made", 0) + 1;
        if (mode == "failing") {
            return true;
        }
        made = true;
        // Succeeds with a bitmap that nothing has filled.
        if (mode == "empty") {
            return true;
        }
        // A fixed picture is found by the exact parsing name and keeps its own width and height,
        // whatever size was asked for.
        const auto& fixed = s.value("fixed", Json::object());
        if (auto it = fixed.find(parsing_name); it != fixed.end()) {
            bmp.width = it->value("width", 0);
            bmp.height = it->value("height", 0);
            auto pixels = base::base64_decode(it->value("bgra", std::string()));
            // Text that is not valid base64 gives two default iterators, which form an empty
            // range, so the bitmap has no pixels.
            bmp.bgra.assign(pixels ? pixels->begin() : std::string::const_iterator(),
                            pixels ? pixels->end() : std::string::const_iterator());
            return true;
        }
        // The double size, 64 for 32, is given only to a caller whose flags accept a bigger
        // picture.
        const bool larger = mode == "larger" && (flags & k_siigbf_biggersizeok) != 0;
        const int side = larger ? size * 2 : size;
        auto themed = theme_icon(parsing_name, side);
        bmp = themed ? std::move(*themed) : drawn_icon(parsing_name, side);
        return true;
    });
    if (!made) {
        return std::nullopt;
    }
    return bmp;
}

std::optional<ItemLink> shell_item_link(const std::string& parsing_name) {
    if (take_failure("SHCreateItemFromParsingName")) {
        return std::nullopt;
    }
    if (auto app = app_id_of(parsing_name)) {
        if (!is_known_app(*app)) {
            return std::nullopt;
        }
        // An app must be in the start list and also have a stored link; otherwise there is no
        // result.
        const auto links = read_state(k_items_file).value("links", Json::object());
        auto it = links.find(*app);
        if (it == links.end()) {
            return std::nullopt;
        }
        return ItemLink{it->value("target", ""), it->value("arguments", "")};
    }
    auto file = file_of(parsing_name);
    if (!file) {
        return std::nullopt;
    }
    auto link = load_shell_link(*file);
    if (!link) {
        return std::nullopt;
    }
    return ItemLink{link->target, link->arguments};
}

namespace sim {

void set_item_images(ItemImages behaviour) {
    // Indexed by the value of the enum, so the order must follow ItemImages. The texts are the
    // ones shell_item_image compares with.
    const char* names[] = {"asked_size", "larger", "empty", "failing"};
    update_state(k_items_file, [&](Json& s) {
        s["mode"] = names[static_cast<int>(behaviour)];
        return true;
    });
}

void set_item_image(const std::string& parsing_name, int width, int height,
                    const std::vector<uint8_t>& bgra) {
    update_state(k_items_file, [&](Json& s) {
        // Replaces an earlier picture of the same name. The pixels are stored as base64 because
        // JSON texts cannot hold arbitrary bytes.
        s["fixed"][parsing_name] =
            Json{{"width", width},
                 {"height", height},
                 {"bgra", base::base64_encode(std::string(bgra.begin(), bgra.end()))}};
        return true;
    });
}

void set_app_link(const std::string& app_id, const std::string& target,
                  const std::string& arguments) {
    update_state(k_items_file, [&](Json& s) {
        // shell_item_link gives this out only while start_apps lists the same id.
        s["links"][app_id] = Json{{"target", target}, {"arguments", arguments}};
        return true;
    });
}

int item_images_made() {
    return read_state(k_items_file).value("made", 0);
}

}  // namespace sim
}  // namespace win
