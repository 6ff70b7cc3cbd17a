/*
 * Answers the optimiser page's commands by turning their arguments into a ScriptAction, which is
 * an action name, extra arguments and whether to run elevated, and handing it to
 * run_optimise_action. The builders below are free of side effects, so the choice of arguments and
 * rights can be checked without running anything. Applying and undoing tweaks also hold a script
 * turn during the run and bring the desktop icons into line after it. The metrics list is the
 * exception: it is read straight from a file.
 */
#include "shell/optimiser/optimise_commands.h"

#include "base/file.h"
#include "base/utf.h"
#include "shell/commands/commands.h"
#include "shell/optimiser/desktop_icons.h"
#include "shell/optimiser/runner.h"
#include "shell/services/journal_text.h"
#include "shell/settings/data_dir.h"

namespace shell::optimiser {
namespace {

using base::Json;

// Elements that are not strings are dropped without an error, so ["a",3,"b"] gives a and b.
std::vector<std::string> texts(const commands::Args& args, std::string_view key) {
    std::vector<std::string> out;
    for (const auto& v : args.value(key)) {
        if (v.is_string()) {
            out.push_back(v.get<std::string>());
        }
    }
    return out;
}

commands::Reply reply_of(const base::Result<Json>& result) {
    if (!result) {
        return commands::Reply::error(result.error());
    }
    return commands::Reply(*result);
}

// Serves the actions that need nothing done after the script. opt_apply and opt_undo_tweak do not
// use it, because they have to act between the run and the reply.
commands::Reply run(const commands::Call& call, const ScriptAction& a) {
    return reply_of(run_optimise_action(call.app, a.action, a.extra, a.elevated));
}

commands::Reply opt_plan(const commands::Call& call) {
    return run(call, {"Plan", {}, false});
}

commands::Reply opt_startup(const commands::Call& call) {
    return run(call, {"Startup", {}, false});
}

commands::Reply opt_apply(const commands::Call& call) {
    const ScriptAction a = apply_action(texts(call.args, "ids"), texts(call.args, "disableStartup"),
                                        texts(call.args, "enableStartup"));
    // A placeholder that the run overwrites; the result is declared out here because it must
    // outlive the block that holds the turn.
    base::Result<Json> result = base::Err{""};
    {
        // The turn lasts to the end of this block, so it is given up before the icons are
        // synchronised.
        auto turn = script_turn();
        result = run_optimise_action(call.app, a.action, a.extra, a.elevated);
    }
    // The tweak may have changed HideIcons, and a stopped run may have changed it too.
    sync_desktop_icons();
    return reply_of(result);
}

commands::Reply opt_undo_tweak(const commands::Call& call) {
    const ScriptAction a = undo_tweak_action(texts(call.args, "ids"));
    base::Result<Json> result = base::Err{""};
    {
        auto turn = script_turn();
        result = run_optimise_action(call.app, a.action, a.extra, a.elevated);
    }
    // Runs whether or not the undo succeeded, as in opt_apply, since a failed run may already have
    // changed HideIcons. The script's result is still what the page gets.
    sync_desktop_icons();
    return reply_of(result);
}

commands::Reply opt_measure(const commands::Call& call) {
    return run(call, measure_action(call.args.text("label")));
}

commands::Reply opt_metrics(const commands::Call&) {
    return commands::Reply(metrics_list(settings::data_dir() / "metrics.json"));
}

commands::Reply opt_clean_scan(const commands::Call& call) {
    return run(call, {"CleanScan", {}, false});
}

commands::Reply opt_clean(const commands::Call& call) {
    return run(call,
               clean_action(call.args.boolean("recycleBin"), call.args.boolean("componentCleanup"),
                            call.args.boolean("windowsTemp")));
}

}  // namespace

// Puts ";;" between items and none at the ends: {"a","b"} becomes "a;;b", and an empty list an
// empty string. Items are not escaped, so none may contain ";;" itself.
std::string join_script_list(const std::vector<std::string>& items) {
    std::string out;
    for (size_t i = 0; i < items.size(); ++i) {
        out += (i > 0 ? ";;" : "") + items[i];
    }
    return out;
}

// Applying always asks for elevation. An empty list is left out together with its name, so ids
// {"x","y"} and two empty startup lists pass only -Ids with "x;;y".
ScriptAction apply_action(const std::vector<std::string>& ids,
                          const std::vector<std::string>& disable_startup,
                          const std::vector<std::string>& enable_startup) {
    ScriptAction a{"Apply", {}, true};
    const std::pair<const char*, const std::vector<std::string>*> lists[] = {
        {"-Ids", &ids}, {"-DisableStartup", &disable_startup}, {"-EnableStartup", &enable_startup}};
    for (const auto& [name, list] : lists) {
        if (!list->empty()) {
            add_named(a.extra, name, join_script_list(*list));
        }
    }
    return a;
}

ScriptAction undo_tweak_action(const std::vector<std::string>& ids) {
    ScriptAction a{"Undo", {}, false};
    // Unlike in apply_action, -Ids is passed even when the list is empty, and its value is then
    // the empty string.
    add_named(a.extra, "-Ids", join_script_list(ids));
    return a;
}

ScriptAction measure_action(const std::string& label) {
    // The script keeps every measurement's label in metrics.json for good.
    ScriptAction a{"Measure", {}, false};
    // The label is cut to k_measure_label_chars before the script sees it, which bounds what each
    // run adds to the file.
    add_named(a.extra, "-Label", base::utf8_prefix(label, k_measure_label_chars));
    return a;
}

// windows_temp adds no switch and acts only through the elevated flag. With it alone set, the
// action is an elevated Clean with no extra arguments; with only recycle_bin set, the run is not
// elevated and passes -EmptyRecycleBin.
ScriptAction clean_action(bool recycle_bin, bool component_cleanup, bool windows_temp) {
    // The Windows temporary folder goes only with the rights: an elevated run clears it.
    ScriptAction a{"Clean", {}, component_cleanup || windows_temp};
    if (recycle_bin) {
        a.extra.push_back("-EmptyRecycleBin");
    }
    if (component_cleanup) {
        a.extra.push_back("-ComponentCleanup");
    }
    return a;
}

// Thousands of measurements fit in a few megabytes.
constexpr uint64_t k_max_metrics_bytes = 64u << 20;

// The limit, 64u << 20, is 67,108,864 bytes. A file that cannot be read gives an empty list rather
// than an error, so the page can show no measurements yet.
Json metrics_list(const std::filesystem::path& file) {
    auto text = base::read_regular_file(file, k_max_metrics_bytes);
    return text ? services::metrics_from_text(*text) : Json::array();
}

// Ties each command name to its handler. The names are what callers use, so renaming one here
// breaks them.
base::Status register_optimise_owners() {
    static constexpr commands::OwnerEntry k_owners[] = {
        {"opt_plan", opt_plan},
        {"opt_startup", opt_startup},
        {"opt_apply", opt_apply},
        {"opt_undo_tweak", opt_undo_tweak},
        {"opt_measure", opt_measure},
        {"opt_metrics", opt_metrics},
        {"opt_clean_scan", opt_clean_scan},
        {"opt_clean", opt_clean},
    };
    return commands::register_owners(k_owners);
}

}  // namespace shell::optimiser
