// The owners of the looks' command rows.
#include <array>

#include "base/codec.h"
#include "shell/commands/commands.h"
#include "shell/looks/exchange.h"
#include "shell/looks/layouts.h"
#include "shell/looks/list.h"
#include "shell/looks/looks.h"
#include "shell/looks/palette.h"
#include "shell/looks/schemes.h"
#include "shell/looks/store.h"

namespace shell::looks {
namespace {

using commands::Call;
using commands::Reply;

Reply looks_list(const Call&) {
    return Reply::json_text(looks_json(list_looks()));
}

// The look argument, or the wrapper's invalid-argument text.
base::Result<settings::Look> look_arg(const Call& call) {
    // A decode failure is reworded with the command's name and the argument's name, so the owners
    // that take a look can pass the text straight to Reply::error.
    auto look = settings::decode_look_value(call.args.value("look"));
    if (!look) {
        return base::err(commands::invalid_args_text(call.name, "look", look.error()));
    }
    return look;
}

// Shared ending of the owners that answer with a look: a failed result keeps its own text as the
// error, a good one becomes the look's JSON.
Reply look_reply(const base::Result<settings::Look>& look) {
    if (!look) {
        return Reply::error(look.error());
    }
    return Reply::json_text(settings::look_to_json(*look));
}

Reply look_save(const Call& call) {
    auto look = look_arg(call);
    if (!look) {
        return Reply::error(look.error());
    }
    // The decoded look is moved away here, so the reply is built from what store_look returns and
    // not from what the call sent.
    return look_reply(store_look(std::move(*look)));
}

Reply look_save_current_owner(const Call& call) {
    return look_reply(look_save_current(neighbours_for(call.app), call.args.text("name")));
}

Reply look_delete_owner(const Call& call) {
    if (auto r = look_delete(call.args.text("id")); !r) {
        return Reply::error(r.error());
    }
    // A default-made Reply is the answer of a command that succeeds with nothing to return.
    return {};
}

Reply look_update_layout_owner(const Call& call) {
    auto look = look_update_layout(call.args.text("id"));
    return look_reply(look);
}

Reply look_widgets_reset_owner(const Call& call) {
    if (auto r = look_widgets_reset(neighbours_for(call.app), call.args.text("id")); !r) {
        return Reply::error(r.error());
    }
    return {};
}

Reply widgets_reset(const Call& call) {
    // Takes no id, unlike look_widgets_reset: only the call's app goes in.
    if (auto r = arrange_widgets(neighbours_for(call.app)); !r) {
        return Reply::error(r.error());
    }
    return {};
}

Reply look_export_owner(const Call& call) {
    // The look is decoded first, so a malformed one is refused before look_export is given the
    // path.
    auto look = look_arg(call);
    if (!look) {
        return Reply::error(look.error());
    }
    if (auto r = look_export(call.args.text("path"), std::move(*look)); !r) {
        return Reply::error(r.error());
    }
    return {};
}

Reply look_import_owner(const Call& call) {
    return look_reply(look_import(call.args.text("path")));
}

Reply export_theme_owner(const Call& call) {
    if (auto r = export_theme(call.args.text("path"), call.args.text("json")); !r) {
        return Reply::error(r.error());
    }
    return {};
}

Reply import_theme_owner(const Call& call) {
    auto text = import_theme(call.args.text("path"));
    if (!text) {
        return Reply::error(text.error());
    }
    // The text is wrapped as a Json value, whereas json_text is handed text that is already JSON.
    return base::Json(std::move(*text));
}

// The search and where the card is kept are the wallpaper side's (resolve_look_photo).
Reply look_resolve(const Call& call) {
    auto look = look_arg(call);
    if (!look) {
        return Reply::error(look.error());
    }
    auto card = resolve_look_photo(neighbours_for(call.app), *look, call.args.boolean("refresh"));
    if (!card) {
        return Reply::error(card.error());
    }
    return Reply::json_text(base::codec::write_text(*card, base::codec::Layout::Compact));
}

}  // namespace

base::Status register_owners() {
    // The size is written out, so a new row needs the 12 raised or the table won't compile. Static
    // storage keeps the rows alive after the return, so a view of them stays valid.
    static constexpr std::array<commands::OwnerEntry, 12> k_owners = {{
        {"looks_list", looks_list},
        {"look_save", look_save},
        {"look_save_current", look_save_current_owner},
        {"look_delete", look_delete_owner},
        {"look_update_layout", look_update_layout_owner},
        {"look_widgets_reset", look_widgets_reset_owner},
        {"widgets_reset", widgets_reset},
        {"look_export", look_export_owner},
        {"look_import", look_import_owner},
        {"export_theme", export_theme_owner},
        {"import_theme", import_theme_owner},
        {"look_resolve", look_resolve},
    }};
    return commands::register_owners(k_owners);
}

// Registers the command rows group by group and stops at the first failure, whose status it
// returns. The neighbours builder is handed over before any row exists, because owners such as
// look_resolve call neighbours_for as soon as a command reaches them.
base::Status register_looks(const Wiring& wiring) {
    // Kept with the registered owners: emptying the rows takes it back.
    commands::keep_with_owners(give_neighbours_builder(wiring.neighbours.get()));
    if (auto r = register_palette_owners(); !r)
        return r;
    if (auto r = register_scheme_owners(); !r)
        return r;
    if (auto r = register_owners(); !r)
        return r;
    return register_apply_owners();
}

}  // namespace shell::looks
