/*
 * Ties the structures of a look to their JSON keys and converts looks, cards and themes between
 * records, JSON values and text. Each codec_table overload describes one structure: its default
 * maker and a key for each listed member. The parse, decode, write and encode functions hand the
 * work to the codec and pass its failures back as results. The tables are the state kept here;
 * each is built on first use and then only read.
 */
#include "shell/settings/look.h"

namespace shell::settings {

using base::codec::Absent;
using base::codec::field;
using base::codec::Table;
using base::codec::table;

// This default and the two after it are plain functions outside the unnamed namespace, so other
// files can call them too; their values are the member initialisers of the structure.
LookWallpaper default_look_wallpaper() {
    return LookWallpaper{};
}
WallFilter default_wall_filter() {
    return WallFilter{};
}
LookShell default_look_shell() {
    return LookShell{};
}

namespace {

// Makes the default for structures without a named function of their own. A table takes the
// address of one instance, such as look_default<Card>, so each type gets its own function.
template <class R>
R look_default() {
    return R{};
}

}  // namespace

// The pointer has no name and is never read; its type alone selects the overload, so a null
// pointer will do. This is the one table here that sets all_required.
const Table& codec_table(const Card*) {
    // A local static is built once, even when several threads come first together, and the
    // reference handed out stays valid until the process exits. The other tables work the same
    // way.
    static const Table t = table<Card>("Card", &look_default<Card>,
                                       {
                                           field<&Card::id>("id"),
                                           field<&Card::source>("source"),
                                           field<&Card::thumb>("thumb"),
                                           field<&Card::fullUrl>("fullUrl"),
                                           field<&Card::pageUrl>("pageUrl"),
                                           field<&Card::author>("author"),
                                           field<&Card::authorUrl>("authorUrl"),
                                           field<&Card::resolution>("resolution"),
                                           field<&Card::score>("score"),
                                           field<&Card::colors>("colors"),
                                           field<&Card::downloadLocation>("downloadLocation"),
                                       },
                                       {.all_required = true});
    return t;
}

// The quoted key is what stands in the JSON and the member pointer is what it fills. Renaming the
// member changes no stored text, while changing the key makes text written earlier use an unknown
// name.
const Table& codec_table(const WallFilter*) {
    static const Table t = table<WallFilter>("WallFilter", &default_wall_filter,
                                             {
                                                 field<&WallFilter::kind>("kind"),
                                                 field<&WallFilter::strength>("strength"),
                                             });
    return t;
}

// Only card is given Absent::Null; the other fields keep the codec's usual treatment of a value
// that is not there.
const Table& codec_table(const LookWallpaper*) {
    static const Table t =
        table<LookWallpaper>("LookWallpaper", &default_look_wallpaper,
                             {
                                 field<&LookWallpaper::source>("source"),
                                 field<&LookWallpaper::art>("art"),
                                 field<&LookWallpaper::keywords>("keywords"),
                                 field<&LookWallpaper::path>("path"),
                                 field<&LookWallpaper::card>("card", {.absent = Absent::Null}),
                                 field<&LookWallpaper::engineId>("engineId"),
                                 field<&LookWallpaper::filter>("filter"),
                             });
    return t;
}

// A member added to LookShell needs a field line here as well, or it is neither read nor written.
const Table& codec_table(const LookShell*) {
    static const Table t =
        table<LookShell>("LookShell", &default_look_shell,
                         {
                             field<&LookShell::bar>("bar"),
                             field<&LookShell::dock>("dock"),
                             field<&LookShell::widgets>("widgets"),
                             field<&LookShell::widgetLayout>("widgetLayout"),
                             field<&LookShell::start>("start"),
                             field<&LookShell::motion>("motion"),
                             field<&LookShell::home>("home"),
                             field<&LookShell::lockFollowsLook>("lockFollowsLook"),
                             field<&LookShell::sounds>("sounds"),
                         });
    return t;
}

const Table& codec_table(const Lighting*) {
    static const Table t = table<Lighting>("Lighting", &look_default<Lighting>,
                                           {
                                               field<&Lighting::effect>("effect"),
                                               field<&Lighting::params>("params"),
                                           });
    return t;
}

// Has keys in common with LookShell, widgets and widgetLayout, but the two tables are separate, so
// a changed key must be changed in both to stay alike.
const Table& codec_table(const WidgetSet*) {
    static const Table t = table<WidgetSet>("WidgetSet", &look_default<WidgetSet>,
                                            {
                                                field<&WidgetSet::widgets>("widgets"),
                                                field<&WidgetSet::widgetLayout>("widgetLayout"),
                                                field<&WidgetSet::note>("note"),
                                                field<&WidgetSet::countdown>("countdown"),
                                                field<&WidgetSet::weather>("weather"),
                                                field<&WidgetSet::buddy>("buddy"),
                                            });
    return t;
}

// shell and lighting carry Absent::Null, like the card of a wallpaper; the remaining nine fields
// do not.
const Table& codec_table(const Look*) {
    static const Table t =
        table<Look>("Look", &look_default<Look>,
                    {
                        field<&Look::id>("id"),
                        field<&Look::name>("name"),
                        field<&Look::desc>("desc"),
                        field<&Look::builtin>("builtin"),
                        field<&Look::theme>("theme"),
                        field<&Look::wallpaper>("wallpaper"),
                        field<&Look::shell>("shell", {.absent = Absent::Null}),
                        field<&Look::thumb>("thumb"),
                        field<&Look::live>("live"),
                        field<&Look::lighting>("lighting", {.absent = Absent::Null}),
                        field<&Look::savedWidgets>("savedWidgets"),
                    });
    return t;
}

// The table is named "Look" like the full one, though it covers only three fields. Anything that
// shows the table's name cannot tell the two apart.
const Table& codec_table(const BackdropLook*) {
    static const Table t = table<BackdropLook>("Look", &look_default<BackdropLook>,
                                               {
                                                   field<&BackdropLook::backdrop>("backdrop"),
                                                   field<&BackdropLook::accent>("accent"),
                                                   field<&BackdropLook::background>("background"),
                                               });
    return t;
}

// Takes raw text, so the result can fail on broken JSON as well as on values that do not fit the
// Look table.
base::Result<Look> parse_look_json(std::string_view text) {
    return base::codec::read_text<Look>(text);
}

// Differs from look_to_json in the layout alone: both go through the same table and hold the same
// data, here spread out and there compact.
std::string write_look_json(const Look& look) {
    return base::codec::write_text(look, base::codec::Layout::Pretty);
}

std::string look_to_json(const Look& look) {
    return base::codec::write_text(look, base::codec::Layout::Compact);
}

// For a value that is parsed already. It asks for ValueMode::Page, as decode_card_value does,
// whereas theme_from_value leaves the mode at the codec's default.
base::Result<Look> decode_look_value(const base::Json& value) {
    return base::codec::decode_value<Look>(value, base::codec::ValueMode::Page);
}

base::Result<Card> decode_card_value(const base::Json& value) {
    return base::codec::decode_value<Card>(value, base::codec::ValueMode::Page);
}

// Stops at the JSON value without making text, for a caller that puts the look inside a larger
// value.
base::Json look_to_value(const Look& look) {
    return base::codec::encode_value(look);
}

// Takes the theme out of a command's arguments; the command's name serves only the error messages.
// A command called demo with an empty object as arguments gives "command demo missing required key
// theme".
base::Result<BackdropLook> theme_from_value(std::string_view command, const base::Json& args) {
    std::string name(command);
    // The object test comes first, so contains is asked only of an object, and at() below finds
    // its key. A theme that is present but null passes this test and is left to the decoder.
    if (!args.is_object() || !args.contains("theme")) {
        return base::err("command " + name + " missing required key theme");
    }
    auto r = base::codec::decode_value<BackdropLook>(args.at("theme"));
    if (!r) {
        // Wraps the decoder's own message, so the caller sees the command and the argument in
        // front of the cause.
        return base::err("invalid args `theme` for command `" + name + "`: " + r.error());
    }
    return r;
}

}  // namespace shell::settings
