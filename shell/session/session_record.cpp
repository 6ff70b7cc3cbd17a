// The text form of the crash-recovery record. Its reader is outside input too: the watchdog and
// the next start read what a killed shell, or an older version, left behind.
#include "base/codec.h"
#include "shell/session/shell.h"

namespace shell::core {

const base::codec::Table& codec_table(const Session*);

namespace {

Session make_session() {
    return Session{};
}

}  // namespace

const base::codec::Table& codec_table(const Session*) {
    using base::codec::field;
    static const base::codec::Table t = base::codec::table<Session>(
        "Session", &make_session,
        {
            field<&Session::pid>("pid"),
            field<&Session::clean_exit>("cleanExit"),
            field<&Session::taskbar_hidden>("taskbarHidden"),
            field<&Session::prev_taskbar_state>("prevTaskbarState",
                                                {.absent = base::codec::Absent::Null}),
            field<&Session::hidden_windows>("hiddenWindows"),
            field<&Session::bordered_windows>("borderedWindows"),
            field<&Session::live_wallpaper>("liveWallpaper"),
            field<&Session::display_temp>("displayTemp"),
            field<&Session::boot_id>("bootId"),
        },
        {.objects_only = true});
    return t;
}

std::string session_json(const Session& s) {
    return base::codec::write_text(s, base::codec::Layout::Compact);
}

std::optional<Session> parse_session(std::string_view text) {
    auto s = base::codec::read_text<Session>(text);
    if (!s) {
        return std::nullopt;
    }
    return std::move(*s);
}

}  // namespace shell::core
