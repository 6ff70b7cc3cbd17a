/*
 * Runs the cursor scheme against a simulated Windows and a real change journal. The tests edit the
 * stored settings, call apply_cursor_scheme, and then compare the registry values, the cursor
 * files and the journal with what they expect. The record of the first apply carries the earlier
 * values, and cursors_off restores from it, so the tests look closely at when a record is made,
 * completed, kept or closed. The CursorRedraw tests go through the settings' apply routine
 * instead, where a redraw waits on a clock that the test advances by hand.
 */
#include <gtest/gtest.h>

#include <filesystem>

#include "base/file.h"
#include "shell/looks/cursors.h"
#include "shell/looks/cursors_raster.h"
#include "shell/looks/tests/schemes_fixture.h"
#include "shell/services/journal.h"
#include "shell/settings/apply.h"
#include "shell/settings/data_dir.h"

namespace shell::looks {
namespace {

using base::Json;
using win::RegValue;

constexpr const char* k_key = "Control Panel\\Cursors";
constexpr const char* k_schemes = "Control Panel\\Cursors\\Schemes";

// Windows' default scheme as the machine starts: its roles empty, Pin and Person never set.
Json default_previous() {
    Json p = Json::object();
    for (const auto& role : cursor_roles("sharp")) {
        p[std::string(role.name)] = "";
    }
    p["Pin"] = nullptr;
    p["Person"] = nullptr;
    p["(Default)"] = "Windows Default";
    p["Scheme Source"] = 2;
    p["CursorBaseSize"] = 32;
    return p;
}

// Keeps the journal's order and skips records of other kinds. A record without a "kind" reads as
// an empty string here, so it is passed over rather than raising an error.
std::vector<Json> cursor_entries() {
    std::vector<Json> out;
    for (auto& e : services::load_changes()) {
        if (e.value("kind", "") == "cursors") {
            out.push_back(e);
        }
    }
    return out;
}

class CursorScheme : public SchemeTest {
  protected:
    std::filesystem::path dir() const { return settings::data_dir() / "cursors"; }
    std::string file_of(std::string_view role) const {
        return (dir() / ("vyre-" + std::string(role) + ".cur")).string();
    }

    // The registry side of default_previous(): the two must change together. The type is compared
    // as well as the text, so an empty role has to come back as an expandable string, and Pin and
    // Person have to be gone rather than empty. The entry under Schemes must be gone too.
    void expect_windows_default() const {
        for (const auto& role : cursor_roles("sharp")) {
            if (role.name == "Pin" || role.name == "Person") {
                EXPECT_FALSE(raw(k_key, std::string(role.name))) << role.name;
            } else {
                EXPECT_EQ(raw(k_key, std::string(role.name)), RegValue::expand_sz("")) << role.name;
            }
        }
        EXPECT_EQ(raw(k_key, ""), RegValue::sz("Windows Default"));
        EXPECT_EQ(raw(k_key, "Scheme Source"), RegValue::dword(2));
        EXPECT_EQ(raw(k_key, "CursorBaseSize"), RegValue::dword(32));
        EXPECT_FALSE(raw(k_schemes, "Vyreshell"));
    }
};

// The second apply finds the first one's values in the registry. If it recorded those as the
// previous state, turning the scheme off would bring back our own cursors, so one record with the
// first state must remain.
TEST_F(CursorScheme, TwoAppliesMakeOneRecordOfWhatWasThereBefore) {
    change_settings([](settings::Settings& s) { s.cursor.size = 20; });
    ASSERT_TRUE(apply_cursor_scheme().ok());
    change_settings([](settings::Settings& s) {
        s.cursor.size = 48;
        s.cursor.shape = "dart";
    });
    ASSERT_TRUE(apply_cursor_scheme().ok());

    auto entries = cursor_entries();
    ASSERT_EQ(entries.size(), 1u);
    const Json& e = entries[0];
    EXPECT_EQ(e["tweak"], "app:cursors");
    EXPECT_EQ(e["undone"], false);
    EXPECT_EQ(e["previous"], default_previous());
    const std::string backup = e["backup"];
    EXPECT_TRUE(backup.ends_with("-cursors/cursors.reg")) << backup;
    EXPECT_TRUE(std::filesystem::exists(backup));
    EXPECT_TRUE(services::has_open_change("cursors"));

    // The scheme's entry is the role files' paths joined by commas, in the order cursor_roles
    // gives them, with no comma before the first. Size and shape changed between the two applies,
    // so comparing the bytes with a fresh encoding also proves that the second apply rewrote the
    // files.
    std::string joined;
    for (const auto& role : cursor_roles("dart")) {
        const std::string path = file_of(role.name);
        EXPECT_EQ(raw(k_key, std::string(role.name)), RegValue::expand_sz(path));
        EXPECT_EQ(base::read_file(path).value(),
                  encode_cursor_file(role, cursor_style_from_settings()))
            << role.name;
        joined += (joined.empty() ? "" : ",") + path;
    }
    EXPECT_EQ(raw(k_schemes, "Vyreshell"), RegValue::expand_sz(joined));
    EXPECT_EQ(raw(k_key, ""), RegValue::sz("Vyreshell"));
    EXPECT_EQ(raw(k_key, "Scheme Source"), RegValue::dword(1));
    EXPECT_EQ(raw(k_key, "CursorBaseSize"), RegValue::dword(48));
    // One reload for each of the two applies.
    EXPECT_EQ(win::sim::cursor_reloads(), 2u);
    EXPECT_EQ(win::sim::active_cursors().size(), k_cursor_role_count);
    EXPECT_EQ(win::sim::active_cursors().at("Hand"), file_of("Hand"));
}

// Follows the record through its whole life: opened by the apply, marked undone by the off, then
// left alone. A closed record is not reopened, so the next apply adds a second one.
TEST_F(CursorScheme, OffPutsEmptyStringsBackAndDeletesWhatWasAbsent) {
    ASSERT_TRUE(apply_cursor_scheme().ok());
    ASSERT_TRUE(cursors_off().ok());
    expect_windows_default();
    auto entries = cursor_entries();
    ASSERT_EQ(entries.size(), 1u);
    EXPECT_EQ(entries[0]["undone"], true);
    EXPECT_FALSE(services::has_open_change("cursors"));
    EXPECT_TRUE(win::sim::active_cursors().empty());
    // The files stay.
    EXPECT_TRUE(std::filesystem::exists(file_of("Arrow")));

    // Off again: nothing open, the journal saved as it was.
    const std::string before = base::read_file(services::changes_path()).value();
    ASSERT_TRUE(cursors_off().ok());
    EXPECT_EQ(base::read_file(services::changes_path()).value(), before);

    // On again after off: a new record of the state of now.
    ASSERT_TRUE(apply_cursor_scheme().ok());
    EXPECT_EQ(cursor_entries().size(), 2u);
}

// The size is clamped to 32 through 128: 20 is raised to 32, 33 passes unchanged, and 200 is
// lowered to 128. Zero also gives 32.
TEST_F(CursorScheme, BaseSizeFollowsTheCursorSizeWithinItsRange) {
    struct Case {
        uint32_t size, base;
    };
    for (const Case c : {Case{0, 32}, Case{20, 32}, Case{32, 32}, Case{33, 33}, Case{48, 48},
                         Case{128, 128}, Case{200, 128}}) {
        EXPECT_EQ(cursor_base_size(c.size), c.base) << c.size;
    }
}

TEST_F(CursorScheme, ALaterRunCompletesARecordWrittenBeforeTheBaseSizeWasManaged) {
    Json old = Json{{"kind", "cursors"}, {"previous", {{"Arrow", ""}}}, {"undone", false}};
    ASSERT_TRUE(services::save_changes({old}).ok());
    // Set before the apply, because the run has to read 40 as the earlier base size before it
    // writes its own.
    ASSERT_EQ(win::reg_set_value(win::RegRoot::current_user, k_key, "CursorBaseSize",
                                 RegValue::dword(40)),
              win::k_error_success);
    ASSERT_TRUE(apply_cursor_scheme().ok());
    auto entries = services::load_changes();
    // The whole record is compared, so the missing base size is the one thing the run may add. The
    // other roles it lacks, such as Hand, must not be filled in.
    ASSERT_EQ(entries.size(), 1u);
    old["previous"]["CursorBaseSize"] = 40;
    EXPECT_EQ(entries[0], old);
}

// With no record yet, a failed apply has to put back what it already wrote by itself. The cases
// stop it at different points: the first role, a later role, the scheme list, the unnamed default
// value, the base size, and the launch of reg.exe.
TEST_F(CursorScheme, AFailedFirstRunLeavesWindowsAsItWasAndRecordsNothing) {
    struct Case {
        const char* fail;
        std::string error;
    };
    const Case cases[] = {
        {"RegSetKeyValueW:CONTROL PANEL\\CURSORS\\ARROW",
         "couldn't write HKCU\\Control Panel\\Cursors\\Arrow"},
        {"RegSetKeyValueW:CONTROL PANEL\\CURSORS\\IBEAM",
         "couldn't write HKCU\\Control Panel\\Cursors\\IBeam"},
        {"RegSetKeyValueW:CONTROL PANEL\\CURSORS\\SCHEMES\\VYRESHELL",
         "couldn't write HKCU\\Control Panel\\Cursors\\Schemes\\Vyreshell"},
        {"RegSetKeyValueW:CONTROL PANEL\\CURSORS\\",
         "couldn't write HKCU\\Control Panel\\Cursors\\"},
        {"RegSetKeyValueW:CONTROL PANEL\\CURSORS\\CURSORBASESIZE",
         "couldn't write HKCU\\Control Panel\\Cursors\\CursorBaseSize"},
        {"CreateProcessW:REG.EXE", "The system cannot find the file specified. (os error 2)"},
    };
    for (const auto& c : cases) {
        // The injected failure hits one call. That matters here, because the rollback may have to
        // write the same value the apply has just failed on.
        win::sim::fail_call(c.fail, 2, 1);
        EXPECT_EQ(apply_cursor_scheme().error(), c.error);
        // This is also the precondition of the next case, since the loop carries on in the same
        // registry.
        expect_windows_default();
        EXPECT_TRUE(cursor_entries().empty()) << c.fail;
    }
}

// Without a saved record cursors_off would have nothing to restore from, so an apply that can't
// write the journal must not leave its values in the registry.
TEST_F(CursorScheme, AJournalThatCannotBeWrittenUndoesTheFirstRun) {
    std::filesystem::create_directories(services::changes_path());  // a folder in its place
    auto r = apply_cursor_scheme();
    ASSERT_FALSE(r.ok());
    EXPECT_FALSE(r.error().empty());
    expect_windows_default();
}

// Unlike a failed first run, this one does not go back to the Windows default: Arrow still points
// at our file. The open record from the first apply still holds the original values, so a later
// off can restore them all.
TEST_F(CursorScheme, ALaterFailureKeepsTheRecordThatRestoresTheFirstState) {
    ASSERT_TRUE(apply_cursor_scheme().ok());
    win::sim::fail_call("RegSetKeyValueW:CONTROL PANEL\\CURSORS\\WAIT", 5, 1);
    EXPECT_EQ(apply_cursor_scheme().error(), "couldn't write HKCU\\Control Panel\\Cursors\\Wait");
    EXPECT_EQ(raw(k_key, "Arrow"), RegValue::expand_sz(file_of("Arrow")));
    ASSERT_TRUE(cursors_off().ok());
    expect_windows_default();
}

TEST_F(CursorScheme, OffStopsAtARecordItCannotRestoreAndSavesNothing) {
    ASSERT_TRUE(apply_cursor_scheme().ok());
    const std::string before = base::read_file(services::changes_path()).value();
    // Armed after the apply, which writes Hand too and would otherwise use the failure up.
    win::sim::fail_call("RegSetKeyValueW:CONTROL PANEL\\CURSORS\\HAND", 5, 1);
    EXPECT_EQ(cursors_off().error(), "couldn't write HKCU\\Control Panel\\Cursors\\Hand");
    // The journal must stay the same to the byte. Marking the record undone after a partial
    // restore would leave the second cursors_off with nothing to do, and the remaining values
    // would never come back.
    EXPECT_EQ(base::read_file(services::changes_path()).value(), before);
    EXPECT_TRUE(services::has_open_change("cursors"));
    ASSERT_TRUE(cursors_off().ok());
    expect_windows_default();
}

// The settings' apply routine with the real journal and scheme: bursts of saves redraw once.
class CursorRedraw : public CursorScheme {
  protected:
    // Time moves when a test advances it, so a delay can be checked just before and just after it
    // ends.
    base::ManualClock clock_;
    settings::ApplyState state_;
    // The functions that the apply routine calls. `stored` loads the settings anew at each call,
    // so a caller gets the latest save and not a copy from the time of setup.
    settings::Neighbours n_;

    void SetUp() override {
        CursorScheme::SetUp();
        n_.has_open_change = [](std::string_view kind) -> base::Result<bool> {
            return services::has_open_change(kind);
        };
        n_.apply_cursor_scheme = [] { return apply_cursor_scheme(); };
        n_.stored = [] { return settings::load_settings(); };
    }

    // A save as the settings window makes it: the stored record changes, then the apply runs.
    void save(const std::function<void(settings::Settings&)>& edit) {
        // Loaded before the edit, because the apply routine is given both the old and the new
        // settings.
        const settings::Settings before = settings::load_settings();
        change_settings(edit);
        // A failed ASSERT leaves this helper but not the test that called it.
        ASSERT_TRUE(settings::apply_settings(n_, before, settings::load_settings(), state_).ok());
    }
};

TEST_F(CursorRedraw, ABurstOfSavesRedrawsOnceWithTheLastSettings) {
    ASSERT_TRUE(apply_cursor_scheme().ok());
    const size_t reloads = win::sim::cursor_reloads();
    // The saves fall at 0, 400 and 800 ms, and the loop ends at 1200. Each save starts the half
    // second again, so the redraw is due at 1300; a wait counted from the first save would have
    // fired at 500.
    for (uint32_t size : {48u, 64u, 96u}) {
        save([&](settings::Settings& s) { s.cursor.size = size; });
        clock_.advance(400);
    }
    EXPECT_EQ(win::sim::cursor_reloads(), reloads);
    clock_.advance(100);
    EXPECT_EQ(win::sim::cursor_reloads(), reloads + 1);
    EXPECT_EQ(raw(k_key, "CursorBaseSize"), RegValue::dword(96));
    // A long wait shows that the earlier saves left no redraw of their own behind.
    clock_.advance(5000);
    EXPECT_EQ(win::sim::cursor_reloads(), reloads + 1);
}

TEST_F(CursorRedraw, ThemeAndCursorChangesTogetherRedrawOnceAfterHalfASecond) {
    ASSERT_TRUE(apply_cursor_scheme().ok());
    const size_t reloads = win::sim::cursor_reloads();
    save([](settings::Settings& s) {
        s.theme.accent = "#ff0000";
        s.cursor.style = "accent";
    });
    clock_.advance(500);
    EXPECT_EQ(win::sim::cursor_reloads(), reloads + 1);
    clock_.advance(2000);
    EXPECT_EQ(win::sim::cursor_reloads(), reloads + 1);
    const auto arrow = render_cursor(cursor_roles("sharp")[0], 32, cursor_style_from_settings());
    EXPECT_EQ(cursor_style_from_settings().tint, (Rgb8{0xFF, 0, 0}));
    // Row 12 from the top is row 31 - 12 = 19 from the bottom. With column 5 that is pixel 19 * 32
    // + 5 = 613, or 2452 bytes into the pixel data at four bytes each.
    const std::string file = base::read_file(file_of("Arrow")).value();
    // A pixel of the fill inside the arrow, row 12 of the 32-pixel picture (stored bottom-up).
    const size_t at = 86 + 40 + ((31 - 12) * 32 + 5) * 4;
    // The file stores blue first, so red is the third byte of a pixel, while the rendered picture
    // has red first.
    EXPECT_EQ(static_cast<uint8_t>(file[at + 2]), arrow[(12 * 32 + 5) * 4]);
    EXPECT_EQ(static_cast<uint8_t>(file[at + 2]), 0xFF);
}

TEST_F(CursorRedraw, NoRedrawWhileOffOrWhenStaticCursorsIgnoreTheTheme) {
    save([](settings::Settings& s) { s.cursor.size = 64; });
    clock_.advance(1000);
    EXPECT_EQ(win::sim::cursor_reloads(), 0u);  // off: nothing is drawn

    ASSERT_TRUE(apply_cursor_scheme().ok());
    // Changed without save(), so the switch itself schedules no redraw and the count below belongs
    // to the accent change alone.
    change_settings([](settings::Settings& s) { s.cursorsStatic = true; });
    const size_t reloads = win::sim::cursor_reloads();
    save([](settings::Settings& s) { s.theme.accent = "#00ff00"; });
    clock_.advance(3000);
    EXPECT_EQ(win::sim::cursor_reloads(), reloads);

    // A redraw that wakes after the scheme was turned off does nothing.
    save([](settings::Settings& s) { s.cursor.shadow = true; });
    ASSERT_TRUE(cursors_off().ok());
    // Counted after the off, so a reload made by cursors_off itself is not taken for the late
    // redraw.
    const size_t after_off = win::sim::cursor_reloads();
    clock_.advance(1000);
    EXPECT_EQ(win::sim::cursor_reloads(), after_off);
}

}  // namespace
}  // namespace shell::looks
