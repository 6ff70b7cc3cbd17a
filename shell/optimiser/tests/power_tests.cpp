/*
 * Checks how the shell reads powercfg's plan list, switches the active plan and records the switch
 * so that it can be undone. The parser is tested on single lines; the commands run against
 * simulated plans, whose output and failures each test sets first. A switch goes through powercfg
 * /setactive and then into the change journal, where an entry holds the plan that was active
 * before. As the journal is written after the switch, an error can arrive when the plan has
 * already changed.
 */
#include <gtest/gtest.h>

#include "shell/optimiser/tests/tools_fixture.h"
#include "win/sim/optimiser_sim.h"
#include "win/sim/sim.h"

namespace {

using base::Json;
using shell::optimiser::parse_power_plan_line;
using Power = shell::optimiser::testing::Tools;

const std::string k_a = "381b4222-f694-41f0-9685-ff5bb260df2e";
const std::string k_b = "8c5e7fda-e8bf-4a96-9a85-a6e23a8c635c";
const std::string k_c = "e9a42b02-d5df-448d-aa00-03f14749eb61";

// Replaces the simulated plans with the same three, in this order. An empty active leaves none of
// them marked as active.
void three_plans(const std::string& active) {
    win::sim::set_power_plans(
        {{k_a, "Balanced"}, {k_b, "High performance"}, {k_c, "Ultimate Performance"}}, active);
}

TEST(PowerPlanLine, ReadsGuidNameAndStar) {
    struct Case {
        const char* line;
        bool plan;
        const char* guid;
        const char* name;
        bool active;
    };
    // A plan line needs "GUID:" in capitals followed by 36 characters; what stands before it may
    // be in any language. One character short and the line is refused. The name ends at the next
    // parenthesis of either kind, so "(Mine (copy))" reads as "Mine ", and a line without
    // parentheses gives an empty name.
    const Case cases[] = {
        {"Power Scheme GUID: 381b4222-f694-41f0-9685-ff5bb260df2e  (Balanced) *", true,
         "381b4222-f694-41f0-9685-ff5bb260df2e", "Balanced", true},
        {"GUID du mode de gestion de l'alimentation : x  (Utilisation normale)", false, "", "",
         false},
        {"Energieschema-GUID: a1841308-3bce-4f3a-9f6d-3f1e1ea4c1e3  (Energiesparmodus)", true,
         "a1841308-3bce-4f3a-9f6d-3f1e1ea4c1e3", "Energiesparmodus", false},
        // Only the length is checked.
        {"GUID: zzzzzzzz-zzzz-zzzz-zzzz-zzzzzzzzzzzz (Odd)", true,
         "zzzzzzzz-zzzz-zzzz-zzzz-zzzzzzzzzzzz", "Odd", false},
        {"GUID: 381b4222-f694-41f0-9685-ff5bb260df2", false, "", "", false},
        {"GUID: 381b4222-f694-41f0-9685-ff5bb260df2e", true, "381b4222-f694-41f0-9685-ff5bb260df2e",
         "", false},
        {"GUID: 381b4222-f694-41f0-9685-ff5bb260df2e (Mine (copy)) *", true,
         "381b4222-f694-41f0-9685-ff5bb260df2e", "Mine ", true},
        {"guid: 381b4222-f694-41f0-9685-ff5bb260df2e (Lower)", false, "", "", false},
        {"Existing Power Schemes (* Active)", false, "", "", false},
    };
    for (const auto& c : cases) {
        auto plan = parse_power_plan_line(c.line);
        ASSERT_EQ(plan.has_value(), c.plan) << c.line;
        // Refused rows carry blank fields that are not compared.
        if (plan) {
            EXPECT_EQ(plan->guid, c.guid) << c.line;
            EXPECT_EQ(plan->name, c.name) << c.line;
            EXPECT_EQ(plan->active, c.active) << c.line;
        }
    }
}

TEST_F(Power, ListsThePlansInPowercfgsOrderWithTheirKeysInOrder) {
    three_plans(k_b);
    auto a = call_from("settings", "power_plans");
    ASSERT_TRUE(a.ok) << a.body;
    // Compared as text, so the order of the keys inside each plan is held as well as the order of
    // the plans.
    EXPECT_EQ(a.body, "[{\"guid\":\"" + k_a +
                          "\",\"name\":\"Balanced\",\"active\":false},{\"guid\":\"" + k_b +
                          "\",\"name\":\"High performance\",\"active\":true},{\"guid\":\"" + k_c +
                          "\",\"name\":\"Ultimate Performance\",\"active\":false}]");
    // Output without a single plan line is an empty list, not a failure.
    win::sim::set_powercfg_list_output("\r\nNothing here\r\n");
    EXPECT_EQ(call("power_plans"), Json::array());
}

TEST_F(Power, SwitchingTwiceKeepsThePlanBeforeTheFirstSwitch) {
    three_plans(k_a);
    EXPECT_TRUE(call("power_plan_set", {{"guid", k_b}}).is_null()) << error;
    EXPECT_TRUE(call("power_plan_set", {{"guid", k_c}}).is_null()) << error;
    EXPECT_EQ(win::sim::active_power_plan(), k_c);
    auto plans = entries("powerplan-app");
    // The second switch found an open entry and added none, so the one entry still names k_a, the
    // plan from before both switches, and not k_b.
    ASSERT_EQ(plans.size(), 1u);
    EXPECT_EQ(plans[0]["previous"], k_a);
    EXPECT_EQ(plans[0]["tweak"], "app:powerplan");
    EXPECT_EQ(plans[0]["undone"], false);

    // Once undone, the next switch records its own "before".
    shell::services::update_changes([](std::vector<Json>& all) -> base::Result<bool> {
        for (auto& e : all)
            e["undone"] = true;
        return true;
    });
    EXPECT_TRUE(call("power_plan_set", {{"guid", k_a}}).is_null()) << error;
    ASSERT_EQ(entries("powerplan-app").size(), 2u);
    // The new entry follows the old one and names k_c, the plan that was active just before this
    // switch.
    EXPECT_EQ(entries("powerplan-app")[1]["previous"], k_c);
}

TEST_F(Power, SwitchesWithoutRecordingWhenNothingIsLeft) {
    three_plans(k_a);
    // The wanted plan is active already: powercfg is still run, as the launches below show, but
    // there is no change to record.
    EXPECT_TRUE(call("power_plan_set", {{"guid", k_a}}).is_null()) << error;
    bool ran = false;
    for (const auto& l : win::sim::launches()) {
        const auto args = l.value("args", Json::array());
        ran = ran || (args.size() == 2 && args[0] == "/setactive" && args[1] == k_a);
    }
    EXPECT_TRUE(ran);
    // With no active plan there is no "before" to go back to, so the switch takes place without an
    // entry.
    three_plans("");
    EXPECT_TRUE(call("power_plan_set", {{"guid", k_b}}).is_null()) << error;
    EXPECT_EQ(win::sim::active_power_plan(), k_b);
    EXPECT_TRUE(entries("powerplan-app").empty());
}

TEST_F(Power, AnswersTheFailures) {
    three_plans(k_a);
    std::string upper = k_b;
    for (auto& ch : upper)
        ch = static_cast<char>(std::toupper(static_cast<unsigned char>(ch)));
    // GUIDs are matched by exact case: k_b in capitals is not found among the listed plans.
    call("power_plan_set", {{"guid", upper}});
    EXPECT_EQ(error, "That power plan isn't on this PC.");

    // powercfg's own text becomes the error, with the spaces and the line break around it trimmed.
    win::sim::set_powercfg_failure("/setactive", 1, "  Access is denied.\r\n");
    call("power_plan_set", {{"guid", k_b}});
    EXPECT_EQ(error, "Access is denied.");
    // Exit code 0 lifts the failure again, so that the later switch can work.
    win::sim::set_powercfg_failure("/setactive", 0, "");

    win::sim::set_powercfg_failure("/list", 1, "\r\n");
    call("power_plans");
    EXPECT_EQ(error, "");
    win::sim::set_powercfg_failure("/list", 0, "");

    win::sim::fail_call("CreateProcessW:POWERCFG.EXE", 2, 1);
    call("power_plans");
    EXPECT_EQ(error, "The system cannot find the file specified. (os error 2)");

    // The switch happened; the journal could not say so.
    break_journal();
    // The refused switches left k_a active, so this one has a change to record and reaches the
    // broken journal.
    call("power_plan_set", {{"guid", k_b}});
    EXPECT_FALSE(error.empty());
    // The switch is not taken back when recording fails, so an error from this command does not
    // mean that the plan is unchanged.
    EXPECT_EQ(win::sim::active_power_plan(), k_b);
}

}  // namespace
