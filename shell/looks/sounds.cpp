/*
 * Makes the shell's short sounds as WAV data and sets them as the user's Windows sounds for a
 * fixed list of system events. synthesize_scheme_sound mixes one or two fading tones;
 * apply_sound_scheme writes the files into the data directory and points each event's registry
 * value at its file. When no sound scheme change is open yet, it also takes a backup, collects the
 * old values and records them at the end, or puts them back if a step fails. sound_scheme_plan
 * only reads the same registry values.
 */
#include "shell/looks/sounds.h"

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <vector>

#include "base/file.h"
#include "shell/looks/little_endian.h"
#include "shell/platform/platform.h"
#include "shell/platform/user_registry.h"
#include "shell/services/journal.h"
#include "shell/services/restore.h"
#include "shell/settings/data_dir.h"
#include "shell/settings/store.h"
#include "win/registry.h"

namespace shell::looks {

const std::array<SchemeSoundEvent, 9> scheme_sound_events = {{
    {".Default", "beep"},
    {"Notification.Default", "notify"},
    {"SystemNotification", "notify"},
    {"MailBeep", "notify"},
    {"SystemAsterisk", "notify"},
    {"SystemExclamation", "warn"},
    {"SystemHand", "error"},
    {"DeviceConnect", "on"},
    {"DeviceDisconnect", "off"},
}};

namespace {

using base::Json;

constexpr uintptr_t k_current_user = static_cast<uintptr_t>(win::RegRoot::current_user);
constexpr int k_rate = 44100;

struct SchemeTone {
    float frequency, start, duration, amplitude;
};

// count says how many of the two slots are played; the beep leaves its second one zeroed.
struct SoundTones {
    std::string_view name;
    std::array<SchemeTone, 2> tones;
    size_t count;
};

constexpr SoundTones k_sounds[] = {
    {"notify", {{{880, 0, 0.14f, 0.45f}, {1175, 0.11f, 0.22f, 0.4f}}}, 2},
    {"warn", {{{659, 0, 0.12f, 0.45f}, {523, 0.1f, 0.2f, 0.4f}}}, 2},
    {"error", {{{392, 0, 0.14f, 0.5f}, {311, 0.12f, 0.28f, 0.45f}}}, 2},
    {"on", {{{660, 0, 0.07f, 0.4f}, {990, 0.05f, 0.09f, 0.35f}}}, 2},
    {"off", {{{990, 0, 0.07f, 0.35f}, {660, 0.05f, 0.09f, 0.35f}}}, 2},
};
constexpr SoundTones k_beep = {"beep", {{{1320, 0, 0.06f, 0.35f}, {}}}, 1};

// Any name not in k_sounds, "beep" included, gets the beep, so there is no failure to handle.
const SoundTones& tones_of(std::string_view sound) {
    for (const auto& s : k_sounds) {
        if (s.name == sound) {
            return s;
        }
    }
    return k_beep;
}

// The default value of an event's .Current key names the file Windows plays for it.
std::string event_key(std::string_view event) {
    return "AppEvents\\Schemes\\Apps\\.Default\\" + std::string(event) + "\\.Current";
}

}  // namespace

std::string synthesize_scheme_sound(std::string_view sound, std::string_view theme, float volume) {
    const SoundTones& set = tones_of(sound);
    const bool glass = theme == "glass";
    float length = 0;
    for (size_t i = 0; i < set.count; ++i) {
        const float d = glass ? set.tones[i].duration * 1.6f : set.tones[i].duration;
        // The sound lasts until its latest tone ends: 0.11 + 0.22 = 0.33 seconds for notify, or
        // 0.462 with glass, whose tones last 1.6 times as long.
        length = std::max(length, set.tones[i].start + d);
    }
    const auto n = static_cast<size_t>((length + 0.05f) * static_cast<float>(k_rate));
    std::vector<float> buf(n, 0.0f);
    for (size_t i = 0; i < set.count; ++i) {
        const SchemeTone& tone = set.tones[i];
        const float d = glass ? tone.duration * 1.6f : tone.duration;
        const float f = glass ? tone.frequency * 2 : tone.frequency;
        const auto a = static_cast<size_t>(tone.start * static_cast<float>(k_rate));
        const auto b =
            std::min(n, static_cast<size_t>((tone.start + d) * static_cast<float>(k_rate)));
        for (size_t k = 0; a + k < b; ++k) {
            const float t = static_cast<float>(k) / static_cast<float>(k_rate);
            // A straight rise over 8 ms avoids a click at the start. The decay is scaled by the
            // tone's own length, so it has fallen to about 0.002 at the end of a 0.22 second tone.
            const float envelope = t < 0.008f ? t / 0.008f : std::exp((t - 0.008f) * -6.5f / d);
            float wave = std::sin(f * 6.2831855f * t);
            if (glass) {
                // The arcsine of a sine is a triangle wave, and the factor, 2 / pi, brings its
                // peak back to 1.
                wave = std::asin(wave) * 0.63661975f;
            }
            // Added rather than assigned, because the second tone starts before the first has
            // ended.
            buf[a + k] += envelope * wave * tone.amplitude;
        }
    }
    // A volume of 0 still plays at 0.05. The 0.6 leaves headroom: the loudest pair, 0.5 + 0.45,
    // peaks at no more than 0.57 of full scale.
    const float gain = std::clamp(volume, 0.05f, 1.0f) * 0.6f;
    std::string out = "RIFF";
    put_u32(out, static_cast<uint32_t>(36 + 2 * n));
    out += "WAVEfmt ";
    // A 16-byte format block: PCM, one channel, the rate, bytes per second, 2 bytes per frame, 16
    // bits per sample.
    put_u32(out, 16);
    put_u16(out, 1);
    put_u16(out, 1);
    put_u32(out, k_rate);
    put_u32(out, k_rate * 2);
    put_u16(out, 2);
    put_u16(out, 16);
    out += "data";
    put_u32(out, static_cast<uint32_t>(2 * n));
    for (float v : buf) {
        const float scaled = std::clamp(v * gain, -1.0f, 1.0f) * 32767.0f;
        const auto sample = static_cast<int16_t>(std::clamp(scaled, -32768.0f, 32767.0f));
        put_u16(out, static_cast<uint16_t>(sample));
    }
    return out;
}

base::Status apply_sound_scheme() {
    const auto stored = settings::settings_store().snapshot();
    const std::string theme = stored->sounds.theme;
    const float volume = stored->sounds.volume;
    const auto dir = settings::data_dir() / "sounds";
    std::error_code ec;
    std::filesystem::create_directories(dir, ec);
    if (ec) {
        return base::err(base::os_error_text(ec.value()));
    }
    // With a change already open the user's own values are on record. Reading them again would
    // record the shell's files as the previous sounds.
    const bool first = !services::has_open_change("soundscheme");
    std::string backup;
    if (first) {
        auto b = services::export_registry_backup("HKCU\\AppEvents\\Schemes", "soundscheme");
        if (!b) {
            return base::err(b.error());
        }
        backup = *b;
    }
    Json previous = Json::object();
    bool touched = false;
    // Nothing would record a failed first apply, so nothing could undo it: what it overwrote so
    // far goes back before the answer.
    auto fail = [&](base::Status why) {
        if (first && touched) {
            (void)services::restore_sound_scheme(Json{{"previous", previous}});
        }
        return why;
    };
    for (const auto& [event, sound] : scheme_sound_events) {
        const std::string key = event_key(event);
        if (first) {
            auto current = platform::reg_get_string(k_current_user, key, "");
            // Read before the value is overwritten below. Null marks one that could not be read,
            // as distinct from an empty string.
            previous[std::string(event)] = current ? Json(*current) : Json();
        }
        const auto path = dir / ("vyre-" + std::string(sound) + ".wav");
        // The file is written first, so the registry never points at one that has yet to be made.
        // Events that share a sound write the same file again.
        if (auto w = base::write_file_atomic(path, synthesize_scheme_sound(sound, theme, volume));
            !w) {
            return fail(w);
        }
        if (auto w = platform::reg_set_string(key, "", path.string(), true); !w) {
            return fail(w);
        }
        touched = true;
    }
    if (first) {
        // Recorded only after the whole list is set; if recording fails, the old values go back as
        // well.
        auto recorded = services::record_change_unless_open(Json{{"kind", "soundscheme"},
                                                                 {"tweak", "app:soundscheme"},
                                                                 {"previous", previous},
                                                                 {"backup", backup},
                                                                 {"undone", false}});
        if (!recorded) {
            return fail(base::err(recorded.error()));
        }
    }
    return {};
}

// A value that can't be read appears as empty text here, not as the null that apply_sound_scheme
// records.
Json sound_scheme_plan() {
    Json out = Json::array();
    for (const auto& [event, sound] : scheme_sound_events) {
        out.push_back(
            Json{{"current",
                  platform::reg_get_string(k_current_user, event_key(event), "").value_or("")},
                 {"event", event},
                 {"sound", sound}});
    }
    return out;
}

}  // namespace shell::looks
