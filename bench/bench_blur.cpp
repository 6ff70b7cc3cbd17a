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
#include "bench/photo.h"
#include "bench/sample.h"
#include "shell/platform/platform.h"
#include "shell/settings/look.h"
#include "shell/wallpaper_art/generate.h"
#include "win/sim/sim.h"

namespace {

// Writes a generated photograph under the test root, sets up a single simulated monitor and runs
// the filter and the plain decode once untimed, to see that both succeed. It then times the two in
// pairs with its own loop, without bench::run, and prints their medians, 99th percentiles and
// ratios. A missed target changes only the printed word; the exit code stays 0.
constexpr uint32_t k_width = 6000, k_height = 4000;
constexpr double k_time_target = 3.0;

}  // namespace

int main() {
    win::sim::TestRoot root;
    win::sim::SimMonitor m;
    m.info = {"\\\\.\\DISPLAY1", {0, 0, 1920, 1080}, {0, 0, 1920, 1040}, true};
    win::sim::set_monitors({m});
    const auto path = root.path() / "photo.jpg";
    if (auto written = base::write_file_atomic(path, bench::photograph(k_width, k_height));
        !written) {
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
            // This removal is inside the timed call, so it counts towards our side.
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
        // The two take turns at going first, ten times each in 20 rounds, so that neither always
        // runs on the caches the other left behind. A short run has one round, with the blur
        // first.
        if (r % 2 == 0) {
            bench::time_call(blur, ours);
            bench::time_call(decode, anchor);
        } else {
            bench::time_call(decode, anchor);
            bench::time_call(blur, ours);
        }
    }
    std::printf("blur at strength 1 of a %u x %u JPEG on a 1920 x 1080 screen, %d rounds (ms)\n",
                k_width, k_height, rounds);
    std::printf("  %-40s median %8.2f   p99 %8.2f\n", "blur (reduce, Gaussian, JPEG 92)",
                bench::median(ours), bench::p99(ours));
    std::printf("  %-40s median %8.2f   p99 %8.2f\n", "plain decode of the same file",
                bench::median(anchor), bench::p99(anchor));
    // The lower bound keeps a median of zero from dividing. Medians of 300 ms and 120 ms give 2.5,
    // which meets the target; exactly 3.0 does not.
    const double ratio = bench::median(ours) / std::max(bench::median(anchor), 1e-9);
    std::printf("  ratio %.3fx median, %.3fx p99 (target < %.1fx): %s\n", ratio,
                bench::p99(ours) / std::max(bench::p99(anchor), 1e-9), k_time_target,
                ratio < k_time_target ? "met" : "NOT met");
    return 0;
}
