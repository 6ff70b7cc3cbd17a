#pragma once
// The system's audio endpoints: the default playback device's volume control.
#include <cstdint>
#include <optional>
#include <string>

namespace win {

inline constexpr int32_t k_e_notfound = static_cast<int32_t>(0x80070490);

// The volume control (IAudioEndpointVolume) of one endpoint.
struct AudioEndpoint {
    std::string id;  // the endpoint's device identifier
};

// The default playback device of the console role, activated: none when the device enumerator
// cannot be created, there is no default device or activation fails.
std::optional<AudioEndpoint> default_audio_endpoint();
// IAudioEndpointVolume::GetMute; none when the call fails or the device is gone.
std::optional<bool> get_mute(const AudioEndpoint& endpoint);
// IAudioEndpointVolume::GetMasterVolumeLevelScalar, 0 to 1; none when the call fails or the
// device is gone.
std::optional<float> get_master_volume_scalar(const AudioEndpoint& endpoint);
// IAudioEndpointVolume::SetMute: S_OK, or the HRESULT of the failure.
int32_t set_mute(const AudioEndpoint& endpoint, bool mute);

}  // namespace win
