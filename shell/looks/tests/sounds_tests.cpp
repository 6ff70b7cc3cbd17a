/*
 * Checks the generated WAV sounds byte by byte, then the scheme that writes them to disk and
 * points the user's sound events at them. The synthesis tests need no machine state. The
 * SoundScheme tests run on the simulated registry from the shared fixture and follow a full cycle:
 * change the settings, apply, read the journal entry, undo. sound_scheme_plan doubles as a
 * snapshot of the registry, so two equal plans mean that no event's sound changed.
 */
#include <gtest/gtest.h>

#include <filesystem>

#include "base/file.h"
#include "shell/looks/sounds.h"
#include "shell/looks/tests/schemes_fixture.h"
#include "shell/services/journal.h"
#include "shell/services/restore.h"
#include "shell/settings/data_dir.h"

namespace shell::looks {
namespace {

using base::Json;
using win::RegValue;

// The trailing .Current is a key and not a value: the sound's path is its default value, which is
// why the tests read it with an empty name.
std::string key_of(std::string_view event) {
    return "AppEvents\\Schemes\\Apps\\.Default\\" + std::string(event) + "\\.Current";
}

// Reads four little-endian bytes, starting with the highest. The cast to uint8_t matters where
// char is signed: a byte of 0x80 or more would otherwise be sign-extended and spoil the upper
// bits.
uint32_t wav_u32(const std::string& b, size_t at) {
    uint32_t v = 0;
    for (int i = 3; i >= 0; --i) {
        v = v << 8 | static_cast<uint8_t>(b[at + static_cast<size_t>(i)]);
    }
    return v;
}

// Samples are 16-bit little-endian and start after the 44-byte header, so sample 3 sits at bytes
// 50 and 51. The index isn't checked against the length.
int16_t sample(const std::string& wav, size_t i) {
    return static_cast<int16_t>(static_cast<uint8_t>(wav[44 + 2 * i]) |
                                static_cast<uint8_t>(wav[45 + 2 * i]) << 8);
}

// Compares each sample with the one before it, so count samples give count - 1 pairs. Zero counts
// as positive. The range from + count must lie within the sound.
size_t sign_changes(const std::string& wav, size_t from, size_t count) {
    size_t n = 0;
    for (size_t i = from + 1; i < from + count; ++i) {
        n += (sample(wav, i - 1) < 0) != (sample(wav, i) < 0);
    }
    return n;
}

TEST(SchemeSound, LengthsAndHeaderOfEachSound) {
    struct Case {
        const char* sound;
        const char* theme;
        uint32_t samples;
    };
    // A sample count of 0 means that the length isn't pinned and only the header is checked. At
    // 44100 samples a second, 4851 samples last 0.11 s and 19845 last 0.45 s. An unknown sound
    // name has to give the length of the beep.
    const Case cases[] = {
        {"beep", "soft", 4851},          {"error", "soft", 19845}, {"beep", "glass", 6438},
        {"no such sound", "soft", 4851}, {"notify", "soft", 0},    {"warn", "glass", 0},
    };
    for (const auto& c : cases) {
        const std::string wav = synthesize_scheme_sound(c.sound, c.theme, 0.5f);
        // The data size at byte 40 is in bytes, and a sample takes two.
        const uint32_t n = wav_u32(wav, 40) / 2;
        if (c.samples) {
            EXPECT_EQ(n, c.samples) << c.sound << " " << c.theme;
        }
        ASSERT_EQ(wav.size(), 44 + 2 * size_t{n});
        EXPECT_EQ(wav.substr(0, 4), "RIFF");
        // The RIFF size leaves out its own first 8 bytes: 44 + 2n in total, less 8, is 36 + 2n.
        EXPECT_EQ(wav_u32(wav, 4), 36 + 2 * n);
        EXPECT_EQ(wav.substr(8, 8), "WAVEfmt ");
        EXPECT_EQ(wav_u32(wav, 16), 16u);
        // Two 16-bit fields are read as one number here, the first in the low half.
        EXPECT_EQ(wav_u32(wav, 20), 1u | 1u << 16);  // PCM, one channel
        EXPECT_EQ(wav_u32(wav, 24), 44100u);
        EXPECT_EQ(wav_u32(wav, 28), 88200u);
        EXPECT_EQ(wav_u32(wav, 32), 2u | 16u << 16);  // block of 2, 16 bits
        EXPECT_EQ(wav.substr(36, 4), "data");
    }
    // 44 header bytes and 2 × 4851 sample bytes make 9746.
    EXPECT_EQ(synthesize_scheme_sound("beep", "soft", 0.5f).size(), 9746u);
    EXPECT_EQ(synthesize_scheme_sound("whatever", "x", 0.5f),
              synthesize_scheme_sound("beep", "soft", 0.5f));
}

TEST(SchemeSound, VolumeIsHeldBetweenAFloorAndOne) {
    // A volume of 0 still gives a sound, the same one as 0.05, and 3 gives the same as 1. The
    // third check makes sure that values between the two limits do change the result.
    EXPECT_EQ(synthesize_scheme_sound("warn", "soft", 0),
              synthesize_scheme_sound("warn", "soft", 0.05f));
    EXPECT_EQ(synthesize_scheme_sound("warn", "soft", 3),
              synthesize_scheme_sound("warn", "soft", 1));
    EXPECT_NE(synthesize_scheme_sound("warn", "soft", 0.5f),
              synthesize_scheme_sound("warn", "soft", 1));
    // 1 × 0.6 of the loudest tone's peak, never clipped.
    const std::string loud = synthesize_scheme_sound("error", "soft", 1);
    int peak = 0;
    for (size_t i = 0; i < (loud.size() - 44) / 2; ++i) {
        peak = std::max(peak, std::abs(static_cast<int>(sample(loud, i))));
    }
    // The lower bound comes to about 8847, so a sound that is far too quiet fails as well as one
    // that reaches full scale.
    EXPECT_GT(peak, 0.6 * 0.5 * 32767 * 0.9);
    EXPECT_LT(peak, 32767);
}

TEST(SchemeSound, GlassSoundsAnOctaveHigher) {
    const std::string soft = synthesize_scheme_sound("beep", "soft", 1);
    // The count starts at sample 400, past the onset, and 1764 samples are 0.04 s. The window ends
    // at sample 2164, well inside the 4851 of the soft beep.
    const std::string glass = synthesize_scheme_sound("beep", "glass", 1);
    // 1320 Hz crosses zero 2 × 1320 times a second; over 0.04 s about 106 times.
    const size_t s = sign_changes(soft, 400, 1764), g = sign_changes(glass, 400, 1764);
    EXPECT_NEAR(static_cast<double>(s), 105.6, 3);
    EXPECT_NEAR(static_cast<double>(g), 211.2, 4);
}

class SoundScheme : public SchemeTest {
  protected:
    // Answers an empty string when the event has no value, so callers that must tell "none" from
    // "empty" use raw instead.
    static std::string seeded(std::string_view event) {
        auto v = raw(key_of(event), "");
        return v ? v->text : std::string();
    }
};

TEST_F(SoundScheme, TwoAppliesWriteTheFilesAndOneRecordOfTheFirstSounds) {
    // One event never had a sound: its key does not exist.
    ASSERT_EQ(win::reg_delete_tree(win::RegRoot::current_user, key_of("MailBeep")),
              win::k_error_success);
    // Taken before the first apply. A missing sound is recorded as null and not as an empty
    // string, which lets the undo delete it again.
    Json previous = Json::object();
    for (const auto& [event, sound] : scheme_sound_events) {
        previous[std::string(event)] = event == "MailBeep" ? Json() : Json(seeded(event));
    }
    ASSERT_TRUE(apply_sound_scheme().ok());
    // Theme and volume both change between the applies, so files left over from the first one
    // would not match below.
    change_settings([](settings::Settings& s) {
        s.sounds.theme = "glass";
        s.sounds.volume = 0.9f;
    });
    ASSERT_TRUE(apply_sound_scheme().ok());

    const auto dir = settings::data_dir() / "sounds";
    size_t files = 0;
    for (const auto& f : std::filesystem::directory_iterator(dir)) {
        (void)f;
        ++files;
    }
    // Several events share a sound, so there are fewer files than events.
    EXPECT_EQ(files, 6u);
    for (const auto& [event, sound] : scheme_sound_events) {
        const auto path = dir / ("vyre-" + std::string(sound) + ".wav");
        EXPECT_EQ(raw(key_of(event), ""), RegValue::expand_sz(path.string())) << event;
        // The bytes must be those of the second apply, with the new theme and volume.
        EXPECT_EQ(base::read_file(path).value(), synthesize_scheme_sound(sound, "glass", 0.9f));
    }
    auto entries = services::load_changes();
    // The second apply must not add an entry, nor replace the recorded sounds with the scheme's
    // own files. Otherwise an undo would lead back to the scheme instead of to the user's sounds.
    ASSERT_EQ(entries.size(), 1u);
    EXPECT_EQ(entries[0]["kind"], "soundscheme");
    EXPECT_EQ(entries[0]["tweak"], "app:soundscheme");
    EXPECT_EQ(entries[0]["previous"], previous);
    EXPECT_TRUE(std::filesystem::exists(entries[0]["backup"].get<std::string>()));

    // The journal's undo puts every sound back and deletes the one that had none.
    ASSERT_TRUE(services::restore_sound_scheme(entries[0]).ok());
    for (const auto& [event, sound] : scheme_sound_events) {
        if (event == "MailBeep") {
            EXPECT_FALSE(raw(key_of(event), ""));
        } else {
            EXPECT_EQ(seeded(event), previous[std::string(event)]) << event;
        }
    }
}

TEST_F(SoundScheme, AFailedFirstApplyPutsBackWhatItChangedAndRecordsNothing) {
    Json before = sound_scheme_plan();
    // Makes the write for one event fail, so that sounds already set by the same apply have to be
    // put back.
    win::sim::fail_call("RegSetKeyValueW:" + std::string("APPEVENTS\\SCHEMES\\APPS\\.DEFAULT\\") +
                            "SYSTEMHAND\\.CURRENT\\",
                        5, 1);
    EXPECT_EQ(apply_sound_scheme().error(), "couldn't write HKCU\\" + key_of("SystemHand") + "\\");
    EXPECT_EQ(sound_scheme_plan(), before);
    EXPECT_TRUE(services::load_changes().empty());

    // Here starting reg.exe is what fails. The code 2 given to the simulator comes back in the
    // message, and the sounds must again be as before.
    win::sim::fail_call("CreateProcessW:REG.EXE", 2, 1);
    EXPECT_EQ(apply_sound_scheme().error(),
              "The system cannot find the file specified. (os error 2)");
    EXPECT_EQ(sound_scheme_plan(), before);
}

TEST_F(SoundScheme, ThePlanListsWhatEachEventSoundsNow) {
    // Removes only the value and leaves the key in place. The plan shows such an event with an
    // empty string, unlike the null in the journal.
    ASSERT_EQ(win::reg_delete_value(win::RegRoot::current_user, key_of("DeviceConnect"), ""),
              win::k_error_success);
    const Json plan = sound_scheme_plan();
    ASSERT_EQ(plan.size(), 9u);
    EXPECT_EQ(
        base::dump_compact(plan[0]),
        R"({"current":"C:\\Windows\\media\\Windows Background.wav","event":".Default","sound":"beep"})");
    EXPECT_EQ(plan[7], (Json{{"current", ""}, {"event", "DeviceConnect"}, {"sound", "on"}}));
    EXPECT_EQ(plan[8]["sound"], "off");
    // Reading the plan must not leave a journal entry.
    EXPECT_TRUE(services::load_changes().empty());
}

}  // namespace
}  // namespace shell::looks
