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
#include "bench/photo.h"
#include "bench/sample.h"
#include "shell/wallpaper_web/thumbs.h"
#include "win/sim/sim.h"

namespace {

constexpr uint32_t k_width = 6000, k_height = 4000;
constexpr double k_target = 0.4;

}  // namespace

int main() {
    win::sim::TestRoot root;
    const auto path = root.path() / "photo.jpg";
    if (auto written = base::write_file_atomic(path, bench::photograph(k_width, k_height));
        !written) {
        std::fprintf(stderr, "%s\n", written.error().c_str());
        return 1;
    }
    base::image::DecodeOptions whole;
    whole.max_pixels = base::image::k_max_decoded_pixels;
    // The cached thumbnail is deleted first, so no call can be answered with the file an earlier
    // round left. The removal is part of the timed call; its error is dropped because there may be
    // nothing to delete yet.
    const auto thumb = [&] {
        std::error_code ignored;
        std::filesystem::remove(*shell::wallpaper::thumb_cache_file(path.string()), ignored);
        return shell::wallpaper::make_folder_thumb(path.string()).ok();
    };
    const auto decode = [&] { return base::image::decode_file(path, whole).ok(); };
    // One untimed pass of each side checks that both succeed and leaves neither with a cold first
    // round.
    if (!thumb() || !decode()) {
        std::fprintf(stderr, "the benchmark's photograph does not go through\n");
        return 1;
    }
    const int rounds = bench::short_run() ? 1 : 20;
    std::vector<double> ours, anchor;
    for (int r = 0; r < rounds; ++r) {
        // The order swaps each round, so over 20 rounds each side goes first ten times and neither
        // always profits from what the other left in the caches.
        if (r % 2 == 0) {
            bench::time_call(thumb, ours);
            bench::time_call(decode, anchor);
        } else {
            bench::time_call(decode, anchor);
            bench::time_call(thumb, ours);
        }
    }
    std::printf("wall_thumb of a %u x %u JPEG, %d rounds (ms)\n", k_width, k_height, rounds);
    std::printf("  %-36s median %8.2f   p99 %8.2f\n", "wall_thumb (400 x 250, JPEG 82)",
                bench::median(ours), bench::p99(ours));
    std::printf("  %-36s median %8.2f   p99 %8.2f\n", "whole decode, same file",
                bench::median(anchor), bench::p99(anchor));
    // The floor keeps the division defined if the anchor's median is zero. Medians of 30 and 100
    // ms give 0.300, which is met; exactly 0.4 is not, as the comparison is strict. The verdict is
    // only printed and does not alter the exit code.
    const double ratio = bench::median(ours) / std::max(bench::median(anchor), 1e-9);
    std::printf("  ratio %.3fx median (target < %.2fx): %s\n", ratio, k_target,
                ratio < k_target ? "met" : "NOT met");
    return 0;
}
