// Owners by registration: a registered owner answers its row; an unknown name or a filled row
// fails and fills nothing.
#include <gtest/gtest.h>

#include <string>

#include "shell/commands/commands.h"
#include "shell/commands/tests/commands_fixture.h"

using namespace shell::commands;
using namespace shell::commands::testing;

namespace {

// A number's reply body is its JSON text, so this owner shows up as "1" and the other as "2". The
// two values tell which owner answered a row.
Reply answer_one(const Call&) {
    return base::Json(1);
}
Reply answer_two(const Call&) {
    return base::Json(2);
}

TEST_F(Commands, RegisteredOwnersAnswerTheirRows) {
    // The row has no owner at this point, so the call gives the fallback text; without this check
    // the "1" below would not prove that registering changed anything.
    EXPECT_EQ(call("viz", R"({"on":true})").body, "viz is not available yet.");
    const OwnerEntry owners[] = {{"viz", answer_one}, {"looks_list", answer_two}};
    ASSERT_TRUE(register_owners(owners).ok());
    EXPECT_EQ(call("viz", R"({"on":true})").body, "1");
    EXPECT_EQ(call_once("looks_list", "{}").body, "2");
    // Arguments are still checked before the owner runs.
    EXPECT_EQ(call("viz").body, missing("viz", "on"));
}

TEST_F(Commands, RegisteringAnUnknownNameOrAFilledRowFailsAndFillsNothing) {
    // Gives viz an owner first, so that the third case below meets a filled row. app_version needs
    // no such step: it already has an owner.
    const OwnerEntry viz[] = {{"viz", answer_one}};
    ASSERT_TRUE(register_owners(viz).ok());
    // In the mixed lists the valid sound_quiet entry stands ahead of the bad one. A registration
    // that filled rows as it went would leave sound_quiet owned, and the calls after the loop
    // would show it.
    struct Case {
        std::vector<OwnerEntry> owners;
        std::string error;
    } cases[] = {
        {{{"sound_quiet", answer_two}, {"no_such_command", answer_two}},
         "Cannot register the owner of command \"no_such_command\": the command table has no "
         "such command."},
        {{{"VIZ", answer_two}},
         "Cannot register the owner of command \"VIZ\": the command table has no such command."},
        {{{"sound_quiet", answer_two}, {"viz", answer_two}},
         "Cannot register the owner of command \"viz\": the command already has an owner."},
        {{{"app_version", answer_two}},
         "Cannot register the owner of command \"app_version\": the command already has an "
         "owner."},
        {{{"sound_quiet", answer_two}, {"sound_quiet", answer_one}},
         "Cannot register the owner of command \"sound_quiet\": it is named twice."},
        {{{"sound_quiet", nullptr}},
         "Cannot register the owner of command \"sound_quiet\": the owner is empty."},
    };
    for (const auto& c : cases) {
        auto r = register_owners(c.owners);
        ASSERT_FALSE(r.ok()) << c.error;
        EXPECT_EQ(r.error(), c.error);
    }
    // A failed registration left every row as it was.
    EXPECT_EQ(call("viz", R"({"on":true})").body, "1");
    // The fallback text proves that no failing list left its sound_quiet entry behind.
    EXPECT_EQ(call("sound_quiet").body, "sound_quiet is not available yet.");
    EXPECT_EQ(call("app_version").body, "\"0.3.20\"");
}

TEST_F(Commands, ProgramInformation) {
    EXPECT_EQ(call("app_version").body, "\"0.3.20\"");
    EXPECT_EQ(call("whats_new_release").body, "\"2026-11-23.1\"");
    // Ten characters of date, a dot and one digit make 12.
    EXPECT_EQ(std::string(k_whats_new_release).size(), 12u);
}

}  // namespace
