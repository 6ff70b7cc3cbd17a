#pragma once
// The stand-in's media sessions, recording device and loopback source: the controls tests and
// vyre-sim use to play something, and what the shell asked of them.
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "base/json.h"

namespace win::sim {

// Whether the session manager can be obtained (true until set).
void set_media_manager_available(bool available);
// Adds a session or changes one: the members given replace the session's own. Members:
//   "app"          the application identity (SourceAppUserModelId)
//   "status"       the playback status (4 playing, 5 paused)
//   "title", "artist", "album"
//   "position", "start", "end"   timeline in seconds
//   "updated"      when the timeline was last updated, milliseconds since 1970 (now when absent)
//   "thumbnail"    null, or {"size": bytes, "type": content type or null, "file": a native path
//                  whose bytes it holds (size then defaults to the file's)}
//   "unreadable"   names of what cannot be read: "app", "status", "timeline", "position",
//                  "start", "end", "updated", "properties", "title", "artist", "album",
//                  "thumbnail", "thumbnail-read", "type"
//   "accepts"      false: the player declines transport requests (true until set)
// A playing session follows its requests as a player would: "toggle" flips playing and paused,
// "seek" moves the position. Each change raises the session's events on the stand-in's event
// thread, in every process that registered handlers.
void set_media_session(uint64_t id, const base::Json& members);
void remove_media_session(uint64_t id);
// Which session is current; none: no session.
void set_current_media_session(std::optional<uint64_t> id);
// Every transport request: {"session", "action" ("toggle", "next", "prev", "seek"), "ticks"}.
std::vector<base::Json> media_transport_calls();
// How many times this process opened a thumbnail.
size_t media_thumbnail_opens();
// Forgets every handler this process registered (for a test whose application is gone) and
// waits for a delivery under way.
void drop_media_handlers();

// The description a failing COM call leaves behind (GetErrorInfo); empty: none.
void set_failure_description(const std::string& call, const std::string& description);

// The default recording device by its name; none: there is no microphone ("Microphone" until
// set).
void set_capture_device(const std::optional<std::string>& name);
std::optional<bool> capture_muted();
std::optional<float> playback_volume();

// What loopback capture of the playback device delivers:
//   "format"   "float" (IEEE float), "float-ext" (extensible float), "pcm16" (16-bit integers)
//   "channels", "rate"
//   "signal"   "sine" (with "hz" and "amplitude" 0 to 1), "silent" (packets flagged silent),
//              "none" (no packets at all)
//   "frames"   frames delivered per drain (1024 until set)
// Until set: 48 kHz float stereo, silent.
void set_loopback(const base::Json& source);

}  // namespace win::sim
