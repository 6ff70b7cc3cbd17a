/*
 * Turns the engine's download requests into Download objects the rest of the program can steer. A
 * request signalled by the profile is first traced to the labelled view it came from; without a
 * label it is cancelled. Otherwise it is wrapped, its change signals are tied to the callbacks of
 * the Download, and the wrapper is handed to download_started with the label. The wrapper is kept
 * by the request itself, while the signal slots hold it only weakly.
 */
#include <QDir>
#include <QFileInfo>
#include <QPointer>
#include <QWebEngineDownloadRequest>
#include <QWebEnginePage>
#include <QWebEngineProfile>

#include "framework/downloads.h"
#include "framework/qt/qt_requests.h"

namespace fw::qt {
namespace {

// Someone may keep this object longer than the engine keeps the request. From then on the texts
// are empty, the state is Interrupted and the actions do nothing.
class QtDownload : public Download {
  public:
    explicit QtDownload(QWebEngineDownloadRequest* request) : request_(request) {}
    ~QtDownload() override = default;

    std::string url() const override {
        return request_ ? request_->url().toString(QUrl::FullyEncoded).toStdString() : "";
    }
    std::string proposed_name() const override {
        return request_ ? request_->downloadFileName().toStdString() : "";
    }
    DownloadFacts facts() const override {
        DownloadFacts f;
        if (!request_) {
            f.state = DownloadState::Interrupted;
            return f;
        }
        switch (request_->state()) {
            case QWebEngineDownloadRequest::DownloadCompleted:
                f.state = DownloadState::Completed;
                break;
            case QWebEngineDownloadRequest::DownloadCancelled:
                f.state = DownloadState::Cancelled;
                break;
            case QWebEngineDownloadRequest::DownloadInterrupted:
                // The engine can report the user's cancel as an interruption; it is told apart by
                // its reason, so the program sees a cancel either way.
                f.state = request_->interruptReason() == QWebEngineDownloadRequest::UserCanceled
                              ? DownloadState::Cancelled
                              : DownloadState::Interrupted;
                break;
            // Covers a request not yet accepted as well as one being received.
            default:
                f.state = DownloadState::InProgress;
        }
        f.paused = request_->isPaused();
        f.received = request_->receivedBytes();
        f.total = request_->totalBytes();
        f.path = QDir(request_->downloadDirectory())
                     .filePath(request_->downloadFileName())
                     .toStdString();
        // Qt 6.4 tells no "can resume": a lost connection is taken as resumable, the rest not.
        switch (request_->interruptReason()) {
            // Any other reason, "no interruption" included, leaves the default of DownloadFacts.
            case QWebEngineDownloadRequest::NetworkFailed:
            case QWebEngineDownloadRequest::NetworkTimeout:
            case QWebEngineDownloadRequest::NetworkDisconnected:
            case QWebEngineDownloadRequest::NetworkServerDown:
                f.resumable = true;
                break;
            default:
                break;
        }
        return f;
    }
    // Splits the path for the engine: "/tmp/a/b.pdf" becomes the directory "/tmp/a" and the name
    // "b.pdf". Both are set before accept(), since the engine takes no new target afterwards.
    void accept(const std::string& path) override {
        if (!request_) {
            return;
        }
        const QFileInfo target(QString::fromStdString(path));
        request_->setDownloadDirectory(target.absolutePath());
        request_->setDownloadFileName(target.fileName());
        request_->accept();
    }
    void cancel() override {
        if (request_) {
            request_->cancel();
        }
    }
    void pause() override {
        if (request_) {
            request_->pause();
        }
    }
    void resume() override {
        if (request_) {
            request_->resume();
        }
    }

  private:
    // Turns null when the engine destroys the request, which is why every method tests it first.
    QPointer<QWebEngineDownloadRequest> request_;
};

}  // namespace

// To be called once for a profile: a second call would wrap each request twice.
void watch_downloads(QWebEngineProfile* profile) {
    QObject::connect(profile, &QWebEngineProfile::downloadRequested, profile,
                     [](QWebEngineDownloadRequest* request) {
                         QWebEnginePage* page = request->page();
                         // A request without a page, or a page without the property, gives an
                         // empty label and is cancelled below.
                         const QString label =
                             page ? page->property("vyreLabel").toString() : QString();
                         if (label.isEmpty()) {
                             // Only child views download; the program's own pages do not.
                             request->cancel();
                             return;
                         }
                         auto d = std::make_shared<QtDownload>(request);
                         std::weak_ptr<QtDownload> weak = d;
                         // Makes a slot for one callback member. The member is read when the
                         // signal fires, so a callback set later still works and an unset one is
                         // skipped.
                         auto call = [weak](std::function<void()> Download::*which) {
                             return [weak, which] {
                                 // The locked pointer keeps the object alive until the callback
                                 // has returned.
                                 if (auto held = weak.lock(); held && (*held.*which)) {
                                     (*held.*which)();
                                 }
                             };
                         };
                         QObject::connect(request, &QWebEngineDownloadRequest::receivedBytesChanged,
                                          request, call(&Download::on_bytes));
                         QObject::connect(request, &QWebEngineDownloadRequest::stateChanged,
                                          request, call(&Download::on_state));
                         QObject::connect(request, &QWebEngineDownloadRequest::isPausedChanged,
                                          request, call(&Download::on_paused_changed));
                         // The download object lives as long as the engine's request.
                         QObject::connect(request, &QObject::destroyed, [d] { (void)d; });
                         // Comes last, when the signals are connected and the request already
                         // keeps the object alive.
                         download_started(d, label.toStdString());
                     });
}

}  // namespace fw::qt
