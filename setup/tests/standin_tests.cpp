#include <gtest/gtest.h>

#include <fstream>

#include "base/file.h"
#include "setup/probes.h"
#include "setup/tests/support.h"
#include "tests/support/run_program.h"
#include "win/files.h"
#include "win/links.h"
#include "win/programs.h"
#include "win/registry.h"
#include "win/shell.h"
#include "win/sim/package/package.h"
#include "win/sim/programs.h"
#include "win/sim/sim.h"

namespace fs = std::filesystem;
using namespace setup;

namespace {

class Standin : public ::testing::Test {
  protected:
    // Stands first because members are initialised in the order of their declaration: the folders
    // below are looked up only once the root exists.
    win::sim::TestRoot root;
    fs::path programs = *win::known_folder(win::KnownFolder::programs);
    fs::path desktop = *win::known_folder(win::KnownFolder::desktop);
    fs::path dir = test::default_install_dir();

    uint32_t run(const fs::path& exe, const std::vector<std::string>& args) {
        return test_support::run_to_exit(exe, args);
    }
    // Writes the package afresh under one fixed name each time, so a test may call this
    // repeatedly. A failed write is recorded as a test failure, but the run is still tried.
    uint32_t install(const std::vector<std::string>& args) {
        auto pkg = *win::temp_path() / "pkg.exe";
        EXPECT_TRUE(write_payload_bytes(pkg, test::standin_package()));
        return run(pkg, args);
    }
    std::string value(const char* name) {
        auto v = win::reg_get_value(win::RegRoot::current_user, setup::test::k_uninstall_key, name,
                                    win::k_rrf_rt_any);
        return !v ? "<none>" : v->type == win::k_reg_dword ? std::to_string(v->number) : v->text;
    }
};

}  // namespace

TEST(Package, RoundTripsAndRefusesBrokenTrailers) {
    // The second file has neither content nor version: empty fields must survive the packing and
    // still count as a file.
    auto bytes = win::sim::pack_package("prog", {{"a\\b.txt", "12", "1.0"}, {"c", "", ""}});
    auto u = win::sim::unpack_package(bytes);
    ASSERT_TRUE(u);
    EXPECT_EQ(u->installer, "prog");
    ASSERT_EQ(u->files.size(), 2u);
    EXPECT_EQ(u->files[0].name, "a\\b.txt");
    EXPECT_EQ(u->files[0].bytes, "12");
    EXPECT_EQ(u->files[0].product_version, "1.0");
    EXPECT_FALSE(win::sim::unpack_package("prog"));
    // One byte is lost at the front while the end stays as it was; that alone must be enough for a
    // refusal.
    EXPECT_FALSE(win::sim::unpack_package(bytes.substr(1)));
    auto cut = bytes;
    // Takes out bytes 6 to 8, so the start and the end are both intact and only the middle is
    // short.
    cut.erase(6, 3);
    EXPECT_FALSE(win::sim::unpack_package(cut));
}

TEST_F(Standin, SilentInstallWritesTheEntryFilesAndLinks) {
    ASSERT_EQ(install({"/S"}), 0u);
    EXPECT_EQ(value("DisplayVersion"), "0.3.20");
    EXPECT_EQ(value("InstallLocation"), "\"" + dir.string() + "\"");
    EXPECT_EQ(value("UninstallString"), "\"" + (dir / "uninstall.exe").string() + "\"");
    EXPECT_EQ(value("MainBinaryName"), "vyreshell.exe");
    EXPECT_EQ(value("NoModify"), "1");
    EXPECT_EQ(std::stoul(value("EstimatedSize")),
              fs::file_size(dir / "uninstall.exe") / 1024 + 21646);
    // The uninstaller is the stripped program a release carries, so that size is a true one.
    auto uninstaller = base::read_file(dir / "uninstall.exe");
    ASSERT_TRUE(uninstaller);
    // An ELF file keeps its section names as plain text, so a search of the raw bytes finds out
    // whether such a section is still there.
    EXPECT_EQ(uninstaller->find(".debug_info"), std::string::npos);
    EXPECT_EQ(uninstaller->find(".symtab"), std::string::npos);
    EXPECT_TRUE(win::file_exists(dir / "vyreshell.exe"));
    EXPECT_EQ(win::sim::file_product_version(dir / "vyreshell.exe"),
              std::optional<std::string>("0.3.20"));
    // Packed under a name with a backslash, which has to become a real folder here.
    EXPECT_TRUE(fs::exists(dir / "apps" / "README.md"));
    EXPECT_TRUE(win::file_exists(dir / "vyrewatchdog.exe"));
    for (const auto& lnk : {programs / "Vyreshell.lnk", desktop / "Vyreshell.lnk"}) {
        auto link = win::load_shell_link(lnk);
        ASSERT_TRUE(link) << lnk;
        EXPECT_EQ(link->target, (dir / "vyreshell.exe").string());
        EXPECT_EQ(link->app_user_model_id, "dev.vyre.shell");
    }
}

TEST_F(Standin, DeletedDesktopLinkComesBackOnlyWithoutUpdateOrNoShortcuts) {
    ASSERT_EQ(install({"/S"}), 0u);
    fs::remove(desktop / "Vyreshell.lnk");
    // The order counts. The link is missing from here on, and the two installs with a switch must
    // leave it so; a plain install in between would bring it back and spoil the later check.
    ASSERT_EQ(install({"/S", "/UPDATE"}), 0u);
    EXPECT_FALSE(fs::exists(desktop / "Vyreshell.lnk"));
    ASSERT_EQ(install({"/S", "/NS"}), 0u);
    EXPECT_FALSE(fs::exists(desktop / "Vyreshell.lnk"));
    ASSERT_EQ(install({"/S"}), 0u);
    EXPECT_TRUE(fs::exists(desktop / "Vyreshell.lnk"));
}

TEST_F(Standin, OnlyABareRecordedMainBinaryIsDeleted) {
    fs::create_directories(dir);
    std::ofstream(dir / "old.exe") << "old";
    std::ofstream(root.path() / "victim.txt") << "keep";
    // The recorded name goes into the registry, and file is the path it would reach if it were
    // taken at its word. All of these files are made before the first install, so one that is
    // missing afterwards was deleted.
    struct Case {
        std::string recorded;
        fs::path file;
        bool deleted;
    } cases[] = {
        {"old.exe", dir / "old.exe", true},
        {"..\\..\\victim.txt", root.path() / "victim.txt", false},
        {"../victim.txt", root.path() / "victim.txt", false},
        {"sub\\x.exe", dir / "sub" / "x.exe", false},
        // The install folder is also the shell's data folder: a name that Windows would take as
        // a pattern is never deleted at all (here it can name a file, which shows the refusal).
        {"*", dir / "*", false},
        {"config.jso?", dir / "config.jso?", false},
    };
    for (const char* name : {"*", "config.jso?"}) {
        std::ofstream(dir / name) << "data";
    }
    fs::create_directories(dir / "sub");
    std::ofstream(dir / "sub" / "x.exe") << "x";
    for (const auto& c : cases) {
        // Must be set again before each install, because the install itself records vyreshell.exe
        // as the main binary.
        win::reg_set_value(win::RegRoot::current_user, setup::test::k_uninstall_key,
                           "MainBinaryName", win::RegValue::sz(c.recorded));
        ASSERT_EQ(install({"/S"}), 0u);
        EXPECT_EQ(!fs::exists(c.file), c.deleted) << c.recorded;
    }
}

TEST_F(Standin, UninstallerRemovesOnlyWhatWasInstalled) {
    ASSERT_EQ(install({"/S"}), 0u);
    std::ofstream(dir / "config.json") << "{}";  // the shell's own data lives beside it
    ASSERT_EQ(run(dir / "uninstall.exe", {"/S"}), 0u);
    EXPECT_FALSE(win::file_exists(dir / "vyreshell.exe"));
    EXPECT_FALSE(win::file_exists(dir / "vyrewatchdog.exe"));
    EXPECT_FALSE(fs::exists(dir / "uninstall.exe"));
    EXPECT_FALSE(fs::exists(dir / "apps"));
    EXPECT_TRUE(fs::exists(dir / "config.json"));
    EXPECT_FALSE(fs::exists(programs / "Vyreshell.lnk"));
    EXPECT_FALSE(fs::exists(desktop / "Vyreshell.lnk"));
    EXPECT_EQ(value("DisplayVersion"), "<none>");
    // The line comes from the installed shell's own program, so the uninstaller must run it before
    // deleting its file.
    EXPECT_EQ(test::fake_shell_log(), std::vector<std::string>{"--restore-shell"});
}

TEST_F(Standin, UpdateUninstallKeepsTheLinks) {
    ASSERT_EQ(install({"/S"}), 0u);
    ASSERT_EQ(run(dir / "uninstall.exe", {"/S", "/UPDATE"}), 0u);
    EXPECT_TRUE(fs::exists(desktop / "Vyreshell.lnk"));
    // The switch spares the link, not the registry entry.
    EXPECT_EQ(value("DisplayVersion"), "<none>");
}
