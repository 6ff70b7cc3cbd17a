/*
 * Lists and switches Windows' power plans by running powercfg and reading the text it prints. Both
 * commands rest on list_power_plans, which splits that text into lines and keeps those that
 * parse_power_plan_line recognises. A switch lists the plans first, to check the GUID and note the
 * active plan, then sets the new one and records the old one in the journal. No list is kept
 * between calls.
 */
#include "shell/optimiser/power.h"

#include "base/json.h"
#include "base/utf.h"
#include "shell/commands/commands.h"
#include "shell/services/journal.h"
#include "win/processes.h"
#include "win/programs.h"

namespace shell::optimiser {
namespace {

constexpr std::string_view k_space = " \t\r\n\v\f";

// The round trip through UTF-16 turns invalid bytes into U+FFFD, so the parser and the JSON get
// valid UTF-8.
std::string decoded(const std::string& bytes) {
    return base::utf16_to_utf8(base::utf8_to_utf16(bytes));
}

// The page shows the keys in this order, which a JSON object would sort away.
std::string plans_json(const std::vector<PowerPlan>& plans) {
    nlohmann::ordered_json list = nlohmann::ordered_json::array();
    for (const auto& p : plans) {
        list.push_back({{"guid", p.guid}, {"name", p.name}, {"active", p.active}});
    }
    // The replace handler writes U+FFFD for invalid UTF-8, where the default one would throw.
    return list.dump(-1, ' ', false, nlohmann::ordered_json::error_handler_t::replace);
}

commands::Reply power_plans(const commands::Call&) {
    auto plans = list_power_plans();
    if (!plans) {
        return commands::Reply::error(plans.error());
    }
    return commands::Reply::json_text(plans_json(*plans));
}

commands::Reply power_plan_set(const commands::Call& call) {
    if (auto set = set_power_plan(call.args.text("guid")); !set) {
        return commands::Reply::error(set.error());
    }
    return commands::Reply();
}

}  // namespace

base::Result<std::string> run_powercfg(const std::vector<std::string>& args) {
    auto out = win::run_program("powercfg.exe", args, win::k_create_no_window);
    if (!out) {
        return base::err(out.error());
    }
    if (out->exit_code != 0) {
        return base::err(std::string(base::trim_ascii_space(decoded(out->err))));
    }
    return decoded(out->out);
}

std::optional<PowerPlan> parse_power_plan_line(std::string_view line) {
    static constexpr std::string_view k_mark = "GUID:";
    auto at = line.find(k_mark);
    if (at == std::string_view::npos) {
        return std::nullopt;
    }
    // For "Power Scheme GUID: <36 characters>  (Balanced) *" the rest starts at the GUID, which
    // ends at the first blank; the name becomes "Balanced" and the star marks the plan active. The
    // words before the mark are not looked at.
    const std::string_view rest = base::trim_ascii_space(line.substr(at + k_mark.size()));
    const std::string_view guid = rest.substr(0, rest.find_first_of(k_space));
    // A GUID in text without braces has 32 hex digits and 4 hyphens, 36 characters in all. The
    // length is the whole test.
    if (guid.size() != 36) {
        return std::nullopt;
    }
    PowerPlan plan;
    plan.guid = std::string(guid);
    if (auto open = rest.find('('); open != std::string_view::npos) {
        std::string_view name = rest.substr(open + 1);
        // The name ends at the next parenthesis of either kind; if there is none, it takes the
        // rest of the line.
        name = name.substr(0, name.find('('));
        plan.name = std::string(name.substr(0, name.find(')')));
    }
    plan.active = rest.ends_with('*');
    return plan;
}

base::Result<std::vector<PowerPlan>> list_power_plans() {
    auto out = run_powercfg({"/list"});
    if (!out) {
        return base::err(out.error());
    }
    std::vector<PowerPlan> plans;
    std::string_view text = *out;
    while (!text.empty()) {
        auto end = text.find('\n');
        std::string_view line = text.substr(0, end);
        if (line.ends_with('\r')) {
            line.remove_suffix(1);
        }
        if (auto plan = parse_power_plan_line(line)) {
            plans.push_back(std::move(*plan));
        }
        // The last line may lack a newline. Without this break, end + 1 would wrap round to 0,
        // nothing would be removed and the loop would never end.
        if (end == std::string_view::npos) {
            break;
        }
        text.remove_prefix(end + 1);
    }
    return plans;
}

base::Status set_power_plan(const std::string& guid) {
    // Listed before the switch, since afterwards powercfg could no longer tell which plan was
    // active.
    auto plans = list_power_plans();
    if (!plans) {
        return base::err(plans.error());
    }
    bool known = false;
    std::string previous;
    for (const auto& p : *plans) {
        // The comparison is exact, letter case included, so the caller should pass a GUID as
        // list_power_plans returned it.
        known = known || p.guid == guid;
        if (p.active && previous.empty()) {
            previous = p.guid;
        }
    }
    if (!known) {
        return base::err("That power plan isn't on this PC.");
    }
    if (auto switched = run_powercfg({"/setactive", guid}); !switched) {
        return base::err(switched.error());
    }
    // Either no plan was marked active or the chosen one already was, so there is nothing an undo
    // could bring back.
    if (previous.empty() || previous == guid) {
        return {};
    }
    // Only the first switch is recorded: the plan it left is the one an undo must bring back.
    auto recorded = services::record_change_unless_open(
        base::Json{{"kind", "powerplan-app"}, {"tweak", "app:powerplan"}, {"previous", previous}});
    // The new plan is already active here: an error means that the journal entry failed, not the
    // switch.
    if (!recorded) {
        return base::err(recorded.error());
    }
    return {};
}

base::Status register_power_owners() {
    static constexpr commands::OwnerEntry k_owners[] = {
        {"power_plans", power_plans},
        {"power_plan_set", power_plan_set},
    };
    return commands::register_owners(k_owners);
}

}  // namespace shell::optimiser
