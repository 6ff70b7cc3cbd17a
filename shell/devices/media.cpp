/*
 * Turns the system's current media session into MediaState records and sends them to the windows
 * as JSON. Session events call publish_media_state, which reads a whole new record, keeps it as
 * the latest and emits it only if it differs from the one last emitted. Commands go the other way:
 * media_state answers from the latest record without reading the session, and media_control makes
 * a transport request of the current session. Sessions can be reached only once g_have_manager is
 * set, by subscribe_media_sessions or the test hook.
 */
#include "shell/devices/media.h"

#include <algorithm>
#include <array>
#include <charconv>
#include <chrono>
#include <cmath>
#include <limits>
#include <mutex>
#include <thread>

#include "base/codec.h"
#include "base/codec_bytes.h"
#include "base/time.h"
#include "framework/app.h"
#include "shell/commands/commands.h"
#include "shell/devices/devices.h"
#include "win/audio.h"
#include "win/media.h"
#include "win/programs.h"

namespace shell::devices {
namespace {

using commands::Call;
using commands::Reply;

// In bytes; a larger picture is dropped, not scaled down.
constexpr uint64_t k_cover_limit = 8 * 1024 * 1024;
constexpr int64_t k_ticks_per_second = 10'000'000;
constexpr int64_t k_unix_epoch_ms_since_1601 = 11'644'473'600'000;

struct SourceName {
    std::string_view pattern;
    std::string_view name;
};
// Searched in order within the lower-cased identity and the first hit wins, so patterns must be
// lower case and a more specific one must stand before a more general one.
constexpr std::array<SourceName, 11> k_source_names = {{
    {"spotify", "Spotify"},
    {"308046b0af4a39cb", "Firefox"},
    {"firefox", "Firefox"},
    {"chrome", "Chrome"},
    {"msedge", "Edge"},
    {"brave", "Brave"},
    {"opera", "Opera"},
    {"vlc", "VLC"},
    {"discord", "Discord"},
    {"zunemusic", "Media Player"},
    {"music.ui", "Media Player"},
}};

// Each piece of shared state behind its own lock; none is held while another is taken.
std::mutex g_manager_lock;
// Until this is true current_session answers none, without asking the system.
bool g_have_manager = false;

std::mutex g_latest_lock;
std::optional<MediaState> g_latest;

// Kept apart from g_latest, which every read replaces: comparing with the record last sent lets
// small changes add up until they are worth sending.
std::mutex g_emitted_lock;
std::optional<MediaState> g_emitted;

// One entry, keyed by title, artist and album, so the events of one track don't load and encode
// its picture again.
std::mutex g_cover_lock;
std::string g_cover_key;
std::shared_ptr<const std::string> g_cover;

uint64_t unix_time_ms() {
    const int64_t now = base::now_ms();
    return now > 0 ? static_cast<uint64_t>(now) : 0;
}

std::optional<win::MediaSession> current_session() {
    std::lock_guard g(g_manager_lock);
    if (!g_have_manager)
        return std::nullopt;
    return win::current_media_session();
}

// Writes the shortest text that reads back as the same number, always recognisable as a fraction:
// 3 becomes 3.0, while 2.5 and 1e+20 stay as they are. JSON has no infinity or NaN, so those
// become 0.0.
void write_double(std::string& out, double v) {
    if (!std::isfinite(v)) {
        out += "0.0";
        return;
    }
    char buf[32];
    auto [end, ec] = std::to_chars(buf, buf + sizeof buf, v);
    std::string_view text(buf, static_cast<size_t>(end - buf));
    out += text;
    if (text.find_first_of(".e") == std::string_view::npos)
        out += ".0";
}

std::shared_ptr<const std::string> read_cover(const win::MediaSession& session,
                                              bool has_thumbnail) {
    if (!has_thumbnail)
        return {};
    auto stream = win::open_media_thumbnail(session);
    // The size is checked before anything is read, so an empty or oversized picture costs no
    // memory.
    if (!stream || stream->size < 1 || stream->size > k_cover_limit)
        return {};
    auto bytes = win::read_media_thumbnail(*stream, stream->size);
    if (!bytes)
        return {};
    std::string type = stream->content_type.value_or("");
    if (type.empty())
        type = "image/png";
    std::string out = "data:" + type + ";base64,";
    out += base::base64_encode(*bytes);
    return std::make_shared<const std::string>(std::move(out));
}

// Needs s.playing already set, as only a playing session's position is moved forward from its time
// stamp to now. For example, 300,000,000 ticks stamped 5 s ago give 30 s, then 35 s; with a
// duration of 32 s the result stops at 32.
void read_timeline(const win::MediaSession& session, MediaState& s) {
    auto t = win::media_timeline(session);
    if (!t)
        return;
    const double position = static_cast<double>(t->position.value_or(0)) / k_ticks_per_second;
    const double start = static_cast<double>(t->start.value_or(0)) / k_ticks_per_second;
    const double end = static_cast<double>(t->end.value_or(0)) / k_ticks_per_second;
    s.position = position;
    s.duration = std::max(0.0, end - start);
    if (!t->last_updated)
        return;
    // The stamp counts 100 ns ticks since 1601. Dividing by 10,000 gives milliseconds, and the
    // constant moves the origin to 1970: 116,444,736,000,000,000 ticks become 0.
    const int64_t last = *t->last_updated / 10'000 - k_unix_epoch_ms_since_1601;
    const int64_t diff = static_cast<int64_t>(unix_time_ms()) - last;
    const double elapsed = diff > 0 ? static_cast<double>(diff) / 1000.0 : 0.0;
    // A stamp an hour old or more is not used for the estimate; a zero stamp falls under this too,
    // as it lies centuries back. The inner max keeps a position already past the duration from
    // being pulled back.
    if (elapsed < 3600.0 && s.playing)
        s.position = std::min(s.position + elapsed, std::max(s.duration, s.position));
}

void read_properties(const win::MediaSession& session, MediaState& s) {
    auto p = win::media_properties(session);
    if (!p)
        return;
    s.title = p->title.value_or("");
    s.artist = p->artist.value_or("");
    s.album = p->album.value_or("");
    std::string key = s.title + "|" + s.artist + "|" + s.album;
    {
        std::lock_guard g(g_cover_lock);
        // The key always holds two bars, so it can't equal the empty initial key and the first
        // track always reads its picture.
        if (key == g_cover_key) {
            s.cover = g_cover;
            return;
        }
    }
    // Read with the lock released, since loading and encoding may take a while; the lock is taken
    // again only to store the result.
    s.cover = read_cover(session, p->has_thumbnail);
    std::lock_guard g(g_cover_lock);
    g_cover_key = std::move(key);
    g_cover = s.cover;
}

MediaState read_media_state() {
    auto session = current_session();
    MediaState s;
    // Read before the session check, so a record without a session still names the playback
    // device; its updated stays 0.
    s.device = win::default_playback_name().value_or("");
    if (!session)
        return s;
    s.active = true;
    s.updated = unix_time_ms();
    if (auto id = win::media_source_app_id(*session))
        s.source = media_source_name(*id);
    if (auto status = win::media_playback_status(*session))
        s.playing = *status == win::k_media_status_playing;
    read_timeline(*session, s);
    read_properties(*session, s);
    return s;
}

void register_session_handlers(const win::MediaSession& session, fw::App& app) {
    // The handlers keep this bare pointer, so the app must outlive every event they can receive.
    fw::App* a = &app;
    for (auto event :
         {win::MediaSessionEvent::MediaProperties, win::MediaSessionEvent::PlaybackInfo,
          win::MediaSessionEvent::TimelineProperties}) {
        (void)win::on_media_session_event(session, event, [a] { publish_media_state(*a); });
    }
}

Reply media_state_owner(const Call&) {
    return Reply::json_text(media_state_json(latest_media_state()));
}

Reply media_control_owner(const Call& call) {
    auto done = run_media_action(call.args.text("action"), call.args.opt_number("seconds"));
    if (!done)
        return Reply::error(done.error());
    return {};
}

}  // namespace

const std::string& MediaState::cover_text() const {
    static const std::string none;
    return cover ? *cover : none;
}

// Known programs get their fixed name; otherwise what follows the last backslash or exclamation
// mark is used, less a lower-case .exe ending. A path ending in \Player.exe gives Player, and an
// identity ending in !App gives App.
std::string media_source_name(std::string_view identity) {
    std::string lower(identity);
    std::transform(lower.begin(), lower.end(), lower.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    for (const auto& [pattern, name] : k_source_names) {
        if (lower.find(pattern) != std::string::npos)
            return std::string(name);
    }
    const size_t cut = identity.find_last_of("\\!");
    std::string_view tail = cut == std::string_view::npos ? identity : identity.substr(cut + 1);
    if (tail.size() >= 4 && tail.substr(tail.size() - 4) == ".exe")
        tail.remove_suffix(4);
    return std::string(tail);
}

// Written by hand to keep the member order fixed and to append a cover of megabytes straight into
// the output.
void media_state_to_json(const MediaState& s, std::string& out) {
    out += "{\"active\":";
    out += s.active ? "true" : "false";
    out += ",\"playing\":";
    out += s.playing ? "true" : "false";
    out += ",\"title\":";
    base::codec::append_json_string(out, s.title);
    out += ",\"artist\":";
    base::codec::append_json_string(out, s.artist);
    out += ",\"album\":";
    base::codec::append_json_string(out, s.album);
    out += ",\"cover\":";
    base::codec::append_json_string(out, s.cover_text());
    out += ",\"source\":";
    base::codec::append_json_string(out, s.source);
    out += ",\"position\":";
    write_double(out, s.position);
    out += ",\"duration\":";
    write_double(out, s.duration);
    out += ",\"updated\":";
    out += std::to_string(s.updated);
    out += ",\"device\":";
    base::codec::append_json_string(out, s.device);
    out += '}';
}

std::string media_state_json(const MediaState& state) {
    std::string out;
    out.reserve(192 + state.cover_text().size());
    media_state_to_json(state, out);
    return out;
}

bool media_state_differs(const MediaState& last, const MediaState& now) {
    // Covers are compared by pointer first: records of one track share the cached string, so its
    // megabytes are compared only when the pointers differ.
    if (last.active != now.active || last.playing != now.playing || last.title != now.title ||
        last.artist != now.artist || last.album != now.album || last.source != now.source ||
        last.device != now.device ||
        (last.cover != now.cover && last.cover_text() != now.cover_text())) {
        return true;
    }
    if (std::abs(last.duration - now.duration) >= 0.01)
        return true;
    // Ordinary playback isn't a change. If the last record was playing at 10 s and 2000 ms have
    // passed, 12 s is expected: 12.1 matches, 15 counts as a seek.
    double expected = last.position;
    if (last.playing && now.updated > last.updated)
        expected += static_cast<double>(now.updated - last.updated) / 1000.0;
    // Negated so that a NaN position counts as different; the plain comparison would call it
    // equal.
    return !(std::abs(expected - now.position) < 0.3);
}

void publish_media_state(fw::App& app) {
    MediaState s = read_media_state();
    {
        // Stored before the comparison, so media_state answers with the newest position even when
        // nothing is sent.
        std::lock_guard g(g_latest_lock);
        g_latest = s;
    }
    {
        // Comparing and storing under one lock keeps two events that arrive together from both
        // sending the same record.
        std::lock_guard g(g_emitted_lock);
        if (g_emitted && !media_state_differs(*g_emitted, s))
            return;
        g_emitted = s;
    }
    app.emit_json_text("media://state", media_state_json(s));
}

MediaState latest_media_state() {
    std::lock_guard g(g_latest_lock);
    return g_latest.value_or(MediaState{});
}

bool subscribe_media_sessions(fw::App& app) {
    if (!win::request_media_session_manager())
        return false;
    {
        // Must come before the first current_session call, which would otherwise answer none and
        // leave the present session without handlers.
        std::lock_guard g(g_manager_lock);
        g_have_manager = true;
    }
    if (auto session = current_session())
        register_session_handlers(*session, app);
    fw::App* a = &app;
    (void)win::on_current_media_session_changed([a] {
        // Handlers belong to one session, so a new current session needs its own; the publish
        // below runs even when no session is left, which tells the windows that playback is gone.
        if (auto session = current_session())
            register_session_handlers(*session, *a);
        publish_media_state(*a);
    });
    publish_media_state(app);
    return true;
}

// Ends with success when there is no session manager. Otherwise it never returns: the work is done
// in the event handlers and this thread only sleeps.
base::Status media_session_watcher(fw::App& app) {
    if (!subscribe_media_sessions(app))
        return {};
    for (;;)
        std::this_thread::sleep_for(std::chrono::hours(1));
}

// Fractions of a tick are cut off: 1.5 s gives 15,000,000.
int64_t seconds_to_ticks(double seconds) {
    if (std::isnan(seconds))
        return 0;
    const double ticks = seconds * static_cast<double>(k_ticks_per_second);
    constexpr double top = 9223372036854775807.0;  // rounds up to 2^63
    // Converting a double outside the range of int64_t is undefined, so both ends are caught
    // before the cast; equality must be caught too, as top is 2^63 itself.
    if (ticks >= top)
        return std::numeric_limits<int64_t>::max();
    if (ticks <= -top)
        return std::numeric_limits<int64_t>::min();
    return static_cast<int64_t>(ticks);
}

std::string system_error_text(int32_t code, const std::string& description) {
    char hex[16];
    std::snprintf(hex, sizeof hex, "0x%08X", static_cast<uint32_t>(code));
    std::string text = description;
    if (text.empty()) {
        const auto u = static_cast<uint32_t>(code);
        auto message = win::system_message(u);
        // Codes of the form 0x8007xxxx wrap a Win32 error in their low 16 bits. For 0x80070005 the
        // whole code is looked up first, then 5.
        if (!message && (u & 0xFFFF0000u) == 0x80070000u)
            message = win::system_message(u & 0xFFFFu);
        text = message.value_or("");
    }
    // System messages usually end in a line break, which would part the text from the code added
    // below.
    while (!text.empty() && std::isspace(static_cast<unsigned char>(text.back())))
        text.pop_back();
    if (text.empty())
        return hex;
    return text + " (" + hex + ")";
}

// The session is checked before the action, so without one even an unknown action reports that
// nothing is playing. A seek without seconds goes to 0.
base::Status run_media_action(std::string_view action, std::optional<double> seconds) {
    auto session = current_session();
    if (!session)
        return base::err("nothing is playing");
    win::MediaTransport op;
    int64_t ticks = 0;
    if (action == "toggle") {
        op = win::MediaTransport::TogglePlayPause;
    } else if (action == "next") {
        op = win::MediaTransport::SkipNext;
    } else if (action == "prev") {
        op = win::MediaTransport::SkipPrevious;
    } else if (action == "seek") {
        op = win::MediaTransport::ChangePosition;
        ticks = seconds ? seconds_to_ticks(*seconds) : 0;
    } else {
        return base::err("unknown media action");
    }
    if (auto failure = win::media_transport(*session, op, ticks))
        return base::err(system_error_text(failure->code, failure->description));
    return {};
}

base::Status register_media_owners() {
    static constexpr commands::OwnerEntry k_owners[] = {
        {"media_state", media_state_owner},
        {"media_control", media_control_owner},
    };
    return commands::register_owners(k_owners);
}

namespace test_hooks {
void reset_media() {
    {
        std::lock_guard g(g_manager_lock);
        g_have_manager = false;
    }
    {
        std::lock_guard g(g_latest_lock);
        g_latest.reset();
    }
    {
        std::lock_guard g(g_emitted_lock);
        g_emitted.reset();
    }
    std::lock_guard g(g_cover_lock);
    g_cover_key.clear();
    g_cover.reset();
}
bool obtain_manager() {
    if (!win::request_media_session_manager())
        return false;
    std::lock_guard g(g_manager_lock);
    g_have_manager = true;
    return true;
}
}  // namespace test_hooks

}  // namespace shell::devices
