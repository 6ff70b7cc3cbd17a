// vyre-sim's commands for the power plans, Defender and the Store packages.
#include <charconv>

#include "win/sim/optimiser_sim.h"

namespace win::sim {
namespace {

using base::Json;

// None stands both for text that does not parse and for valid JSON that is not an array; the
// callers turn either into the usage error.
std::optional<Json> json_arg(const std::string& text) {
    auto parsed = base::parse_json(text);
    if (!parsed || !parsed->is_array()) {
        return std::nullopt;
    }
    return parsed;
}

// The whole text must be a number: "12a", an empty text and a value beyond 64 bits give none.
// from_chars takes no prefix, so "0x" is skipped by hand; "0x1F" gives 31.
std::optional<int64_t> integer(const std::string& s) {
    int64_t v = 0;
    const int base = s.starts_with("0x") ? 16 : 10;
    const char* begin = s.data() + (base == 16 ? 2 : 0);
    auto [end, ec] = std::from_chars(begin, s.data() + s.size(), v, base);
    if (ec != std::errc() || end != s.data() + s.size()) {
        return std::nullopt;
    }
    return v;
}

CliAnswer bad(const std::string& cmd) {
    return {false, "wrong arguments for " + cmd};
}

}  // namespace

// The commands that take JSON answer the usage error for a wrong argument count. Those that test
// the count beside their name fall through to none instead, as an unknown command does.
std::optional<CliAnswer> optimiser_cli(const std::string& cmd,
                                       const std::vector<std::string>& args) {
    const size_t n = args.size();
    if (cmd == "set-power-plans") {
        // The count is tested first, so args[0] is read only when it exists.
        auto list = n == 2 ? json_arg(args[0]) : std::nullopt;
        if (!list) {
            return bad(cmd);
        }
        std::vector<PowerPlanRow> plans;
        for (const auto& p : *list) {
            plans.push_back({p.value("guid", ""), p.value("name", "")});
        }
        set_power_plans(plans, args[1]);
        return CliAnswer{};
    }
    if (cmd == "active-power-plan" && n == 0) {
        return CliAnswer{true, active_power_plan() + "\n"};
    }
    if (cmd == "set-detections") {
        auto list = n == 1 ? json_arg(args[0]) : std::nullopt;
        if (!list) {
            return bad(cmd);
        }
        std::vector<Detection> all;
        for (const auto& d : *list) {
            Detection one;
            // Members missing from the JSON object take the defaults given here, so a test needs
            // to name only what matters to it.
            one.threat_id = d.value("id", int64_t{0});
            one.resources = d.value("resources", std::vector<std::string>{});
            one.detected_ms = d.value("detected", int64_t{0});
            one.action_success = d.value("actionSuccess", false);
            one.status = d.value("status", 1);
            all.push_back(std::move(one));
        }
        set_detections(all);
        return CliAnswer{};
    }
    if (cmd == "set-flagged-files") {
        set_flagged_files(args);
        return CliAnswer{};
    }
    if (cmd == "set-scanner-exit" && n == 2) {
        if (args[1] == "none") {
            set_scanner_exit_code(args[0], std::nullopt);
            return CliAnswer{};
        }
        auto code = integer(args[1]);
        if (!code) {
            return bad(cmd);
        }
        // Going through uint32_t keeps the low 32 bits, so an exit code can be given in either
        // form: "0xFFFFFFFF" and "-1" both become -1.
        set_scanner_exit_code(args[0], static_cast<int32_t>(static_cast<uint32_t>(*code)));
        return CliAnswer{};
    }
    if (cmd == "set-store-packages") {
        auto list = n == 1 ? json_arg(args[0]) : std::nullopt;
        if (!list) {
            return bad(cmd);
        }
        std::vector<StorePackage> all;
        for (const auto& p : *list) {
            StorePackage one;
            one.name = p.value("name", "");
            one.version = p.value("version", one.version);
            one.arch = p.value("arch", one.arch);
            one.publisher_id = p.value("publisherId", one.publisher_id);
            one.framework = p.value("framework", false);
            one.non_removable = p.value("nonRemovable", false);
            one.manifest = p.value("manifest", true);
            one.refuse = p.value("refuse", "");
            all.push_back(std::move(one));
        }
        set_store_packages(all);
        return CliAnswer{};
    }
    if (cmd == "store-packages" && n == 0) {
        std::string out;
        for (const auto& full : installed_store_packages()) {
            out += full + "\n";
        }
        return CliAnswer{true, out};
    }
    return std::nullopt;
}

}  // namespace win::sim
