// The now-playing record and the audio bands, each against its anchor in the same run:
// - publishing a play/pause change of a track with an 8 MiB cover against one JSON writing of
//   that record (should stay under 1.5 times);
// - publishing an unchanged record against one Base64 encoding of the cover (under 0.1 times);
// - one audio tick (a drain's 1024 samples, the ring's analysis and the bytes) against the bare
//   FFT of its frame (under 3 times, and no allocation in a tick).
#include <array>
#include <cmath>
#include <memory>
#include <numbers>
#include <string>

#include "base/codec_bytes.h"
#include "base/testing/allocations.h"
#include "base/threads.h"
#include "bench/sample.h"
#include "framework/app.h"
#include "framework/headless/headless.h"
#include "shell/devices/bands.h"
#include "shell/devices/media.h"
#include "win/sim/media_source.h"
#include "win/sim/sim.h"

using namespace shell;

namespace {

constexpr int k_calls = 60;
// Used for both the tick and the bare FFT, so the two sides of that figure are run with the same
// count.
constexpr int k_tick_calls = 2000;
constexpr size_t k_cover_bytes = 8 * 1024 * 1024;

class NoAssets final : public fw::AssetSource {
  public:
    std::optional<std::string> get(std::string_view) const override { return std::nullopt; }
    void iterate(const std::function<void(std::string_view, std::string_view)>&) const override {}
    std::vector<std::string> script_hashes(std::string_view) const override { return {}; }
};

// The shell's application without windows: what is timed is the publishing, not a page's
// delivery.
std::unique_ptr<fw::App> bare_app() {
    fw::AppContext ctx;
    ctx.identity = {"Vyreshell", "0.1.0", "org.vyre.shell", "", "vyreshell"};
    ctx.scheme = "vyreshell";
    ctx.csp = "default-src 'self'";
    ctx.assets = std::make_shared<NoAssets>();
    return fw::AppBuilder().build(std::move(ctx)).value();
}

struct World {
    win::sim::TestRoot root;
    std::unique_ptr<fw::App> app = bare_app();
    // As long as the thumbnail size given to the simulated session, so the Base64 anchor encodes
    // as many bytes as that cover has.
    std::string cover_bytes = std::string(k_cover_bytes, '\x5a');
    // Has to start equal to the status set in the constructor; otherwise the first flip could
    // publish a status that is already there.
    int status = 4;

    World() {
        base::mark_main_thread();
        win::sim::set_media_session(
            1, {{"app", "Spotify.exe"},
                {"status", 4},
                {"title", "Night Drive"},
                {"artist", "Orbit"},
                {"position", 30.0},
                {"end", 200.0},
                {"thumbnail", {{"size", k_cover_bytes}, {"type", "image/jpeg"}}}});
        win::sim::set_current_media_session(1);
        (void)devices::test_hooks::obtain_manager();
        // A first publish during setup, so that the timed calls start from a record already
        // published with its cover.
        devices::publish_media_state(*app);
    }
};

World& world() {
    // Built on first use and shared by the benchmarks that call it, so the session and the last
    // status carry over from one to the next.
    static World w;
    return w;
}

// Times by hand, because the session has to change before each publish and that change must stay
// out of the figure.
void BM_PublishPlayPause(benchmark::State& state) {
    auto& w = world();
    for (auto _ : state) {
        // Flips on each iteration, 4 to 5 and then 5 to 4, so no publish here repeats the status
        // before it. A repeat would measure the unchanged case instead.
        w.status = w.status == 4 ? 5 : 4;
        win::sim::set_media_session(1, {{"status", w.status}});
        const auto start = std::chrono::steady_clock::now();
        devices::publish_media_state(*w.app);
        const auto end = std::chrono::steady_clock::now();
        state.SetIterationTime(std::chrono::duration<double>(end - start).count());
    }
}

void BM_AnchorRecordJson(benchmark::State& state) {
    // Taken once, before the calls, so that only writing the record as JSON is repeated.
    const auto record = devices::latest_media_state();
    bench::each_call(state, [&] {
        auto text = devices::media_state_json(record);
        benchmark::DoNotOptimize(text);
    });
}

void BM_PublishUnchanged(benchmark::State& state) {
    auto& w = world();
    win::sim::set_media_session(1, {{"status", 5}});
    // This untimed publish absorbs the status change set just above; the calls that follow then
    // find nothing new.
    devices::publish_media_state(*w.app);
    bench::each_call(state, [&] { devices::publish_media_state(*w.app); });
}

void BM_AnchorCoverBase64(benchmark::State& state) {
    bench::each_call(state, [&] {
        auto text = base::base64_encode(world().cover_bytes);
        benchmark::DoNotOptimize(text);
    });
}

// A sine of amplitude 0.5 with exactly 64 cycles in 1024 samples, 16 samples to a cycle: sample 4
// is the first peak, 0.5. At 48000 samples a second that is 64 * 48000 / 1024 = 3000 Hz. Because
// the cycles are whole, pushing the frame again and again continues the wave without a jump.
std::array<float, devices::k_frame_size> tone() {
    std::array<float, devices::k_frame_size> f{};
    for (size_t i = 0; i < f.size(); ++i)
        f[i] = 0.5f *
               std::sin(2.0f * std::numbers::pi_v<float> * 64.0f * static_cast<float>(i) / 1024.0f);
    return f;
}

void BM_AudioTick(benchmark::State& state) {
    // Created before the loop, so its own allocation is not counted against a tick, and kept
    // across iterations, so later ticks run on a ring that is already filled.
    auto ticker = std::make_unique<devices::BandTicker>(48000);
    const auto samples = tone();
    devices::BandBytes bytes{};
    size_t allocations = 0;
    for (auto _ : state) {
        // The allocation count is read outside the two clock readings, so counting adds nothing to
        // the measured time.
        const size_t before = base::testing::allocations();
        const auto start = std::chrono::steady_clock::now();
        for (float v : samples)
            ticker->push(v);
        const bool sent = ticker->tick(bytes);
        const auto end = std::chrono::steady_clock::now();
        allocations += base::testing::allocations() - before;
        benchmark::DoNotOptimize(sent);
        benchmark::DoNotOptimize(bytes);
        state.SetIterationTime(std::chrono::duration<double>(end - start).count());
    }
    state.counters["allocations"] = static_cast<double>(allocations);
    // The sum covers all iterations, so a single allocation in one tick is enough to mark the
    // whole run as an error.
    if (allocations > 0)
        state.SkipWithError("a tick allocated");
}

void BM_AnchorBareFft(benchmark::State& state) {
    const auto samples = tone();
    std::array<float, devices::k_frame_size> re{};
    std::array<float, devices::k_frame_size> im{};
    bench::each_call(state, [&] {
        // The transform works in place and overwrites both arrays, so each call restores the real
        // part and clears the imaginary one. That copying counts as part of the anchor's cost.
        re = samples;
        im.fill(0);
        devices::fft_1024(re, im);
        benchmark::DoNotOptimize(re);
    });
}

BENCHMARK(BM_PublishPlayPause)->Apply([](auto* b) { bench::per_call(b, k_calls); });
BENCHMARK(BM_AnchorRecordJson)->Apply([](auto* b) { bench::per_call(b, k_calls); });
BENCHMARK(BM_PublishUnchanged)->Apply([](auto* b) { bench::per_call(b, k_calls); });
BENCHMARK(BM_AnchorCoverBase64)->Apply([](auto* b) { bench::per_call(b, k_calls); });
BENCHMARK(BM_AudioTick)->Apply([](auto* b) { bench::per_call(b, k_tick_calls); });
BENCHMARK(BM_AnchorBareFft)->Apply([](auto* b) { bench::per_call(b, k_tick_calls); });

}  // namespace

int main(int argc, char** argv) {
    // Each row pairs a benchmark with its anchor by registered name, so a renamed function needs
    // its row changed too.
    return bench::run(argc, argv,
                      {{"BM_PublishPlayPause", "BM_AnchorRecordJson", 1.5},
                       {"BM_PublishUnchanged", "BM_AnchorCoverBase64", 0.1},
                       {"BM_AudioTick", "BM_AnchorBareFft", 3.0}});
}
