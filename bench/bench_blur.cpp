// A look's "blur" wallpaper at strength 1 from a 6000 × 4000 photograph on a 1920 × 1080 screen
// (decode, reduction to twice the screen, Gaussian, JPEG), against decoding the same file whole,
// in the same run.
#include <unistd.h>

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
#include "shell/platform/platform.h"
#include "shell/settings/look.h"
#include "shell/wallpaper/generate.h"
#include "win/sim/sim.h"

namespace {

constexpr uint32_t k_width = 6000, k_height = 4000;
constexpr double k_time_target = 3.0;

// The same bytes on every run: smooth light, texture, hard edges and a little noise.
std::string photograph() {
    base::image::Rgba img{k_width, k_height,
                          std::vector<uint8_t>(static_cast<size_t>(k_width) * k_height * 4)};
    uint32_t seed = 12345;
    for (uint32_t y = 0; y < k_height; ++y) {
        const float wy = std::cos(static_cast<float>(y) / 200.0f);
        for (uint32_t x = 0; x < k_width; ++x) {
            seed = seed * 1664525u + 1013904223u;
            uint8_t* p = &img.pixels[(static_cast<size_t>(y) * k_width + x) * 4];
            const int noise = static_cast<int>(seed >> 30);
            const int light = static_cast<int>(110.0f + 90.0f * std::sin(x / 300.0f) * wy);
            const int texture = static_cast<int>((x * 7 + y * 5) % 23);
            const bool edge = ((x / 480) + (y / 360)) % 2 == 0;
            p[0] = static_cast<uint8_t>(std::clamp(light + texture + noise, 0, 255));
            p[1] = static_cast<uint8_t>(std::clamp(light / 2 + int(y * 120 / k_height), 0, 255));
            p[2] = static_cast<uint8_t>(std::clamp((edge ? 170 : 60) + texture / 2, 0, 255));
            p[3] = 255;
        }
    }
    auto jpeg = base::image::encode_jpeg(img, 90);
    return jpeg ? *jpeg : std::string();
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
    win::sim::SimMonitor m;
    m.info = {"\\\\.\\DISPLAY1", {0, 0, 1920, 1080}, {0, 0, 1920, 1040}, true};
    win::sim::set_monitors({m});
    const auto path = root.path() / "photo.jpg";
    if (auto written = base::write_file_atomic(path, photograph()); !written) {
        std::fprintf(stderr, "%s\n", written.error().c_str());
        return 1;
    }
    shell::settings::LookWallpaper wall;
    wall.filter = {"blur", 1.0f};
    const shell::settings::Theme theme;
    // The filtered copy is kept by its inputs: remove it so every round makes it again.
    const auto blur = [&] {
        auto out = shell::wallpaper::filter_wallpaper_image(wall, path.string(), theme);
        if (out) {
            std::filesystem::remove(*out);
        }
        return out.ok();
    };
    const auto decode = [&] { return base::image::decode_file(path).ok(); };
    if (!blur() || !decode()) {
        std::fprintf(stderr, "the benchmark's photograph does not go through\n");
        return 1;
    }
    const int rounds = bench::short_run() ? 1 : 20;
    std::vector<double> ours, anchor;
    for (int r = 0; r < rounds; ++r) {
        if (r % 2 == 0) {
            time(blur, ours);
            time(decode, anchor);
        } else {
            time(decode, anchor);
            time(blur, ours);
        }
    }
    std::printf("blur at strength 1 of a %u x %u JPEG on a 1920 x 1080 screen, %d rounds (ms)\n",
                k_width, k_height, rounds);
    std::printf("  %-40s median %8.2f   p99 %8.2f\n", "blur (reduce, Gaussian, JPEG 92)",
                median(ours), bench::p99(ours));
    std::printf("  %-40s median %8.2f   p99 %8.2f\n", "plain decode of the same file",
                median(anchor), bench::p99(anchor));
    const double ratio = median(ours) / std::max(median(anchor), 1e-9);
    std::printf("  ratio %.3fx median, %.3fx p99 (target < %.1fx): %s\n", ratio,
                bench::p99(ours) / std::max(bench::p99(anchor), 1e-9), k_time_target,
                ratio < k_time_target ? "met" : "NOT met");
    return 0;
}
