#pragma once
// The now-playing record: what the system's current media session plays, read again on every
// session event and sent to every window as "media://state" when it changed; and the transport
// requests the pages make of the session.
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "base/result.h"

namespace fw {
class App;
}

namespace shell::devices {

struct MediaState {
    bool active = false;
    bool playing = false;
    std::string title;
    std::string artist;
    std::string album;
    // A data URL, none without a picture: shared, as the same megabytes go into every record of
    // a track.
    std::shared_ptr<const std::string> cover;
    std::string source;
    double position = 0;  // seconds, at `updated`
    double duration = 0;
    uint64_t updated = 0;  // milliseconds since 1970
    std::string device;
    const std::string& cover_text() const;
};

// The display name of an application identity.
std::string media_source_name(std::string_view identity);
// Appends the compact object with the eleven members in their order.
void media_state_to_json(const MediaState& state, std::string& out);
std::string media_state_json(const MediaState& state);
// True when now differs from the record last sent: flags, texts, a duration 0.01 s apart or a
// position 0.3 s away from where the last one would be by now.
bool media_state_differs(const MediaState& last, const MediaState& now);

// Reads the current session into a new record (the cover through the one-entry cache) and keeps
// it as the newest; sends it unless it matches the record last sent.
void publish_media_state(fw::App& app);
// The newest record; the empty one before the first read.
MediaState latest_media_state();

// Obtains the session manager and subscribes to its and the current session's events, then
// publishes once; false when the manager cannot be obtained.
bool subscribe_media_sessions(fw::App& app);

// The transport request of an action ("toggle", "next", "prev", "seek" with seconds).
base::Status run_media_action(std::string_view action, std::optional<double> seconds);
// seconds as 100 ns ticks, saturated; not a number gives 0.
int64_t seconds_to_ticks(double seconds);
// The text of a failed system call: its description or the system's message, then the code.
std::string system_error_text(int32_t code, const std::string& description);

base::Status register_media_owners();

namespace test_hooks {
// Forgets the manager, the records and the cover cache, as a fresh process.
void reset_media();
// Obtains the manager without subscribing to any event: records are read only when asked.
bool obtain_manager();
}  // namespace test_hooks

}  // namespace shell::devices
