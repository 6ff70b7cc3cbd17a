// The cursor scheme's drawing: the 17 roles at the five sizes of their files on one thread against
// a pass of as many samples evaluating one disc, and the roles shared out over the blocking pool
// against one thread. Both sides of each figure run in turns in the same run.
#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <thread>
#include <vector>

#include "base/threads.h"
#include "bench/photo.h"
#include "bench/sample.h"
#include "shell/looks/cursors_raster.h"

namespace {

using shell::looks::CursorStyle;
using shell::looks::k_cursor_role_count;
using shell::looks::k_cursor_sizes;

CursorStyle style() {
    CursorStyle s;
    s.style = "classic";
    s.shadow = true;
    s.cursor.shape = "sharp";
    return s;
}

// Every sample position of the five sizes, 16 to a pixel, each evaluating one disc: the least a
// rasteriser of these pictures can do per sample.
float disc_pass() {
    float sum = 0;
    for (size_t role = 0; role < k_cursor_role_count; ++role) {
        for (int n : k_cursor_sizes) {
            const float s = 32.0f / static_cast<float>(n);
            for (int r = 0; r < n; ++r) {
                for (int c = 0; c < n; ++c) {
                    for (int i = 0; i < 4; ++i) {
                        const float y =
                            ((static_cast<float>(i) + 0.5f) * 0.25f + static_cast<float>(r)) * s;
                        for (int j = 0; j < 4; ++j) {
                            const float x =
                                ((static_cast<float>(j) + 0.5f) * 0.25f + static_cast<float>(c)) *
                                s;
                            const float dx = x - 16, dy = y - 16;
                            const float d = std::sqrt(dx * dx + dy * dy) - 10;
                            sum += d <= 0 ? 1.0f : 0.0f;
                        }
                    }
                }
            }
        }
    }
    return sum;
}

template <class A, class B>
void figure(const char* title, const char* ours_name, A ours_call, const char* anchor_name,
            B anchor_call, double target, bool applies) {
    const int rounds = bench::short_run() ? 1 : 15;
    std::vector<double> ours, anchor;
    for (int r = 0; r < rounds; ++r) {
        if (r % 2 == 0) {
            bench::time_call(ours_call, ours);
            bench::time_call(anchor_call, anchor);
        } else {
            bench::time_call(anchor_call, anchor);
            bench::time_call(ours_call, ours);
        }
    }
    std::printf("%s, %d rounds (ms)\n", title, rounds);
    std::printf("  %-40s median %9.2f   p99 %9.2f\n", ours_name, bench::median(ours),
                bench::p99(ours));
    std::printf("  %-40s median %9.2f   p99 %9.2f\n", anchor_name, bench::median(anchor),
                bench::p99(anchor));
    const double ratio = bench::median(ours) / std::max(bench::median(anchor), 1e-9);
    std::printf("  ratio %.2fx median, %.2fx p99 (target under %.2fx): %s\n", ratio,
                bench::p99(ours) / std::max(bench::p99(anchor), 1e-9), target,
                !applies         ? "not applicable on one core"
                : ratio < target ? "met"
                                 : "NOT met");
}

}  // namespace

int main() {
    const CursorStyle st = style();
    const auto roles = shell::looks::cursor_roles(st.cursor.shape);
    const auto one_thread = [&] { return shell::looks::encode_cursor_files(roles, st, 0); };
    if (one_thread()[0].size() != 136'606) {
        std::fprintf(stderr, "a cursor file is not of its size\n");
        return 1;
    }
    figure("17 roles at 32, 48, 64, 96 and 128 pixels on one thread", "the cursor files",
           one_thread, "as many samples of one disc", disc_pass, 12.0, true);
    const unsigned helpers = shell::looks::cursor_file_helpers();
    figure(
        "the same files shared out over the blocking pool", "split over the pool",
        [&] { return shell::looks::encode_cursor_files(roles, st, helpers); }, "one thread",
        one_thread, 0.65, std::thread::hardware_concurrency() >= 2);
    base::stop_pools();
    return 0;
}
