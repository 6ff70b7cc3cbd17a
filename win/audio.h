#pragma once
// The system's audio endpoints: the default playback and recording devices' volume controls,
// the playback device's name, and the loopback capture of what it plays.
#include <cstdint>
#include <memory>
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

// A failed COM call: its HRESULT and the description it left behind (GetErrorInfo; empty when
// none).
struct ComFailure {
    int32_t code = 0;
    std::string description;
};
// The default recording device of the console role, activated; none as for playback.
std::optional<AudioEndpoint> default_capture_endpoint();
// IAudioEndpointVolume::SetMasterVolumeLevelScalar and SetMute with no event context.
std::optional<ComFailure> set_master_volume_scalar(const AudioEndpoint& endpoint, float level);
std::optional<ComFailure> set_endpoint_mute(const AudioEndpoint& endpoint, bool mute);
// PKEY_Device_FriendlyName of the default playback device (console role); none when the
// enumerator, the device, its property store or the value cannot be read.
std::optional<std::string> default_playback_name();

// The shared-mode mix format of a device (the parts a reader of its samples needs).
struct MixFormat {
    uint16_t format_tag = 0;  // 1 PCM, 3 IEEE float, 0xFFFE extensible
    uint16_t channels = 0;
    uint32_t sample_rate = 0;
    uint16_t bits_per_sample = 0;
    uint32_t sub_format = 0;  // the first 32-bit word of the extensible sub-format
};
inline constexpr uint32_t k_audclnt_bufferflags_silent = 0x2;

// One packet of captured frames; data stays valid until release_buffer.
struct CapturePacket {
    const uint8_t* data = nullptr;
    uint32_t frames = 0;
    uint32_t flags = 0;
};

// An audio client (IAudioClient with its IAudioCaptureClient) on the default playback device in
// loopback; closing it stops the stream and releases both.
class LoopbackClient {
  public:
    virtual ~LoopbackClient() = default;
    // GetMixFormat.
    virtual std::optional<MixFormat> mix_format() = 0;
    // Initialize in shared mode with the loopback flag, the buffer duration in 100 ns units,
    // periodicity 0, the format and no session.
    virtual int32_t initialize(const MixFormat& format, int64_t buffer_duration) = 0;
    // GetService for the capture client.
    virtual int32_t capture_service() = 0;
    virtual int32_t start() = 0;
    // GetNextPacketSize; none on failure.
    virtual std::optional<uint32_t> next_packet_size() = 0;
    // GetBuffer; none on failure.
    virtual std::optional<CapturePacket> get_buffer() = 0;
    virtual int32_t release_buffer(uint32_t frames) = 0;
    virtual void stop() = 0;
};
// The device enumerator, the default render endpoint of the console role and its activated audio
// client; none when any of them fails.
std::unique_ptr<LoopbackClient> open_loopback_client();

}  // namespace win
