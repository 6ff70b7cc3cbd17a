/*
 * Checks the lines that collect_sysfetch_lines builds from a simulated Windows machine. The
 * Sysfetch fixture sets up a fake root and a fresh settings store and scripts memory, disk and
 * tick count, so the expected strings can be worked out by hand. A test changes the registry,
 * version, monitors or settings first, then collects the lines and compares them by key or as a
 * whole list. The uptime test calls uptime_text directly and needs no machine.
 */
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "base/json.h"
#include "shell/settings/store.h"
#include "shell/widgets/sysfetch.h"
#include "win/registry.h"
#include "win/sim/sim.h"

using namespace shell::widgets;
namespace settings = shell::settings;

namespace {

constexpr const char* k_adapters =
    "SYSTEM\\CurrentControlSet\\Control\\Class\\{4d36e968-e325-11ce-bfc1-08002be10318}\\";

struct Sysfetch : ::testing::Test {
    // Being a member, root is constructed before SetUp runs, so the settings store starts with the
    // simulated machine already in place.
    win::sim::TestRoot root;
    // Removing LANG makes the locale come from the registry value LocaleName, whatever the
    // environment of the test run holds.
    void SetUp() override {
        settings::start_fresh_settings_store();
        ::unsetenv("LANG");
        // 16 GiB with 8 GiB free reads as 8.00 / 16.00 GiB (50%). The disk below has 512 GiB with
        // 128 GiB free, so 384 GiB or 75% is used.
        win::sim::script_memory_status({{win::MemoryStatus{16ull << 30, 8ull << 30}}});
        win::sim::script_disk_space({{win::DiskSpace{512ull << 30, 128ull << 30}}});
        win::sim::script_tick_count({{(2 * 86400 + 3600 + 5 * 60) * 1000ull}});
    }
    static std::string value_of(const std::vector<InfoLine>& lines, const std::string& key) {
        for (const auto& l : lines) {
            if (l.key == key) {
                return l.value;
            }
        }
        // A marker instead of an empty string, because a line can be present with an empty value
        // and must not look like a missing one.
        return "<none>";
    }
    static std::vector<std::string> keys(const std::vector<InfoLine>& lines) {
        std::vector<std::string> out;
        for (const auto& l : lines) {
            out.push_back(l.key);
        }
        return out;
    }
    // The subkey is 000 plus the index, which gives the four-digit form only for 0 to 9. A memory
    // size of 0 leaves the size value out of the registry.
    static void adapter(int index, const char* desc, uint64_t memory = 0) {
        const std::string key = std::string(k_adapters) + "000" + std::to_string(index);
        win::reg_set_value(win::RegRoot::local_machine, key, "DriverDesc", win::RegValue::sz(desc));
        if (memory) {
            win::reg_set_value(win::RegRoot::local_machine, key, "HardwareInformation.qwMemorySize",
                               win::RegValue::qword(memory));
        }
    }
};

}  // namespace

TEST_F(Sysfetch, DescribesTheStandInsMachineLineByLine) {
    const auto lines = collect_sysfetch_lines();
    const std::string cpus =
        "Vyre Virtual CPU @ 3.60GHz (" + std::to_string(win::logical_processor_count()) + ")";
    EXPECT_EQ(lines, (std::vector<InfoLine>{
                         {"title", "vyre@VYRE-PC"},
                         {"OS", "Windows 11 Pro 23H2 x86_64"},
                         {"Host", "Northwind Boards NB-Z790 Creator"},
                         {"Kernel", "WIN32_NT 10.0.22631.2861"},
                         {"Uptime", "2 days, 1 hour, 5 mins"},
                         {"Packages", "4 (installed programs)"},
                         {"Shell", "Vyreshell 0.3.20"},
                         {"Display", "1920x1080"},
                         {"WM", "Vyreshell-WM (floating)"},
                         {"Theme", settings::load_settings().theme.name},
                         {"Font", settings::load_settings().theme.font + " / " +
                                      settings::load_settings().theme.monoFont},
                         {"Terminal", "wt.exe"},
                         {"CPU", cpus},
                         {"GPU", "Lumen Graphics 7600 (8.00 GiB)"},
                         {"Memory", "8.00 GiB / 16.00 GiB (50%)"},
                         {"Disk (C:)", "384.00 GiB / 512.00 GiB (75%)"},
                         {"Locale", "en-US"},
                     }));
    const auto json = base::parse_json(sysfetch_json(lines));
    ASSERT_TRUE(json);
    EXPECT_EQ((*json)[1], (base::Json{{"key", "OS"}, {"value", "Windows 11 Pro 23H2 x86_64"}}));
}

TEST_F(Sysfetch, NamesWindows11FromItsBuildAndTheLayoutOnlyWhileTiling) {
    struct Case {
        uint32_t build;
        bool tiling;
        const char* os;
        const char* wm;
    };
    // Build 22000 is the first one named Windows 11 and 21999 still gives 10, although the
    // registry's ProductName is the same throughout. In the second row the layout is spiral too,
    // but tiling is off.
    const Case cases[] = {
        {22000, true, "Windows 11 Pro 23H2 x86_64", "Vyreshell-WM (spiral)"},
        {21999, false, "Windows 10 Pro 23H2 x86_64", "Vyreshell-WM (floating)"},
        {19045, true, "Windows 10 Pro 23H2 x86_64", "Vyreshell-WM (spiral)"},
    };
    for (const auto& c : cases) {
        win::sim::set_version({10, 0, c.build, 1});
        ASSERT_TRUE(settings::update_settings_file([&](settings::Settings& s) {
                        s.wm.tiling = c.tiling;
                        s.wm.layout = "spiral";
                        return true;
                    }).ok());
        const auto lines = collect_sysfetch_lines();
        EXPECT_EQ(value_of(lines, "OS"), c.os) << c.build;
        EXPECT_EQ(value_of(lines, "WM"), c.wm) << c.build;
        // The revision stays 2861 although set_version was given 1 as its last number: it comes
        // from the registry value UBR, which the gap test deletes to get 0.
        EXPECT_EQ(value_of(lines, "Kernel"), "WIN32_NT 10.0." + std::to_string(c.build) + ".2861");
    }
}

TEST(SysfetchUptime, CountsDaysHoursAndMinutes) {
    // Minutes are printed even at zero, while a zero day or hour count is dropped: 86,400,000 +
    // 1,800,000 ms gives "1 day, 30 mins". Left-over seconds are cut off, so 59 seconds are "0
    // mins".
    const std::pair<uint64_t, const char*> cases[] = {
        {59'000, "0 mins"},
        {60'000, "1 min"},
        {3'600'000, "1 hour, 0 mins"},
        {86'400'000 + 30 * 60'000, "1 day, 30 mins"},
        {(2 * 86400 + 3600 + 5 * 60) * 1000ull, "2 days, 1 hour, 5 mins"},
        {(3 * 86400 + 23 * 3600 + 59 * 60 + 59) * 1000ull, "3 days, 23 hours, 59 mins"},
    };
    for (const auto& [ms, text] : cases) {
        EXPECT_EQ(uptime_text(ms), text) << ms;
    }
}

TEST_F(Sysfetch, KeepsOneLinePerRealAdapter) {
    struct Case {
        std::vector<std::pair<const char*, uint64_t>> adapters;  // from index 0
        std::vector<std::string> gpus;
    };
    // The basic adapter and names with Remote or Virtual are dropped, and two equal adapters give
    // one line. Without a memory size the name stands alone; 3 << 29 bytes are 1.5 GiB.
    const Case cases[] = {
        {{{"Microsoft Basic Display Adapter", 0}}, {}},
        {{{"Lumen Graphics 7600", 8ull << 30}, {"Lumen Graphics 7600", 8ull << 30}},
         {"Lumen Graphics 7600 (8.00 GiB)"}},
        {{{"Remote Display Adapter", 0},
          {"Virtual GPU", 0},
          {"Onboard Graphics", 0},
          {"Lumen Graphics 7600", 3ull << 29}},
         {"Onboard Graphics", "Lumen Graphics 7600 (1.50 GiB)"}},
        {{{"remote graphics", 0}}, {"remote graphics"}},  // the words are matched in their case
    };
    for (const auto& c : cases) {
        // Clears the whole class, so neither the machine's own adapter nor one from the case
        // before is counted.
        win::reg_delete_tree(win::RegRoot::local_machine,
                             "SYSTEM\\CurrentControlSet\\Control\\Class");
        for (size_t i = 0; i < c.adapters.size(); ++i) {
            adapter(static_cast<int>(i), c.adapters[i].first, c.adapters[i].second);
        }
        const auto lines = collect_sysfetch_lines();
        std::vector<std::string> gpus;
        for (size_t i = 0; i < lines.size(); ++i) {
            if (lines[i].key == "GPU") {
                gpus.push_back(lines[i].value);
            }
            if (lines[i].key == "CPU") {
                // The adapters come straight after the processor, the memory after them.
                EXPECT_EQ(lines[i + 1 + c.gpus.size()].key, "Memory");
            }
        }
        EXPECT_EQ(gpus, c.gpus);
    }
}

TEST_F(Sysfetch, FillsGapsWithEmptyValuesAndRaisesASmallScreen) {
    // nullopt makes the query fail. Memory then reads as zeros, with 0% instead of a division by
    // zero, while the disk line gets an empty value.
    win::sim::script_disk_space(std::vector<std::optional<win::DiskSpace>>{std::nullopt});
    win::sim::script_memory_status(std::vector<std::optional<win::MemoryStatus>>{std::nullopt});
    win::MonitorInfo small;
    small.device_name = "\\\\.\\DISPLAY1";
    // 640x480 is below the smallest size reported, so the Display line says 800x600.
    small.monitor = {0, 0, 640, 480};
    small.work = {0, 0, 640, 440};
    small.primary = true;
    win::sim::set_monitors({win::sim::SimMonitor{small, 96, false}});
    for (const char* value : {"ProductName", "DisplayVersion", "UBR"}) {
        win::reg_delete_value(win::RegRoot::local_machine,
                              "SOFTWARE\\Microsoft\\Windows NT\\CurrentVersion", value);
    }
    win::reg_delete_value(win::RegRoot::local_machine, "HARDWARE\\DESCRIPTION\\System\\BIOS",
                          "BaseBoardManufacturer");
    win::reg_delete_value(win::RegRoot::current_user, "Control Panel\\International", "LocaleName");
    ::unsetenv("COMPUTERNAME");
    const auto lines = collect_sysfetch_lines();
    EXPECT_EQ(value_of(lines, "title"), "vyre@");
    // Two spaces, because the missing version text still stands between its separators. The 11 is
    // gone too, although the build is 22631.
    EXPECT_EQ(value_of(lines, "OS"), "Windows  x86_64");
    EXPECT_EQ(value_of(lines, "Kernel"), "WIN32_NT 10.0.22631.0");
    EXPECT_EQ(value_of(lines, "Host"), "NB-Z790 Creator");
    EXPECT_EQ(value_of(lines, "Display"), "800x600");
    EXPECT_EQ(value_of(lines, "Memory"), "0.00 GiB / 0.00 GiB (0%)");
    EXPECT_EQ(value_of(lines, "Disk (C:)"), "");
    EXPECT_EQ(value_of(lines, "Locale"), "");
    EXPECT_EQ(keys(lines).size(), 17u);
}

TEST(SysfetchMachine, TakesTheComputerNameAndLanguageFromTheDescription) {
    // The description has to be changed before TestRoot is built from it. The fixture's SetUp
    // would unset LANG, so root and store are set up by hand here, in the same order.
    auto machine = win::sim::default_machine();
    machine["computer_name"] = "STUDIO";
    machine["lang"] = "de_DE.UTF-8";
    win::sim::TestRoot root(machine);
    settings::start_fresh_settings_store();
    const auto lines = collect_sysfetch_lines();
    EXPECT_EQ(lines.front().value, "vyre@STUDIO");
    EXPECT_EQ(lines.back(), (InfoLine{"Locale", "de_DE.UTF-8"}));
}
