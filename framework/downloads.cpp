/*
 * Keeps one process-wide download handler behind a mutex and passes started downloads to it.
 */
#include "framework/downloads.h"

#include <mutex>

namespace fw {
namespace {

std::mutex g_lock;
DownloadStarted g_handler;

}  // namespace

void set_download_handler(DownloadStarted handler) {
    std::lock_guard hold(g_lock);
    g_handler = std::move(handler);
}

void download_started(std::shared_ptr<Download> download, const std::string& view) {
    DownloadStarted handler;
    {
        // Copied out so the handler runs unlocked and may itself call set_download_handler.
        std::lock_guard hold(g_lock);
        handler = g_handler;
    }
    if (!handler) {
        download->cancel();
        return;
    }
    handler(std::move(download), view);
}

}  // namespace fw
