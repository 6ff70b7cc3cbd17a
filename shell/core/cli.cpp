#include "shell/core/lifecycle.h"
#include "shell/core/windows.h"
#include "shell/session/shell.h"
#include "shell/wm/wm.h"

namespace shell::core {
namespace {

constexpr CliAction k_actions[] = {
    {"launcher", 0, false}, {"tap", 1, false},         {"start", 2, false},
    {"terminal", 4, false}, {"close", 5, false},       {"workspace", 6, true},
    {"moveTo", 7, true},    {"toggleFloat", 8, false}, {"cycleLayout", 9, false},
    {"promote", 10, false}, {"focusNext", 11, false},  {"focusPrev", 12, false},
    {"quit", 15, false},
};

}  // namespace

std::optional<CliAction> find_cli_action(std::string_view name) {
    for (const auto& a : k_actions) {
        if (name == a.name)
            return a;
    }
    return std::nullopt;
}

void post_cli_action(std::string_view name, std::optional<uint64_t> number) {
    auto a = find_cli_action(name);
    if (!a)
        return;
    (void)wm::post_wm_command(a->code, a->takes_number ? number.value_or(0) : 0);
}

void on_second_instance(fw::App& app, const std::vector<std::string>& argv, const std::string&) {
    for (const auto& a : argv) {
        if (a == "--quit") {
            quit_shell(app, 0);
            return;
        }
    }
    if (!shell_started()) {
        (void)open_login_window(app);
        return;
    }
    for (size_t i = 0; i < argv.size(); ++i) {
        if (argv[i] != "--action")
            continue;
        if (i + 1 >= argv.size())
            return;
        std::optional<uint64_t> number;
        if (i + 2 < argv.size())
            number = parse_u64(argv[i + 2]);
        post_cli_action(argv[i + 1], number);
        return;
    }
    (void)open_settings_window(app, std::nullopt);
}

void quit_shell(fw::App& app, int code) {
    // A request made while an earlier one is under way leaves the ending to that one: ending the
    // process here would cut off its exit event, which restores the taskbar and windows.
    (void)app.exit(code);
}

}  // namespace shell::core
