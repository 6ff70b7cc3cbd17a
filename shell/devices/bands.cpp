/*
 * Captures the sound the machine is playing and sends it to the pages as band levels from 0 to
 * 255. viz counts who wants the feed and starts a thread when none is running. That thread mixes
 * packets to mono, feeds them to the ticker and asks it for a result at each tick. A frame is
 * windowed, transformed, reduced to logarithmic bands and smoothed before it goes out as JSON. The
 * subscriber count and the running flag are changed in an order that keeps a late subscriber from
 * being missed.
 */
#include "shell/devices/bands.h"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstring>
#include <memory>
#include <mutex>
#include <numbers>
#include <string>

#include "base/threads.h"
#include "framework/app.h"
#include "shell/commands/commands.h"
#include "win/audio.h"

namespace shell::devices {
namespace {

using commands::Call;
using commands::Reply;

// Half the transform is enough, because for real input the upper half mirrors the lower.
constexpr size_t k_bins = k_frame_size / 2;
constexpr int64_t k_buffer_duration = 2'000'000;  // 200 ms in 100 ns units
constexpr float k_quiet_rms = 0.0001f;
constexpr uint32_t k_quiet_ticks = BandTicker::k_quiet_ticks_before_zeros;

std::atomic<uint32_t> g_subscribers{0};
std::atomic<bool> g_running{false};

// The Hann window over 1023 intervals, made once.
const std::array<float, k_frame_size>& hann() {
    static const auto table = [] {
        std::array<float, k_frame_size> w{};
        for (size_t i = 0; i < k_frame_size; ++i) {
            w[i] = 0.5f - 0.5f * std::cos(2.0f * std::numbers::pi_v<float> * static_cast<float>(i) /
                                          1023.0f);
        }
        return w;
    }();
    return table;
}

// Moves the lowest bit of v into r ten times, as 1024 is 2 to the power 10: 1 becomes 512 and 3
// becomes 768.
uint16_t reverse_bits_10(uint16_t v) {
    uint16_t r = 0;
    for (int b = 0; b < 10; ++b) {
        r = static_cast<uint16_t>((r << 1) | (v & 1));
        v >>= 1;
    }
    return r;
}

const std::array<uint16_t, k_frame_size>& bit_reversal() {
    static const auto table = [] {
        std::array<uint16_t, k_frame_size> t{};
        for (size_t i = 0; i < k_frame_size; ++i)
            t[i] = reverse_bits_10(static_cast<uint16_t>(i));
        return t;
    }();
    return table;
}

// The layout of the rate last asked for on this thread.
const std::array<BandRange, k_band_count>& layout_for(uint32_t rate) {
    // Kept per thread, so no lock is needed. The returned reference changes content at the next
    // call with another rate.
    thread_local uint32_t cached_rate = 0;
    thread_local std::array<BandRange, k_band_count> cached{};
    if (rate != cached_rate) {
        cached = band_layout(rate);
        cached_rate = rate;
    }
    return cached;
}

void emit_audio_bands(fw::App& app, const BandBytes& bytes) {
    app.emit_json_text("audio://bands", bands_json(bytes));
}

// One mono sample per frame of a packet, fed to the ticker.
void feed_packet(BandTicker& ticker, const win::CapturePacket& p, uint16_t channels,
                 bool is_float) {
    // A silent packet's data is not read, but zeros are still pushed for its frames, so older
    // sound moves out of the ring.
    const bool silent = (p.flags & win::k_audclnt_bufferflags_silent) != 0 || channels == 0;
    const float divisor = channels == 0 ? 1.0f : static_cast<float>(channels);
    for (uint32_t f = 0; f < p.frames; ++f) {
        float sum = 0;
        if (!silent && p.data) {
            for (uint16_t c = 0; c < channels; ++c) {
                // Channels are interleaved: in stereo, frame 3 of channel 1 is sample 7.
                const size_t k = static_cast<size_t>(f) * channels + c;
                if (is_float) {
                    float v;
                    std::memcpy(&v, p.data + k * 4, 4);
                    sum += v;
                } else {
                    int16_t v;
                    std::memcpy(&v, p.data + k * 2, 2);
                    sum += static_cast<float>(v) / 32768.0f;
                }
            }
        }
        // The channels are averaged, so 0.5 and -0.25 give 0.125.
        ticker.push(silent ? 0.0f : sum / divisor);
    }
}

// Set-up, then ticks while a page wants the feed. True when it left because nobody does; false
// on a failure.
bool capture(fw::App& app) {
    auto client = win::open_loopback_client();
    if (!client)
        return false;
    auto format = client->mix_format();
    if (!format)
        return false;
    const bool is_float =
        format->bits_per_sample == 32 &&
        (format->format_tag == 3 || (format->format_tag == 0xFFFE && format->sub_format == 3));
    if (client->initialize(*format, k_buffer_duration) != 0)
        return false;
    if (client->capture_service() != 0)
        return false;
    if (client->start() != 0)
        return false;
    auto ticker = std::make_unique<BandTicker>(format->sample_rate);
    BandBytes bytes{};
    bool ok = true;
    while (g_subscribers.load() > 0) {
        base::sleep_on_clock(ticker->quiet() ? k_audio_quiet_tick_ms : k_audio_tick_ms);
        // Empties the queue before the tick, releasing each packet before asking for the next. ok
        // carries a failure out of both loops, so the client is still stopped.
        for (;;) {
            auto size = client->next_packet_size();
            if (!size) {
                ok = false;
                break;
            }
            if (*size == 0)
                break;
            auto packet = client->get_buffer();
            if (!packet) {
                ok = false;
                break;
            }
            feed_packet(*ticker, *packet, format->channels, is_float);
            if (client->release_buffer(packet->frames) != 0) {
                ok = false;
                break;
            }
        }
        if (!ok)
            break;
        if (ticker->tick(bytes))
            emit_audio_bands(app, bytes);
    }
    client->stop();
    return ok;
}

void start_capture_thread(fw::App& app) {
    fw::App* a = &app;
    try {
        base::start_thread([a] { audio_bands_thread(*a); }, "vyre-audio").detach();
    } catch (...) {
        // Without this, later viz(true) calls would take a thread to be running and start nothing.
        g_running.store(false);
    }
}

Reply viz_owner(const Call& call) {
    viz(call.app, call.args.boolean("on"));
    return {};
}

}  // namespace

// Splits 40 Hz up to 16 kHz, or to half the rate if that is lower, into bands whose edges grow by
// a constant factor. At 48000 the factor is about 1.206: band 0 covers 40 to 48 Hz and gets bin 0,
// and band 31 starts at bin 283 and ends before 341.
std::array<BandRange, k_band_count> band_layout(uint32_t sample_rate) {
    std::array<BandRange, k_band_count> out{};
    const float rate = static_cast<float>(sample_rate);
    const float top = std::min(0.5f * rate, 16000.0f);
    const float ratio = top / 40.0f;
    for (size_t j = 0; j < k_band_count; ++j) {
        const float low = 40.0f * std::pow(ratio, static_cast<float>(j) / 32.0f);
        const float high = 40.0f * std::pow(ratio, static_cast<float>(j + 1) / 32.0f);
        float lo = std::floor(low / rate * 1024.0f);
        // The negated test also turns a NaN into 0.
        if (!(lo > 0))
            lo = 0;
        float hi = std::floor(high / rate * 1024.0f);
        // Narrow low bands get at least one bin: at 48000 both edges of band 1 fall in bin 1, and
        // it becomes 1 to 2.
        hi = std::max(hi, lo + 1);
        hi = std::min(hi, static_cast<float>(k_bins));
        lo = std::min(lo, static_cast<float>(k_bins));
        out[j] = {static_cast<uint16_t>(lo), static_cast<uint16_t>(std::max(hi, lo))};
    }
    return out;
}

// Transforms in place and without scaling: the samples are put in bit-reversed order, then ten
// passes combine blocks of length 2 up to 1024.
void fft_1024(std::span<float, k_frame_size> re, std::span<float, k_frame_size> im) {
    const auto& rev = bit_reversal();
    for (size_t i = 0; i < k_frame_size; ++i) {
        const size_t j = rev[i];
        // Each pair is swapped once; swapping again at the other index would undo it.
        if (j > i) {
            std::swap(re[i], re[j]);
            std::swap(im[i], im[j]);
        }
    }
    for (size_t len = 2; len <= k_frame_size; len <<= 1) {
        const float angle = -2.0f * std::numbers::pi_v<float> / static_cast<float>(len);
        const float wr = std::cos(angle);
        const float wi = std::sin(angle);
        const size_t half = len / 2;
        for (size_t start = 0; start < k_frame_size; start += len) {
            float cr = 1.0f;
            float ci = 0.0f;
            for (size_t k = 0; k < half; ++k) {
                const size_t a = start + k;
                const size_t b = a + half;
                const float tr = re[b] * cr - im[b] * ci;
                const float ti = re[b] * ci + im[b] * cr;
                re[b] = re[a] - tr;
                im[b] = im[a] - ti;
                re[a] += tr;
                im[a] += ti;
                // Turns the factor one step further without calling cos and sin again. nr waits
                // until ci has used the old cr.
                const float nr = cr * wr - ci * wi;
                ci = cr * wi + ci * wr;
                cr = nr;
            }
        }
    }
}

// The caller keeps smoothing from frame to frame; it is updated here, and the result is a copy of
// it.
Bands compute_bands(std::span<const float, k_frame_size> frame, uint32_t sample_rate,
                    Bands& smoothing) {
    std::array<float, k_frame_size> re;
    std::array<float, k_frame_size> im{};
    const auto& w = hann();
    for (size_t i = 0; i < k_frame_size; ++i)
        re[i] = frame[i] * w[i];
    fft_1024(re, im);
    const auto& layout = layout_for(sample_rate);
    Bands out{};
    for (size_t j = 0; j < k_band_count; ++j) {
        const auto [lo, hi] = layout[j];
        float level = -120.0f;
        if (lo < hi) {
            float peak = 0;
            for (size_t k = lo; k < hi; ++k) {
                const float m = std::sqrt(re[k] * re[k] + im[k] * im[k]);
                if (!std::isnan(m) && m > peak)
                    peak = m;
            }
            // A full-scale sine centred on a bin peaks at 256 under the Hann window, which gives
            // 60 and so a level of 1. A peak of 0.256 gives about 0. The tiny addend keeps log10
            // away from zero, so silence gives -120.
            level = 20.0f * std::log10(peak / 256.0f + 0.000000001f) + 60.0f;
        }
        const float v = std::clamp(level / 60.0f, 0.0f, 1.0f);
        float& s = smoothing[j];
        // Rises fast and falls slowly: from 0, a level of 1 gives 0.7 and then 0.91; a level of 0
        // after that gives about 0.746.
        s = v > s ? 0.7f * v + 0.3f * s : 0.18f * v + 0.82f * s;
        out[j] = s;
    }
    return out;
}

BandBytes bands_to_bytes(const Bands& bands) {
    BandBytes out{};
    for (size_t i = 0; i < k_band_count; ++i) {
        const float v = bands[i] * 255.0f;
        // The fraction is dropped, so 0.5 becomes 127. NaN is tested first because clamp would let
        // it through to the cast.
        out[i] = std::isnan(v) ? 0 : static_cast<uint8_t>(std::clamp(v, 0.0f, 255.0f));
    }
    return out;
}

std::string bands_json(const BandBytes& bytes) {
    std::string out;
    out.reserve(4 * k_band_count + 2);
    out += '[';
    for (size_t i = 0; i < k_band_count; ++i) {
        if (i)
            out += ',';
        out += std::to_string(bytes[i]);
    }
    out += ']';
    return out;
}

// True means out is to be sent. The first k_quiet_ticks quiet ticks are still computed, so the
// levels can sink; the next one sends zeros once, and later ones send nothing until sound returns.
bool BandTicker::tick(BandBytes& out) {
    float sum = 0;
    for (float v : ring_)
        sum += v * v;
    const float rms = std::sqrt(sum / static_cast<float>(k_frame_size));
    if (rms >= k_quiet_rms) {
        quiet_ = 0;
    } else {
        // Stops at the maximum, since wrapping to 0 would begin the quiet run again.
        if (quiet_ < UINT32_MAX)
            ++quiet_;
        if (quiet_ == k_quiet_ticks + 1) {
            out.fill(0);
            return true;
        }
        if (quiet_ > k_quiet_ticks + 1)
            return false;
    }
    // Unrolls the ring from at_: with at_ at 300, entries 300 to 1023 come first and 0 to 299 fill
    // the last 300 places.
    std::copy(ring_.begin() + static_cast<std::ptrdiff_t>(at_), ring_.end(), frame_.begin());
    std::copy(ring_.begin(), ring_.begin() + static_cast<std::ptrdiff_t>(at_),
              frame_.begin() + static_cast<std::ptrdiff_t>(k_frame_size - at_));
    out = bands_to_bytes(compute_bands(frame_, rate_, smoothing_));
    return true;
}

void viz(fw::App& app, bool on) {
    if (on) {
        // Counted before the flag is tried, so a thread that clears the flag afterwards sees this
        // subscriber.
        g_subscribers.fetch_add(1);
        if (!g_running.exchange(true))
            start_capture_thread(app);
        return;
    }
    uint32_t n = g_subscribers.load();
    // A failed exchange reloads n, and the loop stops at 0, so a surplus viz(false) cannot wrap
    // the count.
    while (n > 0 && !g_subscribers.compare_exchange_weak(n, n - 1)) {
    }
}

void audio_bands_thread(fw::App& app) {
    for (;;) {
        const bool left_for_nobody = capture(app);
        // Published while the flag is still set, so a viz(true) made from here starts no thread of
        // its own.
        test_hooks::audio_leaving().publish();
        g_running.store(false);
        // A viz(true) that came while the loop was ending saw the flag still set and started
        // nothing: take the feed up again for it.
        if (!left_for_nobody || g_subscribers.load() == 0)
            return;
        // True here means a viz(true) has already started another thread, so this one leaves and a
        // single capture goes on.
        if (g_running.exchange(true))
            return;
    }
}

bool viz_running() {
    return g_running.load();
}

uint32_t viz_subscribers() {
    return g_subscribers.load();
}

base::Status register_bands_owners() {
    static constexpr commands::OwnerEntry k_owners[] = {{"viz", viz_owner}};
    return commands::register_owners(k_owners);
}

namespace test_hooks {
events::Topic<>& audio_leaving() {
    static events::Topic<>& topic = *new events::Topic<>();
    return topic;
}
}  // namespace test_hooks

}  // namespace shell::devices
