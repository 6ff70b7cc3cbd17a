/*
 * Makes wallpaper pictures: gradients or solid colours drawn from scratch, and filtered copies of
 * an existing image. A generated picture is rendered in memory, written to the wallpapers folder
 * and then set as the wallpaper, in that order, since setting needs the path of a finished file. A
 * filtered copy is named by a hash of its inputs, so the file on disk is also the cache entry;
 * filter_wallpaper_image only returns its path and leaves the setting to the caller. Both size
 * their work by the primary screen, with 800 by 600 as the least.
 */
#include "shell/wallpaper_art/generate.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <system_error>

#include "base/file.h"
#include "base/image.h"
#include "base/siphash.h"
#include "shell/commands/commands.h"
#include "shell/looks/look_state.h"
#include "shell/looks/palette.h"
#include "shell/platform/platform.h"
#include "shell/services/colour.h"
#include "shell/wallpaper/setter.h"
#include "win/monitors.h"

namespace shell::wallpaper {

namespace {

// Steps between the two ends of the gradient; the table holds one entry more, so that both ends
// are included.
constexpr int k_table_steps = 1024;

// Red goes in the lowest byte, the order in which render_gradient_png takes the table's colours
// apart. (23, 147, 209) becomes 0xD19317.
uint32_t packed(const services::Rgb& c) {
    return static_cast<uint32_t>(c.r) | (static_cast<uint32_t>(c.g) << 8) |
           (static_cast<uint32_t>(c.b) << 16);
}

struct Screen {
    int width;
    int height;
};

// The system answers 0 for a metric it can't give, so callers raise both sides to a minimum before
// using them.
Screen primary_screen() {
    return {win::get_system_metric(win::k_sm_cxscreen), win::get_system_metric(win::k_sm_cyscreen)};
}

}  // namespace

// Fails on an unreadable first colour only. A second one that is missing or unreadable becomes the
// first, which makes the picture one solid colour. The blend runs in Lab, and the angle is in
// degrees.
base::Result<std::string> render_gradient_png(const std::string& from,
                                              const std::optional<std::string>& to, float angle,
                                              int width, int height) {
    const auto first = services::parse_hex_color(from);
    if (!first) {
        return base::err("bad colour");
    }
    const auto parsed_to = to ? services::parse_hex_color(*to) : std::nullopt;
    const services::Rgb second = parsed_to.value_or(*first);
    const looks::Lab a = looks::srgb_to_lab(packed(*first));
    const looks::Lab b = looks::srgb_to_lab(packed(second));
    const float rad = angle * 0.017453292f;
    const float c = std::cos(rad), s = std::sin(rad);
    const auto w = static_cast<uint32_t>(std::max(width, 800));
    const auto h = static_cast<uint32_t>(std::max(height, 600));

    // The colour conversion runs once per step, never per pixel.
    std::vector<uint32_t> table(k_table_steps + 1);
    // Runs to k_table_steps inclusive: entry 0 is the first colour, entry 512 the midpoint in Lab
    // and entry 1024 the second colour.
    for (int i = 0; i <= k_table_steps; ++i) {
        const float t = static_cast<float>(i) / k_table_steps;
        table[i] = looks::lab_to_srgb(
            {(b.l - a.l) * t + a.l, (b.a - a.a) * t + a.a, (b.b - a.b) * t + a.b});
    }
    const float fw = static_cast<float>(w), fh = static_cast<float>(h);
    // The length of the picture's shadow on the gradient's direction, so the ends of the blend
    // fall on corners or edges at any angle. At 0 degrees and 1920 by 1080 it is 1920; at 135
    // degrees it is about 2121.
    const float d = std::max(std::abs(s) * fh + std::abs(c) * fw, 1.0f);
    base::image::Rgba img{w, h, std::vector<uint8_t>(static_cast<size_t>(w) * h * 4)};
    uint8_t* p = img.pixels.data();
    for (uint32_t y = 0; y < h; ++y) {
        const float dy = (static_cast<float>(y) - fh / 2) * s;
        for (uint32_t x = 0; x < w; ++x, p += 4) {
            // Measured from the centre, which gets 0.5. At 0 degrees and a width of 1920, x = 0
            // gives 0, x = 480 gives 0.25 and so table entry 256. As y grows downwards, 135
            // degrees starts at the top right and ends at the bottom left.
            float v = ((static_cast<float>(x) - fw / 2) * c + dy) / d + 0.5f;
            // Rounding can push a corner slightly past either end, and the index below would then
            // leave the table.
            v = std::clamp(v, 0.0f, 1.0f);
            const uint32_t colour = table[static_cast<size_t>(v * k_table_steps)];
            p[0] = static_cast<uint8_t>(colour & 0xFF);
            p[1] = static_cast<uint8_t>((colour >> 8) & 0xFF);
            p[2] = static_cast<uint8_t>((colour >> 16) & 0xFF);
            p[3] = 255;
        }
    }
    return base::image::encode_png(img);
}

base::Result<std::string> generate_wallpaper_png(const std::string& from,
                                                 const std::optional<std::string>& to,
                                                 float angle) {
    const Screen screen = primary_screen();
    auto png = render_gradient_png(from, to, angle, screen.width, screen.height);
    if (!png) {
        return base::err(png.error());
    }
    // There is one file name for solid pictures and one for gradients, so a new picture replaces
    // the last of its sort. The name follows whether a second colour was given, not how the
    // picture came out.
    const auto path = platform::data_subdir("wallpapers") /
                      (to ? looks::k_generated_gradient : looks::k_generated_solid);
    if (auto written = base::write_file_atomic(path, *png); !written) {
        return base::err(written.error());
    }
    const std::string text = path.string();
    // When this fails the new file stays on disk, although the caller gets an error.
    if (auto set = set_wallpaper(text); !set) {
        return base::err(set.error());
    }
    return text;
}

base::Status generate_art_wallpaper(settings::Theme& theme) {
    // Runs from the background colour at the top right to the accent at the bottom left. The theme
    // is changed only after the picture has been written and set, so on failure it keeps its
    // former wallpaper.
    auto path = generate_wallpaper_png(theme.background, theme.accent, 135.0f);
    if (!path) {
        return base::err(path.error());
    }
    theme.wallpaper.kind = "image";
    theme.wallpaper.path = *path;
    return {};
}

// The same inputs must give the same name in every run, or cached pictures are not found again.
// Changing the order, the number format or the separators gives new names to all of them.
std::string filtered_file_name(const std::string& source, const std::string& kind, float strength,
                               const settings::Theme& theme) {
    char strength_text[32];
    // Two decimals decide: strengths of 0.501 and 0.5 share one file.
    std::snprintf(strength_text, sizeof strength_text, "%.2f", static_cast<double>(strength));
    std::string bytes;
    const uint64_t count = 5;
    // Puts the number of parts in front as eight bytes, lowest first; it has to match the list
    // below.
    for (int i = 0; i < 8; ++i) {
        bytes.push_back(static_cast<char>((count >> (8 * i)) & 0xFF));
    }
    for (const std::string& part :
         {source, kind, std::string(strength_text), theme.background, theme.accent}) {
        bytes += part;
        // Ends each part with a byte that valid UTF-8 does not contain, so "ab" with "c" and "a"
        // with "bc" hash differently.
        bytes.push_back(static_cast<char>(0xFF));
    }
    char name[40];
    std::snprintf(name, sizeof name, "filtered-%016llx.jpg",
                  static_cast<unsigned long long>(base::siphash13(bytes)));
    return name;
}

// Returns the source path itself when there is nothing to filter, otherwise the path of the
// filtered JPEG, which is made only if it is not there yet.
base::Result<std::string> filter_wallpaper_image(const settings::LookWallpaper& wall,
                                                 const std::string& source,
                                                 const settings::Theme& theme) {
    const std::string& kind = wall.filter.kind;
    // Written as a negated comparison so that a strength that is not a number also means no
    // filter.
    if (kind.empty() || kind == "none" || !(wall.filter.strength > 0)) {
        return source;
    }
    // Capped before the name is built, so strengths of 1 and above share one file.
    const float s = std::min(wall.filter.strength, 1.0f);
    const auto path =
        platform::data_subdir("wallpapers") / filtered_file_name(source, kind, s, theme);
    std::error_code ec;
    if (std::filesystem::exists(path, ec)) {
        return path.string();
    }

    const Screen screen = primary_screen();
    const double max_w = 2.0 * std::max(screen.width, 800);
    const double max_h = 2.0 * std::max(screen.height, 600);
    base::image::DecodeOptions options;
    options.max_pixels = base::image::k_max_decoded_pixels;
    // A big JPEG comes out of the decoder already reduced, still at least the size the filter
    // reduces it to, so the triangle filter below has less to do.
    options.fit_width = static_cast<uint32_t>(max_w / 2);
    options.fit_height = static_cast<uint32_t>(max_h / 2);
    auto decoded = base::image::decode_file(std::filesystem::u8path(source), options);
    if (!decoded) {
        return base::err("could not read the wallpaper: " + decoded.error());
    }
    base::image::Rgba img = std::move(*decoded);
    uint32_t nw = img.width, nh = img.height;
    // Only ever shrinks, and keeps the proportions. On a 1920 by 1080 screen the limit is 3840 by
    // 2160: a 6000 by 4000 picture has ratios of 0.64 and 0.54, takes the smaller and becomes 3240
    // by 2160. The floor of 1 keeps a very thin picture from rounding to nothing.
    if (img.width > max_w || img.height > max_h) {
        const double r = std::min(max_w / img.width, max_h / img.height);
        nw = static_cast<uint32_t>(std::max(1.0, std::round(img.width * r)));
        nh = static_cast<uint32_t>(std::max(1.0, std::round(img.height * r)));
    }
    if (kind == "blur") {
        // Grows from just above 2 to 20 with the strength.
        const double sigma = s * 18.0 + 2.0;
        // A wide blur leaves nothing finer than a few pixels: it runs on the picture reduced by
        // up to four more, with a blur as much narrower, and the result is enlarged to the size.
        const uint32_t k = std::clamp(static_cast<uint32_t>(sigma / 5.0), 1u, 4u);
        // The reduced picture must keep at least eight pixels a side. At full strength sigma is 20
        // and k is 4, so 3240 by 2160 shrinks to 810 by 540, is blurred with sigma 5 and enlarged
        // again. A strength of 0.5 gives sigma 11 and k 2.
        if (k > 1 && nw >= 8 * k && nh >= 8 * k) {
            // Sides round up, and the blur is scaled by the real width ratio instead of 1 / k.
            // This resize also does the reduction to the size limit, so the picture is not resized
            // twice beforehand.
            base::image::Rgba small =
                base::image::resize_triangle(img, (nw + k - 1) / k, (nh + k - 1) / k);
            base::image::blur_gaussian(small, sigma * small.width / nw);
            img = base::image::resize_triangle(small, nw, nh);
        } else {
            if (nw != img.width || nh != img.height) {
                img = base::image::resize_triangle(img, nw, nh);
            }
            base::image::blur_gaussian(img, sigma);
        }
    } else if (nw != img.width || nh != img.height) {
        img = base::image::resize_triangle(img, nw, nh);
    }

    // Unreadable theme colours fall back to the same pair that pick_backdrop uses.
    const services::Rgb bg =
        services::parse_hex_color(theme.background).value_or(services::Rgb{15, 16, 20});
    const services::Rgb ac =
        services::parse_hex_color(theme.accent).value_or(services::Rgb{23, 147, 209});
    const float bgc[3] = {float(bg.r), float(bg.g), float(bg.b)};
    const float acc[3] = {float(ac.r), float(ac.g), float(ac.b)};
    enum class Op { keep, duotone, greyscale, fade_dark, fade_light, tint };
    // "blur" ends as keep because its work is done by now. An unknown kind does too, and gives a
    // copy that is at most reduced in size.
    const Op op = kind == "duotone"      ? Op::duotone
                  : kind == "greyscale"  ? Op::greyscale
                  : kind == "fade-dark"  ? Op::fade_dark
                  : kind == "fade-light" ? Op::fade_light
                  : kind == "tint"       ? Op::tint
                                         : Op::keep;
    if (op != Op::keep) {
        for (size_t i = 0; i < img.pixels.size(); i += 4) {
            uint8_t* p = &img.pixels[i];
            const float rgb[3] = {float(p[0]), float(p[1]), float(p[2])};
            // Brightness from 0 to 255, taken before the channels of this pixel are overwritten.
            const float lum = 0.2126f * rgb[0] + 0.7152f * rgb[1] + 0.0722f * rgb[2];
            for (int ch = 0; ch < 3; ++ch) {
                const float c = rgb[ch];
                float v = c;
                switch (op) {
                    case Op::duotone:
                        // Dark pixels go to the background colour and bright ones to the accent.
                        // Like greyscale and tint it moves the channel by the fraction s towards
                        // its target, so 1 reaches it.
                        v = c + s * (bgc[ch] + (acc[ch] - bgc[ch]) * lum / 255.0f - c);
                        break;
                    case Op::greyscale:
                        v = c + s * (lum - c);
                        break;
                    case Op::fade_dark:
                        // At full strength 15 percent of the channel remains, so the picture does
                        // not go fully black.
                        v = c * (1.0f - 0.85f * s);
                        break;
                    case Op::fade_light:
                        // The mirror of the dark fade, towards white: at full strength a channel
                        // of 0 becomes 216.
                        v = c + 0.85f * s * (255.0f - c);
                        break;
                    case Op::tint:
                        // Multiplies by the accent and brightens by 1.4 to make up for the loss.
                        // At full strength 200 with an accent channel of 209 gives 229; 255 with
                        // 255 gives 357, which the clamp below brings back to 255.
                        v = c + s * (c * acc[ch] / 255.0f * 1.4f - c);
                        break;
                    case Op::keep:
                        break;
                }
                p[ch] = static_cast<uint8_t>(std::clamp(v, 0.0f, 255.0f));
            }
        }
    }
    // Runs for every kind, as a blurred or merely reduced picture may still carry transparency,
    // and JPEG has no alpha channel.
    for (size_t i = 3; i < img.pixels.size(); i += 4) {
        img.pixels[i] = 255;
    }
    auto jpeg = base::image::encode_jpeg(img, 92);
    if (!jpeg) {
        return base::err(jpeg.error());
    }
    // Written atomically because the next call takes the file's mere existence as a finished
    // result.
    if (auto written = base::write_file_atomic(path, *jpeg); !written) {
        return base::err(written.error());
    }
    return path.string();
}

namespace {

commands::Reply set_wallpaper_image(const commands::Call& call) {
    if (auto r = set_wallpaper(call.args.text("path")); !r) {
        return commands::Reply::error(r.error());
    }
    return {};
}

commands::Reply set_wallpaper_generated(const commands::Call& call) {
    auto path = generate_wallpaper_png(call.args.text("from"), call.args.opt_text("to"),
                                       call.args.f32("angle"));
    if (!path) {
        return commands::Reply::error(path.error());
    }
    // Answers with the written file's path as a JSON string, while set_wallpaper_image has nothing
    // to report on success.
    return base::Json(*path);
}

}  // namespace

base::Status register_setter_owners() {
    static constexpr commands::OwnerEntry k_owners[] = {
        {"set_wallpaper_image", set_wallpaper_image},
        {"set_wallpaper_generated", set_wallpaper_generated},
    };
    return commands::register_owners(k_owners);
}

}  // namespace shell::wallpaper
