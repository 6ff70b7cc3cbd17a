// The default playback and recording devices, their volume and mute states, kept in the machine
// state, and a loopback source of synthetic packets. A machine that was never told otherwise has
// speakers and a microphone, neither muted, and plays silence.
#include "win/audio.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <numbers>
#include <vector>

#include "win/sim/media_source.h"
#include "win/sim/sim.h"
#include "win/sim/state.h"

namespace win {
namespace {

using base::Json;
using namespace sim::detail;

// Another device is another endpoint: a volume control of the one before stops working.
Json device_named(const std::string& name) {
    // The id is built from the name, so "Speakers" gives "{0.0.0.00000000}.{Speakers}" and a
    // device of another name no longer matches endpoints opened before. No volume is stored;
    // readers take 0.5 until one is set.
    return Json{{"id", "{0.0.0.00000000}.{" + name + "}"}, {"name", name}, {"muted", false}};
}

Json default_playback() {
    return device_named("Speakers");
}

// The default playback device as the state holds it; null when there is none.
Json playback(const Json& machine) {
    auto audio = machine.value("audio", Json::object());
    // A missing key and a stored null differ: missing means the default speakers, null means the
    // machine has no playback device.
    return audio.contains("playback") ? audio["playback"] : default_playback();
}

Json capture(const Json& machine) {
    auto audio = machine.value("audio", Json::object());
    return audio.contains("capture") ? audio["capture"] : device_named("Microphone");
}

// The device an endpoint was activated on, by its id: "playback" or "capture", empty when gone.
std::string role_of(const Json& machine, const AudioEndpoint& endpoint) {
    // Endpoints hold only an id, so each use compares it with the devices of the moment. Playback
    // is tried first and wins when both devices have the same name and therefore the same id.
    auto p = playback(machine);
    if (p.is_object() && p.value("id", "") == endpoint.id)
        return "playback";
    auto c = capture(machine);
    if (c.is_object() && c.value("id", "") == endpoint.id)
        return "capture";
    return "";
}

// Callers rule out the empty role first, since whatever is not "playback" is read as capture here.
Json device_of(const Json& machine, const std::string& role) {
    return role == "playback" ? playback(machine) : capture(machine);
}

std::optional<ComFailure> failed(const char* call) {
    auto code = take_failure(call);
    if (!code)
        return std::nullopt;
    return ComFailure{static_cast<int32_t>(*code), failure_description(call)};
}

// Changes one member of the endpoint's device; the failure of a device that is gone.
std::optional<ComFailure> change_device(const AudioEndpoint& endpoint, const char* key,
                                        const Json& value) {
    // Set only inside the update, where the role is looked up in the same state that gets written;
    // if it is still false afterwards, the endpoint matched no device.
    bool done = false;
    update_state(k_machine_file, [&](Json& s) {
        auto role = role_of(s, endpoint);
        if (role.empty())
            return false;
        // The whole device is written back, not just the member: a default device may not be in
        // the state yet, and a lone "muted" would leave it without id and name.
        auto device = device_of(s, role);
        device[key] = value;
        s["audio"][role] = device;
        done = true;
        return true;
    });
    if (!done)
        return ComFailure{k_e_notfound, ""};
    return std::nullopt;
}

}  // namespace

std::optional<AudioEndpoint> default_capture_endpoint() {
    // The calls are tried in the order a real client makes them, and the first failure ends the
    // chain, so later ones are not asked.
    if (take_failure("CoCreateInstance(MMDeviceEnumerator)") ||
        take_failure("GetDefaultAudioEndpoint(eCapture)") || take_failure("IMMDevice::Activate")) {
        return std::nullopt;
    }
    auto device = capture(*state_snapshot(k_machine_file));
    if (!device.is_object()) {
        return std::nullopt;
    }
    return AudioEndpoint{device.value("id", "")};
}

std::optional<ComFailure> set_master_volume_scalar(const AudioEndpoint& endpoint, float level) {
    if (auto f = failed("IAudioEndpointVolume::SetMasterVolumeLevelScalar"))
        return f;
    return change_device(endpoint, "volume", level);
}

std::optional<ComFailure> set_endpoint_mute(const AudioEndpoint& endpoint, bool mute) {
    if (auto f = failed("IAudioEndpointVolume::SetMute"))
        return f;
    return change_device(endpoint, "muted", mute);
}

std::optional<std::string> default_playback_name() {
    if (take_failure("CoCreateInstance(MMDeviceEnumerator)") ||
        take_failure("GetDefaultAudioEndpoint") || take_failure("IMMDevice::OpenPropertyStore") ||
        take_failure("IPropertyStore::GetValue")) {
        return std::nullopt;
    }
    auto device = playback(*state_snapshot(k_machine_file));
    // The null default makes a missing name and one that is not text take the same way out.
    if (!device.is_object() || !device.value("name", Json()).is_string())
        return std::nullopt;
    return device["name"].get<std::string>();
}

namespace {

// Loopback capture of the stand-in's playback device: each drain finds one packet of the source's
// frames, then none until the next drain.
class SimLoopback final : public LoopbackClient {
  public:
    std::optional<MixFormat> mix_format() override {
        if (take_failure("IAudioClient::GetMixFormat"))
            return std::nullopt;
        auto src = source();
        MixFormat f;
        // A kind other than "pcm16" and "float-ext", unknown names included, is offered as plain
        // 32-bit float.
        const std::string kind = src.value("format", "float");
        f.channels = static_cast<uint16_t>(src.value("channels", 2));
        f.sample_rate = src.value("rate", 48000u);
        if (kind == "pcm16") {
            f.format_tag = 1;
            f.bits_per_sample = 16;
        } else if (kind == "float-ext") {
            f.format_tag = 0xFFFE;
            f.bits_per_sample = 32;
            f.sub_format = 3;
        } else {
            f.format_tag = 3;
            f.bits_per_sample = 32;
        }
        return f;
    }
    int32_t initialize(const MixFormat& format, int64_t) override {
        if (auto code = take_failure("IAudioClient::Initialize"))
            return static_cast<int32_t>(*code);
        // Packets follow this format even when the source's own format settings change later.
        format_ = format;
        return 0;
    }
    int32_t capture_service() override {
        if (auto code = take_failure("IAudioClient::GetService"))
            return static_cast<int32_t>(*code);
        return 0;
    }
    int32_t start() override {
        if (auto code = take_failure("IAudioClient::Start"))
            return static_cast<int32_t>(*code);
        return 0;
    }
    std::optional<uint32_t> next_packet_size() override {
        if (take_failure("IAudioCaptureClient::GetNextPacketSize"))
            return std::nullopt;
        // The one 0 after a released packet ends the caller's drain loop, and clearing the flag
        // lets the next drain find a packet: successive answers run 1024, 0, 1024.
        if (delivered_) {
            delivered_ = false;
            return 0u;
        }
        auto src = source();
        // "none" offers no packet at all, while "silent" still delivers one, flagged as silent.
        if (src.value("signal", "silent") == "none")
            return 0u;
        return src.value("frames", 1024u);
    }
    std::optional<CapturePacket> get_buffer() override {
        if (take_failure("IAudioCaptureClient::GetBuffer"))
            return std::nullopt;
        auto src = source();
        const uint32_t frames = src.value("frames", 1024u);
        const std::string signal = src.value("signal", "silent");
        const uint32_t channels = format_.channels;
        // Just two sample layouts exist here: 32 bits are written as float, any other width as
        // 16-bit integers.
        const bool is_float = format_.bits_per_sample == 32;
        // 1024 frames of two float channels take 8192 bytes. The zero fill is already the content
        // of a silent packet.
        buffer_.assign(static_cast<size_t>(frames) * channels * (is_float ? 4 : 2), 0);
        CapturePacket p;
        p.frames = frames;
        if (signal == "silent") {
            p.flags = k_audclnt_bufferflags_silent;
        } else {
            const double hz = src.value("hz", 1000.0);
            const double amplitude = src.value("amplitude", 1.0);
            // A format without a sample rate would otherwise divide by zero below.
            const double rate = format_.sample_rate ? format_.sample_rate : 48000.0;
            for (uint32_t i = 0; i < frames; ++i) {
                // The frame counter runs on across packets, so the sine has no jump between them.
                // At 1000 Hz and a rate of 48000 one cycle is 48 frames, with the peak at frame
                // 12.
                const double v = amplitude * std::sin(2 * std::numbers::pi * hz *
                                                      static_cast<double>(at_) / rate);
                ++at_;
                for (uint32_t c = 0; c < channels; ++c) {
                    // Channels are interleaved and carry the same value: frame 2, channel 1 of a
                    // stereo packet is sample 5, at byte 20 as float or byte 10 as 16-bit.
                    const size_t k = static_cast<size_t>(i) * channels + c;
                    if (is_float) {
                        const float f = static_cast<float>(v);
                        std::memcpy(buffer_.data() + k * 4, &f, 4);
                    } else {
                        // Full scale is held just below 1.0, because 1.0 * 32768 does not fit into
                        // 16 bits: 1.0 becomes 32767 and -1.0 becomes -32768.
                        const auto n = static_cast<int16_t>(
                            std::lround(std::clamp(v, -1.0, 32767.0 / 32768) * 32768));
                        std::memcpy(buffer_.data() + k * 2, &n, 2);
                    }
                }
            }
        }
        // The packet points into the client's own buffer, so its bytes last only until the next
        // get_buffer or the client's end.
        p.data = buffer_.data();
        return p;
    }
    int32_t release_buffer(uint32_t) override {
        if (auto code = take_failure("IAudioCaptureClient::ReleaseBuffer"))
            return static_cast<int32_t>(*code);
        // A failed release returns before this, so the next size query offers a packet again
        // instead of ending the drain.
        delivered_ = true;
        return 0;
    }
    void stop() override {}

  private:
    // Read anew at each call, so a source set while a client is open takes effect at once.
    // Anything but an object counts as empty, which leaves the defaults: stereo float at 48000,
    // silent.
    static Json source() {
        auto audio = state_snapshot(k_machine_file)->value("audio", Json::object());
        auto src = audio.value("loopback", Json::object());
        return src.is_object() ? src : Json::object();
    }
    MixFormat format_;
    std::vector<uint8_t> buffer_;
    uint64_t at_ = 0;
    bool delivered_ = false;
};

}  // namespace

std::unique_ptr<LoopbackClient> open_loopback_client() {
    if (take_failure("CoCreateInstance(MMDeviceEnumerator)") ||
        take_failure("GetDefaultAudioEndpoint") ||
        take_failure("IMMDevice::Activate(IAudioClient)")) {
        return nullptr;
    }
    // Loopback listens to the playback device, so without one there is nothing to open. This is
    // checked only here, not by the client later.
    if (!playback(*state_snapshot(k_machine_file)).is_object())
        return nullptr;
    return std::make_unique<SimLoopback>();
}

std::optional<AudioEndpoint> default_audio_endpoint() {
    if (take_failure("CoCreateInstance(MMDeviceEnumerator)") ||
        take_failure("GetDefaultAudioEndpoint") || take_failure("IMMDevice::Activate")) {
        return std::nullopt;
    }
    auto device = playback(*state_snapshot(k_machine_file));
    if (!device.is_object()) {
        return std::nullopt;
    }
    return AudioEndpoint{device.value("id", "")};
}

std::optional<bool> get_mute(const AudioEndpoint& endpoint) {
    if (take_failure("IAudioEndpointVolume::GetMute")) {
        return std::nullopt;
    }
    // The snapshot is held in a variable because machine refers into it; the other readers use
    // theirs within one expression and keep a copy of the device.
    const auto state = state_snapshot(k_machine_file);
    const Json& machine = *state;
    auto role = role_of(machine, endpoint);
    if (role.empty()) {
        return std::nullopt;
    }
    return device_of(machine, role).value("muted", false);
}

std::optional<float> get_master_volume_scalar(const AudioEndpoint& endpoint) {
    if (take_failure("IAudioEndpointVolume::GetMasterVolumeLevelScalar")) {
        return std::nullopt;
    }
    auto device = playback(*state_snapshot(k_machine_file));
    if (!device.is_object() || device.value("id", "") != endpoint.id) {
        return std::nullopt;
    }
    // 0.5 stands for a device whose volume was never set.
    return device.value("volume", 0.5f);
}

int32_t set_mute(const AudioEndpoint& endpoint, bool mute) {
    if (auto code = take_failure("IAudioEndpointVolume::SetMute")) {
        return static_cast<int32_t>(*code);
    }
    // Stays "not found" unless the update reaches its write, so an endpoint whose playback device
    // was replaced or removed gets that error and nothing is stored.
    int32_t result = k_e_notfound;
    update_state(k_machine_file, [&](Json& s) {
        auto device = playback(s);
        if (!device.is_object() || device.value("id", "") != endpoint.id) {
            return false;
        }
        device["muted"] = mute;
        s["audio"]["playback"] = device;
        result = 0;
        return true;
    });
    return result;
}

namespace sim {

void set_playback_device(const std::optional<std::string>& name) {
    detail::update_state(k_machine_file, [&](Json& s) {
        // Without a name the device stays null and is stored as such, which keeps the default
        // speakers from coming back. A named device replaces the old entry whole, so it starts
        // unmuted and without a stored volume.
        Json device;
        if (name) {
            device = device_named(*name);
        }
        s["audio"]["playback"] = device;
        return true;
    });
}

void set_playback_mute(bool muted) {
    detail::update_state(k_machine_file, [&](Json& s) {
        // Acts on whichever device is the default now, with no endpoint and no simulated failure
        // in between; without a device the state is left as it is.
        auto device = playback(s);
        if (!device.is_object()) {
            return false;
        }
        device["muted"] = muted;
        s["audio"]["playback"] = device;
        return true;
    });
}

void set_playback_volume(float scalar) {
    detail::update_state(k_machine_file, [&](Json& s) {
        auto device = playback(s);
        if (!device.is_object()) {
            return false;
        }
        device["volume"] = scalar;
        s["audio"]["playback"] = device;
        return true;
    });
}

void set_capture_device(const std::optional<std::string>& name) {
    detail::update_state(k_machine_file, [&](Json& s) {
        // As for playback, the stored null means no microphone, whereas a missing key would bring
        // back the default one.
        s["audio"]["capture"] = name ? device_named(*name) : Json();
        return true;
    });
}

std::optional<bool> capture_muted() {
    auto device = capture(*state_snapshot(k_machine_file));
    // None tells a missing device apart from one that is not muted.
    if (!device.is_object())
        return std::nullopt;
    return device.value("muted", false);
}

std::optional<float> playback_volume() {
    auto device = playback(*state_snapshot(k_machine_file));
    if (!device.is_object())
        return std::nullopt;
    return device.value("volume", 0.5f);
}

void set_loopback(const Json& source) {
    detail::update_state(k_machine_file, [&](Json& s) {
        // Replaces the whole source: members left out fall back to the client's defaults, not to
        // the values set before.
        s["audio"]["loopback"] = source;
        return true;
    });
}

std::optional<bool> playback_muted() {
    auto device = playback(*state_snapshot(k_machine_file));
    if (!device.is_object()) {
        return std::nullopt;
    }
    return device.value("muted", false);
}

}  // namespace sim
}  // namespace win
