#pragma once
// Downloads that pages of child web views start, handed to the program instead of the engine's
// own interface. Every call and every callback is on the main thread.
#include <cstdint>
#include <functional>
#include <memory>
#include <string>

namespace fw {

class App;

enum class DownloadState { InProgress, Completed, Cancelled, Interrupted };

struct DownloadFacts {
    DownloadState state = DownloadState::InProgress;
    bool paused = false;
    int64_t received = 0;
    int64_t total = -1;  // -1 when the reply gave no length
    std::string path;    // the file it is written to
    // An interruption the engine could take up again (a lost connection); the engine reports no
    // such flag itself, so the backend counts network interruptions as resumable.
    bool resumable = false;
};

class Download {
  public:
    virtual ~Download() = default;
    virtual std::string url() const = 0;
    // The last component of the path the engine proposes; may be empty.
    virtual std::string proposed_name() const = 0;
    virtual DownloadFacts facts() const = 0;
    // Before the first of these the download waits: accept(path) starts it into that file.
    virtual void accept(const std::string& path) = 0;
    virtual void cancel() = 0;
    virtual void pause() = 0;
    virtual void resume() = 0;

    // Set by the program before it accepts; the backend calls them as the engine reports.
    std::function<void()> on_bytes;
    std::function<void()> on_state;
    std::function<void()> on_paused_changed;
};

// Called for every download a child web view starts, with the view's label.
using DownloadStarted = std::function<void(std::shared_ptr<Download>, const std::string& view)>;
void set_download_handler(DownloadStarted handler);
// What the backend calls; nothing is set: the download is cancelled.
void download_started(std::shared_ptr<Download> download, const std::string& view);

}  // namespace fw
