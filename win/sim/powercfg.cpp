// The stand-in powercfg: the plan table, /list in Windows' own lines and /setactive, each of
// which a test can make fail.
#include <algorithm>
#include <array>
#include <string_view>

#include "win/shell.h"
#include "win/sim/optimise_facts.h"
#include "win/sim/optimiser_sim.h"
#include "win/sim/ps_text.h"
#include "win/sim/state.h"

namespace win::sim {
namespace {

using base::Json;
using namespace detail;

constexpr const char* k_file = "power-plans.json";

Json default_plans() {
    return Json{
        {"plans",
         Json::array({
             Json{{"guid", "381b4222-f694-41f0-9685-ff5bb260df2e"}, {"name", "Balanced"}},
             Json{{"guid", "8c5e7fda-e8bf-4a96-9a85-a6e23a8c635c"}, {"name", "High performance"}},
             Json{{"guid", "a1841308-3bce-4f3a-9f6d-3f1e1ea4c1e3"}, {"name", "Power saver"}},
         })},
        {"active", "381b4222-f694-41f0-9685-ff5bb260df2e"}};
}

// For edits that always go through: it supplies the true that change_power_plans expects back from
// its callback.
void change(const std::function<void(Json&)>& edit) {
    change_power_plans([&](Json& state) {
        edit(state);
        return true;
    });
}

const char* k_invalid = "Invalid Parameters -- try \"/?\" for help\r\n";

}  // namespace

// Replaces the table and the active GUID but leaves set failures and the fixed list text alone.
// The active GUID is not checked against the plans: with one that is not listed, /list stars no
// row and /getactivescheme answers with exit code 1.
void set_power_plans(const std::vector<PowerPlanRow>& plans, const std::string& active) {
    change([&](Json& state) {
        state["plans"] = Json::array();
        for (const auto& p : plans) {
            state["plans"].push_back(Json{{"guid", p.guid}, {"name", p.name}});
        }
        state["active"] = active;
    });
}

std::string active_power_plan() {
    return power_plans_state().value("active", "");
}

// The key is the lower-cased verb exactly as spelled, so a failure set for "/list" does not touch
// "-list" or "/l". Exit code 0 takes the failure away again.
void set_powercfg_failure(const std::string& verb, uint32_t exit_code, const std::string& err) {
    change([&](Json& state) {
        auto& failures = state["failures"];
        // There must be an object here before a key is erased or added, whatever the state held
        // before.
        if (!failures.is_object()) {
            failures = Json::object();
        }
        if (exit_code == 0) {
            failures.erase(ps::lower_ascii(verb));
        } else {
            failures[ps::lower_ascii(verb)] = Json{{"exit", exit_code}, {"err", err}};
        }
    });
}

void set_powercfg_list_output(const std::optional<std::string>& text) {
    // Without a text a null is stored, which list_plans passes over because it takes only a
    // string. An empty text is still a string and makes /list print nothing.
    change([&](Json& state) { state["list"] = text ? Json(*text) : Json(); });
}

namespace detail {

Json power_plans_state() {
    auto state = read_state(k_file);
    // The defaults stand in for the whole state here, failures included. Nothing set by a test is
    // lost that way, since change_power_plans puts the plans in place before it runs an edit.
    return state.contains("plans") ? state : default_plans();
}

void change_power_plans(const std::function<bool(Json&)>& edit) {
    update_state(k_file, [&](Json& state) {
        if (!state.contains("plans")) {
            // Both values are taken out before the defaults overwrite the state, then put back;
            // assigning first would drop them.
            auto failures = state.value("failures", Json::object());
            auto list = state.value("list", Json());
            state = default_plans();
            state["failures"] = failures;
            state["list"] = list;
        }
        return edit(state);
    });
}

std::optional<std::string> powercfg_failure(const std::string& verb) {
    // Kept in a named copy because power_plans_state returns a temporary, and f has to point into
    // something that outlives this statement.
    const auto failures = power_plans_state().value("failures", Json::object());
    auto f = failures.find(ps::lower_ascii(verb));
    if (f == failures.end() || !f->is_object()) {
        return std::nullopt;
    }
    std::string err = f->value("err", "");
    // Strips the line ends so that the text can serve as a message: "Denied.\r\n" becomes
    // "Denied.". If nothing is left, the verb makes up a message, such as "powercfg /delete
    // failed".
    while (!err.empty() && (err.back() == '\n' || err.back() == '\r')) {
        err.pop_back();
    }
    return err.empty() ? "powercfg " + verb + " failed" : err;
}

namespace {

// What one verb of the stand-in's powercfg answers, given the whole command line and the plan
// table as it stood when the call began.
struct PowercfgCall {
    // The members are references to what run_powercfg holds, so a call must not be kept after the
    // verb has answered.
    const std::vector<std::string>& args;
    const Json& plans;
    const std::string& active;
};

ProgramAnswer list_plans(const PowercfgCall& call, const Json& state) {
    // A text set by set_powercfg_list_output replaces the whole answer, heading included, and the
    // plan table is not consulted.
    if (auto list = state.find("list"); list != state.end() && list->is_string()) {
        return {0, list->get<std::string>(), ""};
    }
    std::string out =
        "\r\nExisting Power Schemes (* Active)\r\n"
        "-----------------------------------\r\n";
    for (const auto& p : call.plans) {
        const std::string guid = p.value("guid", "");
        out += "Power Scheme GUID: " + guid + "  (" + p.value("name", "") + ")" +
               (guid == call.active ? " *" : "") + "\r\n";
    }
    return {0, out, ""};
}

ProgramAnswer set_active(const PowercfgCall& call, const Json&) {
    // powercfg takes the GUID in any case and keeps the table's spelling.
    auto it = std::find_if(call.plans.begin(), call.plans.end(), [&](const Json& p) {
        // args[1] is there because k_verbs demands two arguments before this function is run.
        return ps::lower_ascii(p.value("guid", "")) == ps::lower_ascii(call.args[1]);
    });
    if (it == call.plans.end()) {
        return {1, "",
                "Unable to perform operation. An invalid parameter was specified or the "
                "power scheme does not exist.\r\n"};
    }
    const std::string guid = it->value("guid", "");
    // The edit works on the stored state, not on the snapshot in call. Storing the table's
    // spelling matters because list_plans and get_active compare GUIDs exactly, case included.
    change([&](Json& s) { s["active"] = guid; });
    return {0, "", ""};
}

ProgramAnswer get_active(const PowercfgCall& call, const Json&) {
    for (const auto& p : call.plans) {
        if (p.value("guid", "") == call.active) {
            return {0, "Power Scheme GUID: " + call.active + "  (" + p.value("name", "") + ")\r\n",
                    ""};
        }
    }
    return {1, "", "The active power scheme could not be read.\r\n"};
}

ProgramAnswer duplicate(const PowercfgCall& call, const Json&) {
    auto made = duplicate_plan(call.args[1]);
    if (!made) {
        return {1, "", made.error() + "\r\n"};
    }
    std::string name;
    // The state is read afresh because call.plans was taken before duplicate_plan ran and so
    // cannot be relied on to hold the new plan.
    const Json state = power_plans_state();
    for (const auto& p : array_of(state, "plans")) {
        if (p.value("guid", "") == *made) {
            name = p.value("name", "");
        }
    }
    return {0, "Power Scheme GUID: " + *made + "  (" + name + ")\r\n", ""};
}

ProgramAnswer remove(const PowercfgCall& call, const Json&) {
    if (auto gone = delete_plan(call.args[1]); !gone) {
        return {1, "", gone.error() + "\r\n"};
    }
    return {0, "", ""};
}

// Each verb by every spelling powercfg takes, the arguments it needs (at least `min`, at most
// `max`, the verb included) and what it answers.
struct PowercfgVerb {
    // Verbs with fewer than three spellings leave the remaining entries as empty views, which
    // run_powercfg must keep an empty argument from matching.
    std::array<std::string_view, 3> names;
    size_t min;
    size_t max;
    ProgramAnswer (*run)(const PowercfgCall&, const Json&);
};

// The largest size_t, so the upper check on the argument count never fails.
constexpr size_t k_any = static_cast<size_t>(-1);

const PowercfgVerb k_verbs[] = {
    {{"/list", "-list", "/l"}, 1, 1, list_plans},
    {{"/setactive", "-setactive", "/s"}, 2, 2, set_active},
    {{"/getactivescheme", "-getactivescheme"}, 1, 1, get_active},
    {{"/duplicatescheme", "-duplicatescheme"}, 2, k_any, duplicate},
    {{"/delete", "-delete", "/d"}, 2, 2, remove},
};

}  // namespace

ProgramAnswer run_powercfg(const std::vector<std::string>& args) {
    if (args.empty()) {
        return {1, "", k_invalid};
    }
    const auto state = power_plans_state();
    const auto verb = ps::lower_ascii(args[0]);
    const auto failures = state.value("failures", Json::object());
    // A set failure is looked up before the verb table, so it wins even over a wrong argument
    // count and also works for a verb that k_verbs does not list.
    if (auto f = failures.find(verb); f != failures.end() && f->is_object()) {
        return {f->value("exit", 1u), "", f->value("err", "")};
    }
    const auto& plans = array_of(state, "plans");
    const std::string active = state.value("active", "");
    for (const auto& v : k_verbs) {
        if (verb.empty() || std::find(v.names.begin(), v.names.end(), verb) == v.names.end()) {
            continue;
        }
        if (args.size() < v.min || args.size() > v.max) {
            // No spelling appears in two rows, so a wrong count can go straight to the
            // invalid-parameters answer.
            break;
        }
        return v.run(PowercfgCall{args, plans, active}, state);
    }
    return {1, "", k_invalid};
}

}  // namespace detail
}  // namespace win::sim
