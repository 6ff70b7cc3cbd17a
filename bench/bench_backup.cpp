// Backups with a 40 MiB wallpaper against bare work on the same bytes in the same run: the export
// against a Base64 encoding of the image plus one write of a buffer of the file's size, the import
// (on a setup without a current wallpaper) against nlohmann's parse of the file's text plus the
// Base64 decode of its image. The export's peak memory is printed beside the file's size.
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <random>
#include <vector>

#include "base/codec_bytes.h"
#include "base/file.h"
#include "base/image.h"
#include "base/json.h"
#include "bench/sample.h"
#include "shell/backup/backup.h"
#include "shell/settings/store.h"
#include "win/sim/sim.h"

using namespace shell::backup;
namespace fs = std::filesystem;

namespace {

// Main makes one large picture, sets it as the wallpaper, exports it once and keeps the file's
// text and the picture's bytes in a Setup that the benchmarks reach through g. That first export
// also gives the memory figure, so it runs before those two buffers are loaded. The export needs
// the wallpaper's path set while the import clears it, so each benchmark sets the path itself,
// outside its timing, and they can run in either order.
constexpr int k_calls = 15;

struct Setup {
    fs::path picture, out, anchor_out;
    std::string image;      // the wallpaper's bytes, for the anchors
    std::string file_text;  // the exported file, for the import's anchor
};
// Points at a local of main, which lives until bench::run has returned. The benchmarks use it
// unchecked, so main sets it first.
Setup* g = nullptr;

// Every operation of the running shell succeeds at once.
ImportNeighbours quiet_neighbours() {
    ImportNeighbours n;
    auto& s = n.settings;
    s.emit = [](std::string_view, const std::string&) { return base::Status{}; };
    s.emit_to = [](std::string_view, std::string_view, const std::string&) {
        return base::Status{};
    };
    s.set_start_with_windows = [](bool) { return base::Status{}; };
    s.close_bar_window = [] { return base::Status{}; };
    s.open_bar_window = [] { return base::Status{}; };
    s.bar_window_exists = []() -> base::Result<bool> { return true; };
    s.reserve_bar_space = [](uint32_t) { return base::Status{}; };
    s.spawn_bar_autohide_watcher = [] { return base::Status{}; };
    s.hide_windows_taskbar = [] { return base::Status{}; };
    s.give_taskbar_back = [] { return base::Status{}; };
    s.post_wm_config = [](const shell::settings::WmConfig&) { return base::Status{}; };
    s.set_start_win_key = [](bool) { return base::Status{}; };
    s.shell_started = []() -> base::Result<bool> { return true; };
    s.has_open_change = [](std::string_view) -> base::Result<bool> { return false; };
    s.apply_cursor_scheme = [] { return base::Status{}; };
    s.emit_effects_changed = [] { return base::Status{}; };
    s.open_dock_window = [] { return base::Status{}; };
    s.sync_widget_windows = [] { return base::Status{}; };
    // The one answer here that is an error: whoever asks gets no folder.
    s.eq_apo_config_dir = []() -> base::Result<fs::path> { return base::err("not installed"); };
    s.write_eq_file = [](const fs::path&, const std::vector<float>&, bool) {
        return base::Status{};
    };
    s.close_livewall = [] { return base::Status{}; };
    s.open_livewall = [] { return base::Status{}; };
    // The callback is dropped, so work put off for later does not run at all and cannot fall into
    // another benchmark's timing.
    s.run_after = [](int64_t, std::function<void()>) {};
    return n;
}

// Changes only the stored path and leaves the picture file alone; an empty path means no current
// wallpaper.
void set_wallpaper_path(const std::string& path) {
    (void)shell::settings::update_settings_file([&](shell::settings::Settings& s) {
        s.theme.wallpaper.path = path;
        return true;
    });
}

void BM_Export(benchmark::State& state) {
    // An import run earlier has cleared or replaced the path, so it is set again before the timed
    // calls.
    set_wallpaper_path(g->picture.string());
    bench::each_call(state, [] {
        // A failed export could return early and pass for a fast one, so it ends the whole run.
        if (!export_backup(g->out.string())) {
            std::abort();
        }
    });
}
BENCHMARK(BM_Export)->Apply([](auto* b) { bench::per_call(b, k_calls); });

void BM_Export_Anchor_Base64AndOneWrite(benchmark::State& state) {
    // Only the size matters for the write, so the buffer is filler, made once outside the timed
    // calls.
    const std::string buffer(g->file_text.size(), 'x');
    bench::each_call(state, [&] {
        benchmark::DoNotOptimize(base::base64_encode(g->image));
        if (!base::write_file_atomic(g->anchor_out, buffer)) {
            std::abort();
        }
    });
}
BENCHMARK(BM_Export_Anchor_Base64AndOneWrite)->Apply([](auto* b) { bench::per_call(b, k_calls); });

// Takes its own times instead of using bench::each_call, because every round has a step that must
// not count. SetIterationTime wants seconds, and Google Benchmark heeds it only for a benchmark
// registered with manual time.
void BM_Import(benchmark::State& state) {
    const ImportNeighbours n = quiet_neighbours();
    for (auto _ : state) {
        // Each import starts on a setup without a current wallpaper, untimed.
        set_wallpaper_path("");
        const auto start = std::chrono::steady_clock::now();
        if (!import_backup(n, g->out)) {
            std::abort();
        }
        const auto end = std::chrono::steady_clock::now();
        state.SetIterationTime(std::chrono::duration<double>(end - start).count());
    }
}
BENCHMARK(BM_Import)->Apply([](auto* b) { bench::per_call(b, k_calls); });

void BM_Import_Anchor_NlohmannParseAndBase64Decode(benchmark::State& state) {
    bench::each_call(state, [] {
        // The decode below gets a reference into this document, so the anchor does not pay for a
        // copy of the encoded image: Base64 turns 40 MiB into about 53 MiB of text.
        const base::Json doc = base::Json::parse(g->file_text);
        benchmark::DoNotOptimize(
            base::base64_decode(doc.at("wallpaper").at("data").get_ref<const std::string&>()));
    });
}
BENCHMARK(BM_Import_Anchor_NlohmannParseAndBase64Decode)->Apply([](auto* b) {
    bench::per_call(b, k_calls);
});

// On Linux ru_maxrss is in kilobytes and never falls while the process lives, so it has to be read
// before later work raises it. RUSAGE_SELF leaves child processes out.
long peak_rss_kb() {
    rusage u{};
    getrusage(RUSAGE_SELF, &u);
    return u.ru_maxrss;
}

// The second number in statm is the resident size in pages; with 4096-byte pages, 25,600 of them
// give 102,400 KB. The first number is read only to get past it. If the file cannot be opened or
// read, the answer is 0.
long current_rss_kb() {
    long pages = 0, resident = 0;
    if (std::FILE* f = std::fopen("/proc/self/statm", "r")) {
        if (std::fscanf(f, "%ld %ld", &pages, &resident) != 2) {
            resident = 0;
        }
        std::fclose(f);
    }
    return resident * (::sysconf(_SC_PAGESIZE) / 1024);
}

}  // namespace

int main(int argc, char** argv) {
    win::sim::TestRoot root;
    shell::settings::start_fresh_settings_store();
    Setup setup;
    g = &setup;
    setup.picture = root.path() / "Pictures" / "big.jpg";
    setup.out = root.path() / "Documents" / "backup.json";
    setup.anchor_out = root.path() / "Documents" / "anchor.json";
    fs::create_directories(setup.picture.parent_path());
    fs::create_directories(setup.out.parent_path());
    {
        // A noisy JPEG as large as a wallpaper gets, made in a child process so that the export's
        // peak memory is its own.
        const pid_t child = ::fork();
        if (child < 0) {
            return 1;
        }
        // The child does not leave this block: _exit ends it without running the exit handlers or
        // flushing the output buffers it inherited from the parent.
        if (child == 0) {
            base::image::Rgba noise{4000, 3000, {}};
            noise.pixels.resize(size_t{noise.width} * noise.height * 4);
            // The fixed seed gives the same pixels, and so the same load, on each run.
            std::mt19937_64 rng(7);
            // 4000 × 3000 × 4 is 48,000,000 bytes, a multiple of 8, so the last copy ends exactly
            // at the buffer's end. Other dimensions must keep that, or the copy would run past it.
            for (size_t i = 0; i < noise.pixels.size(); i += 8) {
                const uint64_t v = rng();
                std::memcpy(noise.pixels.data() + i, &v, 8);
            }
            // The exit status is the child's whole answer: 0 when the picture was encoded, is
            // within k_max_wallpaper_bytes and was written, otherwise 1.
            auto jpeg = base::image::encode_jpeg(noise, 95);
            ::_exit(jpeg && jpeg->size() <= k_max_wallpaper_bytes &&
                            base::write_file_atomic(setup.picture, *jpeg)
                        ? 0
                        : 1);
        }
        int status = 0;
        // Covers a failed wait, a child killed by a signal and a child that reported failure.
        if (::waitpid(child, &status, 0) != child || !WIFEXITED(status) ||
            WEXITSTATUS(status) != 0) {
            std::fprintf(stderr, "the benchmark's picture could not be made\n");
            return 1;
        }
    }
    set_wallpaper_path(setup.picture.string());

    // Taken right before the export, so what the process already holds is not charged to it.
    const long before = current_rss_kb();
    if (!export_backup(setup.out.string())) {
        std::fprintf(stderr, "the benchmark's export fails\n");
        return 1;
    }
    const long grew = peak_rss_kb() - before;
    // Both buffers are as large as the files they hold, so they are read only after the peak was
    // taken.
    setup.file_text = *base::read_file(setup.out);
    setup.image = *base::read_file(setup.picture);
    // Growth is in KB and the text's size in bytes, hence the factor of 1024: 81,920 KB over a
    // file of 40,960 KB prints 2.00.
    std::printf("export of a %zu KB file: peak memory grew by %ld KB (%.2f times the file)\n",
                setup.file_text.size() / 1024, grew,
                static_cast<double>(grew) * 1024.0 / static_cast<double>(setup.file_text.size()));
    return bench::run(argc, argv,
                      {{"BM_Export", "BM_Export_Anchor_Base64AndOneWrite", 1.5},
                       {"BM_Import", "BM_Import_Anchor_NlohmannParseAndBase64Decode", 2.0}});
}
