/*
 * Turns a picture into a few theme colours and a small preview, doing the colour arithmetic in
 * L*a*b*, where distance follows seen difference better than in sRGB. look_picture is the centre:
 * it decodes a file, clusters a sample of its pixels while a second thread makes the JPEG, derives
 * the suggested colours from the clusters and keeps the result in one shared slot under a mutex.
 * image_palette takes its palette from there, and the palette_of command answers with it as JSON,
 * whose fields the codec tables choose.
 */
#include "shell/looks/palette.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <memory>
#include <mutex>
#include <optional>
#include <thread>

#include "base/file.h"
#include "base/image.h"
#include "base/siphash.h"
#include "base/threads.h"
#include "shell/commands/commands.h"

namespace shell::looks {
namespace {

using base::codec::field;
using base::codec::table;
using base::codec::Table;

// Its address goes into each codec table, as the way to make a record with its member defaults.
template <class R>
R default_of() {
    return R{};
}

constexpr float k_pi = 3.1415927f;
constexpr float k_epsilon = 0.008856452f;  // 216 / 24389
constexpr float k_kappa = 903.2963f;       // 24389 / 27
constexpr float k_white_x = 0.95047f;
constexpr float k_white_z = 1.08883f;

// Undoes the sRGB curve, so that the matrix in srgb_to_lab works on amounts of light. Callers mask
// the value to 0 to 255; 128 gives about 0.216, not 0.5.
float to_linear(uint32_t byte) {
    const float c = static_cast<float>(byte) / 255.0f;
    return c <= 0.04045f ? c / 12.92f : std::pow((c + 0.055f) / 1.055f, 2.4f);
}

// The cube root is infinitely steep at zero, so small values take a straight line instead. The two
// pieces meet at k_epsilon, where the line gives (8 + 16) / 116, about 0.207, and so does the cube
// root.
float lab_f(float t) {
    return t > k_epsilon ? std::cbrt(t) : (k_kappa * t + 16.0f) / 116.0f;
}

// The cube, not t itself, is compared with k_epsilon, because that limit applies to the value
// lab_f started from.
float lab_f_inverse(float t) {
    const float cube = t * t * t;
    return cube > k_epsilon ? cube : (116.0f * t - 16.0f) / k_kappa;
}

// L*a*b* can name colours that sRGB can't show, so the result is clamped before the cast:
// converting a negative float to an unsigned integer is undefined. Negative input takes the
// straight branch and never reaches pow, which would give NaN.
uint32_t to_byte(float linear) {
    const float c =
        linear <= 0.0031308f ? 12.92f * linear : 1.055f * std::pow(linear, 0.41666666f) - 0.055f;
    return static_cast<uint32_t>(std::clamp(std::round(c * 255.0f), 0.0f, 255.0f));
}

float degrees(float radians) {
    return radians * 180.0f / k_pi;
}

float radians(float degrees) {
    return degrees * k_pi / 180.0f;
}

// Brings atan2's -180 to 180 into 0 to 360, so b -1 with a 0 gives 270 rather than -90. A pure
// grey has no hue and gets 0, which the mean hue in delta_e_2000 relies on.
float hue(float b, float a) {
    if (a == 0.0f && b == 0.0f)
        return 0.0f;
    const float h = degrees(std::atan2(b, a));
    return h < 0.0f ? h + 360.0f : h;
}

// The root is left out: it would not change which centre is nearest, and the seeding in
// kmeans_palette wants the squared distance as its weight.
float distance2(const Lab& p, const Lab& c) {
    const float dl = p.l - c.l, da = p.a - c.a, db = p.b - c.b;
    return dl * dl + da * da + db * db;
}

uint32_t packed(const services::Pixel& p) {
    return p[0] | static_cast<uint32_t>(p[1]) << 8 | static_cast<uint32_t>(p[2]) << 16;
}

// The nearest centre by squared distance; the lower index wins a tie.
size_t nearest(const Lab& p, const std::vector<Lab>& centres) {
    size_t best = 0;
    // Reads centres[0] unchecked, so there must be at least one centre; kmeans_palette places one
    // before it calls assign.
    float best_d = distance2(p, centres[0]);
    for (size_t c = 1; c < centres.size(); ++c) {
        const float d = distance2(p, centres[c]);
        if (d < best_d) {
            best_d = d;
            best = c;
        }
    }
    return best;
}

// Returns the index of each pixel's nearest centre and refills counts from zero, so counts matches
// the returned owners and adds up to the number of pixels.
std::vector<size_t> assign(const std::vector<Lab>& labs, const std::vector<Lab>& centres,
                           std::vector<size_t>& counts) {
    std::vector<size_t> owner(labs.size());
    counts.assign(centres.size(), 0);
    for (size_t i = 0; i < labs.size(); ++i) {
        owner[i] = nearest(labs[i], centres);
        ++counts[owner[i]];
    }
    return owner;
}

std::string from_lab(float l, float a, float b) {
    return hex_colour(lab_to_srgb({l, a, b}));
}

}  // namespace

// The unnamed pointer only selects the overload by type and is never read. The table is built on
// the first call and shared from then on.
const Table& codec_table(const PaletteCluster*) {
    static const Table t = table<PaletteCluster>("PaletteCluster", &default_of<PaletteCluster>,
                                                 {
                                                     field<&PaletteCluster::hex>("hex"),
                                                     field<&PaletteCluster::weight>("weight"),
                                                 });
    return t;
}

const Table& codec_table(const SuggestedColours*) {
    static const Table t =
        table<SuggestedColours>("SuggestedColours", &default_of<SuggestedColours>,
                                {
                                    field<&SuggestedColours::accent>("accent"),
                                    field<&SuggestedColours::background>("background"),
                                    field<&SuggestedColours::surface>("surface"),
                                    field<&SuggestedColours::foreground>("foreground"),
                                    field<&SuggestedColours::muted>("muted"),
                                    field<&SuggestedColours::border>("border"),
                                });
    return t;
}

const Table& codec_table(const Palette*) {
    static const Table t = table<Palette>("Palette", &default_of<Palette>,
                                          {
                                              field<&Palette::clusters>("clusters"),
                                              field<&Palette::suggested>("suggested"),
                                          });
    return t;
}

Lab srgb_to_lab(uint32_t colour) {
    const float r = to_linear(colour & 0xFF);
    const float g = to_linear(colour >> 8 & 0xFF);
    const float b = to_linear(colour >> 16 & 0xFF);
    // Dividing x and z by the white point puts white at l 100 with a and b near zero. The y row
    // already adds up to 1 and needs no division.
    const float x = (0.4124564f * r + 0.3575761f * g + 0.1804375f * b) / k_white_x;
    const float y = 0.2126729f * r + 0.7151522f * g + 0.072175f * b;
    const float z = (0.0193339f * r + 0.119192f * g + 0.9503041f * b) / k_white_z;
    const float fx = lab_f(x), fy = lab_f(y), fz = lab_f(z);
    return {116.0f * fy - 16.0f, 500.0f * (fx - fy), 200.0f * (fy - fz)};
}

// Runs the steps of srgb_to_lab backwards. A colour outside sRGB is cut off channel by channel in
// to_byte, so converting it back can give a different L*a*b* value.
uint32_t lab_to_srgb(Lab lab) {
    const float fy = (lab.l + 16.0f) / 116.0f;
    const float fx = lab.a / 500.0f + fy;
    const float fz = fy - lab.b / 200.0f;
    const float x = lab_f_inverse(fx) * k_white_x;
    const float y = lab_f_inverse(fy);
    const float z = lab_f_inverse(fz) * k_white_z;
    const float r = 3.2404542f * x - 1.5371385f * y - 0.4985314f * z;
    const float g = -0.969266f * x + 1.8760108f * y + 0.041556f * z;
    const float b = 0.0556434f * x - 0.2040259f * y + 1.0572252f * z;
    return to_byte(r) | to_byte(g) << 8 | to_byte(b) << 16;
}

float delta_e_2000(Lab p, Lab q) {
    constexpr float k_25_7 = 6103515625.0f;
    const float c1 = std::sqrt(p.a * p.a + p.b * p.b);
    const float c2 = std::sqrt(q.a * q.a + q.b * q.b);
    const float c_bar = (c1 + c2) / 2.0f;
    const float c_bar7 = std::pow(c_bar, 7.0f);
    // Stretches the a axis for dull colours: g is 0.5 at zero chroma, about 0.146 at a mean chroma
    // of 25 and close to 0 for vivid ones.
    const float g = 0.5f * (1.0f - std::sqrt(c_bar7 / (c_bar7 + k_25_7)));
    const float a1 = (1.0f + g) * p.a, a2 = (1.0f + g) * q.a;
    const float c1p = std::sqrt(a1 * a1 + p.b * p.b);
    const float c2p = std::sqrt(a2 * a2 + q.b * q.b);
    const float h1 = hue(p.b, a1), h2 = hue(q.b, a2);
    const float dl = q.l - p.l;
    const float dc = c2p - c1p;
    const float chroma_product = c1p * c2p;
    float dh = 0.0f;
    if (chroma_product != 0.0f) {
        // Goes the short way round the hue circle: from 350 to 10 the plain difference is -340,
        // which becomes 20. If either colour is grey the product is zero and dh stays 0.
        dh = h2 - h1;
        if (dh > 180.0f)
            dh -= 360.0f;
        else if (dh < -180.0f)
            dh += 360.0f;
    }
    const float d_big_h = 2.0f * std::sqrt(chroma_product) * std::sin(radians(dh / 2.0f));
    const float l_bar = (p.l + q.l) / 2.0f;
    const float cp_bar = (c1p + c2p) / 2.0f;
    float h_bar = h1 + h2;
    if (chroma_product != 0.0f) {
        // The mean hue must lie on the short arc too. For 350 and 30 the sum 380 gives 10, where a
        // plain mean would give 190; for 300 and 20 the sum 320 gives 340. With a grey the bare
        // sum is kept, since the grey adds 0 and the other hue is left.
        if (std::abs(h1 - h2) <= 180.0f)
            h_bar = (h1 + h2) / 2.0f;
        else if (h1 + h2 < 360.0f)
            h_bar = (h1 + h2 + 360.0f) / 2.0f;
        else
            h_bar = (h1 + h2 - 360.0f) / 2.0f;
    }
    const float t = 1.0f - 0.17f * std::cos(radians(h_bar - 30.0f)) +
                    0.24f * std::cos(radians(2.0f * h_bar)) +
                    0.32f * std::cos(radians(3.0f * h_bar + 6.0f)) -
                    0.20f * std::cos(radians(4.0f * h_bar - 63.0f));
    // A bell around hue 275, in the blues, where chroma and hue differences influence each other
    // through r_t. d_theta is 30 at 275 and only about 0.55 at 325.
    const float turn = (h_bar - 275.0f) / 25.0f;
    const float d_theta = 30.0f * std::exp(-(turn * turn));
    const float l50 = (l_bar - 50.0f) * (l_bar - 50.0f);
    // Lightness differences count in full at a mean of 50, where s_l is 1, and less towards the
    // ends: at 0 or 100 it is about 1.75.
    const float s_l = 1.0f + 0.015f * l50 / std::sqrt(20.0f + l50);
    const float s_c = 1.0f + 0.045f * cp_bar;
    const float s_h = 1.0f + 0.015f * cp_bar * t;
    const float cp_bar7 = std::pow(cp_bar, 7.0f);
    const float r_t =
        -std::sin(radians(2.0f * d_theta)) * 2.0f * std::sqrt(cp_bar7 / (cp_bar7 + k_25_7));
    const float tl = dl / s_l, tc = dc / s_c, th = d_big_h / s_h;
    return std::sqrt(tl * tl + tc * tc + th * th + r_t * tc * th);
}

std::string hex_colour(uint32_t colour) {
    // Exactly the hash, six digits and the terminator. The masks hold each channel to two digits,
    // so nothing is cut off.
    char text[8];
    std::snprintf(text, sizeof text, "#%02x%02x%02x", colour & 0xFF, colour >> 8 & 0xFF,
                  colour >> 16 & 0xFF);
    return text;
}

std::vector<PaletteCluster> kmeans_palette(std::span<const services::Pixel> pixels, size_t k,
                                           int iterations) {
    const size_t n = pixels.size();
    if (n == 0 || k == 0)
        return {};
    std::vector<Lab> labs;
    labs.reserve(n);
    for (const auto& p : pixels)
        labs.push_back(srgb_to_lab(packed(p)));

    // k-means++ from a fixed state: the same pixels always seed the same centres.
    std::vector<Lab> centres{labs[n / 2]};
    // Unsigned arithmetic wraps at 64 bits, so the sequence that starts here is the same on each
    // run.
    uint64_t state = 0x9e3779b97f4a7c15ull;
    std::vector<float> nearest_d(n);
    // Each turn adds one centre, drawn with a chance in proportion to a pixel's squared distance
    // from its nearest centre so far, so colours not yet covered are favoured. The number of
    // centres is capped at the number of pixels.
    while (centres.size() < std::min(k, n)) {
        float total = 0.0f;
        for (size_t i = 0; i < n; ++i) {
            float d = distance2(labs[i], centres[0]);
            for (size_t c = 1; c < centres.size(); ++c)
                d = std::min(d, distance2(labs[i], centres[c]));
            nearest_d[i] = d;
            total += d;
        }
        // Each pixel already lies on a centre, as in a picture of one colour. Another seed would
        // add nothing, so there may be fewer than k centres.
        if (total <= 0.0f)
            break;
        state = state * 0x5851f42d4c957f2dull + 0x14057b7ef767814full;
        // The shift leaves 31 bits and the factor is about 2 to the power -31, so u runs from 0 to
        // 1.
        const float u = static_cast<float>(state >> 33) * 4.6566129e-10f;
        float r = u * total;
        size_t pick = 0;
        // Walks along the distances until the draw is used up. With distances 0, 4, 1, 5 and u
        // 0.45, r starts at 4.5 and goes 4.5, 0.5, -0.5, so pixel 2 is picked. If rounding leaves
        // r above zero to the end, pixel 0 stands.
        for (size_t i = 0; i < n; ++i) {
            r -= nearest_d[i];
            if (r <= 0.0f) {
                pick = i;
                break;
            }
        }
        centres.push_back(labs[pick]);
    }

    // With no rounds at all, the seeds alone decide which pixels each cluster counts.
    std::vector<size_t> counts;
    std::vector<size_t> owner = assign(labs, centres, counts);
    for (int round = 0; round < iterations; ++round) {
        // Round 0 uses the assignment made above. The centres move after the counting, so the
        // final weights belong to the assignment that the last means were taken from.
        if (round > 0)
            owner = assign(labs, centres, counts);
        std::vector<Lab> sums(centres.size());
        for (size_t i = 0; i < n; ++i) {
            Lab& s = sums[owner[i]];
            s.l += labs[i].l;
            s.a += labs[i].a;
            s.b += labs[i].b;
        }
        for (size_t c = 0; c < centres.size(); ++c) {
            // A centre without pixels stays where it is, as its mean would be a division by zero.
            // It may still win pixels in a later round.
            if (counts[c] == 0)
                continue;
            const auto count = static_cast<float>(counts[c]);
            centres[c] = {sums[c].l / count, sums[c].a / count, sums[c].b / count};
        }
    }

    std::vector<PaletteCluster> out;
    for (size_t c = 0; c < centres.size(); ++c) {
        if (counts[c] == 0)
            continue;
        const Lab& centre = centres[c];
        out.push_back({hex_colour(lab_to_srgb(centre)),
                       static_cast<float>(counts[c]) / static_cast<float>(n), centre.l, centre.a,
                       centre.b});
    }
    std::stable_sort(out.begin(), out.end(), [](const PaletteCluster& x, const PaletteCluster& y) {
        return x.weight > y.weight;
    });
    return out;
}

SuggestedColours suggest_colours(const std::vector<PaletteCluster>& clusters) {
    // No clusters give six empty strings; past this point front() is valid.
    if (clusters.empty())
        return {};
    // The most colourful of the mid-light clusters, a heavy one preferred.
    const PaletteCluster* accent = nullptr;
    float best = 0.0f;
    for (const auto& c : clusters) {
        if (!(c.l > 30.0f && c.l < 85.0f))
            continue;
        // The low power lets a small vivid cluster beat a large dull one: weight 0.05 with chroma
        // 50 scores about 20, weight 0.5 with chroma 20 about 16. On equal scores the later
        // cluster wins.
        const float score = std::pow(c.weight, 0.3f) * std::sqrt(c.a * c.a + c.b * c.b);
        if (!accent || score >= best) {
            accent = &c;
            best = score;
        }
    }
    // Without a mid-light cluster, as in a nearly black picture, the first one is used, which is
    // the heaviest in the order kmeans_palette returns. The clamp below still brings its lightness
    // into 55 to 75.
    if (!accent)
        accent = &clusters.front();
    const PaletteCluster* base = &clusters.front();
    for (const auto& c : clusters)
        if (c.l < base->l)
            base = &c;
    // The surfaces keep only the darkest cluster's hue, at fixed lightness.
    const auto tinted = [&](float l, float scale) {
        return from_lab(l, base->a * scale, base->b * scale);
    };
    // Filled by position, so the order must stay that of SuggestedColours: accent, background,
    // surface, foreground, muted, border.
    return {from_lab(std::clamp(accent->l, 55.0f, 75.0f), accent->a, accent->b),
            tinted(7.0f, 0.35f),
            tinted(12.0f, 0.35f),
            tinted(92.0f, 0.08f),
            tinted(60.0f, 0.15f),
            tinted(22.0f, 0.3f)};
}

namespace {

// The preview's reduced decode is at least twice 480 x 300, which the palette's 96-pixel sample
// is averaged from as well.
base::image::DecodeOptions look_decode_options() {
    base::image::DecodeOptions options;
    options.max_pixels = base::image::k_max_decoded_pixels;
    options.fit_width = 480;
    options.fit_height = 300;
    return options;
}

// The last picture's outputs, by its size and a hash of its bytes: a copy of the file elsewhere
// is the same picture. The version of the file they were last made or found for answers the
// next call for that same file without reading it again (the editor asks for the palette, then
// the preview). A few dozen kilobytes, however big the picture.
struct LastPicture {
    std::mutex lock;
    std::optional<base::FileVersion> version;
    uint64_t size = 0;
    uint64_t hash = 0;
    std::shared_ptr<const LookPicture> outputs;
};
LastPicture& last_picture() {
    static LastPicture last;
    return last;
}

}  // namespace

std::string look_preview_jpeg(const base::image::Rgba& image) {
    const auto size = base::image::fit_size(image.width, image.height, 480, 300);
    auto jpeg =
        base::image::encode_jpeg(base::image::resize_area(image, size.width, size.height), 84);
    return jpeg ? std::move(*jpeg) : std::string();
}

base::Result<LookPicture> look_picture(const std::filesystem::path& path) {
    const auto format = base::image::format_from_extension(path.filename().string());
    if (!format)
        return base::err("The file name " + path.filename().string() +
                         " has no extension of an image format this reader knows.");
    auto& last = last_picture();
    // Taken before the bytes are read. If the file changes in between, the older version is
    // remembered and the next call reads the file again instead of trusting outdated outputs.
    const auto version = base::file_version(path);
    {
        std::lock_guard g(last.lock);
        // The version must be present as well as equal, because two empty optionals compare equal
        // and would match a file whose version is unknown.
        if (version && last.outputs && last.version == version)
            return *last.outputs;
    }
    auto bytes = base::read_regular_file(path, base::image::k_max_image_file_bytes);
    if (!bytes)
        return base::err(bytes.error());
    const uint64_t hash = base::siphash13(*bytes);
    {
        // The lock is not held while reading, decoding or clustering, so two calls for a new
        // picture may both do the work; the last to finish fills the slot.
        std::lock_guard g(last.lock);
        if (last.outputs && last.size == bytes->size() && last.hash == hash) {
            // Same bytes under another path or version: noting this version lets the next call for
            // this file return before reading it.
            last.version = version;
            return *last.outputs;
        }
    }
    auto image = base::image::decode_as(*format, *bytes, look_decode_options());
    if (!image)
        return base::err(image.error());
    auto outputs = std::make_shared<LookPicture>();
    {
        // The preview is drawn beside the palette's clustering: neither waits for the other.
        std::thread preview =
            base::start_thread([&] { outputs->preview_jpeg = look_preview_jpeg(*image); });
        // Destroying a thread that was not joined ends the program, so the join sits in a
        // destructor and also runs if the clustering throws. The two threads write different
        // members of outputs, and the preview is complete once this block ends.
        struct Joined {
            std::thread& thread;
            ~Joined() { thread.join(); }
        } joined{preview};
        const auto pixels = services::sample_image_pixels(*image, 96);
        outputs->palette.clusters = kmeans_palette(pixels, 6, 12);
        if (!outputs->palette.clusters.empty())
            outputs->palette.suggested = suggest_colours(outputs->palette.clusters);
    }
    // Only a full success gets here, so a failed read or decode leaves the earlier picture in the
    // slot.
    std::lock_guard g(last.lock);
    last.version = version;
    last.size = bytes->size();
    last.hash = hash;
    last.outputs = outputs;
    return *outputs;
}

base::Result<Palette> image_palette(const std::filesystem::path& path) {
    auto picture = look_picture(path);
    if (!picture)
        return base::err(picture.error());
    // look_picture counts a picture without pixels as a success; only here does it become an
    // error.
    if (picture->palette.clusters.empty())
        return base::err("empty image");
    // picture is this call's own copy, so moving out of it leaves the kept outputs whole.
    return std::move(picture->palette);
}

std::string palette_json(const Palette& palette) {
    return base::codec::write_text(palette, base::codec::Layout::Compact);
}

namespace {

commands::Reply palette_of(const commands::Call& call) {
    auto palette = image_palette(call.args.text("path"));
    if (!palette)
        return commands::Reply::error(palette.error());
    return commands::Reply::json_text(palette_json(*palette));
}

}  // namespace

base::Status register_palette_owners() {
    static constexpr commands::OwnerEntry k_owners[] = {{"palette_of", palette_of}};
    return commands::register_owners(k_owners);
}

}  // namespace shell::looks
