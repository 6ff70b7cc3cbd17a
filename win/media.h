#pragma once
// The system's media transport controls: the session manager, the current playback session, its
// properties, timeline, thumbnail and transport requests. Asynchronous system operations are
// waited for inside these calls; events are delivered on the system's own threads.
#include <cstdint>
#include <functional>
#include <optional>
#include <string>

#include "win/audio.h"

namespace win {

// One session as the manager hands it out.
struct MediaSession {
    uint64_t id = 0;
};

// The playback status that counts as playing.
inline constexpr int32_t k_media_status_playing = 4;

// RequestAsync of the session manager, waited for; false when the factory, the request or its
// result fails. Later calls answer the same manager.
bool request_media_session_manager();
// GetCurrentSession; none without a manager, on failure or without a session.
std::optional<MediaSession> current_media_session();

using MediaHandler = std::function<void()>;
// The manager's CurrentSessionChanged; false when the registration fails. Handlers stay for the
// life of the process.
bool on_current_media_session_changed(MediaHandler handler);
enum class MediaSessionEvent : uint8_t { MediaProperties, PlaybackInfo, TimelineProperties };
bool on_media_session_event(const MediaSession& session, MediaSessionEvent event,
                            MediaHandler handler);

// SourceAppUserModelId; none when it cannot be read.
std::optional<std::string> media_source_app_id(const MediaSession& session);
// GetPlaybackInfo's PlaybackStatus; none when it cannot be read.
std::optional<int32_t> media_playback_status(const MediaSession& session);

// GetTimelineProperties, in 100-nanosecond ticks; each member none when it cannot be read.
struct MediaTimeline {
    std::optional<int64_t> position;
    std::optional<int64_t> start;
    std::optional<int64_t> end;
    std::optional<int64_t> last_updated;  // since 1601-01-01 UTC
};
std::optional<MediaTimeline> media_timeline(const MediaSession& session);

// TryGetMediaPropertiesAsync, waited for; each text none when it cannot be read.
struct MediaProperties {
    std::optional<std::string> title;
    std::optional<std::string> artist;
    std::optional<std::string> album;
    bool has_thumbnail = false;
};
std::optional<MediaProperties> media_properties(const MediaSession& session);

// The thumbnail's OpenReadAsync, waited for: the stream's size and content type (none when it
// cannot be read). None without a thumbnail or when opening fails.
struct MediaThumbnailStream {
    uint64_t session = 0;
    uint64_t size = 0;
    std::optional<std::string> content_type;
};
std::optional<MediaThumbnailStream> open_media_thumbnail(const MediaSession& session);
// LoadAsync of count bytes and ReadBytes through a data reader; none on failure.
std::optional<std::string> read_media_thumbnail(const MediaThumbnailStream& stream, uint64_t count);

enum class MediaTransport : uint8_t { TogglePlayPause, SkipNext, SkipPrevious, ChangePosition };
// Starts the request and waits for it; whether the application accepted it is not answered.
// ticks is the position for ChangePosition.
std::optional<ComFailure> media_transport(const MediaSession& session, MediaTransport action,
                                          int64_t ticks);

}  // namespace win
