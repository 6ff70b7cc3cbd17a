// A wallpaper folder's thumbnail (wall_thumb: reduced decode, area averaging into 400 × 250, JPEG
// at 82, written to the cache) of a 6000 × 4000 photograph, against decoding the same file whole,
// in the same run.
#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "base/file.h"
#include "base/image.h"
#include "bench/sample.h"
#include "shell/wallpaper/thumbs.h"
#include "win/sim/sim.h"

namespace {

constexpr uint32_t k_width = 6000, k_height = 4000;
constexpr double k_target = 0.4;

// Smooth light, soft texture, hard edges and a little noise, the same bytes on every run.
std::string photograph() {
    base::image::Rgba img{k_width, k_height, {}};
    img.pixels.resize(size_t{k_width} * k_height * 4);
    uint32_t seed = 12345;
    for (uint32_t y = 0; y < k_height; ++y) {
        const float wy = std::cos(static_cast<float>(y) / 200.0f);
        for (uint32_t x = 0; x < k_width; ++x) {
            seed = seed * 1664525u + 1013904223u;
            const int noise = static_cast<int>(seed >> 30);
            const int light =
                static_cast<int>(110.0f + 90.0f * std::sin(static_cast<float>(x) / 300.0f) * wy);
            const int texture = static_cast<int>((x * 7 + y * 5) % 23);
            const bool edge = ((x / 480) + (y / 360)) % 2 == 0;
            uint8_t* p = &img.pixels[(size_t{y} * k_width + x) * 4];
            p[0] = static_cast<uint8_t>(std::clamp(light + texture + noise, 0, 255));
            p[1] = static_cast<uint8_t>(std::clamp(light / 2 + int(y * 120 / k_height), 0, 255));
            p[2] = static_cast<uint8_t>(std::clamp((edge ? 170 : 60) + texture / 2, 0, 255));
            p[3] = 255;
        }
    }
    return *base::image::encode_jpeg(img, 90);
}

double median(std::vector<double> v) {
    std::sort(v.begin(), v.end());
    return v.empty() ? 0 : v[v.size() / 2];
}

template <class Call>
void time(Call&& call, std::vector<double>& out) {
    const auto start = std::chrono::steady_clock::now();
    benchmark::DoNotOptimize(call());
    out.push_back(std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count() *
                  1e3);
}

}  // namespace

int main() {
    win::sim::TestRoot root;
    const auto path = root.path() / "photo.jpg";
    if (auto written = base::write_file_atomic(path, photograph()); !written) {
        std::fprintf(stderr, "%s\n", written.error().c_str());
        return 1;
    }
    base::image::DecodeOptions whole;
    whole.max_pixels = base::image::k_max_decoded_pixels;
    const auto thumb = [&] {
        std::error_code ignored;
        std::filesystem::remove(*shell::wallpaper::thumb_cache_file(path.string()), ignored);
        return shell::wallpaper::make_folder_thumb(path.string()).ok();
    };
    const auto decode = [&] { return base::image::decode_file(path, whole).ok(); };
    if (!thumb() || !decode()) {
        std::fprintf(stderr, "the benchmark's photograph does not go through\n");
        return 1;
    }
    const int rounds = bench::short_run() ? 1 : 20;
    std::vector<double> ours, anchor;
    for (int r = 0; r < rounds; ++r) {
        if (r % 2 == 0) {
            time(thumb, ours);
            time(decode, anchor);
        } else {
            time(decode, anchor);
            time(thumb, ours);
        }
    }
    std::printf("wall_thumb of a %u x %u JPEG, %d rounds (ms)\n", k_width, k_height, rounds);
    std::printf("  %-36s median %8.2f   p99 %8.2f\n", "wall_thumb (400 x 250, JPEG 82)",
                median(ours), bench::p99(ours));
    std::printf("  %-36s median %8.2f   p99 %8.2f\n", "whole decode, same file", median(anchor),
                bench::p99(anchor));
    const double ratio = median(ours) / std::max(median(anchor), 1e-9);
    std::printf("  ratio %.3fx median (target < %.2fx): %s\n", ratio, k_target,
                ratio < k_target ? "met" : "NOT met");
    return 0;
}
