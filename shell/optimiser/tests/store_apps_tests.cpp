/*
 * Tests how installed Store packages are matched against a catalogue of removable apps, and the
 * bloat_list and bloat_remove commands that use it. Packages are planted in the simulated Windows,
 * the commands are called as the settings window calls them, and the replies are compared with the
 * journal and with what is still installed. A removal reply puts each requested name under removed
 * or failed, and names a removal again under notLogged if the journal could not be written. Two
 * tests then register a removed package from its folder, which works only while its manifest is
 * still there.
 */
#include <gtest/gtest.h>

#include <filesystem>

#include "base/utf.h"

#include "shell/optimiser/tests/tools_fixture.h"
#include "win/sim/optimiser_sim.h"
#include "win/sim/sim.h"

namespace {

using base::Json;
using shell::optimiser::match_bloat_package;
using win::sim::StorePackage;
using StoreApps = shell::optimiser::testing::Tools;

StorePackage package(const std::string& name, const std::string& arch = "x64") {
    StorePackage p;
    p.name = name;
    p.arch = arch;
    return p;
}

// Keeps the order of the reply, so comparing the names also checks the sorting.
std::vector<std::string> names_of(const Json& list) {
    std::vector<std::string> out;
    for (const auto& a : list) {
        out.push_back(a["name"].get<std::string>());
    }
    return out;
}

TEST(BloatMatch, FollowsTheRulesCaseAndPrefixes) {
    struct Case {
        const char* name;
        const char* label;  // nullptr: no match
    };
    // Letter case is ignored. A rule such as Microsoft.BingNews needs the whole name, so both
    // BingNew and BingNewsPlus miss it. The rule behind disney. is a prefix: that text alone
    // already matches, while Disne is too short.
    const Case cases[] = {
        {"Microsoft.BingNews", "News"},
        {"MICROSOFT.BINGNEWS", "News"},
        {"Microsoft.BingNewsPlus", nullptr},
        {"Microsoft.BingNew", nullptr},
        {"DISNEY.DisneyPlus", "Disney (promoted)"},
        {"disney.", "Disney (promoted)"},
        {"Disne", nullptr},
        {"king.com.CandyCrushSaga", "Candy Crush and other King games (promoted)"},
        {"microsoft.windowscommunicationsapps", "Mail and Calendar (retired by Microsoft)"},
        {"Microsoft.WindowsStore", nullptr},
        {"Microsoft.ZuneMusic", "Media Player"},
    };
    for (const auto& c : cases) {
        auto app = match_bloat_package(Json{{"Name", c.name}, {"PackageFullName", "x"}});
        // Has to stop the test on a mismatch, since label is turned into text below and must not
        // be null there.
        ASSERT_EQ(app.has_value(), c.label != nullptr) << c.name;
        if (app) {
            EXPECT_EQ(app->label, c.label);
            // The name comes back in the package's own spelling, not the catalogue's:
            // MICROSOFT.BINGNEWS stays in capitals.
            EXPECT_EQ(app->name, c.name);
        }
    }
    // A name that is not a string, or a missing full name, means no match. A null family or an
    // absent location is accepted and becomes empty text.
    EXPECT_FALSE(match_bloat_package(Json{{"Name", 7}, {"PackageFullName", "x"}}));
    EXPECT_FALSE(match_bloat_package(Json{{"Name", "Microsoft.BingNews"}}));
    auto bare = match_bloat_package(Json{
        {"Name", "Microsoft.BingNews"}, {"PackageFullName", "x"}, {"PackageFamilyName", nullptr}});
    ASSERT_TRUE(bare);
    EXPECT_EQ(bare->family, "");
    EXPECT_EQ(bare->location, "");
    // Fails whenever the catalogue grows or shrinks, so this number has to change with it.
    EXPECT_EQ(shell::optimiser::bloat_catalogue().size(), 41u);
}

TEST_F(StoreApps, ListsRecommendedFirstByLabelBytesOnceEach) {
    // Neither the framework package nor the one marked as not removable may appear in the list.
    StorePackage framework = package("Microsoft.VCLibs.140.00");
    framework.framework = true;
    StorePackage system = package("Microsoft.People");
    system.non_removable = true;
    win::sim::set_store_packages({
        package("Microsoft.BingWeather"),  // Weather, optional
        package("Microsoft.ZuneMusic"),    // Media Player, optional
        package("Microsoft.BingSearch"),   // Bing Search
        package("Microsoft.Microsoft3DViewer", "x64"),
        package("Clipchamp.Clipchamp"),
        package("Microsoft.Microsoft3DViewer", "x86"),  // 3D Viewer twice
        package("Microsoft.WindowsCalculator"),
        framework,
        system,
    });
    auto list = call("bloat_list");
    ASSERT_TRUE(list.is_array()) << error;
    // Sorted by label and not by package name, the recommended ones first. By bytes 3D Viewer
    // comes before Bing Search and Clipchamp; Media Player and Weather follow as the optional
    // ones.
    EXPECT_EQ(names_of(list),
              (std::vector<std::string>{"Microsoft.Microsoft3DViewer", "Microsoft.BingSearch",
                                        "Clipchamp.Clipchamp", "Microsoft.ZuneMusic",
                                        "Microsoft.BingWeather"}));
    // Of the two packages with this name the one reported first, x64, is kept.
    EXPECT_EQ(list[0]["fullName"], "Microsoft.Microsoft3DViewer_1.0.0.0_x64__8wekyb3d8bbwe");
    EXPECT_EQ(list[0]["family"], "Microsoft.Microsoft3DViewer_8wekyb3d8bbwe");
    EXPECT_EQ(list[0]["recommended"], true);
    EXPECT_EQ(list[4]["recommended"], false);

    // One package is printed as a bare object, none as nothing at all.
    win::sim::set_store_packages({package("Microsoft.GetHelp")});
    EXPECT_EQ(names_of(call("bloat_list")), std::vector<std::string>{"Microsoft.GetHelp"});
    win::sim::set_store_packages({});
    // An empty array and not null, which is what call returns after a failure.
    EXPECT_EQ(call("bloat_list"), Json::array());
}

TEST_F(StoreApps, RemovesInRequestOrderAndJournalsEachRemoval) {
    StorePackage refused = package("Microsoft.GetHelp");
    refused.refuse = "Deployment failed with HRESULT: 0x80073D02, the package is in use.";
    StorePackage odd = package("Microsoft.Todos");
    // The quote in this full name would end a PowerShell literal and let a second command begin,
    // so the removal has to be turned down because of the name's form.
    odd.full_name = "Microsoft.Todos_1.0_x64__8wekyb3d8bbwe' ; Remove-Item C:\\ ; '";
    win::sim::set_store_packages({package("Microsoft.BingNews"), refused, odd});

    auto reply =
        call("bloat_remove", {{"names",
                               {"Microsoft.BingNews", "Microsoft.GetHelp", "Microsoft.Todos",
                                "microsoft.bingnews", "Microsoft.BingNews"}}});
    ASSERT_TRUE(reply.is_object()) << error;
    // Five requests give one removal and four failures, and the failures stand in the order of the
    // requests.
    EXPECT_EQ(reply["removed"], Json::array({"News"}));
    ASSERT_EQ(reply["failed"].size(), 4u);
    EXPECT_EQ(reply["failed"][0]["name"], "Get Help");
    EXPECT_TRUE(reply["failed"][0]["error"].get<std::string>().find("in use") != std::string::npos);
    // This failure carries the package name as requested, while a refusal by Windows is reported
    // under the label, such as Get Help.
    EXPECT_EQ(reply["failed"][1],
              (Json{{"name", "Microsoft.Todos"}, {"error", "unexpected package name"}}));
    // Requests are compared with the list in exact case, unlike the catalogue's rules, so the
    // lower-case name finds nothing.
    EXPECT_EQ(reply["failed"][2], (Json{{"name", "microsoft.bingnews"},
                                        {"error", "not on the list or not installed"}}));
    // The list was read once: the second request finds the entry and Windows refuses it.
    EXPECT_EQ(reply["failed"][3]["name"], "News");
    EXPECT_TRUE(reply["failed"][3]["error"].get<std::string>().find("was not found") !=
                std::string::npos);
    EXPECT_EQ(reply["notLogged"], Json::array());

    auto appx = entries("appx");
    // Only the removal that worked is recorded. Its family and location are what an undo later
    // needs to bring the app back.
    ASSERT_EQ(appx.size(), 1u);
    EXPECT_EQ(appx[0]["name"], "Microsoft.BingNews");
    EXPECT_EQ(appx[0]["label"], "News");
    EXPECT_EQ(appx[0]["tweak"], "app:debloat");
    EXPECT_EQ(appx[0]["family"], "Microsoft.BingNews_8wekyb3d8bbwe");
    const std::string location = appx[0]["location"].get<std::string>();
    EXPECT_EQ(location,
              "C:\\Program Files\\WindowsApps\\Microsoft.BingNews_1.0.0.0_x64__8wekyb3d8bbwe");
    EXPECT_EQ(win::sim::installed_store_packages().size(), 2u);

    // The copy Windows keeps registers it again, in exactly the undo's form.
    auto again = shell::optimiser::run_ps_command(
        "Add-AppxPackage -Register '" + location +
        "\\AppxManifest.xml' -DisableDevelopmentMode -ErrorAction Stop");
    EXPECT_TRUE(again.ok()) << again.error();
    EXPECT_EQ(win::sim::installed_store_packages().size(), 3u);
}

TEST_F(StoreApps, NamesRemovalsTheJournalMissed) {
    win::sim::set_store_packages({package("Microsoft.BingNews"), package("Microsoft.Wallet")});
    // The journal must be broken before the call. The removals still go ahead and count as
    // removed, so notLogged is the only sign that an undo will not know of them.
    break_journal();
    auto reply = call("bloat_remove", {{"names", {"Microsoft.Wallet", "Microsoft.BingNews"}}});
    EXPECT_EQ(reply["removed"], Json::array({"Wallet", "News"})) << error;
    EXPECT_EQ(reply["failed"], Json::array());
    EXPECT_EQ(reply["notLogged"], Json::array({"Wallet", "News"}));
    EXPECT_TRUE(win::sim::installed_store_packages().empty());
}

TEST_F(StoreApps, ListFailureRemovesNothing) {
    win::sim::set_store_packages({package("Microsoft.BingNews")});
    // Error 2 is planned for two process starts, one for each command below. The removal reads the
    // list first and ends there, so the package stays installed.
    win::sim::fail_call("CreateProcessW:POWERSHELL.EXE", 2, 2);
    call("bloat_list");
    EXPECT_EQ(error, "The system cannot find the file specified. (os error 2)");
    call("bloat_remove", {{"names", {"Microsoft.BingNews"}}});
    EXPECT_EQ(error, "The system cannot find the file specified. (os error 2)");
    EXPECT_EQ(win::sim::installed_store_packages().size(), 1u);
}

TEST_F(StoreApps, PowerShellErrorsAreCutToThreeHundredCharactersAndGoneCopiesStayGone) {
    StorePackage refused = package("Microsoft.Wallet");
    std::string long_text;
    // Each character takes two bytes, 800 in all. A limit of 300 characters keeps 600 bytes, and a
    // cut must never fall between the two bytes of one character.
    for (int i = 0; i < 400; ++i)
        long_text += "\xC3\xA9";  // é
    refused.refuse = long_text;
    StorePackage gone = package("Microsoft.Messaging");
    // The removal itself still works, as the single failure below belongs to the other package.
    // What is missing is the manifest needed to register it again.
    gone.manifest = false;
    win::sim::set_store_packages({refused, gone});

    auto reply = call("bloat_remove", {{"names", {"Microsoft.Wallet", "Microsoft.Messaging"}}});
    ASSERT_EQ(reply["failed"].size(), 1u) << error;
    const std::string text = reply["failed"][0]["error"].get<std::string>();
    EXPECT_EQ(base::utf8_length(text), 300u);
    EXPECT_TRUE(base::is_valid_utf8(text));

    // Windows kept no copy of the second, so it cannot be registered again from its folder.
    auto again = shell::optimiser::run_ps_command(
        "Add-AppxPackage -Register 'C:\\Program "
        "Files\\WindowsApps\\Microsoft.Messaging_1.0.0.0_x64__8wekyb3d8bbwe\\AppxManifest.xml' "
        "-DisableDevelopmentMode -ErrorAction Stop");
    ASSERT_FALSE(again.ok());
    EXPECT_NE(again.error().find("because it does not exist"), std::string::npos);
    // The one left is the package whose removal was refused; the failed registration added
    // nothing.
    EXPECT_TRUE(win::sim::installed_store_packages().size() == 1u);
}

}  // namespace
