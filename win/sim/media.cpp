// The media transport controls: sessions kept in the machine state under "media", events raised
// from one event thread per process that waits for that state to change, and a record of
// transport requests.
#include "win/media.h"

#include <atomic>
#include <chrono>
#include <cmath>
#include <condition_variable>
#include <map>
#include <mutex>
#include <thread>
#include <vector>

#include "base/file.h"
#include "base/threads.h"
#include "base/time.h"
#include "win/sim/media_source.h"
#include "win/sim/state.h"

namespace win {
namespace {

using base::Json;
using namespace sim::detail;

constexpr const char* k_transport_file = "media-transport.jsonl";
// One tick is 100 nanoseconds.
constexpr int64_t k_ticks_per_second = 10'000'000;
constexpr int64_t k_unix_epoch_ms_since_1601 = 11'644'473'600'000;

// Anything other than an object under "media" counts as an empty one, so callers can use value()
// on the result.
Json media_of(const Json& machine) {
    auto m = machine.value("media", Json::object());
    return m.is_object() ? m : Json::object();
}

// Asks for the snapshot anew each time, so two calls in one function may see different states;
// members that must agree have to come from one result.
Json media_now() {
    return media_of(*state_snapshot(k_machine_file));
}

// The session as stored, null when it is gone.
Json session_of(const Json& media, uint64_t id) {
    const auto& sessions = media.value("sessions", Json::object());
    // Sessions are keyed by their id in decimal: session 7 is stored under "7".
    auto key = std::to_string(id);
    if (!sessions.is_object() || !sessions.contains(key))
        return Json();
    return sessions[key];
}

// Looks the name up in the session's own list, which lets one property fail while the others still
// answer. A list of another type counts as empty.
bool unreadable(const Json& session, const char* what) {
    const auto& list = session.value("unreadable", Json::array());
    if (!list.is_array())
        return false;
    for (const auto& v : list) {
        if (v.is_string() && v.get<std::string>() == what)
            return true;
    }
    return false;
}

// Keeps two cases apart: nothing when the text is listed as unreadable, an empty string when it is
// absent or not text.
std::optional<std::string> text_of(const Json& session, const char* key) {
    if (unreadable(session, key))
        return std::nullopt;
    auto v = session.value(key, Json());
    return v.is_string() ? v.get<std::string>() : std::string();
}

// Rounds to the nearest tick, so 1.5 seconds gives 15,000,000 and a binary fraction just below a
// whole tick does not lose it.
int64_t ticks_of(double seconds) {
    return static_cast<int64_t>(std::llround(seconds * k_ticks_per_second));
}

// ---- Event delivery ----------------------------------------------------------------------

struct Handlers {
    std::mutex lock;      // the lists
    std::mutex delivery;  // held while handlers run, so drop waits for a delivery under way
    std::vector<MediaHandler> manager;
    // Keyed by session id. Handlers may be registered for a session that does not exist yet.
    std::map<uint64_t, std::vector<std::pair<MediaSessionEvent, MediaHandler>>> sessions;
    // Guarded by lock and not reset by drop_media_handlers: the thread keeps running and serves
    // later registrations.
    bool thread_started = false;
};

// Allocated once and not deleted, because the detached event thread may still use it while static
// objects are destroyed at exit.
Handlers& handlers() {
    static Handlers* h = new Handlers;
    return *h;
}

// Dumps just the named members that are present, so comparing two of these strings tells whether
// one was added, removed or changed.
std::string part_signature(const Json& s, std::initializer_list<const char*> keys) {
    Json out = Json::object();
    for (const char* k : keys) {
        if (s.is_object() && s.contains(k))
            out[k] = s[k];
    }
    return out.dump();
}

// The state as of the last delivery, with each session's three signatures under its key.
struct Seen {
    Json current;
    std::map<std::string, std::array<std::string, 3>> parts;
};

// The position in the array is the numeric value of the MediaSessionEvent it stands for, which
// deliver() compares with i. The order here must follow that enum.
std::array<std::string, 3> parts_of(const Json& s) {
    return {part_signature(s, {"title", "artist", "album", "thumbnail", "unreadable"}),
            part_signature(s, {"status", "app"}),
            part_signature(s, {"position", "start", "end", "updated"})};
}

// Compares the state with what was seen last, gathers the handlers concerned under lock and runs
// them after releasing it, so a handler may register others. The delivery lock stays held
// throughout and is taken before lock, the order drop_media_handlers uses too; reversing one of
// them could deadlock.
void deliver(const Json& media, Seen& seen) {
    std::vector<MediaHandler> run;
    auto current = media.value("current", Json());
    std::lock_guard d(handlers().delivery);
    {
        std::lock_guard g(handlers().lock);
        const bool current_changed = current != seen.current;
        if (current_changed) {
            for (const auto& h : handlers().manager)
                run.push_back(h);
        }
        const auto& sessions = media.value("sessions", Json::object());
        std::map<std::string, std::array<std::string, 3>> now;
        if (sessions.is_object()) {
            for (auto it = sessions.begin(); it != sessions.end(); ++it)
                now[it.key()] = parts_of(it.value());
        }
        // Goes over the sessions that exist now, so a removed session raises none of its own
        // events.
        for (const auto& [key, parts] : now) {
            auto before = seen.parts.find(key);
            uint64_t id = std::strtoull(key.c_str(), nullptr, 10);
            auto regs = handlers().sessions.find(id);
            if (regs == handlers().sessions.end())
                continue;
            for (int i = 0; i < 3; ++i) {
                // A session not seen before counts as changed in all three parts. Pausing through
                // set_media_session changes "status" and normally "updated" too, so parts 1 and 2
                // differ and part 0 does not.
                if (before != seen.parts.end() && before->second[i] == parts[i])
                    continue;
                for (const auto& [event, h] : regs->second) {
                    if (static_cast<int>(event) == i)
                        run.push_back(h);
                }
            }
        }
        // Replacing the whole map also forgets removed sessions; one that comes back under the
        // same id counts as new.
        seen.parts = std::move(now);
        seen.current = current;
    }
    for (const auto& h : run)
        h();
}

Seen seen_now() {
    Seen seen;
    const Json first = media_now();
    seen.current = first.value("current", Json());
    const Json sessions = first.value("sessions", Json::object());
    if (sessions.is_object()) {
        for (auto it = sessions.begin(); it != sessions.end(); ++it)
            seen.parts[it.key()] = parts_of(it.value());
    }
    return seen;
}

// With nothing playing nothing writes the state, so the thread sleeps; the long wait only
// bounds how late it sees a write made without the shared change count.
constexpr int64_t k_event_wait_ms = 2000;

// What the thread compares with starts as the state when the first handler was added.
void event_thread(Seen seen) {
    for (;;) {
        // The count is read before the state. A write landing after the state was read then leaves
        // this count out of date, so the wait does not sleep through it.
        const uint64_t count = change_count(k_machine_file);
        deliver(media_now(), seen);
        wait_for_change(k_machine_file, count, k_event_wait_ms);
    }
}

// The caller must hold handlers().lock, which guards thread_started and keeps two first
// registrations from starting two threads.
void ensure_event_thread() {
    auto& h = handlers();
    if (h.thread_started)
        return;
    h.thread_started = true;
    // seen_now() is evaluated here, on the registering thread. Taken inside the new thread, it
    // could already contain a change made right after registering, and that change would raise no
    // event.
    std::thread(event_thread, seen_now()).detach();
}

std::atomic<size_t> g_thumbnail_opens{0};

std::optional<ComFailure> failed(const char* call) {
    auto code = take_failure(call);
    if (!code)
        return std::nullopt;
    return ComFailure{static_cast<int32_t>(*code), failure_description(call)};
}

}  // namespace

bool request_media_session_manager() {
    // The second name is not asked about when the first one gives a code.
    if (take_failure("GlobalSystemMediaTransportControlsSessionManager") ||
        take_failure("RequestAsync")) {
        return false;
    }
    return media_now().value("manager", true);
}

std::optional<MediaSession> current_media_session() {
    if (!media_now().value("manager", true) || take_failure("GetCurrentSession"))
        return std::nullopt;
    auto current = media_now().value("current", Json());
    // No current session is stored as null, which is not a number and ends here.
    if (!current.is_number_unsigned() && !current.is_number_integer())
        return std::nullopt;
    auto id = current.get<uint64_t>();
    // remove_media_session leaves "current" alone, so the id may name a session that is gone.
    if (session_of(media_now(), id).is_null())
        return std::nullopt;
    return MediaSession{id};
}

bool on_current_media_session_changed(MediaHandler handler) {
    if (take_failure("add_CurrentSessionChanged"))
        return false;
    std::lock_guard g(handlers().lock);
    handlers().manager.push_back(std::move(handler));
    ensure_event_thread();
    return true;
}

bool on_media_session_event(const MediaSession& session, MediaSessionEvent event,
                            MediaHandler handler) {
    std::lock_guard g(handlers().lock);
    handlers().sessions[session.id].emplace_back(event, std::move(handler));
    ensure_event_thread();
    return true;
}

std::optional<std::string> media_source_app_id(const MediaSession& session) {
    auto s = session_of(media_now(), session.id);
    if (!s.is_object())
        return std::nullopt;
    return text_of(s, "app");
}

std::optional<int32_t> media_playback_status(const MediaSession& session) {
    auto s = session_of(media_now(), session.id);
    if (!s.is_object() || unreadable(s, "status"))
        return std::nullopt;
    // A session without a status reads as 5, paused.
    return s.value("status", 5);
}

std::optional<MediaTimeline> media_timeline(const MediaSession& session) {
    auto s = session_of(media_now(), session.id);
    // "timeline" in the list fails the whole call, whereas "position", "start", "end" or "updated"
    // leaves just that field without a value.
    if (!s.is_object() || unreadable(s, "timeline"))
        return std::nullopt;
    MediaTimeline t;
    auto seconds = [&](const char* key) -> std::optional<int64_t> {
        if (unreadable(s, key))
            return std::nullopt;
        return ticks_of(s.value(key, 0.0));
    };
    t.position = seconds("position");
    t.start = seconds("start");
    t.end = seconds("end");
    if (!unreadable(s, "updated")) {
        int64_t ms = s.value("updated", base::now_ms());
        // From milliseconds since 1970 to ticks since 1601: 1,000 ms becomes (1,000 +
        // 11,644,473,600,000) * 10,000 = 116,444,736,010,000,000.
        t.last_updated = (ms + k_unix_epoch_ms_since_1601) * 10'000;
    }
    return t;
}

std::optional<MediaProperties> media_properties(const MediaSession& session) {
    auto s = session_of(media_now(), session.id);
    if (!s.is_object() || unreadable(s, "properties"))
        return std::nullopt;
    MediaProperties p;
    p.title = text_of(s, "title");
    p.artist = text_of(s, "artist");
    p.album = text_of(s, "album");
    // An unreadable thumbnail still counts as present; the failure shows when it is opened.
    p.has_thumbnail = s.value("thumbnail", Json()).is_object();
    return p;
}

std::optional<MediaThumbnailStream> open_media_thumbnail(const MediaSession& session) {
    // Counts attempts, including those that fail below.
    g_thumbnail_opens.fetch_add(1);
    auto s = session_of(media_now(), session.id);
    if (!s.is_object() || unreadable(s, "thumbnail"))
        return std::nullopt;
    auto thumb = s.value("thumbnail", Json());
    if (!thumb.is_object())
        return std::nullopt;
    MediaThumbnailStream out;
    out.session = session.id;
    uint64_t size = 0;
    if (thumb.contains("file") && thumb["file"].is_string()) {
        std::error_code ec;
        size = std::filesystem::file_size(thumb["file"].get<std::string>(), ec);
        if (ec)
            return std::nullopt;
    }
    // A stated size wins over the file's own; with neither, the size is 0.
    out.size = thumb.value("size", size);
    if (!unreadable(s, "type")) {
        auto type = thumb.value("type", Json());
        out.content_type = type.is_string() ? type.get<std::string>() : std::string();
    }
    return out;
}

std::optional<std::string> read_media_thumbnail(const MediaThumbnailStream& stream,
                                                uint64_t count) {
    // The session is looked up again, so a read fails when the session went away after the stream
    // was opened.
    auto s = session_of(media_now(), stream.session);
    if (!s.is_object() || unreadable(s, "thumbnail-read"))
        return std::nullopt;
    auto thumb = s.value("thumbnail", Json());
    if (!thumb.is_object())
        return std::nullopt;
    if (thumb.contains("file") && thumb["file"].is_string()) {
        auto bytes = base::read_regular_file(thumb["file"].get<std::string>(), 16u << 20);
        if (!bytes.ok())
            return std::nullopt;
        // A file shorter than count gives fewer bytes than asked for.
        if (bytes->size() > count)
            bytes->resize(count);
        return std::move(*bytes);
    }
    std::string bytes(count, '\0');
    // Without a file the content is a fixed pattern that a reader can check: the bytes start 7,
    // 38, 69, and at i = 9 the sum 286 is cut to 30.
    for (uint64_t i = 0; i < count; ++i)
        bytes[i] = static_cast<char>((i * 31 + 7) & 0xff);
    return bytes;
}

std::optional<ComFailure> media_transport(const MediaSession& session, MediaTransport action,
                                          int64_t ticks) {
    // Both tables are indexed by the value of MediaTransport, so their order must follow that enum
    // and a new action needs an entry in each.
    static const char* const names[] = {"toggle", "next", "prev", "seek"};
    static const char* const calls[] = {"TryTogglePlayPauseAsync", "TrySkipNextAsync",
                                        "TrySkipPreviousAsync", "TryChangePlaybackPositionAsync"};
    const auto i = static_cast<size_t>(action);
    if (auto f = failed(calls[i]))
        return f;
    // Written before the session is looked up, so requests to a vanished or declining session are
    // on record too, while a call that failed above is not.
    append_record(k_transport_file,
                  Json{{"session", session.id}, {"action", names[i]}, {"ticks", ticks}});
    update_state(k_machine_file, [&](Json& m) {
        auto& media = m["media"];
        if (!media.is_object())
            return false;
        auto key = std::to_string(session.id);
        if (!media["sessions"].is_object() || !media["sessions"].contains(key))
            return false;
        auto& s = media["sessions"][key];
        if (!s.value("accepts", true))
            return false;
        const int64_t now = base::now_ms();
        if (action == MediaTransport::TogglePlayPause) {
            const bool playing = s.value("status", 5) == k_media_status_playing;
            double position = s.value("position", 0.0);
            // The stored position holds as of "updated", so playing time since then is added: 10.0
            // seconds stored 2,500 ms ago becomes 12.5. The lower bound of 0 keeps a clock that
            // was set back from moving the position backwards.
            if (playing)
                position += std::max<int64_t>(0, now - s.value("updated", now)) / 1000.0;
            const double end = s.value("end", 0.0);
            // An end of 0 or none at all means no limit; with an end of 12, the 12.5 above becomes
            // 12.
            if (end > 0)
                position = std::min(position, end);
            s["position"] = position;
            s["updated"] = now;
            s["status"] = playing ? 5 : k_media_status_playing;
            return true;
        }
        if (action == MediaTransport::ChangePosition) {
            // Ticks back to seconds: 25,000,000 gives 2.5.
            s["position"] = static_cast<double>(ticks) / k_ticks_per_second;
            s["updated"] = now;
            return true;
        }
        // Next and previous change nothing in the session; they are seen in the record alone.
        return false;
    });
    return std::nullopt;
}

namespace sim {

void set_media_manager_available(bool available) {
    detail::update_state(k_machine_file, [&](Json& m) {
        m["media"]["manager"] = available;
        return true;
    });
}

void set_media_session(uint64_t id, const Json& members) {
    detail::update_state(k_machine_file, [&](Json& m) {
        // Indexing creates the missing levels, and a new entry starts as null, which the next test
        // turns into an object.
        auto& s = m["media"]["sessions"][std::to_string(id)];
        if (!s.is_object())
            s = Json{{"updated", base::now_ms()}};
        for (auto it = members.begin(); it != members.end(); ++it)
            s[it.key()] = it.value();
        // The position counts from "updated", so a new position or status needs a new time unless
        // the caller gives one.
        if (!members.contains("updated") &&
            (members.contains("position") || members.contains("status")))
            s["updated"] = base::now_ms();
        return true;
    });
}

void remove_media_session(uint64_t id) {
    detail::update_state(k_machine_file, [&](Json& m) {
        auto& sessions = m["media"]["sessions"];
        if (sessions.is_object())
            sessions.erase(std::to_string(id));
        return true;
    });
}

void set_current_media_session(std::optional<uint64_t> id) {
    detail::update_state(k_machine_file, [&](Json& m) {
        m["media"]["current"] = id ? Json(*id) : Json();
        return true;
    });
}

std::vector<Json> media_transport_calls() {
    return read_records(k_transport_file);
}

size_t media_thumbnail_opens() {
    return g_thumbnail_opens.load();
}

// deliver() gathers and runs handlers under the delivery lock, so none of the dropped ones runs
// after this returns. A handler must not call this itself: its own thread already holds that lock.
void drop_media_handlers() {
    std::lock_guard d(handlers().delivery);
    std::lock_guard g(handlers().lock);
    handlers().manager.clear();
    handlers().sessions.clear();
}

void set_failure_description(const std::string& call, const std::string& description) {
    detail::update_state(k_machine_file, [&](Json& m) {
        m["failure_descriptions"][call] = description;
        return true;
    });
}

}  // namespace sim
}  // namespace win
