// The owners of the widgets' data commands: the note, and what the widget pages read.
#include <array>

#include "shell/commands/commands.h"
#include "shell/widgets/data_owners.h"
#include "shell/widgets/widgetsets.h"

namespace shell::widgets {
namespace {

using commands::Call;
using commands::Reply;

Reply note_save(const Call& call) {
    if (auto r = save_note(call.app, call.args.text("text")); !r) {
        return Reply::error(r.error());
    }
    return {};
}

}  // namespace

base::Status register_widget_data_owners() {
    static constexpr std::array k_owners = {
        commands::OwnerEntry{"note_save", note_save},
    };
    return commands::register_owners(k_owners);
}

}  // namespace shell::widgets
