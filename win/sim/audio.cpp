// The default playback device and its mute state, kept in the machine state. A machine that was
// never told otherwise has speakers, not muted.
#include "win/audio.h"

#include "win/sim/sim.h"
#include "win/sim/state.h"

namespace win {
namespace {

using base::Json;
using namespace sim::detail;

// Another device is another endpoint: a volume control of the one before stops working.
Json device_named(const std::string& name) {
    return Json{{"id", "{0.0.0.00000000}.{" + name + "}"}, {"name", name}, {"muted", false}};
}

Json default_playback() {
    return device_named("Speakers");
}

// The default playback device as the state holds it; null when there is none.
Json playback(const Json& machine) {
    auto audio = machine.value("audio", Json::object());
    return audio.contains("playback") ? audio["playback"] : default_playback();
}

}  // namespace

std::optional<AudioEndpoint> default_audio_endpoint() {
    if (take_failure("CoCreateInstance(MMDeviceEnumerator)") ||
        take_failure("GetDefaultAudioEndpoint") || take_failure("IMMDevice::Activate")) {
        return std::nullopt;
    }
    auto device = playback(read_state(k_machine_file));
    if (!device.is_object()) {
        return std::nullopt;
    }
    return AudioEndpoint{device.value("id", "")};
}

std::optional<bool> get_mute(const AudioEndpoint& endpoint) {
    if (take_failure("IAudioEndpointVolume::GetMute")) {
        return std::nullopt;
    }
    auto device = playback(read_state(k_machine_file));
    if (!device.is_object() || device.value("id", "") != endpoint.id) {
        return std::nullopt;
    }
    return device.value("muted", false);
}

std::optional<float> get_master_volume_scalar(const AudioEndpoint& endpoint) {
    if (take_failure("IAudioEndpointVolume::GetMasterVolumeLevelScalar")) {
        return std::nullopt;
    }
    auto device = playback(read_state(k_machine_file));
    if (!device.is_object() || device.value("id", "") != endpoint.id) {
        return std::nullopt;
    }
    return device.value("volume", 0.5f);
}

int32_t set_mute(const AudioEndpoint& endpoint, bool mute) {
    if (auto code = take_failure("IAudioEndpointVolume::SetMute")) {
        return static_cast<int32_t>(*code);
    }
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

std::optional<bool> playback_muted() {
    auto device = playback(read_state(k_machine_file));
    if (!device.is_object()) {
        return std::nullopt;
    }
    return device.value("muted", false);
}

}  // namespace sim
}  // namespace win
