/*
 * Sets the level and mute of the default playback device and the mute of the default recording
 * device, asking for the endpoint anew on each call. Commands come in through the two owners,
 * which register_volume_owners registers. set_volume changes the device first and returns the
 * payloads, so its owner shows them only after the whole call has succeeded.
 */
#include "shell/devices/volume.h"

#include <algorithm>
#include <cmath>
#include <vector>

#include "framework/app.h"
#include "shell/commands/commands.h"
#include "shell/devices/media.h"
#include "shell/surface/osd.h"
#include "win/audio.h"

namespace shell::devices {
namespace {

using commands::Call;
using commands::Reply;

Reply set_volume_owner(const Call& call) {
    // Either argument may be missing; with neither, the call still needs an output device and
    // shows nothing.
    auto shown = set_volume(call.args.opt_f32("level"), call.args.opt_boolean("mute"));
    if (!shown)
        return Reply::error(shown.error());
    for (const auto& payload : *shown)
        surface::show_osd(call.app, payload);
    return {};
}

Reply set_mic_mute_owner(const Call& call) {
    if (auto done = set_mic_mute(call.args.boolean("mute")); !done)
        return Reply::error(done.error());
    return {};
}

}  // namespace

surface::OsdPayload volume_osd(float level) {
    surface::OsdPayload p;
    p.kind = "volume";
    // 0.375 gives 37.5 and so 38. Clamping brings an infinity to 0 or 100 but lets NaN through,
    // which lround cannot turn into a number; the check below leaves the value unset then.
    const double percent = static_cast<double>(std::clamp(level, 0.0f, 1.0f)) * 100.0;
    if (std::isfinite(percent))
        p.value = static_cast<int32_t>(std::lround(percent));
    return p;
}

surface::OsdPayload mute_osd(bool mute) {
    surface::OsdPayload p;
    p.kind = "volume";
    p.value = mute ? 0 : -1;
    p.muted = mute;
    return p;
}

base::Result<std::vector<surface::OsdPayload>> set_volume(std::optional<float> level,
                                                          std::optional<bool> mute) {
    auto endpoint = win::default_audio_endpoint();
    if (!endpoint)
        return base::err("no audio output device");
    std::vector<surface::OsdPayload> shown;
    if (level) {
        // std::clamp would hand NaN on to the device, so it becomes 0 first; 1.5 becomes 1.
        const float clamped = std::isnan(*level) ? 0.0f : std::clamp(*level, 0.0f, 1.0f);
        // The setters return something only on failure.
        if (auto f = win::set_master_volume_scalar(*endpoint, clamped))
            return base::err(system_error_text(f->code, f->description));
        shown.push_back(volume_osd(clamped));
    }
    // A failure here returns the error alone: the level set above stays, without its payload.
    if (mute) {
        if (auto f = win::set_endpoint_mute(*endpoint, *mute))
            return base::err(system_error_text(f->code, f->description));
        shown.push_back(mute_osd(*mute));
    }
    return shown;
}

base::Status set_mic_mute(bool mute) {
    auto endpoint = win::default_capture_endpoint();
    if (!endpoint)
        return base::err("No microphone found.");
    if (auto f = win::set_endpoint_mute(*endpoint, mute))
        return base::err(system_error_text(f->code, f->description));
    return {};
}

std::optional<bool> mic_muted() {
    auto endpoint = win::default_capture_endpoint();
    if (!endpoint)
        return std::nullopt;
    return win::get_mute(*endpoint);
}

base::Status register_volume_owners() {
    static constexpr commands::OwnerEntry k_owners[] = {
        {"set_volume", set_volume_owner},
        {"set_mic_mute", set_mic_mute_owner},
    };
    return commands::register_owners(k_owners);
}

}  // namespace shell::devices
