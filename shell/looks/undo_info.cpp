#include "shell/looks/undo_info.h"

namespace shell::looks {
namespace {

using base::codec::Absent;
using base::codec::field;
using base::codec::table;
using base::codec::Table;

UndoInfo default_undo_info() {
    UndoInfo u;
    u.theme = settings::default_theme();
    return u;
}

// The members an undo cannot do without: where the desktop was and what it looked like.
constexpr size_t k_required_members = 4;

}  // namespace

const Table& codec_table(const UndoInfo*) {
    static const Table t =
        table<UndoInfo>("UndoInfo", &default_undo_info,
                        {
                            field<&UndoInfo::wallpaper>("wallpaper"),
                            field<&UndoInfo::position>("position"),
                            field<&UndoInfo::livePath>("livePath"),
                            field<&UndoInfo::theme>("theme"),
                            field<&UndoInfo::engine>("engine"),
                            field<&UndoInfo::shell>("shell", {.absent = Absent::Null}),
                            field<&UndoInfo::lighting>("lighting", {.absent = Absent::Null}),
                            field<&UndoInfo::activeLook>("activeLook"),
                        });
    return t;
}

base::Result<UndoInfo> read_undo_info(const base::Json& value) {
    // The codec reads every member with its default; the members that must be given are checked
    // after it, so that a member of the wrong type is reported before a missing one, in the
    // order the members come.
    auto read = base::codec::decode_value<UndoInfo>(value, base::codec::ValueMode::Page);
    if (!read) {
        return read;
    }
    const Table& t = codec_table(static_cast<const UndoInfo*>(nullptr));
    if (value.is_object()) {
        for (size_t k = 0; k < k_required_members; ++k) {
            const std::string key(t.fields[k].key);
            if (!value.contains(key)) {
                return base::err("missing field `" + key + "`");
            }
        }
    } else if (value.size() < k_required_members) {
        return base::err("invalid length " + std::to_string(value.size()) +
                         ", expected struct UndoInfo with " + std::to_string(t.fields.size()) +
                         " elements");
    }
    return read;
}

std::string undo_info_json(const UndoInfo& undo) {
    return base::codec::write_text(undo, base::codec::Layout::Compact);
}

}  // namespace shell::looks
