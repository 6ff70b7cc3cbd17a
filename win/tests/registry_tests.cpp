// The registry: typed reads, strings as UTF-16 units, and keys created, deleted and listed.
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <functional>
#include <string>
#include <vector>

#include "base/utf.h"
#include "win/cursors.h"
#include "win/error.h"
#include "win/registry.h"
#include "win/shell.h"
#include "win/sim/sim.h"

namespace {

// These tests drive the registry calls against a simulated machine that a TestRoot sets up as the
// first step of each test. Values are written, then read back through calls that return an empty
// result on failure and leave the reason in win::last_error(), so that code is checked straight
// after the failing call. Calls that write or delete return their error code directly. Tables of
// cases hold the type, size and name rules, a forked child forces values through the state file,
// and failures set by name show how narrowly one can be aimed.
constexpr const char* k_personalize_key =
    "Software\\Microsoft\\Windows\\CurrentVersion\\Themes\\Personalize";
// This key lies below local_machine, unlike the personalization key above, which is read from
// current_user.
constexpr const char* k_uninstall = "SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\Uninstall";

// The flags name the types a caller accepts. A value of another type is refused with
// unsupported_type instead of being converted, and a missing key or a missing value gives
// file_not_found.
TEST(Registry, TypedReadsFollowTheRestrictionFlags) {
    win::sim::TestRoot root;
    auto cu = win::RegRoot::current_user;
    // The é takes two bytes in UTF-8 but one UTF-16 unit, so a size worked out from the byte
    // length would be wrong in the two size cases below.
    win::reg_set_value(cu, "Software\\T", "Text", win::RegValue::sz("héllo"));
    win::reg_set_value(cu, "Software\\T", "Path", win::RegValue::expand_sz("%LOCALAPPDATA%\\x"));
    // 1 << 40 does not fit in 32 bits, so a read that cut the number to a DWORD would show up in
    // the comparison at the end.
    win::reg_set_value(cu, "Software\\T", "Big", win::RegValue::qword(1ull << 40));
    // The empty name addresses the key's default value, which is read back like a named one.
    win::reg_set_value(cu, "Software\\T", "", win::RegValue::sz("default"));
    auto local = *win::get_env("LOCALAPPDATA");

    struct Case {
        const char* subkey;
        const char* name;
        uint32_t flags;
        // Limit in bytes, not characters, and it includes the closing NUL. UINT32_MAX leaves the
        // read without a practical limit.
        uint32_t max_bytes;
        uint32_t error;  // 0: the read succeeds
    };
    // The second row finds the same value under another spelling of key and name. "héllo" needs 5
    // * 2 + 2 = 12 bytes, so 12 passes and 11 gives more_data. An expandable string is expanded by
    // default and then counts as a plain string: asking for reg_sz works, while asking for
    // reg_expand_sz works only together with noexpand.
    const Case cases[] = {
        {"Software\\T", "Text", win::k_rrf_rt_reg_sz, UINT32_MAX, 0},
        {"SOFTWARE\\t", "TEXT", win::k_rrf_rt_reg_sz, UINT32_MAX, 0},
        {"Software\\T", "Text", win::k_rrf_rt_reg_dword, UINT32_MAX, win::k_error_unsupported_type},
        {"Software\\T", "Text", win::k_rrf_rt_reg_sz, 12, 0},  // 5 units and the NUL
        {"Software\\T", "Text", win::k_rrf_rt_reg_sz, 11, win::k_error_more_data},
        {k_personalize_key, "EnableTransparency", win::k_rrf_rt_reg_dword, UINT32_MAX, 0},
        {k_personalize_key, "EnableTransparency", win::k_rrf_rt_reg_sz, UINT32_MAX,
         win::k_error_unsupported_type},
        {k_personalize_key, "Missing", win::k_rrf_rt_any, UINT32_MAX, win::k_error_file_not_found},
        {"Software\\Nowhere", "x", win::k_rrf_rt_any, UINT32_MAX, win::k_error_file_not_found},
        {"Software\\T", "Big", win::k_rrf_rt_reg_dword, UINT32_MAX, win::k_error_unsupported_type},
        {"Software\\T", "Big", win::k_rrf_rt_reg_qword, UINT32_MAX, 0},
        {"Software\\T", "Path", win::k_rrf_rt_reg_sz, UINT32_MAX, 0},
        {"Software\\T", "Path", win::k_rrf_rt_reg_expand_sz, UINT32_MAX,
         win::k_error_unsupported_type},
        {"Software\\T", "Path", win::k_rrf_rt_reg_expand_sz | win::k_rrf_noexpand, UINT32_MAX, 0},
        {"Software\\T", "", win::k_rrf_rt_reg_sz, UINT32_MAX, 0},
    };
    for (const auto& c : cases) {
        auto v = win::reg_get_value(cu, c.subkey, c.name, c.flags, c.max_bytes);
        EXPECT_EQ(v.has_value(), c.error == 0) << c.subkey << " " << c.name;
        if (!v) {
            // The error code is compared only after a failed read, and before another registry
            // call could replace it.
            EXPECT_EQ(win::last_error(), c.error) << c.subkey << " " << c.name;
        }
    }
    // Read as a plain string, the variable is replaced by the same folder that get_env reported
    // above.
    EXPECT_EQ(win::reg_get_value(cu, "Software\\T", "Path", win::k_rrf_rt_reg_sz)->text,
              local + "\\x");
    // With noexpand the stored text comes back as written, percent signs included.
    EXPECT_EQ(win::reg_get_value(cu, "Software\\T", "Path",
                                 win::k_rrf_rt_reg_expand_sz | win::k_rrf_noexpand)
                  ->text,
              "%LOCALAPPDATA%\\x");
    EXPECT_EQ(win::reg_get_value(cu, "Software\\T", "Big", win::k_rrf_rt_any)->number, 1ull << 40);
    EXPECT_EQ(win::reg_get_value(cu, "Software\\T", "", win::k_rrf_rt_reg_sz)->text, "default");
}

// Windows keeps a string as UTF-16 units: a lone surrogate, NULs inside and long strings are all
// values a program may meet, and the stand-in's state file must carry them unchanged.
TEST(Registry, StringsKeepEveryUtf16UnitThroughTheStateFile) {
    win::sim::TestRoot root;
    const auto cu = win::RegRoot::current_user;
    const std::string key = "Software\\Units";
    struct Case {
        const char* name;
        win::RegValue value;
        uint32_t bytes;  // what RegGetValueW needs: two per unit, and the NUL
    };
    // The units are C, a colon and a high surrogate with no partner. Strict UTF-8 cannot express
    // that last unit, so the test builds its strings as WTF-8, which can.
    const std::string lone_high = base::utf16_to_wtf8(std::u16string{u'C', u':', char16_t(0xD801)});
    const std::string lone_low = base::utf16_to_wtf8(std::u16string{char16_t(0xDC37), u'x'});
    // 1500 units need 1500 * 2 + 2 = 3002 bytes.
    const std::string long_text(1500, 'a');
    // NULs inside a string count as content: the four units of "Nuls" need 8 bytes and the closing
    // NUL 2 more. The std::string is given its length because a plain literal would end at the
    // first NUL. "Pair" is one character but two units, so 4 + 2 = 6. "Multi" closes each string
    // with a NUL and then the list: 6 for two units, 12 for "plain" and 2 for the end.
    const Case cases[] = {
        {"LoneHigh", win::RegValue::sz(lone_high), 8},
        {"LoneLow", win::RegValue::expand_sz(lone_low), 6},
        {"Nuls", win::RegValue::sz(std::string("a\0b\0", 4)), 10},
        {"Long", win::RegValue::sz(long_text), 3002},
        {"Pair", win::RegValue::sz("\xf0\x9f\x98\x80"), 6},
        {"Multi", win::RegValue::multi_sz({lone_low, "plain"}), 6 + 12 + 2},
    };
    // Written by another process, so the values come back through the state file.
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    // The child leaves through _exit on both paths, so it neither runs the destructor of its copy
    // of root nor goes on with the remaining tests. Its exit code is how a failed write reaches
    // the parent.
    if (child == 0) {
        for (const auto& c : cases) {
            if (win::reg_set_value(cu, key, c.name, c.value) != win::k_error_success) {
                ::_exit(1);
            }
        }
        ::_exit(0);
    }
    int status = 0;
    // Waiting for the child to end guarantees that its writes are finished before the parent
    // reads.
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    ASSERT_EQ(WEXITSTATUS(status), 0);
    for (const auto& c : cases) {
        // Without noexpand the expandable "LoneLow" could not be compared with what was written,
        // since the comparison covers the whole value and not just its text.
        const uint32_t flags = win::k_rrf_rt_any | win::k_rrf_noexpand;
        // The limit is exactly the size the value needs, so this read must succeed and the one
        // below, a single byte shorter, must fail with more_data.
        auto v = win::reg_get_value(cu, key, c.name, flags, c.bytes);
        ASSERT_TRUE(v) << c.name;
        EXPECT_EQ(*v, c.value) << c.name;
        EXPECT_FALSE(win::reg_get_value(cu, key, c.name, flags, c.bytes - 1)) << c.name;
        EXPECT_EQ(win::last_error(), win::k_error_more_data) << c.name;
    }
    auto listed = win::reg_enum_values(cu, key);
    ASSERT_TRUE(listed);
    // As many values as were written: none was lost, doubled or split at a NUL inside it.
    ASSERT_EQ(listed->size(), std::size(cases));
}

TEST(Registry, KeysAreCreatedDeletedAndListedLikeWindows) {
    win::sim::TestRoot root;
    auto lm = win::RegRoot::local_machine;
    auto apps = win::reg_enum_subkeys(lm, k_uninstall);
    ASSERT_TRUE(apps);
    // The simulated machine starts with these three programs, and the list is compared in order.
    EXPECT_EQ(*apps, (std::vector<std::string>{"KestrelCode", "LumenPaint", "OrbitMusic"}));
    win::reg_create_key(lm, std::string(k_uninstall) + "\\kite");
    // Keys are listed in an order that ignores case. By plain character codes "kite" would come
    // last, after "OrbitMusic", but here it follows "KestrelCode" at index 1.
    EXPECT_EQ((*win::reg_enum_subkeys(lm, k_uninstall))[1], "kite");

    // Writing through another spelling of a name keeps the first spelling.
    win::reg_set_value(lm, std::string(k_uninstall) + "\\LUMENPAINT", "displayname",
                       win::RegValue::sz("Lumen Paint 4"));
    auto values = win::reg_enum_values(lm, std::string(k_uninstall) + "\\LumenPaint");
    ASSERT_TRUE(values);
    // Searches by the data just written, not by name, because the spelling of the stored name is
    // what the test wants to see.
    auto name = std::find_if(values->begin(), values->end(),
                             [](const auto& v) { return v.second.text == "Lumen Paint 4"; });
    ASSERT_NE(name, values->end());
    EXPECT_EQ(name->first, "DisplayName");

    // The key still has subkeys, and reg_delete_key takes only a key without them. The refusal
    // must leave the subkeys in place, as the next deletion relies on one.
    EXPECT_EQ(win::reg_delete_key(lm, k_uninstall), win::k_error_access_denied);
    EXPECT_EQ(win::reg_delete_key(lm, std::string(k_uninstall) + "\\OrbitMusic"),
              win::k_error_success);
    EXPECT_EQ(win::reg_delete_key(lm, std::string(k_uninstall) + "\\OrbitMusic"),
              win::k_error_file_not_found);
    // The key itself still exists here, so the error is about the missing value.
    EXPECT_EQ(win::reg_delete_value(lm, k_uninstall, "nothing"), win::k_error_file_not_found);
    // Unlike reg_delete_key, this removes the key together with the subkeys that are left.
    EXPECT_EQ(win::reg_delete_tree(lm, k_uninstall), win::k_error_success);
    // Listing a key that is gone is a failure with an error code, not an empty list.
    EXPECT_FALSE(win::reg_enum_subkeys(lm, k_uninstall));
    EXPECT_EQ(win::last_error(), win::k_error_file_not_found);
}

// A failure can be set for one value by writing the call's name, a colon, the key's path and the
// value's name. The text is in capitals here and still matches "arrow" and "Arrow".
TEST(Registry, AFailureSetForOneValueLeavesItsNeighboursAlone) {
    win::sim::TestRoot root;
    const auto hkcu = win::RegRoot::current_user;
    const std::string key = "Control Panel\\Cursors";
    struct Case {
        const char* failure;
        // Brings the three calls to one shape: take a value's name, return an error code.
        std::function<uint32_t(const std::string& name)> call;
    };
    // The order matters. The first case writes "Hand" and "Arrow", the second reads them, and the
    // last deletes them. The lambdas hold key and hkcu by reference, so both must outlive the
    // table.
    const Case cases[] = {
        {"RegSetKeyValueW:CONTROL PANEL\\CURSORS\\ARROW",
         [&](const std::string& name) {
             return win::reg_set_value(hkcu, key, name, win::RegValue::expand_sz("x"));
         }},
        {"RegGetValueW:CONTROL PANEL\\CURSORS\\ARROW",
         [&](const std::string& name) {
             // A read reports failure through an empty result, so its code is fetched from
             // last_error() to fit the common shape.
             return win::reg_get_value(hkcu, key, name, win::k_rrf_rt_any) ? win::k_error_success
                                                                           : win::last_error();
         }},
        {"RegDeleteValueW:CONTROL PANEL\\CURSORS\\ARROW",
         [&](const std::string& name) { return win::reg_delete_value(hkcu, key, name); }},
    };
    for (const auto& c : cases) {
        // The last argument lets the failure happen once. "Hand" is called first to show that a
        // neighbour neither fails nor uses up that one time.
        win::sim::fail_call(c.failure, win::k_error_access_denied, 1);
        EXPECT_EQ(c.call("Hand"), win::k_error_success) << c.failure;
        // The refused call must change nothing: in the deletion case the next line can succeed
        // only because the value is still there.
        EXPECT_EQ(c.call("arrow"), win::k_error_access_denied) << c.failure;
        EXPECT_EQ(c.call("Arrow"), win::k_error_success) << c.failure;  // used up
    }
    // The default value is the key's path and a trailing backslash.
    win::sim::fail_call("RegSetKeyValueW:CONTROL PANEL\\CURSORS\\", win::k_error_access_denied);
    EXPECT_EQ(win::reg_set_value(hkcu, key, "", win::RegValue::sz("x")),
              win::k_error_access_denied);
    // The failure above was set without a count, yet a named value below the same key is not
    // touched by it.
    EXPECT_EQ(win::reg_set_value(hkcu, key, "Wait", win::RegValue::sz("x")), win::k_error_success);
}

TEST(Registry, TheMachineStartsWithWindowsOwnCursorAndSoundSchemes) {
    win::sim::TestRoot root;
    const auto hkcu = win::RegRoot::current_user;
    auto values = win::reg_enum_values(hkcu, "Control Panel\\Cursors");
    ASSERT_TRUE(values);
    size_t empty_roles = 0;
    for (const auto& [name, v] : *values) {
        // Adds 1 for a value that is both expandable and empty, otherwise 0.
        empty_roles += v.type == win::k_reg_expand_sz && v.text.empty();
    }
    EXPECT_EQ(empty_roles, 15u);  // Pin and Person were never set
    // A role that was never set has no value at all, which differs from the 15 that exist with
    // empty text.
    EXPECT_FALSE(win::reg_get_value(hkcu, "Control Panel\\Cursors", "Pin", win::k_rrf_rt_any));
    // The sound's path is the default value of its key, hence the empty name.
    auto beep = win::reg_get_value(hkcu, "AppEvents\\Schemes\\Apps\\.Default\\.Default\\.Current",
                                   "", win::k_rrf_rt_reg_sz);
    ASSERT_TRUE(beep);
    EXPECT_EQ(beep->text, "C:\\Windows\\media\\Windows Background.wav");
    EXPECT_EQ(win::get_dpi_for_system(), 96u);
    // The change is seen by the next query, with no restart of the simulated machine.
    win::sim::set_system_dpi(144);
    EXPECT_EQ(win::get_dpi_for_system(), 144u);
}

}  // namespace
