// The owners of the widgets' data commands: the note, and what the widget pages read.
#include <array>

#include "shell/commands/commands.h"
#include "shell/settings/store.h"
#include "shell/widgets/data_owners.h"
#include "shell/widgets/drag.h"
#include "shell/widgets/stats.h"
#include "shell/widgets/sysfetch.h"
#include "shell/widgets/weather.h"
#include "shell/widgets/widget_windows.h"
#include "shell/widgets/widgets.h"
#include "shell/widgets/widgetsets.h"

namespace shell::widgets {
namespace {

using commands::Call;
using commands::Reply;

// The note's text comes from the page; a failed save is answered with its reason.
Reply note_save(const Call& call) {
    if (auto r = save_note(call.app, call.args.text("text")); !r) {
        return Reply::error(r.error());
    }
    return {};
}

// City and unit come from the settings, so a page can't ask for another place; it only chooses
// whether to request a refresh.
Reply weather(const Call& call) {
    const auto s = settings::settings_snapshot();
    auto report =
        fetch_weather(s->weather.city, s->weather.fahrenheit, call.args.boolean("refresh"));
    if (!report) {
        return Reply::error(report.error());
    }
    return Reply::json_text(weather_report_json(*report));
}

Reply stats_now(const Call&) {
    return Reply::json_text(stats_now_json());
}

// The lines are collected anew on each call.
Reply sysfetch(const Call&) {
    return Reply::json_text(sysfetch_json(collect_sysfetch_lines()));
}

}  // namespace

// The names here are the ones pages call. The table is static, so it outlives this call.
base::Status register_widget_data_owners() {
    static constexpr std::array k_owners = {
        commands::OwnerEntry{"note_save", note_save},
        commands::OwnerEntry{"weather", weather},
        commands::OwnerEntry{"stats_now", stats_now},
        commands::OwnerEntry{"sysfetch", sysfetch},
    };
    return commands::register_owners(k_owners);
}

// Stops at the first group that fails and answers its error; groups registered before it aren't
// taken back here.
base::Status register_widgets() {
    if (auto r = register_widget_window_owners(); !r)
        return r;
    if (auto r = register_widget_data_owners(); !r)
        return r;
    return register_drag_owners();
}

}  // namespace shell::widgets
