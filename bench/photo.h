#pragma once
// What the picture benchmarks share: a photograph-like JPEG made the same on every run (smooth
// light, soft texture, hard edges and a little noise), and the timing of one call at a time for the
// benchmarks that interleave their two sides by hand.
#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdint>
#include <string>
#include <vector>

#include "base/image.h"
#include "bench/sample.h"

namespace bench {

inline std::string photograph(uint32_t width, uint32_t height) {
    base::image::Rgba img{width, height, {}};
    img.pixels.resize(size_t{width} * height * 4);
    uint32_t seed = 12345;
    for (uint32_t y = 0; y < height; ++y) {
        const float wy = std::cos(static_cast<float>(y) / 200.0f);
        for (uint32_t x = 0; x < width; ++x) {
            seed = seed * 1664525u + 1013904223u;
            const int noise = static_cast<int>(seed >> 30);
            const int light =
                static_cast<int>(110.0f + 90.0f * std::sin(static_cast<float>(x) / 300.0f) * wy);
            const int texture = static_cast<int>((x * 7 + y * 5) % 23);
            const bool edge = ((x / 480) + (y / 360)) % 2 == 0;
            uint8_t* p = &img.pixels[(size_t{y} * width + x) * 4];
            p[0] = static_cast<uint8_t>(std::clamp(light + texture + noise, 0, 255));
            p[1] = static_cast<uint8_t>(std::clamp(light / 2 + int(y * 120 / height), 0, 255));
            p[2] = static_cast<uint8_t>(std::clamp((edge ? 170 : 60) + texture / 2, 0, 255));
            p[3] = 255;
        }
    }
    auto jpeg = base::image::encode_jpeg(img, 90);
    return jpeg ? *jpeg : std::string();
}

inline double median(std::vector<double> v) {
    std::sort(v.begin(), v.end());
    return v.empty() ? 0 : v[v.size() / 2];
}

// Milliseconds of one call, added to `out`.
template <class Call>
void time_call(Call&& call, std::vector<double>& out) {
    const auto start = std::chrono::steady_clock::now();
    benchmark::DoNotOptimize(call());
    out.push_back(std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count() *
                  1e3);
}

}  // namespace bench
