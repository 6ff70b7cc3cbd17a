#pragma once
// The audio bands of the visualisers: loopback capture of the default playback device on the
// thread "vyre-audio", which runs only while a page wants the feed, cut into 32 logarithmic bands
// about thirty times a second and sent to every window as "audio://bands".
//
// Threads: audio_bands_thread is the body of the capture thread, where audio_leaving is
// published.
#include <array>
#include <cstdint>
#include <functional>
#include <span>

#include "base/result.h"
#include "shell/events/events.h"

namespace fw {
class App;
}

namespace shell::devices {

inline constexpr size_t k_frame_size = 1024;
inline constexpr size_t k_band_count = 32;
inline constexpr int64_t k_audio_tick_ms = 33;
// Once silence has been sent, the thread looks for sound again this often instead: nothing
// playing costs two wake-ups a second, and sound that starts shows within half a second.
inline constexpr int64_t k_audio_quiet_tick_ms = 500;

using Bands = std::array<float, k_band_count>;
using BandBytes = std::array<uint8_t, k_band_count>;

// The bins [lo, hi) of each band at a sample rate; lo == hi for a band above bin 511.
struct BandRange {
    uint16_t lo = 0;
    uint16_t hi = 0;
};
std::array<BandRange, k_band_count> band_layout(uint32_t sample_rate);

// The 1024-point forward FFT in place, unscaled.
void fft_1024(std::span<float, k_frame_size> re, std::span<float, k_frame_size> im);
// Windows and analyses one frame (oldest sample first) into 32 values 0 to 1, rising fast and
// falling slowly from the smoothing state, which it updates. Allocates nothing.
Bands compute_bands(std::span<const float, k_frame_size> frame, uint32_t sample_rate,
                    Bands& smoothing);
BandBytes bands_to_bytes(const Bands& bands);
// The event's payload: a JSON array of the 32 numbers.
std::string bands_json(const BandBytes& bytes);

// The capture state of one thread: ring, frame, smoothing and the quiet-tick count. tick() takes
// the samples of one drain and answers what to send: the bands, 32 zeros after a second of
// silence, or nothing.
class BandTicker {
  public:
    explicit BandTicker(uint32_t sample_rate) : rate_(sample_rate) {}
    void push(float mono) {
        ring_[at_] = mono;
        at_ = (at_ + 1) % k_frame_size;
    }
    // False: nothing to send this tick.
    bool tick(BandBytes& out);
    // True once the zeros after a silence have gone out and nothing has played since.
    bool quiet() const { return quiet_ > k_quiet_ticks_before_zeros; }
    static constexpr uint32_t k_quiet_ticks_before_zeros = 30;

  private:
    uint32_t rate_;
    std::array<float, k_frame_size> ring_{};
    std::array<float, k_frame_size> frame_{};
    Bands smoothing_{};
    size_t at_ = 0;
    uint32_t quiet_ = 0;
};

// The command: a page starts (true) or stops (false) wanting the feed.
void viz(fw::App& app, bool on);
// The body of the thread "vyre-audio".
void audio_bands_thread(fw::App& app);
// Whether the capture thread exists, and how many feeds are open.
bool viz_running();
uint32_t viz_subscribers();

base::Status register_bands_owners();

namespace test_hooks {
// Published on the capture thread after it left its loop and before it clears its flag.
events::Topic<>& audio_leaving();
}  // namespace test_hooks

}  // namespace shell::devices
