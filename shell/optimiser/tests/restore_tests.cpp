/*
 * Tests the services that put cursor and sound settings back from a journal entry and that export
 * a registry key before it is changed. The restores read the entry's "previous" object, write or
 * delete one registry value for each name in it, and for cursors then drop the shell's own scheme
 * and reload. That order matters: a failed write ends the restore before the scheme is removed.
 * The export runs reg.exe and leaves its file in a stamped folder under backups. Simulated
 * failures show what is left after each broken step.
 */
#include <gtest/gtest.h>

#include <regex>

#include "base/file.h"
#include "base/json.h"
#include "base/utf.h"
#include "shell/platform/platform.h"
#include "shell/services/restore.h"
#include "win/error.h"
#include "win/programs.h"
#include "win/registry.h"
#include "win/sim/sim.h"

namespace shell::optimiser {
namespace {

using base::Json;
using win::RegRoot;
using win::RegValue;

constexpr const char* k_cursors = "Control Panel\\Cursors";

// Reads a value under HKCU as it is stored. Without the no-expand flag an expandable string would
// come back expanded, and its type could not be compared. A missing value gives nullopt.
std::optional<RegValue> raw(const std::string& subkey, const std::string& name) {
    return win::reg_get_value(RegRoot::current_user, subkey, name,
                              win::k_rrf_rt_any | win::k_rrf_noexpand);
}

// Each test starts with the shell's cursors applied: its scheme is listed under Schemes, and Hand
// points at one of its files. A restore has to clear both away.
class Restore : public ::testing::Test {
  protected:
    win::sim::TestRoot root_;
    void SetUp() override {
        ASSERT_EQ(win::reg_set_value(RegRoot::current_user, "Control Panel\\Cursors\\Schemes",
                                     "Vyreshell", RegValue::expand_sz("a.cur,b.cur")),
                  win::k_error_success);
        ASSERT_EQ(win::reg_set_value(RegRoot::current_user, k_cursors, "Hand",
                                     RegValue::expand_sz("C:\\ours\\vyre-Hand.cur")),
                  win::k_error_success);
    }
};

TEST_F(Restore, PutsEveryKindOfRecordedCursorValueBack) {
    // The counter is read first and compared as a difference, so reloads from before the call do
    // not matter.
    const size_t reloads = win::sim::cursor_reloads();
    // The JSON type picks the registry type. Strings become expandable strings, except that
    // "(Default)" goes to the key's unnamed value as a plain string. Numbers become DWORDs:
    // 4294967298 is 2^32 + 2 and leaves 2, -3 and 2.5 give 0, and 48.0 counts as 48. A null
    // deletes the value, because there was none before.
    const Json entry = Json::parse(R"j({"kind": "cursors", "previous": {
        "(Default)": "Windows Default", "Arrow": "", "CursorBaseSize": 32, "Hand": null,
        "Scheme Source": 4294967298, "Wait": true, "IBeam": -3, "No": 2.5, "Help": 48.0
    }})j");
    ASSERT_TRUE(services::restore_cursor_scheme(entry).ok());
    EXPECT_EQ(raw(k_cursors, ""), RegValue::sz("Windows Default"));
    EXPECT_EQ(raw(k_cursors, "Arrow"), RegValue::expand_sz(""));
    EXPECT_EQ(raw(k_cursors, "CursorBaseSize"), RegValue::dword(32));
    EXPECT_EQ(raw(k_cursors, "Scheme Source"), RegValue::dword(2));  // the low 32 bits
    EXPECT_EQ(raw(k_cursors, "IBeam"), RegValue::dword(0));
    EXPECT_EQ(raw(k_cursors, "No"), RegValue::dword(0));
    EXPECT_EQ(raw(k_cursors, "Help"), RegValue::dword(48));
    EXPECT_EQ(raw(k_cursors, "Wait"), RegValue::expand_sz(""));  // a Boolean is skipped
    EXPECT_FALSE(raw(k_cursors, "Hand"));
    EXPECT_FALSE(raw("Control Panel\\Cursors\\Schemes", "Vyreshell"));
    EXPECT_EQ(win::sim::cursor_reloads(), reloads + 1);
    // The reload loaded what the registry now names: nothing of ours is left.
    EXPECT_TRUE(win::sim::active_cursors().empty());
}

TEST_F(Restore, WithoutPreviousOnlyDropsTheSchemeAndReloads) {
    // Three shapes with nothing to restore from: no "previous", one that is not an object, and an
    // entry that is itself a list. Each still counts as success.
    for (const char* entry : {R"({"kind": "cursors"})", R"({"previous": [1]})", "[]"}) {
        const size_t reloads = win::sim::cursor_reloads();
        // Written anew in each round, as the round before deleted it.
        ASSERT_EQ(win::reg_set_value(RegRoot::current_user, "Control Panel\\Cursors\\Schemes",
                                     "Vyreshell", RegValue::expand_sz("x")),
                  win::k_error_success);
        ASSERT_TRUE(services::restore_cursor_scheme(Json::parse(entry)).ok());
        EXPECT_FALSE(raw("Control Panel\\Cursors\\Schemes", "Vyreshell"));
        // Without a recorded value Hand is left alone, even though it still names the shell's own
        // file.
        EXPECT_EQ(raw(k_cursors, "Hand"), RegValue::expand_sz("C:\\ours\\vyre-Hand.cur"));
        EXPECT_EQ(win::sim::cursor_reloads(), reloads + 1);
    }
}

TEST_F(Restore, AFailedCursorWriteStopsBeforeTheSchemeGoes) {
    win::sim::fail_call("RegSetKeyValueW:CONTROL PANEL\\CURSORS\\HAND", 5);
    const size_t reloads = win::sim::cursor_reloads();
    // The values are written in the order Arrow, Hand, Wait, so the failure at Hand comes after
    // one write and before the other.
    auto r = services::restore_cursor_scheme(
        Json::parse(R"({"previous": {"Arrow": "a", "Hand": "h", "Wait": "w"}})"));
    EXPECT_EQ(r.error(), "couldn't write HKCU\\Control Panel\\Cursors\\Hand");
    EXPECT_EQ(raw(k_cursors, "Arrow"), RegValue::expand_sz("a"));  // written before it stays
    EXPECT_EQ(raw(k_cursors, "Wait"), RegValue::expand_sz(""));    // the seeded default
    // The scheme is deleted after the values are written, so it survives the failure.
    EXPECT_TRUE(raw("Control Panel\\Cursors\\Schemes", "Vyreshell"));
    EXPECT_EQ(win::sim::cursor_reloads(), reloads);
}

TEST_F(Restore, PutsSoundEventsBackAndDeletesWhatHadNone) {
    // A sound sits in the unnamed value of its event's .Current key. In the second path the first
    // .Default is the app and the next one the event.
    const std::string mail = "AppEvents\\Schemes\\Apps\\.Default\\MailBeep\\.Current";
    const std::string beep = "AppEvents\\Schemes\\Apps\\.Default\\.Default\\.Current";
    ASSERT_TRUE(services::restore_sound_scheme(Json::parse(R"({"previous": {
        ".Default": "C:\\old\\beep.wav", "MailBeep": null}})"))
                    .ok());
    EXPECT_EQ(raw(beep, ""), RegValue::expand_sz("C:\\old\\beep.wav"));
    EXPECT_FALSE(raw(mail, ""));

    // The path ends in a backslash because the value has no name. The error text below ends the
    // same way.
    win::sim::fail_call("RegSetKeyValueW:APPEVENTS\\SCHEMES\\APPS\\.DEFAULT\\.DEFAULT\\.CURRENT\\",
                        5);
    EXPECT_EQ(
        services::restore_sound_scheme(Json::parse(R"({"previous": {".Default": "x"}})")).error(),
        "couldn't write HKCU\\" + beep + "\\");
    // A "previous" that is not an object leaves nothing to write and is no error.
    EXPECT_TRUE(services::restore_sound_scheme(Json::parse(R"({"previous": "x"})")).ok());
}

TEST_F(Restore, BacksAKeyUpIntoAStampedFolder) {
    auto path = services::export_registry_backup("HKCU\\Control Panel\\Cursors", "cursors");
    ASSERT_TRUE(path.ok()) << path.error();
    const auto file = std::filesystem::path(*path);
    EXPECT_EQ(file.filename(), "cursors.reg");
    // Two levels up from the file is the backups folder; the level between is the stamped folder,
    // one for each backup.
    EXPECT_EQ(file.parent_path().parent_path(), platform::data_subdir("backups"));
    EXPECT_TRUE(std::regex_match(file.parent_path().filename().string(),
                                 std::regex(R"(\d{8}-\d{6}-cursors)")));
    const std::string bytes = base::read_file(file).value();
    // reg.exe writes UTF-16 with the low byte first, which these two bytes announce.
    ASSERT_TRUE(bytes.starts_with("\xFF\xFE"));
    std::u16string units;
    // Starts after the two marker bytes and joins pairs, low byte first. The casts to unsigned
    // char keep a byte above 0x7F from being sign-extended over the high half.
    for (size_t i = 2; i + 1 < bytes.size(); i += 2) {
        units.push_back(static_cast<char16_t>(static_cast<unsigned char>(bytes[i]) |
                                              (static_cast<unsigned char>(bytes[i + 1]) << 8)));
    }
    const std::string text = base::utf16_to_utf8(units);
    EXPECT_TRUE(
        text.starts_with("Windows Registry Editor Version 5.00\r\n\r\n"
                         "[HKEY_CURRENT_USER\\Control Panel\\Cursors]\r\n"))
        << text;
    EXPECT_NE(text.find("@=\"Windows Default\"\r\n"), std::string::npos);
    // 32 is 0x20, which the file spells as eight hexadecimal digits.
    EXPECT_NE(text.find("\"CursorBaseSize\"=dword:00000020\r\n"), std::string::npos);
    // hex(2) is an expandable string. An empty one still has its terminator, the two zero bytes.
    EXPECT_NE(text.find("\"Arrow\"=hex(2):00,00\r\n"), std::string::npos);
    // The subkeys are exported too, so the scheme list is in the backup.
    EXPECT_NE(text.find("[HKEY_CURRENT_USER\\Control Panel\\Cursors\\Schemes]\r\n"),
              std::string::npos);
}

TEST_F(Restore, BackupFailuresAnswerTheirText) {
    // Here reg.exe runs and refuses, which gives the shell's own message. Below it cannot start at
    // all, and the system's text for error 2 is passed on.
    EXPECT_EQ(services::export_registry_backup("HKCU\\No Such Key", "x").error(),
              "could not back up HKCU\\No Such Key");
    win::sim::fail_call("CreateProcessW:REG.EXE", 2, 1);
    EXPECT_EQ(services::export_registry_backup("HKCU\\Control Panel\\Cursors", "cursors").error(),
              win::error_description(2));
    // Without PowerShell the stamp is "now".
    win::sim::fail_call("CreateProcessW:POWERSHELL", 2, 1);
    auto path = services::export_registry_backup("HKCU\\AppEvents\\Schemes", "soundscheme");
    ASSERT_TRUE(path.ok()) << path.error();
    // The backup itself still succeeds without a date; only the folder's name differs.
    EXPECT_EQ(std::filesystem::path(*path).parent_path().filename(), "now-soundscheme");
}

}  // namespace
}  // namespace shell::optimiser
