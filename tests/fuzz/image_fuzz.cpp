// One image decoder on any bytes, whole and reduced (VYRE_FUZZ_FORMAT names it). Neither may
// crash or read out of bounds; what decodes must hold exactly its size's pixels, stay under the
// cap, and the reduced decode must have the size the whole one predicts and resize cleanly.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "base/image.h"

namespace {

using base::image::Format;

constexpr Format k_format = Format::VYRE_FUZZ_FORMAT;
// Small enough that a header claiming the largest size is refused, not decoded.
constexpr uint64_t k_cap = 4u * 1024 * 1024;

void check(const base::image::Rgba& img) {
    if (img.width == 0 || img.height == 0 ||
        static_cast<uint64_t>(img.width) * img.height > k_cap ||
        img.pixels.size() != static_cast<uint64_t>(img.width) * img.height * 4)
        std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string_view bytes(reinterpret_cast<const char*>(data), size);
    base::image::DecodeOptions whole;
    whole.max_pixels = k_cap;
    auto full = base::image::decode_as(k_format, bytes, whole);
    if (full)
        check(*full);
    base::image::DecodeOptions reduced = whole;
    reduced.fit_width = 96;
    reduced.fit_height = 64;
    auto small = base::image::decode_as(k_format, bytes, reduced);
    if (!small)
        return 0;
    check(*small);
    if (full) {
        const auto expected =
            base::image::reduced_decode_size(k_format, full->width, full->height, reduced);
        if (small->width != expected.width || small->height != expected.height)
            std::abort();
    }
    const auto fit = base::image::fit_size(small->width, small->height, 96, 64);
    const auto out = base::image::resize_area(*small, fit.width, fit.height);
    if (out.width != fit.width || out.height != fit.height ||
        out.pixels.size() != static_cast<size_t>(fit.width) * fit.height * 4)
        std::abort();
    return 0;
}
