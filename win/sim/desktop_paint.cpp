/*
 * Paints what one monitor's desktop shows: a background colour with a picture laid over it. The
 * compose function fills an opaque canvas the size of the monitor, asks place_picture for the
 * picture's size and offset in that monitor's coordinates, resizes the picture if needed and
 * blends it in with blit, which does the cropping. The colour it takes is packed the way
 * parse_background packs it, red in bits 16 to 23 and blue lowest. A separate painter computes a
 * default picture from formulas, sharing the rows among threads.
 */
#include "win/sim/desktop_paint.h"

#include <algorithm>
#include <cmath>
#include <sstream>
#include <system_error>
#include <thread>
#include <tuple>
#include <vector>

namespace win::sim::desktop {
namespace {

using base::image::Rgba;

constexpr int32_t k_center = 0;
constexpr int32_t k_tile = 1;
constexpr int32_t k_stretch = 2;
constexpr int32_t k_fit = 3;
constexpr int32_t k_span = 5;

// An inverted rectangle counts as empty, so later casts to uint32_t can't turn a negative size
// into a huge one.
int32_t width_of(const Rect& r) {
    return std::max(r.right - r.left, 0);
}
int32_t height_of(const Rect& r) {
    return std::max(r.bottom - r.top, 0);
}

// The picture scaled to cover (or, for fit, to lie inside) a box, centred on it.
Placement scaled_into(uint32_t pw, uint32_t ph, int32_t bw, int32_t bh, bool cover) {
    const double sx = static_cast<double>(bw) / pw;
    const double sy = static_cast<double>(bh) / ph;
    // The larger ratio leaves no gap but overhangs, the smaller shows the whole picture. For
    // 1000x500 in 800x600 the ratios are 0.8 and 1.2: cover gives 1200x600 at x = -200, fit gives
    // 800x400 at y = 100.
    const double s = cover ? std::max(sx, sy) : std::min(sx, sy);
    // At least one pixel remains in each direction, even for a very thin picture or an empty box.
    const auto w = static_cast<uint32_t>(std::max(1.0, std::round(pw * s)));
    const auto h = static_cast<uint32_t>(std::max(1.0, std::round(ph * s)));
    return {(bw - static_cast<int32_t>(w)) / 2, (bh - static_cast<int32_t>(h)) / 2, w, h};
}

// Copies src onto dst at (x, y), cropped to dst; the picture's alpha blends it with what lies
// under it.
void blit(Rgba& dst, const Rgba& src, int32_t x, int32_t y) {
    const int32_t x0 = std::max(x, 0);
    const int32_t y0 = std::max(y, 0);
    // The sum is taken in 64 bits so that a large width can't overflow before it is cut to the
    // canvas.
    const int32_t x1 = std::min<int64_t>(x + int64_t{src.width}, dst.width);
    const int32_t y1 = std::min<int64_t>(y + int64_t{src.height}, dst.height);
    for (int32_t row = y0; row < y1; ++row) {
        const uint8_t* s = &src.pixels[(size_t(row - y) * src.width + size_t(x0 - x)) * 4];
        uint8_t* d = &dst.pixels[(size_t(row) * dst.width + size_t(x0)) * 4];
        for (int32_t col = x0; col < x1; ++col, s += 4, d += 4) {
            const unsigned a = s[3];
            for (int c = 0; c < 3; ++c) {
                // Adding 127 rounds the division to nearest: 200 over 100 at alpha 128 gives 150.
                // Alpha 255 yields the source exactly and 0 leaves the canvas as it was. The
                // canvas alpha is not written.
                d[c] = static_cast<uint8_t>((s[c] * a + d[c] * (255 - a) + 127) / 255);
            }
        }
    }
}

}  // namespace

Placement place_picture(int32_t position, uint32_t pw, uint32_t ph, const Rect& monitor,
                        const Rect& all_monitors) {
    const int32_t mw = width_of(monitor);
    const int32_t mh = height_of(monitor);
    // Must come before the scaling, which divides by both sizes.
    if (pw == 0 || ph == 0) {
        return {};
    }
    switch (position) {
        case k_center:
            return {(mw - static_cast<int32_t>(pw)) / 2, (mh - static_cast<int32_t>(ph)) / 2, pw,
                    ph};
        case k_tile:
            return {0, 0, pw, ph};
        case k_stretch:
            return {0, 0, static_cast<uint32_t>(mw), static_cast<uint32_t>(mh)};
        case k_fit:
            return scaled_into(pw, ph, mw, mh, false);
        case k_span: {
            Placement p =
                scaled_into(pw, ph, width_of(all_monitors), height_of(all_monitors), true);
            // The offset so far is relative to the whole desktop; this shifts it to the monitor.
            // With the desktop starting at 0 and the monitor at 1920, a 3840-wide picture that
            // fits exactly lands at -1920, so the monitor shows its right half.
            p.x += all_monitors.left - monitor.left;
            p.y += all_monitors.top - monitor.top;
            return p;
        }
        // Any other position value fills the monitor, cropping the overhang evenly on both sides.
        default:
            return scaled_into(pw, ph, mw, mh, true);
    }
}

Rgba compose(const Rgba& picture, int32_t position, const Rect& monitor, const Rect& all_monitors,
             uint32_t background) {
    Rgba out;
    out.width = static_cast<uint32_t>(width_of(monitor));
    out.height = static_cast<uint32_t>(height_of(monitor));
    out.pixels.resize(size_t(out.width) * out.height * 4);
    for (size_t i = 0; i < out.pixels.size(); i += 4) {
        out.pixels[i] = static_cast<uint8_t>(background >> 16);
        out.pixels[i + 1] = static_cast<uint8_t>(background >> 8);
        out.pixels[i + 2] = static_cast<uint8_t>(background);
        out.pixels[i + 3] = 255;
    }
    const Placement p =
        place_picture(position, picture.width, picture.height, monitor, all_monitors);
    // Leaves the plain background when there is nothing to draw. The tiling loops also rely on it,
    // since a zero step would never end.
    if (p.width == 0 || p.height == 0 || out.width == 0 || out.height == 0) {
        return out;
    }
    Rgba shown = picture;
    if (p.width != picture.width || p.height != picture.height) {
        shown = base::image::resize_triangle(picture, p.width, p.height);
    }
    if (position == k_tile) {
        for (uint32_t y = 0; y < out.height; y += p.height) {
            for (uint32_t x = 0; x < out.width; x += p.width) {
                blit(out, shown, static_cast<int32_t>(x), static_cast<int32_t>(y));
            }
        }
    } else {
        blit(out, shown, p.x, p.y);
    }
    for (size_t i = 3; i < out.pixels.size(); i += 4) {
        out.pixels[i] = 255;
    }
    return out;
}

std::optional<uint32_t> parse_background(const std::string& text) {
    std::istringstream in(text);
    int r = -1, g = -1, b = -1;
    std::string rest;
    // The read into rest must fail: it rejects "1 2 3 4" and "1 2 3x" but lets trailing spaces
    // pass. "10 20 30" gives 0x0A141E.
    if (!(in >> r >> g >> b) || (in >> rest) || r < 0 || r > 255 || g < 0 || g > 255 || b < 0 ||
        b > 255) {
        return std::nullopt;
    }
    return (uint32_t(r) << 16) | (uint32_t(g) << 8) | uint32_t(b);
}

}  // namespace win::sim::desktop

namespace win::sim::desktop {

Rgba first_wallpaper(uint32_t width, uint32_t height) {
    Rgba out{width, height, std::vector<uint8_t>(size_t(width) * height * 4)};
    // A deep blue sweep with two soft light bands crossing it, so the first desktop shows a
    // picture of the machine's own rather than a flat colour.
    auto rows = [&out, width, height](uint32_t from, uint32_t to) {
        for (uint32_t y = from; y < to; ++y) {
            for (uint32_t x = 0; x < width; ++x) {
                const double u = (x + 0.5) / width;
                const double v = (y + 0.5) / height;
                double r = 10 + 30 * u;
                double g = 30 + 60 * (1 - v);
                double b = 90 + 120 * (0.5 * u + 0.5 * (1 - v));
                for (const auto& [slope, offset, strength] :
                     {std::tuple{0.55, 0.35, 90.0}, std::tuple{-0.4, 0.75, 60.0}}) {
                    // Vertical distance from the band's sloping centre line, in fractions of the
                    // height. The glow is at full strength there and falls to about 8% at a
                    // distance of 0.1.
                    const double d = v - (offset + slope * (u - 0.5));
                    const double glow = strength * std::exp(-d * d / 0.004);
                    r += glow * 0.6;
                    g += glow * 0.8;
                    b += glow;
                }
                uint8_t* p = &out.pixels[(size_t(y) * width + x) * 4];
                // Where the bands cross, blue reaches about 320, and converting an out-of-range
                // double to uint8_t is undefined, hence the clamp.
                p[0] = static_cast<uint8_t>(std::clamp(r, 0.0, 255.0));
                p[1] = static_cast<uint8_t>(std::clamp(g, 0.0, 255.0));
                p[2] = static_cast<uint8_t>(std::clamp(b, 0.0, 255.0));
                p[3] = 255;
            }
        }
    };
    // Painted while the first start of a machine waits for it: its bands of rows at once, each
    // pixel computed as it would be alone.
    constexpr uint32_t k_bands = 4;
    std::vector<std::thread> helpers;
    // Rounded up so that four bands cover every row: height 10 gives bands of 3, 3, 3 and 1. The
    // bands don't overlap, so the threads write to out without a lock.
    const uint32_t band = (height + k_bands - 1) / k_bands;
    for (uint32_t from = band; from < height; from += band) {
        try {
            helpers.emplace_back(rows, from, std::min(height, from + band));
        } catch (const std::system_error&) {
            // If a thread can't be started, its band is painted here instead, so the picture is
            // still complete.
            rows(from, std::min(height, from + band));
        }
    }
    // The calling thread takes the first band itself, which is why the loop starts at the second.
    rows(0, std::min(height, band));
    // Helpers write through a reference to out, so all must finish before it is returned;
    // destroying an unjoined thread would also end the process.
    for (auto& t : helpers) {
        t.join();
    }
    return out;
}

}  // namespace win::sim::desktop
