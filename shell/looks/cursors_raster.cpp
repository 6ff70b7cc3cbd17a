/*
 * Draws cursor pictures from distance functions and packs them into cursor files or PNG previews.
 * Each role's function tells how far a point on a 32 by 32 design grid lies from the outline,
 * negative inside, and a pixel mixes 16 samples coloured by thresholds that the style sets. For
 * the files, helper threads and the caller take pictures off one shared counter, and packing
 * starts only when all are drawn. Previews use the same renderer at 48 pixels on the calling
 * thread.
 */
#include "shell/looks/cursors_raster.h"

#include <algorithm>
#include <atomic>
#include <cfloat>
#include <cmath>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <thread>

#include "base/codec_bytes.h"
#include "base/image.h"
#include "base/threads.h"
#include "shell/looks/little_endian.h"
#include "shell/services/colour.h"
#include "shell/settings/store.h"

// Every number here is single precision, in the order the drawing rules give it: the pictures
// have to come out the same on every machine.
namespace shell::looks {
namespace {

// ---- primitives ----

float length(float x, float y) {
    return std::sqrt(x * x + y * y);
}

float disc(float x, float y, float cx, float cy, float r) {
    return length(x - cx, y - cy) - r;
}

// Measures from the circle line and not from the centre: radius 10 with half width 2.6 covers
// distances 7.4 to 12.6.
float ring(float x, float y, float cx, float cy, float radius, float half_width) {
    return std::fabs(length(x - cx, y - cy) - radius) - half_width;
}

// The square of the distance to the segment AB: the square root is taken once for a whole
// polygon, which gives the same number, as the square root is monotonic.
float segment_sq(float x, float y, float ax, float ay, float bx, float by) {
    const float pax = x - ax, pay = y - ay;
    const float bax = bx - ax, bay = by - ay;
    // The position of the nearest point along AB, 0 at A and 1 at B, held between them so that
    // points past an end measure to that end. A and B must differ, or this divides zero by zero.
    const float h = std::clamp((pax * bax + pay * bay) / (bax * bax + bay * bay), 0.0f, 1.0f);
    const float dx = pax - bax * h, dy = pay - bay * h;
    return dx * dx + dy * dy;
}

float segment(float x, float y, float ax, float ay, float bx, float by) {
    return std::sqrt(segment_sq(x, y, ax, ay, bx, by));
}

float capsule(float x, float y, float ax, float ay, float bx, float by, float r) {
    return segment(x, y, ax, ay, bx, by) - r;
}

// hx and hy are half sizes with the rounding included. The first term measures inside the box, the
// second outside it and around the corners. At the centre of a box with 7, 7.5 and r 3.5, q is
// -3.5 and -4, so the result is -3.5 - 3.5 = -7, the way to the nearest side.
float rounded_box(float x, float y, float cx, float cy, float hx, float hy, float r) {
    const float qx = std::fabs(x - cx) - hx + r;
    const float qy = std::fabs(y - cy) - hy + r;
    return std::min(std::max(qx, qy), 0.0f) + length(std::max(qx, 0.0f), std::max(qy, 0.0f)) - r;
}

// N counts the numbers, so an outline has N / 2 corners.
template <size_t N>
float polygon(const float (&xy)[N], float x, float y) {
    return polygon_distance(std::span<const float>(xy, N), x, y);
}

// ---- the arrows ----

constexpr float k_sharp[] = {2,     2,     2,     24,    7.6f,  18.6f, 11.4f,
                             27.2f, 15.2f, 25.6f, 11.4f, 17.2f, 19,    17.2f};
// The pointer outlines are x, y pairs that begin with the tip at 2, 2. make_roles gives the same
// point as the hotspot, so moving a tip means changing that too.
constexpr float k_slim[] = {2,  2,     2,     22.5f, 6.4f,  18.2f, 9.6f,
                            26, 12.2f, 24.9f, 9.1f,  17.3f, 15.4f, 17};
constexpr float k_dart[] = {2, 2, 8, 26, 11.2f, 15.6f, 22, 12.4f};
constexpr float k_up[] = {16, 2, 25, 12, 19, 12, 19, 28, 13, 28, 13, 12, 7, 12};

float sharp_arrow(float x, float y) {
    return polygon(k_sharp, x, y);
}
float slim_arrow(float x, float y) {
    return polygon(k_slim, x, y);
}
float dart_arrow(float x, float y) {
    return polygon(k_dart, x, y);
}
float round_arrow(float x, float y) {
    // Shrinks the sharp arrow to 0.86 about the point 8, 14 and then grows it by 1.5 on all sides,
    // which rounds its outer corners. The factor in front turns the result back into design units,
    // so it remains a true distance.
    return 0.86f * sharp_arrow((x - 8) / 0.86f + 8, (y - 14) / 0.86f + 14) - 1.5f;
}

// ---- the other shapes ----

float triangle(float x, float y, float ax, float ay, float bx, float by, float cx, float cy) {
    const float xy[] = {ax, ay, bx, by, cx, cy};
    return polygon(xy, x, y);
}

// Taking the smallest of several distances joins the parts into one shape. The arrow is centred on
// 16, 16, the point it is turned about.
float double_arrow_base(float x, float y) {
    return std::min({capsule(x, y, 16, 8, 16, 24, 1.4f), triangle(x, y, 16, 3, 22, 10, 10, 10),
                     triangle(x, y, 16, 29, 10, 22, 22, 22)});
}

struct Turn {
    float c, s;
};

Turn turn(float degrees) {
    const float theta = degrees * 0.017453292f;
    return {std::cos(theta), std::sin(theta)};
}

// Turns the sample instead of the arrow and measures against the upright one. At 90 degrees the
// point 29, 16 lands on 16, 3, the upper tip, so the arrow appears lying on its side.
float turned_double_arrow(float x, float y, Turn t) {
    const float dx = x - 16, dy = y - 16;
    return double_arrow_base(16 + dx * t.c + dy * t.s, 16 - dx * t.s + dy * t.c);
}

// The four angles' cosines and sines, worked out once rather than at every sample.
const Turn k_turn_0 = turn(0), k_turn_90 = turn(90), k_turn_nwse = turn(-45),
           k_turn_nesw = turn(45);

float wait_shape(float x, float y) {
    float d = ring(x, y, 16, 16, 10, 2.6f);
    // Cuts the ring's upper right quarter away by keeping the distance at 2 or more there; the
    // small disc is then set into the gap. The jump at the cut means this is no longer a true
    // distance, so cull() needs wait_below instead.
    if (x > 16 && y < 16) {
        d = std::max(d, 2.0f);
    }
    return std::min(d, disc(x, y, 23.1f, 8.9f, 2.4f));
}

// A true distance that Wait's never falls below: the ring without its open quarter.
float wait_below(float x, float y) {
    return std::min(ring(x, y, 16, 16, 10, 2.6f), disc(x, y, 23.1f, 8.9f, 2.4f));
}

float crosshair(float x, float y) {
    return std::min({capsule(x, y, 16, 3, 16, 12, 1.3f), capsule(x, y, 16, 20, 16, 29, 1.3f),
                     capsule(x, y, 3, 16, 12, 16, 1.3f), capsule(x, y, 20, 16, 29, 16, 1.3f)});
}

float ibeam(float x, float y) {
    return std::min({capsule(x, y, 16, 6, 16, 26, 1.3f), capsule(x, y, 11.5f, 5, 20.5f, 5, 1.3f),
                     capsule(x, y, 11.5f, 27, 20.5f, 27, 1.3f)});
}

float pen(float x, float y) {
    return std::min(capsule(x, y, 9, 23, 25, 7, 3), triangle(x, y, 4, 28, 6, 20, 12, 26));
}

float no_entry(float x, float y) {
    return std::min(ring(x, y, 16, 16, 10.5f, 2.4f), capsule(x, y, 9, 23, 23, 9, 2.2f));
}

float size_ns(float x, float y) {
    return turned_double_arrow(x, y, k_turn_0);
}
float size_we(float x, float y) {
    return turned_double_arrow(x, y, k_turn_90);
}
float size_nwse(float x, float y) {
    return turned_double_arrow(x, y, k_turn_nwse);
}
float size_nesw(float x, float y) {
    return turned_double_arrow(x, y, k_turn_nesw);
}
float size_all(float x, float y) {
    return std::min(size_ns(x, y), size_we(x, y));
}

float up_arrow(float x, float y) {
    return polygon(k_up, x, y);
}

float hand(float x, float y) {
    return std::min(
        {capsule(x, y, 12, 5, 12, 17, 2.8f), rounded_box(x, y, 16.5f, 22, 7, 7.5f, 3.5f),
         capsule(x, y, 17, 14.5f, 17, 17, 2.5f), capsule(x, y, 21, 15.5f, 21, 18, 2.4f)});
}

float help_badge(float x, float y) {
    return disc(x, y, 24, 23, 4.6f);
}
float busy_badge(float x, float y) {
    return ring(x, y, 24, 24, 5.2f, 1.6f);
}
float pin_badge(float x, float y) {
    return std::min(disc(x, y, 24, 21, 4.4f), triangle(x, y, 20.4f, 23, 27.6f, 23, 24, 30));
}
float person_badge(float x, float y) {
    return std::min(disc(x, y, 24, 19, 3.4f), rounded_box(x, y, 24, 27, 5.5f, 3.5f, 3));
}

using RoleTable = std::array<CursorRole, k_cursor_role_count>;

// One table for each arrow; only the roles drawn with the arrow differ between them. The two
// numbers are the hotspot on the design grid. The order is that of a Windows cursor scheme, and
// cursors.cpp joins the paths in it, so rows must not be rearranged.
constexpr RoleTable make_roles(DistanceFn arrow) {
    return {{
        {"Arrow", arrow, 2, 2, nullptr},
        {"Help", arrow, 2, 2, help_badge},
        {"AppStarting", arrow, 2, 2, busy_badge},
        {"Wait", wait_shape, 16, 16, nullptr, wait_below},
        {"Crosshair", crosshair, 16, 16, nullptr},
        {"IBeam", ibeam, 16, 16, nullptr},
        {"NWPen", pen, 4, 28, nullptr},
        {"No", no_entry, 16, 16, nullptr},
        {"SizeNS", size_ns, 16, 16, nullptr},
        {"SizeWE", size_we, 16, 16, nullptr},
        {"SizeNWSE", size_nwse, 16, 16, nullptr},
        {"SizeNESW", size_nesw, 16, 16, nullptr},
        {"SizeAll", size_all, 16, 16, nullptr},
        {"UpArrow", up_arrow, 16, 2, nullptr},
        {"Hand", hand, 12, 3, nullptr},
        {"Pin", arrow, 2, 2, pin_badge},
        {"Person", arrow, 2, 2, person_badge},
    }};
}

// These tables last as long as the program, so the spans that cursor_roles() hands out, also to
// helper threads, stay valid.
constexpr RoleTable k_sharp_roles = make_roles(sharp_arrow);
constexpr RoleTable k_slim_roles = make_roles(slim_arrow);
constexpr RoleTable k_dart_roles = make_roles(dart_arrow);
constexpr RoleTable k_round_roles = make_roles(round_arrow);

// ---- styles ----

struct Colour {
    float r = 0, g = 0, b = 0;
};

Colour colour(Rgb8 c) {
    return {static_cast<float>(c.r), static_cast<float>(c.g), static_cast<float>(c.b)};
}

constexpr Rgb8 k_white{0xF6, 0xF6, 0xFA};
constexpr Rgb8 k_outline{0x0C, 0x0C, 0x10};
constexpr Rgb8 k_black{0, 0, 0};

// The fill covers what lies deeper than edge_width and the edge the band from there to the
// outline. rim is the weight of the dark line outside, with 0 for none, and overlay colours the
// badge.
struct StyleParams {
    Colour fill;
    float fill_weight = 1;
    Colour edge;
    float edge_width = 2.0f;
    Colour overlay;
    float rim = 0.55f;
    bool glow = false;
};

// A style name not listed here gets the dark look of the last return.
StyleParams style_params(const CursorStyle& s) {
    const Colour tint = colour(s.tint), dark = colour(s.dark);
    if (s.style == "light") {
        return {colour(k_white), 1, tint, 2.0f, tint, 0.55f, false};
    }
    if (s.style == "accent") {
        return {tint, 1, colour(k_outline), 1.1f, colour(k_white), 0, false};
    }
    if (s.style == "outline") {
        // A fill weight of 0.16 leaves the body mostly see-through: a pixel deep inside gets an
        // alpha of 41 out of 255.
        return {tint, 0.16f, tint, 2.0f, tint, 0.5f, false};
    }
    if (s.style == "neon") {
        return {dark, 1, tint, 2.0f, tint, 0, true};
    }
    if (s.style == "contrast") {
        return {colour(k_black), 1, colour(k_white), 2.0f, colour(k_white), 0, false};
    }
    return {dark, 1, tint, 2.0f, tint, 0.55f, false};
}

// Divides the weighted sum by its weight to get the plain colour back. The weight has to be above
// zero, which store_pixel makes sure of.
uint8_t channel(float sum, float weight) {
    return static_cast<uint8_t>(std::clamp(sum / weight, 0.0f, 255.0f));
}

// Scales from the design grid and rounds: 16 becomes 24 in a 48 pixel picture. The upper limit is
// what the file's 16-bit field can hold.
uint32_t hotspot_at(float design, int size) {
    return static_cast<uint32_t>(
        std::clamp(std::round(design * static_cast<float>(size) / 32.0f), 0.0f, 65535.0f));
}

// A 40-byte header, four bytes a pixel and a one-bit mask whose rows are padded to 32 bits. For 48
// that is 40 + 9216 + 384 = 9640. The file's offsets are built from this, so it has to match what
// pack_cursor_file writes.
uint32_t image_bytes(int size) {
    const uint32_t n = static_cast<uint32_t>(size);
    return 40 + n * n * 4 + n * ((n + 31) / 32) * 4;
}

Rgb8 parsed_or(std::string_view text, Rgb8 fallback) {
    auto c = services::parse_hex_color(text);
    return c ? Rgb8{c->r, c->g, c->b} : fallback;
}

void store_pixel(std::vector<uint8_t>& out, int n, int c, int r, float sr, float sg, float sb,
                 float sw) {
    // The factor is one sixteenth, the mean over the samples. A pixel without weight keeps the
    // zeros the buffer started with, which also avoids a division by zero in channel().
    const float a = sw * 0.0625f;
    if (a <= 0) {
        return;
    }
    uint8_t* px =
        &out[(static_cast<size_t>(r) * static_cast<size_t>(n) + static_cast<size_t>(c)) * 4];
    px[0] = channel(sr, sw);
    px[1] = channel(sg, sw);
    px[2] = channel(sb, sw);
    px[3] = static_cast<uint8_t>(std::clamp(std::round(a * 255.0f), 0.0f, 255.0f));
}

// What a pixel's 16 samples are sure to be, from the functions at its centre: all weightless (far
// from everything the style draws), all of the fill, or a mix that needs every sample.
enum class Cull { empty, filled, mixed };

Cull cull(const CursorRole& role, const StyleParams& p, bool shadow, float x, float y,
          float reach) {
    // Beyond this distance outside the shape and the overlay no rule gives a sample weight.
    const float quiet = p.glow ? 3.6f : p.rim > 0 ? 0.9f : 0.0f;
    // The test rests on a distance changing by no more than the way moved, so the value at the
    // centre plus or minus reach bounds every sample. Where the shape breaks that rule, its lower
    // bound is used.
    const DistanceFn shape = role.below ? role.below : role.shape;
    const float t = shape(x, y);
    // No badge counts as one endlessly far away, so the tests on u hold without a special case.
    const float u = role.overlay ? role.overlay(x, y) : FLT_MAX;
    // The shadow's weight runs out at 1.6, as 1 - 0.5 * (1.6 + 0.4) is 0. These limits and the
    // shadow's shift repeat those in render_cursor; changing them in one place alone would lose
    // pixels.
    if (t - reach > quiet && u - reach > quiet &&
        (!shadow || shape(x - 1.4f, y - 1.9f) - reach >= 1.6f)) {
        return Cull::empty;
    }
    // A lower bound says nothing of how deep inside a sample lies.
    if (!role.below && t + reach < -p.edge_width && u - reach > 0) {
        // Each sample then has t below -edge_width and u above 0, which is the plain fill case in
        // render_cursor.
        return Cull::filled;
    }
    return Cull::mixed;
}

}  // namespace

float polygon_distance(std::span<const float> xy, float x, float y) {
    const size_t n = xy.size() / 2;
    float best = FLT_MAX;
    bool inside = false;
    // Walks the edges starting with the one from the last corner to the first, so the outline
    // closes without repeating a point.
    for (size_t i = 0, j = n - 1; i < n; j = i++) {
        const float x0 = xy[2 * j], y0 = xy[2 * j + 1];
        const float x1 = xy[2 * i], y1 = xy[2 * i + 1];
        best = std::min(best, segment_sq(x, y, x0, y0, x1, y1));
        // Counts the edges crossed to the right of the point; an odd number means inside. The
        // first half is true only if the edge's ends lie on different sides of y, so a level edge
        // is skipped before it could divide by zero, and a corner at exactly that height is not
        // counted twice.
        if ((y0 > y) != (y1 > y) && x < (y - y0) * (x1 - x0) / (y1 - y0) + x0) {
            inside = !inside;
        }
    }
    best = std::sqrt(best);
    return inside ? -best : best;
}

float resize_arrow_distance(float x, float y, float degrees) {
    return turned_double_arrow(x, y, turn(degrees));
}

CursorStyle cursor_style_from(const settings::Settings& s) {
    CursorStyle out;
    out.style = s.cursor.style;
    out.shadow = s.cursor.shadow;
    // An empty cursor colour follows the theme's accent. A colour that cannot be parsed gets the
    // fixed fallback, not the accent.
    out.tint =
        parsed_or(s.cursor.color.empty() ? s.theme.accent : s.cursor.color, Rgb8{0x17, 0x93, 0xD1});
    out.dark = parsed_or(s.theme.background, Rgb8{0x0F, 0x10, 0x14});
    out.cursor = s.cursor;
    return out;
}

CursorStyle cursor_style_from_settings() {
    return cursor_style_from(*settings::settings_store().snapshot());
}

// An unknown shape name gets the sharp arrow.
std::span<const CursorRole, k_cursor_role_count> cursor_roles(std::string_view shape) {
    if (shape == "slim") {
        return k_slim_roles;
    }
    if (shape == "dart") {
        return k_dart_roles;
    }
    if (shape == "round") {
        return k_round_roles;
    }
    return k_sharp_roles;
}

// Answers n by n pixels as red, green, blue and alpha, top row first, with the colours not
// multiplied by alpha. s converts pixels to design units, 0.5 for n = 64, so the same outlines
// serve every size.
std::vector<uint8_t> render_cursor(const CursorRole& role, int n, const CursorStyle& style) {
    const StyleParams p = style_params(style);
    const Colour tint = colour(style.tint);
    const Colour outline = colour(k_outline);
    const float s = 32.0f / static_cast<float>(n);
    // How far a sample lies from its pixel's centre at most (0.375 of a pixel both ways), and a
    // little more for the rounding of the two positions.
    const float reach = 0.5304f * s + 0.001f;
    std::vector<uint8_t> out(static_cast<size_t>(n) * static_cast<size_t>(n) * 4, 0);
    for (int r = 0; r < n; ++r) {
        for (int c = 0; c < n; ++c) {
            float sr = 0, sg = 0, sb = 0, sw = 0;
            {
                // Settles most plain pixels with a few evaluations instead of sixteen. It is only
                // a shortcut and has to give the same bytes as sampling would.
                const Cull k = cull(role, p, style.shadow, (static_cast<float>(c) + 0.5f) * s,
                                    (static_cast<float>(r) + 0.5f) * s, reach);
                if (k == Cull::empty) {
                    continue;
                }
                if (k == Cull::filled) {
                    // The sums as the samples would make them, one at a time.
                    for (int k16 = 0; k16 < 16; ++k16) {
                        sr += p.fill_weight * p.fill.r;
                        sg += p.fill_weight * p.fill.g;
                        sb += p.fill_weight * p.fill.b;
                        sw += p.fill_weight;
                    }
                    store_pixel(out, n, c, r, sr, sg, sb, sw);
                    continue;
                }
            }
            for (int i = 0; i < 4; ++i) {
                // The samples lie at 0.125, 0.375, 0.625 and 0.875 of the pixel in both
                // directions, so none falls on its border.
                const float y =
                    ((static_cast<float>(i) + 0.5f) * 0.25f + static_cast<float>(r)) * s;
                for (int j = 0; j < 4; ++j) {
                    const float x =
                        ((static_cast<float>(j) + 0.5f) * 0.25f + static_cast<float>(c)) * s;
                    const float t = role.shape(x, y);
                    const float u = role.overlay ? role.overlay(x, y) : FLT_MAX;
                    Colour col;
                    float w = 0;
                    // The order of the tests is the order of the layers: the badge covers its own
                    // outline, that covers the body and edge, and glow, rim and shadow get only
                    // what is left. With an edge width of 2, a t of -2.5 is fill, -1 is edge and
                    // 0.5 is rim or glow.
                    if (u <= -0.9f) {
                        col = p.overlay;
                        w = 1;
                    } else if (u <= 0) {
                        col = outline;
                        w = 1;
                    } else if (t <= -p.edge_width) {
                        col = p.fill;
                        w = p.fill_weight;
                    } else if (t <= 0) {
                        col = p.edge;
                        w = 1;
                    } else if (p.glow && std::min(t, u) <= 3.6f) {
                        // Fades with the square of the closeness: 0.6 at the outline, 0.15 at
                        // distance 1.8 and nothing at 3.6.
                        const float k = 1 - std::min(t, u) / 3.6f;
                        col = tint;
                        w = 0.6f * (k * k);
                    } else if (p.rim > 0 && (t <= 0.9f || u <= 0.9f)) {
                        col = outline;
                        w = p.rim;
                    } else if (style.shadow) {
                        // Moving the sample up and left makes the shadow fall down and right. Its
                        // colour stays the default black. The weight is 0.32 up to a d of -0.4,
                        // 0.16 at 0.6 and zero from 1.6. Only the main shape is asked, so a badge
                        // casts none.
                        const float d = role.shape(x - 1.4f, y - 1.9f);
                        w = 0.32f * std::clamp(1 - 0.5f * std::max(0.0f, d + 0.4f), 0.0f, 1.0f);
                    }
                    // Colours are summed by weight, so empty samples do not darken an outline:
                    // eight full and eight empty samples give the full colour at alpha 128.
                    sr += w * col.r;
                    sg += w * col.g;
                    sb += w * col.b;
                    sw += w;
                }
            }
            store_pixel(out, n, c, r, sr, sg, sb, sw);
        }
    }
    return out;
}

namespace {

using Images = std::array<std::vector<uint8_t>, k_cursor_sizes.size()>;

// The file of one role from its pictures at the five sizes.
std::string pack_cursor_file(const CursorRole& role, const Images& images) {
    std::string out;
    out.reserve(6 + 16 * k_cursor_sizes.size() + [] {
        size_t n = 0;
        for (int size : k_cursor_sizes) {
            n += image_bytes(size);
        }
        return n;
    }());
    // The file header: a reserved zero, type 2 for a cursor and the number of pictures.
    put_u16(out, 0);
    put_u16(out, 2);
    put_u16(out, static_cast<uint32_t>(k_cursor_sizes.size()));
    // The first picture starts behind the 6-byte header and one 16-byte directory entry for each
    // size.
    uint32_t offset = 6 + 16 * static_cast<uint32_t>(k_cursor_sizes.size());
    for (int size : k_cursor_sizes) {
        // Width and height have one byte each; 256 would be stored as 0, which the format reads as
        // 256.
        out += static_cast<char>(size);
        out += static_cast<char>(size);
        out += '\0';
        out += '\0';
        // In a cursor these two fields hold the hotspot, where an icon has its planes and bit
        // depth.
        put_u16(out, hotspot_at(role.hot_x, size));
        put_u16(out, hotspot_at(role.hot_y, size));
        put_u32(out, image_bytes(size));
        put_u32(out, offset);
        offset += image_bytes(size);
    }
    for (size_t k = 0; k < k_cursor_sizes.size(); ++k) {
        const uint32_t n = static_cast<uint32_t>(k_cursor_sizes[k]);
        put_u32(out, 40);
        put_u32(out, n);
        // The height is doubled, as the format counts the colour rows and the mask rows together.
        put_u32(out, 2 * n);
        put_u16(out, 1);
        put_u16(out, 32);
        // The six remaining header fields, 24 bytes that complete the 40.
        for (int z = 0; z < 6; ++z) {
            put_u32(out, 0);
        }
        const auto& pixels = images[k];
        // Bitmap rows are stored from the bottom up. The test lowers row before the body uses it,
        // so the unsigned counter runs from n - 1 to 0 without wrapping inside the loop.
        for (uint32_t row = n; row-- > 0;) {
            for (uint32_t col = 0; col < n; ++col) {
                const uint8_t* px = &pixels[(row * n + col) * 4];
                // The file wants blue first, while the renderer puts red first.
                out += static_cast<char>(px[2]);
                out += static_cast<char>(px[1]);
                out += static_cast<char>(px[0]);
                out += static_cast<char>(px[3]);
            }
        }
        // An all-zero mask hides nothing and leaves transparency to the alpha channel. It still
        // has to be there, as image_bytes counts it.
        out.append(static_cast<size_t>(n) * ((n + 31) / 32) * 4, '\0');
    }
    return out;
}

}  // namespace

std::string encode_cursor_file(const CursorRole& role, const CursorStyle& style) {
    Images images;
    for (size_t k = 0; k < k_cursor_sizes.size(); ++k) {
        images[k] = render_cursor(role, k_cursor_sizes[k], style);
    }
    return pack_cursor_file(role, images);
}

namespace {

constexpr size_t k_picture_count = k_cursor_role_count * k_cursor_sizes.size();

// Shared by the caller and its helpers. The counter gives each picture to one thread, so the slots
// in images need no lock; only done does. The style is a copy, but roles is a view whose table has
// to outlive the work.
struct EncodeJob {
    std::span<const CursorRole, k_cursor_role_count> roles;
    CursorStyle style;
    std::array<Images, k_cursor_role_count> images;
    std::atomic<size_t> next{0};
    std::mutex lock;
    std::condition_variable finished;
    size_t done = 0;  // under lock

    EncodeJob(std::span<const CursorRole, k_cursor_role_count> r, const CursorStyle& s)
        : roles(r), style(s) {}

    // Takes pictures until none is left, the biggest size of every role first so the last ones
    // taken are small; whoever finishes the last one wakes the caller.
    void work() {
        for (size_t i = next++; i < k_picture_count; i = next++) {
            // The first seventeen numbers are the last size of every role, number 17 starts on the
            // size before it, and so on.
            const size_t size = k_cursor_sizes.size() - 1 - i / k_cursor_role_count;
            const size_t role = i % k_cursor_role_count;
            images[role][size] = render_cursor(roles[role], k_cursor_sizes[size], style);
            // Counted only after the picture is stored. The lock also makes the finished pixels
            // visible to the caller that waits on it.
            std::lock_guard g(lock);
            if (++done == k_picture_count) {
                finished.notify_all();
            }
        }
    }
};

}  // namespace

unsigned cursor_file_helpers() {
    // One core is left for the caller, which draws too: 8 cores give 7 helpers and 32 give 15. An
    // unknown count is reported as 0 and gives none.
    const unsigned cores = std::thread::hardware_concurrency();
    return cores > 1 ? std::min(cores - 1, 15u) : 0;
}

std::array<std::string, k_cursor_role_count> encode_cursor_files(
    std::span<const CursorRole, k_cursor_role_count> roles, const CursorStyle& style,
    unsigned helpers) {
    // Shared ownership, because a helper may get its turn only after the caller has returned. It
    // then finds the counter used up and leaves, but the job must still exist.
    auto job = std::make_shared<EncodeJob>(roles, style);
    for (unsigned h = 0; h < helpers; ++h) {
        base::spawn_blocking([job] { job->work(); });
    }
    // The caller draws as well, so the files get done even if no helper ever starts.
    job->work();
    std::unique_lock g(job->lock);
    // Running out of pictures to take is not the end, as helpers may still be drawing theirs. The
    // condition also covers a last picture finished before the wait began.
    job->finished.wait(g, [&] { return job->done == k_picture_count; });
    std::array<std::string, k_cursor_role_count> files;
    for (size_t i = 0; i < k_cursor_role_count; ++i) {
        files[i] = pack_cursor_file(roles[i], job->images[i]);
    }
    return files;
}

base::Result<CursorPreviews> cursor_preview_images(const CursorStyle& style) {
    CursorPreviews out;
    // The previews keep the order of the role table. The first picture that cannot be encoded ends
    // the whole answer with its error instead of a shorter list.
    for (const CursorRole& role : cursor_roles(style.cursor.shape)) {
        base::image::Rgba img;
        img.width = 48;
        img.height = 48;
        img.pixels = render_cursor(role, 48, style);
        auto png = base::image::encode_png(img);
        if (!png) {
            return base::err(png.error());
        }
        out.emplace_back(std::string(role.name),
                         "data:image/png;base64," + base::base64_encode(*png));
    }
    return out;
}

base::Result<CursorPreviews> cursor_preview_images() {
    return cursor_preview_images(cursor_style_from_settings());
}

}  // namespace shell::looks
