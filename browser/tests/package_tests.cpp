/*
 * Runs the built setup package in a simulated root and compares the files, registry values, Start
 * menu shortcut and shell notification it leaves with what a registered browser needs. It then
 * runs the installed uninstaller and checks the same places again. One table of expected registry
 * values serves both halves, so a value added there is also expected to disappear on uninstall,
 * unless it belongs to the remembered install folder.
 */
#include <gtest/gtest.h>

#include <filesystem>

#include "tests/support/run_program.h"
#include "win/files.h"
#include "win/links.h"
#include "win/programs.h"
#include "win/registry.h"
#include "win/shell.h"
#include "win/sim/programs.h"
#include "win/sim/sim.h"

namespace fs = std::filesystem;

namespace {

constexpr const char* k_entry =
    "Software\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\Vyrebrowser";
constexpr const char* k_client = "Software\\Clients\\StartMenuInternet\\Vyrebrowser";
constexpr const char* k_url_class = "Software\\Classes\\VyrebrowserURL";
constexpr const char* k_html_class = "Software\\Classes\\VyrebrowserHTML";

std::string text(const std::string& key, const char* name) {
    auto v = win::reg_get_value(win::RegRoot::current_user, key, name, win::k_rrf_rt_any);
    return !v ? "<none>" : v->type == win::k_reg_dword ? std::to_string(v->number) : v->text;
}

uint32_t run(const fs::path& exe, const std::vector<std::string>& args) {
    return test_support::run_to_exit(exe, args);
}

}  // namespace

TEST(BrowserPackage, InstallsRegistersAsABrowserAndUninstallsCleanly) {
    win::sim::TestRoot root;
    // The later checks need an installed program, so a non-zero exit code from the package ends
    // the test here.
    ASSERT_EQ(test_support::run_package(VYRE_BROWSER_PACKAGE, "Vyrebrowser-setup.exe", {"/S"}), 0u);

    const fs::path dir = *win::known_folder(win::KnownFolder::local_app_data) / "Vyrebrowser";
    const fs::path exe = dir / "vyrebrowser.exe";
    EXPECT_TRUE(win::file_exists(exe));
    // The same version is expected again as DisplayVersion in the table below; a new version has
    // to change both.
    EXPECT_EQ(win::sim::file_product_version(exe), std::optional<std::string>("0.1.6"));
    struct Value {
        std::string key;
        const char* name;
        std::string want;
    };
    // RegisteredApplications holds this path as its data, relative to the user's root, which is
    // how Windows finds the browser's capabilities.
    const std::string caps = std::string(k_client) + "\\Capabilities";
    const std::string open = "\"" + exe.string() + "\"";
    const std::string icon = exe.string() + ",0";
    // The associations name the classes VyrebrowserURL and VyrebrowserHTML, so these names must
    // match the keys under Software\Classes. The open commands of those classes end in "%1", where
    // the shell puts the address or file; the command of the browser client itself takes none.
    const Value values[] = {
        {k_entry, "DisplayName", "Vyrebrowser"},
        {k_entry, "DisplayVersion", "0.1.6"},
        {k_entry, "MainBinaryName", "vyrebrowser.exe"},
        {k_entry, "Publisher", "Vyreshell"},
        {k_entry, "InstallLocation", "\"" + dir.string() + "\""},
        {k_entry, "UninstallString", "\"" + (dir / "uninstall.exe").string() + "\""},
        {"Software\\Vyreshell\\Vyrebrowser", "", dir.string()},
        {k_client, "", "Vyrebrowser"},
        {std::string(k_client) + "\\DefaultIcon", "", icon},
        {std::string(k_client) + "\\shell\\open\\command", "", open},
        {caps, "ApplicationName", "Vyrebrowser"},
        {caps, "ApplicationDescription", "A web browser that matches your Vyreshell look"},
        {caps, "ApplicationIcon", icon},
        {caps + "\\StartMenu", "StartMenuInternet", "Vyrebrowser"},
        {caps + "\\URLAssociations", "http", "VyrebrowserURL"},
        {caps + "\\URLAssociations", "https", "VyrebrowserURL"},
        {caps + "\\FileAssociations", ".htm", "VyrebrowserHTML"},
        {caps + "\\FileAssociations", ".html", "VyrebrowserHTML"},
        {caps + "\\FileAssociations", ".xhtml", "VyrebrowserHTML"},
        {caps + "\\FileAssociations", ".svg", "VyrebrowserHTML"},
        {caps + "\\FileAssociations", ".pdf", "VyrebrowserHTML"},
        {"Software\\RegisteredApplications", "Vyrebrowser", caps},
        {k_url_class, "", "Vyrebrowser URL"},
        {k_url_class, "FriendlyTypeName", "Vyrebrowser URL"},
        {std::string(k_url_class) + "\\DefaultIcon", "", icon},
        {std::string(k_url_class) + "\\shell\\open\\command", "", open + " \"%1\""},
        {k_html_class, "", "Vyrebrowser web page"},
        {std::string(k_html_class) + "\\DefaultIcon", "", icon},
        {std::string(k_html_class) + "\\shell\\open\\command", "", open + " \"%1\""},
    };
    for (const Value& v : values) {
        EXPECT_EQ(text(v.key, v.name), v.want) << v.key << " " << v.name;
    }
    // Then the shell hears once that the associations changed.
    const auto notes = win::sim::shell_notifications();
    // Stops the test when the count is wrong, since the next lines index the first notification.
    ASSERT_EQ(notes.size(), 1u);
    EXPECT_EQ(notes[0]["event"], win::k_shcne_assocchanged);
    EXPECT_EQ(notes[0]["flags"], win::k_shcnf_idlist);
    EXPECT_EQ(std::stoul(text(k_entry, "EstimatedSize")),
              fs::file_size(win::sim::real_file(dir / "uninstall.exe")) / 1024 + 10158);
    const fs::path lnk = *win::known_folder(win::KnownFolder::programs) / "Vyrebrowser.lnk";
    auto link = win::load_shell_link(lnk);
    ASSERT_TRUE(link);
    EXPECT_EQ(link->target, exe.string());
    // Windows groups taskbar windows by this id, so a change to it affects how the shortcut and
    // the running windows belong together.
    EXPECT_EQ(link->app_user_model_id, "dev.vyre.browser");

    ASSERT_EQ(run(dir / "uninstall.exe", {"/S"}), 0u);
    EXPECT_FALSE(win::file_exists(exe));
    EXPECT_FALSE(fs::exists(lnk));
    // Everything but the remembered install folder, which a later install goes back to.
    for (const Value& v : values) {
        if (v.key != "Software\\Vyreshell\\Vyrebrowser") {
            EXPECT_EQ(text(v.key, v.name), "<none>") << v.key << " " << v.name;
        }
    }
    EXPECT_EQ(text("Software\\Vyreshell\\Vyrebrowser", ""), dir.string());
    // Missing values do not prove that a key is gone, because an empty key could remain; listing
    // its subkeys must fail as well.
    for (const char* key : {k_client, k_url_class, k_html_class}) {
        EXPECT_FALSE(win::reg_enum_subkeys(win::RegRoot::current_user, key)) << key;
    }
}
