// The owners of the apps' command rows.
#include <array>

#include "shell/apps/apps.h"
#include "shell/apps/files.h"
#include "shell/apps/groups.h"
#include "shell/apps/icons.h"
#include "shell/apps/identity.h"
#include "shell/apps/running.h"
#include "shell/apps/todo.h"
#include "shell/commands/commands.h"
#include "shell/events/events.h"

namespace shell::apps {
namespace {

using commands::Call;
using commands::Reply;

// The change event goes out before the answer, so a page that hears it sees the saved file.
Reply save_and_announce(const Call& call, GroupsFile file) {
    // From here on *saved counts, not the file passed in: saving may have trimmed names or dropped
    // choices, and both the event and the answer must show what is on disk. If saving fails, no
    // event goes out.
    auto saved = save_groups_file(std::move(file));
    if (!saved) {
        return Reply::error(saved.error());
    }
    std::string json = groups_json(*saved);
    // The event gets the text before the answer moves it away.
    call.app.emit_json_text("groups://changed", json);
    return Reply::json_text(std::move(json));
}

Reply groups_get(const Call&) {
    return Reply::json_text(groups_json(load_groups_file()));
}

Reply groups_save(const Call& call) {
    // A file that does not decode is refused here, before anything is written or announced.
    auto file = base::codec::decode_value<GroupsFile>(call.args.value("file"));
    if (!file) {
        return Reply::error(commands::invalid_args_text(call.name, "file", file.error()));
    }
    return save_and_announce(call, std::move(file.value()));
}

Reply app_assign(const Call& call) {
    GroupsFile file = load_groups_file();
    const std::string app_id = call.args.text("appId");
    // With no group given the user's choice is removed, and the app goes back to its automatic
    // group. A group id that does not exist is not refused here; the normalising in
    // save_groups_file drops the choice.
    if (auto group = call.args.opt_text("group")) {
        file.assign[app_id] = std::move(*group);
    } else {
        file.assign.erase(app_id);
    }
    return save_and_announce(call, std::move(file));
}

Reply list_apps(const Call& call) {
    // With refresh set, the answer waits for Windows to be asked again; otherwise it may come from
    // memory or from the saved list.
    return Reply::json_text(apps_json(start_apps(call.args.boolean("refresh"))));
}

Reply launcher_apps(const Call& call) {
    return Reply::json_text(launcher_apps_answer(call.args.boolean("refresh")));
}

Reply launch_app_owner(const Call& call) {
    return base::Json(launch_app(call.app, call.args.text("appId")));
}

Reply run_command_owner(const Call& call) {
    return base::Json(run_command(call.app, call.args.text("command")));
}

// No icon is a JSON null and not an error, so a page can tell "there is no picture" from a failed
// command.
Reply icon_reply(const std::optional<std::string>& icon) {
    return icon ? base::Json(*icon) : base::Json();
}

// An absent size means 48. The range is not checked here: cached_icon answers nothing for a size
// outside its limits, which reaches the page as null.
int icon_size(const Call& call) {
    return static_cast<int>(call.args.opt_integer("size").value_or(48));
}

Reply app_icon_owner(const Call& call) {
    return icon_reply(app_icon(call.args.text("appId"), icon_size(call)));
}

Reply exe_icon_owner(const Call& call) {
    return icon_reply(exe_icon(call.args.text("path"), icon_size(call)));
}

Reply start_recent_owner(const Call&) {
    return Reply::json_text(user_files_json(start_recent()));
}

Reply start_files_owner(const Call& call) {
    return Reply::json_text(user_files_json(start_files(call.args.text("q"))));
}

Reply open_user_file_owner(const Call& call) {
    // Only a failure has something to say; success is an empty reply.
    if (auto opened = open_user_file(call.app, call.args.text("path")); !opened) {
        return Reply::error(opened.error());
    }
    return {};
}

Reply todo_list(const Call&) {
    return Reply::json_text(todos_json(load_todos()));
}

Reply todo_save(const Call& call) {
    auto items = base::codec::decode_value_list<Todo>(call.args.value("items"));
    if (!items) {
        return Reply::error(commands::invalid_args_text(call.name, "items", items.error()));
    }
    // Each id is checked before anything is saved, so one negative id refuses the whole list. An
    // id of -1 is reported as "invalid value: integer `-1`, expected u64".
    for (const Todo& t : *items) {
        if (t.id < 0) {
            return Reply::error(commands::invalid_args_text(
                call.name, "items",
                "invalid value: integer `" + std::to_string(t.id) + "`, expected u64"));
        }
    }
    auto saved = save_todos(call.app, *items);
    if (!saved) {
        return Reply::error(saved.error());
    }
    // Answers the list save_todos gave back rather than the one the page sent.
    return Reply::json_text(todos_json(*saved));
}

Reply app_for_window_owner(const Call& call) {
    auto app = app_for_window(call.args.text("exe"), call.args.text("aumid"));
    // A window that belongs to no known app is an ordinary case: the reply is empty, not an error.
    if (!app) {
        return {};
    }
    std::string out = "{\"name\":";
    // Names and ids come from outside, so they go through the JSON writer, which quotes and
    // escapes them; the rest of the object is fixed text.
    base::codec::append_json_string(out, app->Name);
    out += ",\"appId\":";
    base::codec::append_json_string(out, app->AppID);
    return Reply::json_text(out + "}");
}

Reply apps_exes_owner(const Call& call) {
    const base::Json& ids = call.args.value("ids");
    std::vector<std::string> list;
    for (const auto& id : ids) {
        list.push_back(id.get<std::string>());
    }
    // Starts as an object, so an empty list of ids answers {} and not null.
    base::Json out = base::Json::object();
    for (auto& [id, path] : apps_exes(list)) {
        out[id] = path;
    }
    return out;
}

Reply apps_running_owner(const Call&) {
    return Reply::json_text(running_apps_json(apps_running()));
}

Reply app_end_owner(const Call& call) {
    auto ended = app_end(call.args.text("name"));
    if (!ended) {
        return Reply::error(ended.error());
    }
    // The number of processes ended; app_end answers an error rather than zero.
    return base::Json(*ended);
}

Reply running_games_owner(const Call&) {
    return base::Json(running_games());
}

}  // namespace

base::Status register_owners() {
    // The size is written out, so it has to change with the rows: a row too many does not compile,
    // while a row too few leaves a blank entry at the end. The names are what callers use, so
    // renaming one breaks its pages.
    static constexpr std::array<commands::OwnerEntry, 19> k_owners = {{
        {"groups_get", groups_get},
        {"groups_save", groups_save},
        {"app_assign", app_assign},
        {"list_apps", list_apps},
        {"launcher_apps", launcher_apps},
        {"launch_app", launch_app_owner},
        {"run_command", run_command_owner},
        {"app_icon", app_icon_owner},
        {"exe_icon", exe_icon_owner},
        {"start_recent", start_recent_owner},
        {"start_files", start_files_owner},
        {"open_user_file", open_user_file_owner},
        {"todo_list", todo_list},
        {"todo_save", todo_save},
        {"app_for_window", app_for_window_owner},
        {"apps_exes", apps_exes_owner},
        {"apps_running", apps_running_owner},
        {"app_end", app_end_owner},
        {"running_games", running_games_owner},
    }};
    return commands::register_owners(k_owners);
}

base::Status register_apps(const Wiring& wiring) {
    // The shell windows are handed over before the commands are registered, so no command of this
    // table can be called ahead of them. If registering fails, the function returns before the
    // subscription below is made.
    commands::keep_with_owners(
        give_shell_windows(base::unwrap_needed<ShellWindows>(wiring.shell_windows)));
    if (auto r = register_owners(); !r)
        return r;
    // The companion browser came or went: both lists are built again at once.
    static events::Subscription& installed_apps = *new events::Subscription();
    // The subscription is allocated once and not deleted, so no destructor ends it while the
    // process shuts down. Both lists are discarded here because the calls are made for the caches
    // they refill.
    installed_apps = events::installed_apps_changed().subscribe([] {
        (void)start_apps(true);
        (void)build_launcher_apps(true);
    });
    return {};
}

}  // namespace shell::apps
