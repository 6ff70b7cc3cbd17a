// The image filters: the resizes (Lanczos, area and triangle weights), the blur and the crop, on
// the decoded pixels.
#include "base/image.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstring>
#include <vector>

namespace base::image {
namespace {

// Normalised sinc, sin(πx)/(πx): 1 at zero and 0 at every other whole number.
double sinc(double x) {
    // Zero divided by zero would be NaN, and one NaN weight would spoil the whole sum in
    // kernel_taps.
    if (x == 0.0)
        return 1.0;
    x *= M_PI;
    return std::sin(x) / x;
}

// The second sinc is the window, which reaches zero at a distance of 3, so the cut-off there makes
// no step. Between 1 and 2 the product is negative, so a resampled value can fall below 0 or rise
// above 255; clamp_byte deals with both.
double lanczos3(double x) {
    return std::abs(x) < 3.0 ? sinc(x) * sinc(x / 3.0) : 0.0;
}

// Output i is the sum over k < count[i] of weights[start[i] + k] times source pixel first[i] + k.
// The weights of all outputs lie end to end in one vector, and the other three hold one entry per
// output.
struct Taps {
    std::vector<uint32_t> first;
    std::vector<uint32_t> count;
    std::vector<float> weights;  // per output, `count` of them, from its start
    std::vector<size_t> start;
};

// Taps of a kernel `reach` wide on each side, widened by the reduction factor so every source
// pixel counts, and normalised to sum to one.
template <class Kernel>
Taps kernel_taps(uint32_t in, uint32_t out, double reach, Kernel kernel) {
    Taps t;
    // Source pixels per output pixel. From 8 to 4 with the triangle, scale is 2 and support is 2;
    // output 0 has its centre at 1, takes sources 0 to 3, and gets 0.75, 0.75, 0.25 and 0 before
    // they are divided by their sum, 1.75.
    const double scale = static_cast<double>(in) / out;
    // When enlarging, scale is below 1 and the kernel keeps its own width.
    const double stretch = std::max(1.0, scale);
    const double support = reach * stretch;
    for (uint32_t i = 0; i < out; ++i) {
        const double centre = (i + 0.5) * scale;
        // Taps beyond either end of the line are left out, not filled with a repeated edge pixel.
        // The division by the sum then makes up for the missing weight.
        const int64_t lo = std::max<int64_t>(0, static_cast<int64_t>(std::floor(centre - support)));
        const int64_t hi =
            std::min<int64_t>(in - 1, static_cast<int64_t>(std::ceil(centre + support)));
        t.first.push_back(static_cast<uint32_t>(lo));
        t.start.push_back(t.weights.size());
        double sum = 0;
        const size_t from = t.weights.size();
        for (int64_t j = lo; j <= hi; ++j) {
            // Pixel j has its centre at j + 0.5. Dividing by stretch turns the distance back into
            // the kernel's own units.
            const double wgt = kernel((j + 0.5 - centre) / stretch);
            t.weights.push_back(static_cast<float>(wgt));
            sum += wgt;
        }
        // Without this, outputs near an edge would come out darker, since they have fewer taps. A
        // sum of zero leaves the weights as they are.
        for (size_t k = from; k < t.weights.size(); ++k)
            t.weights[k] = static_cast<float>(t.weights[k] / (sum == 0 ? 1 : sum));
        t.count.push_back(static_cast<uint32_t>(t.weights.size() - from));
    }
    return t;
}

Taps lanczos_taps(uint32_t in, uint32_t out) {
    return kernel_taps(in, out, 3.0, lanczos3);
}

// Coverage in whole numbers: on a line of in × out units, output i spans [i·in, (i+1)·in) and
// source j spans [j·out, (j+1)·out), so every overlap is exact and the weights are the same on
// every machine.
Taps area_taps(uint32_t in, uint32_t out) {
    Taps t;
    // The counter has 64 bits so that the products with `in` and `out` do not overflow 32.
    for (uint64_t i = 0; i < out; ++i) {
        const uint64_t lo = i * in, hi = (i + 1) * in;
        const uint64_t first = lo / out;
        // The span excludes hi itself. Without the - 1, a span ending on a pixel border would take
        // in one more source with no overlap, and for the last output that source would lie past
        // the end of the line.
        const uint64_t last = (hi - 1) / out;
        t.first.push_back(static_cast<uint32_t>(first));
        t.start.push_back(t.weights.size());
        for (uint64_t j = first; j <= last; ++j) {
            const uint64_t overlap = std::min(hi, (j + 1) * out) - std::max(lo, j * out);
            t.weights.push_back(static_cast<float>(static_cast<double>(overlap) / in));
        }
        t.count.push_back(static_cast<uint32_t>(last - first + 1));
    }
    return t;
}

// The tent of half-width 1.
Taps triangle_taps(uint32_t in, uint32_t out) {
    return kernel_taps(in, out, 1.0, [](double x) { return std::max(0.0, 1.0 - std::abs(x)); });
}

// One box average along a line of n pixels `step` bytes apart, edges repeated, in whole numbers
// with the sum rounded to the nearest value.
void box_line(const uint8_t* in, uint8_t* out, uint32_t n, size_t step, uint32_t radius) {
    const uint32_t width = 2 * radius + 1;
    auto at = [&](int64_t i) {
        return in[static_cast<size_t>(std::clamp<int64_t>(i, 0, n - 1)) * step];
    };
    // The sum starts as the window around pixel 0. For 30, 60, 90 and radius 1 it is 30 + 30 + 60
    // = 120, which gives 40; sliding on gives 180 and 240, so 60 and 80.
    uint32_t acc = 0;
    for (int64_t j = -static_cast<int64_t>(radius); j <= static_cast<int64_t>(radius); ++j)
        acc += at(j);
    for (uint32_t x = 0; x < n; ++x) {
        // Adding half the width rounds to nearest: with width 3, a sum of 4 gives 1 and a sum of 5
        // gives 2.
        out[static_cast<size_t>(x) * step] = static_cast<uint8_t>((acc + width / 2) / width);
        acc += at(static_cast<int64_t>(x) + radius + 1);
        acc -= at(static_cast<int64_t>(x) - radius);
    }
}

// The widths of three boxes whose repeated average comes closest to a Gaussian of sigma: odd
// widths wl and wl + 2, the first m of them the smaller.
std::array<uint32_t, 3> gaussian_boxes(double sigma) {
    constexpr int n = 3;
    const double ideal = std::sqrt(12.0 * sigma * sigma / n + 1.0);
    int wl = static_cast<int>(std::floor(ideal));
    // A box needs an odd width to be centred on its pixel.
    if (wl % 2 == 0)
        --wl;
    wl = std::max(wl, 1);
    const int wu = wl + 2;
    const double m_ideal =
        (12.0 * sigma * sigma - n * wl * wl - 4.0 * n * wl - 3.0 * n) / (-4.0 * wl - 4.0);
    const int m = static_cast<int>(std::lround(m_ideal));
    std::array<uint32_t, 3> radii{};
    for (int i = 0; i < n; ++i)
        radii[i] = static_cast<uint32_t>(((i < m ? wl : wu) - 1) / 2);
    return radii;
}

// The nearest byte, halves up, at a fraction of the cost of lround.
uint8_t clamp_byte(float v) {
    // Written as a negated test so that NaN also gives 0; converting NaN to an integer is
    // undefined.
    if (!(v > 0.0f)) {
        return 0;
    }
    return v >= 254.5f ? 255 : static_cast<uint8_t>(v + 0.5f);
}

// Horizontal then vertical, on premultiplied floats, so transparent pixels lend no colour to
// their neighbours.
Rgba resample(const Rgba& image, const Taps& tx, const Taps& ty, uint32_t width, uint32_t height) {
    const uint32_t iw = image.width, ih = image.height;
    // Already at the output width but still at the source height.
    std::vector<float> mid(static_cast<size_t>(width) * ih * 4);
    for (uint32_t y = 0; y < ih; ++y) {
        const uint8_t* row = &image.pixels[static_cast<size_t>(y) * iw * 4];
        float* o = &mid[static_cast<size_t>(y) * width * 4];
        for (uint32_t x = 0; x < width; ++x, o += 4) {
            float r = 0, g = 0, b = 0, a = 0;
            const float* wgt = &tx.weights[tx.start[x]];
            const uint8_t* p = row + static_cast<size_t>(tx.first[x]) * 4;
            for (uint32_t k = 0; k < tx.count[x]; ++k, p += 4) {
                // Colour is weighted by alpha as a fraction of one, while alpha itself stays on
                // the 0 to 255 scale.
                const float pa = p[3] * (1.0f / 255.0f) * wgt[k];
                r += p[0] * pa;
                g += p[1] * pa;
                b += p[2] * pa;
                a += p[3] * wgt[k];
            }
            o[0] = r;
            o[1] = g;
            o[2] = b;
            o[3] = a;
        }
    }
    Rgba out{width, height, std::vector<uint8_t>(static_cast<size_t>(width) * height * 4)};
    std::vector<float> acc(static_cast<size_t>(width) * 4);
    for (uint32_t y = 0; y < height; ++y) {
        std::fill(acc.begin(), acc.end(), 0.0f);
        const float* wgt = &ty.weights[ty.start[y]];
        for (uint32_t k = 0; k < ty.count[y]; ++k) {
            const float* src = &mid[static_cast<size_t>(ty.first[y] + k) * width * 4];
            const float w = wgt[k];
            for (size_t i = 0; i < acc.size(); ++i)
                acc[i] += src[i] * w;
        }
        uint8_t* o = &out.pixels[static_cast<size_t>(y) * width * 4];
        for (uint32_t x = 0; x < width; ++x) {
            const float a = acc[x * 4 + 3];
            // Undoes the premultiplication: colour 200 at alpha 128 is stored as about 100.4, and
            // times 255/128 it is 200 again. At an alpha of 0.5 or less the colour becomes black,
            // which avoids dividing by zero or by a tiny rounding remainder.
            const float unmul = a > 0.5f ? 255.0f / a : 0.0f;
            o[x * 4 + 0] = clamp_byte(acc[x * 4 + 0] * unmul);
            o[x * 4 + 1] = clamp_byte(acc[x * 4 + 1] * unmul);
            o[x * 4 + 2] = clamp_byte(acc[x * 4 + 2] * unmul);
            o[x * 4 + 3] = clamp_byte(a);
        }
    }
    return out;
}

}  // namespace

// The smaller of the two ratios makes both sides fit and keeps the proportions: 4000 × 3000 in a
// 200 × 200 box gives 200 × 150. The ratio is not capped at 1, so a small picture is enlarged to
// fill the box. A very thin one keeps at least one pixel per side.
Size fit_size(uint32_t width, uint32_t height, uint32_t box_width, uint32_t box_height) {
    if (width == 0 || height == 0)
        return {std::max(1u, box_width), std::max(1u, box_height)};
    const double ratio =
        std::min(static_cast<double>(box_width) / width, static_cast<double>(box_height) / height);
    const auto side = [&](uint32_t s) {
        return static_cast<uint32_t>(std::max(1.0, std::round(s * ratio)));
    };
    return {side(width), side(height)};
}

Rgba resize_lanczos3(const Rgba& image, uint32_t width, uint32_t height) {
    width = std::max(1u, width);
    height = std::max(1u, height);
    return resample(image, lanczos_taps(image.width, width), lanczos_taps(image.height, height),
                    width, height);
}

Rgba resize_area(const Rgba& image, uint32_t width, uint32_t height) {
    width = std::max(1u, width);
    height = std::max(1u, height);
    // area_taps needs at least one source pixel, as its hi - 1 would wrap around at zero. The
    // result here is fully transparent, at the requested size.
    if (image.width == 0 || image.height == 0)
        return {width, height, std::vector<uint8_t>(static_cast<size_t>(width) * height * 4)};
    return resample(image, area_taps(image.width, width), area_taps(image.height, height), width,
                    height);
}

// The same weights as resample, but down the rows first into one row of floats, then across it:
// no intermediate image, which for a big photograph costs more to allocate than to fill.
static Rgba resample_by_rows(const Rgba& image, const Taps& tx, const Taps& ty, uint32_t width,
                             uint32_t height) {
    const uint32_t iw = image.width;
    const size_t in_stride = static_cast<size_t>(iw) * 4;
    // One row at the source width, because the vertical weights come first here; in resample the
    // intermediate already has the output width.
    std::vector<float> line(in_stride);
    Rgba out{width, height, std::vector<uint8_t>(static_cast<size_t>(width) * height * 4)};
    for (uint32_t y = 0; y < height; ++y) {
        std::fill(line.begin(), line.end(), 0.0f);
        const float* wgt = &ty.weights[ty.start[y]];
        for (uint32_t k = 0; k < ty.count[y]; ++k) {
            const uint8_t* src = &image.pixels[static_cast<size_t>(ty.first[y] + k) * in_stride];
            const float w = wgt[k];
            for (size_t x = 0; x < in_stride; x += 4) {
                // Premultiplying belongs to this pass alone. The pass across the row works on
                // colours that already carry their alpha and must not apply it again.
                const float pa = src[x + 3] * (1.0f / 255.0f) * w;
                line[x] += src[x] * pa;
                line[x + 1] += src[x + 1] * pa;
                line[x + 2] += src[x + 2] * pa;
                line[x + 3] += src[x + 3] * w;
            }
        }
        uint8_t* o = &out.pixels[static_cast<size_t>(y) * width * 4];
        for (uint32_t x = 0; x < width; ++x, o += 4) {
            float r = 0, g = 0, b = 0, a = 0;
            const float* xw = &tx.weights[tx.start[x]];
            const float* p = &line[static_cast<size_t>(tx.first[x]) * 4];
            for (uint32_t k = 0; k < tx.count[x]; ++k, p += 4) {
                r += p[0] * xw[k];
                g += p[1] * xw[k];
                b += p[2] * xw[k];
                a += p[3] * xw[k];
            }
            const float unmul = a > 0.5f ? 255.0f / a : 0.0f;
            o[0] = clamp_byte(r * unmul);
            o[1] = clamp_byte(g * unmul);
            o[2] = clamp_byte(b * unmul);
            o[3] = clamp_byte(a);
        }
    }
    return out;
}

Rgba resize_triangle(const Rgba& image, uint32_t width, uint32_t height) {
    width = std::max(1u, width);
    height = std::max(1u, height);
    if (image.width == 0 || image.height == 0)
        return {width, height, std::vector<uint8_t>(static_cast<size_t>(width) * height * 4)};
    return resample_by_rows(image, triangle_taps(image.width, width),
                            triangle_taps(image.height, height), width, height);
}

// Works in place. Each box goes across from `image` into `other`, then down from `other` back into
// `image`, so the result is in `image` after every round and a round can be skipped without
// copying.
void blur_gaussian(Rgba& image, double sigma) {
    if (sigma <= 0 || image.width == 0 || image.height == 0)
        return;
    const uint32_t w = image.width, h = image.height;
    const size_t stride = static_cast<size_t>(w) * 4;
    std::vector<uint8_t> other(image.pixels.size());
    // One running sum per byte of a row, so the vertical pass slides all columns together.
    std::vector<uint32_t> acc(stride);
    // An opaque picture keeps its alpha: only the colours need the horizontal passes.
    bool opaque = true;
    for (size_t i = 3; i < image.pixels.size() && opaque; i += 4)
        opaque = image.pixels[i] == 255;
    const int channels = opaque ? 3 : 4;
    auto row = [&](const std::vector<uint8_t>& px, int64_t y) {
        return &px[static_cast<size_t>(std::clamp<int64_t>(y, 0, h - 1)) * stride];
    };
    for (uint32_t radius : gaussian_boxes(sigma)) {
        // A box one pixel wide would return its input unchanged.
        if (radius == 0)
            continue;
        for (uint32_t y = 0; y < h; ++y) {
            const size_t at = static_cast<size_t>(y) * stride;
            for (int c = 0; c < channels; ++c)
                box_line(&image.pixels[at + c], &other[at + c], w, 4, radius);
            // `other` starts as zeros and the vertical pass averages all four channels, so without
            // this fill an opaque picture would lose its alpha.
            if (opaque)
                for (size_t i = 3; i < stride; i += 4)
                    other[at + i] = 255;
        }
        // Down the columns a whole row at a time, so the pass reads memory in order.
        const uint32_t width = 2 * radius + 1;
        std::fill(acc.begin(), acc.end(), 0u);
        for (int64_t j = -static_cast<int64_t>(radius); j <= static_cast<int64_t>(radius); ++j) {
            const uint8_t* src = row(other, j);
            for (size_t i = 0; i < stride; ++i)
                acc[i] += src[i];
        }
        for (uint32_t y = 0; y < h; ++y) {
            uint8_t* out = &image.pixels[static_cast<size_t>(y) * stride];
            // Rows above and below the picture repeat the edge row, through the clamp in `row`.
            // Both rows come from `other`, so the rows already written to `image` do not disturb
            // the sums.
            const uint8_t* in = row(other, static_cast<int64_t>(y) + radius + 1);
            const uint8_t* gone = row(other, static_cast<int64_t>(y) - radius);
            for (size_t i = 0; i < stride; ++i) {
                out[i] = static_cast<uint8_t>((acc[i] + width / 2) / width);
                acc[i] += in[i];
                acc[i] -= gone[i];
            }
        }
    }
}

// The corner is limited before the size, so the subtractions cannot wrap. In an image 100 wide, x
// = 90 with width 20 gives 10 columns, and x = 150 gives none.
Rgba crop(const Rgba& image, uint32_t x, uint32_t y, uint32_t width, uint32_t height) {
    x = std::min(x, image.width);
    y = std::min(y, image.height);
    width = std::min(width, image.width - x);
    height = std::min(height, image.height - y);
    Rgba out{width, height, std::vector<uint8_t>(static_cast<size_t>(width) * height * 4)};
    for (uint32_t r = 0; r < height; ++r)
        std::memcpy(&out.pixels[static_cast<size_t>(r) * width * 4],
                    &image.pixels[(static_cast<size_t>(y + r) * image.width + x) * 4],
                    static_cast<size_t>(width) * 4);
    return out;
}

}  // namespace base::image
