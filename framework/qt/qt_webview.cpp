// Child web views: a QWebEngineView stacked over the window's page view, on the program's one
// profile, with no channel and no bridge.
#include <QApplication>
#include <QEvent>
#include <QKeyEvent>
#include <QPointer>
#include <QPrintDialog>
#include <QPrinter>
#include <QWebEngineCertificateError>
#include <QWebEngineCookieStore>
#include <QWebEngineFullScreenRequest>
#include <QWebEngineHistory>
#include <QWebEngineLoadingInfo>
#include <QWebEngineNewWindowRequest>
#include <QWebEnginePage>
#include <QWebEngineProfile>
#include <QWebEngineScript>
#include <QWebEngineScriptCollection>
#include <QWebEngineSettings>
#include <QWebEngineView>
#include <cassert>
#include <cmath>

#include "base/threads.h"
#include "framework/qt/qt_find_bar.h"
#include "framework/qt/qt_internal.h"
#include "framework/qt/qt_requests.h"

namespace fw::qt {

namespace {

// Runs a child web view and keeps the shared WebView's state in step with the engine. make_webview
// checks the parent window and builds a QtWebView, which wires up the page, starts the first load
// and only then shows the page in its widget. Commands act on the page, signals come back from it,
// and both lead to publish(), which reads a full snapshot from the engine; signals also call the
// matching handler. TabPage rules on navigations, and KeyWatcher offers keys to the handler ahead
// of the page.
PermissionKind kind_of(QWebEnginePage::Feature f) {
    switch (f) {
        case QWebEnginePage::MediaAudioCapture:
            return PermissionKind::Microphone;
        case QWebEnginePage::MediaVideoCapture:
        case QWebEnginePage::MediaAudioVideoCapture:
            return PermissionKind::Camera;
        case QWebEnginePage::Geolocation:
            return PermissionKind::Geolocation;
        case QWebEnginePage::Notifications:
            return PermissionKind::Notifications;
        default:
            return PermissionKind::Other;
    }
}

// Windows virtual keys for the keys the browser's shortcuts use; 0 for the rest.
uint32_t virtual_key(int key) {
    // Qt's letter codes are consecutive, as the virtual keys are, so the offset carries over:
    // Key_C is Key_A + 2 and gives 0x41 + 2 = 0x43.
    if (key >= Qt::Key_A && key <= Qt::Key_Z) {
        return 0x41 + static_cast<uint32_t>(key - Qt::Key_A);
    }
    if (key >= Qt::Key_0 && key <= Qt::Key_9) {
        return 0x30 + static_cast<uint32_t>(key - Qt::Key_0);
    }
    if (key >= Qt::Key_F1 && key <= Qt::Key_F12) {
        return 0x70 + static_cast<uint32_t>(key - Qt::Key_F1);
    }
    switch (key) {
        // Qt reports Shift+Tab as Key_Backtab. Both map to one code, and the direction is left to
        // the shift flag that goes to the handler beside it.
        case Qt::Key_Tab:
        case Qt::Key_Backtab:
            return 0x09;
        case Qt::Key_Escape:
            return 0x1B;
        case Qt::Key_PageUp:
            return 0x21;
        case Qt::Key_PageDown:
            return 0x22;
        case Qt::Key_End:
            return 0x23;
        case Qt::Key_Home:
            return 0x24;
        case Qt::Key_Left:
            return 0x25;
        case Qt::Key_Up:
            return 0x26;
        case Qt::Key_Right:
            return 0x27;
        case Qt::Key_Down:
            return 0x28;
        // Plus and equals share a code, so Ctrl with either reaches the handler as the same
        // accelerator; minus and underscore do likewise.
        case Qt::Key_Plus:
        case Qt::Key_Equal:
            return 0xBB;
        case Qt::Key_Minus:
        case Qt::Key_Underscore:
            return 0xBD;
        default:
            return 0;
    }
}

// Rules on navigations when the engine asks. It holds the WebView weakly, since the page can
// outlive it.
class TabPage : public QWebEnginePage {
  public:
    TabPage(App& app, QWebEngineProfile* profile, std::weak_ptr<WebView> view, QObject* parent)
        : QWebEnginePage(profile, parent), app_(app), view_(std::move(view)) {}

  protected:
    bool acceptNavigationRequest(const QUrl& url, NavigationType, bool main_frame) override {
        const std::string text = url.toString(QUrl::FullyEncoded).toStdString();
        // The program-wide rule comes first and covers frames too; the handler is asked only about
        // main frame loads that have passed it.
        if (!webview_may_load(app_, text)) {
            return false;
        }
        if (!main_frame) {
            return true;
        }
        auto v = view_.lock();
        // With no handler set, or with the WebView gone, the load goes ahead on the strength of
        // webview_may_load alone.
        if (v && v->handler().navigation_requested) {
            return v->handler().navigation_requested(text);
        }
        return true;
    }

    // New windows come as newWindowRequested; nothing is opened here.
    QWebEnginePage* createWindow(WebWindowType) override { return nullptr; }

  private:
    App& app_;
    std::weak_ptr<WebView> view_;
};

// Takes the accelerators before the page: the engine's input goes to the view's focus proxy.
// The engine gives every new renderer (another site, an error page) an input widget of its own
// and makes it the focus proxy only after adding it to the view, so the watcher follows the
// view's children and moves to each new proxy once it is set.
class KeyWatcher : public QObject {
  public:
    // The widget is the QObject parent, so the watcher ends with it. The filter on the widget
    // itself catches later child events, while attach() picks up a proxy that exists already.
    KeyWatcher(std::weak_ptr<WebView> view, QWidget* widget)
        : QObject(widget), view_(std::move(view)), widget_(widget) {
        widget->installEventFilter(this);
        attach();
    }

    // Can be called repeatedly: it does nothing while there is no proxy or the current one is
    // already watched. QPointer empties watched_ when a proxy is deleted, so a new widget at the
    // same address still gets its filter.
    void attach() {
        QWidget* proxy = widget_ ? widget_->focusProxy() : nullptr;
        if (proxy && proxy != watched_) {
            proxy->installEventFilter(this);
            watched_ = proxy;
        }
    }

    bool eventFilter(QObject* watched, QEvent* event) override {
        if (watched == widget_) {
            if (event->type() == QEvent::ChildAdded || event->type() == QEvent::ChildPolished) {
                // Queued because the child event arrives before the new proxy is set; once the
                // event loop runs the call, focusProxy() can name it. With `this` as context, the
                // call is dropped if the watcher is gone by then.
                QMetaObject::invokeMethod(
                    this, [this] { attach(); }, Qt::QueuedConnection);
            }
            return QObject::eventFilter(watched, event);
        }
        // Qt sends ShortcutOverride to the focused widget ahead of the key press, which is what
        // lets the handler decide before the page sees the key.
        if (event->type() == QEvent::ShortcutOverride) {
            auto* k = static_cast<QKeyEvent*>(event);
            const uint32_t vk = virtual_key(k->key());
            auto v = view_.lock();
            const auto m = k->modifiers();
            bool taken = false;
            // A key that virtual_key maps to 0 is not offered to the handler.
            if (vk != 0 && v && v->handler().accelerator) {
                taken = v->handler().accelerator(vk, m & Qt::ControlModifier, m & Qt::ShiftModifier,
                                                 m & Qt::AltModifier);
            }
            // Ctrl+F that no shortcut took is the view's own find, which the engine leaves to
            // whoever embeds it.
            if (!taken && v && k->key() == Qt::Key_F &&
                (m & (Qt::ControlModifier | Qt::ShiftModifier | Qt::AltModifier)) ==
                    Qt::ControlModifier) {
                v->find();
                taken = true;
            }
            if (taken) {
                k->accept();
                // Accepted as an override, the key press itself follows: swallow it too.
                swallow_ = k->key();
                return true;
            }
        } else if (event->type() == QEvent::KeyPress && swallow_ != 0) {
            // After a taken Ctrl+T, swallow_ holds Key_T: the press that follows is eaten here and
            // the mark is cleared, so the next T goes through unless it is taken again.
            if (static_cast<QKeyEvent*>(event)->key() == swallow_) {
                swallow_ = 0;
                return true;
            }
            // A different key also clears the mark and passes on, so an override that was never
            // followed by its press does not eat a later one.
            swallow_ = 0;
        }
        return QObject::eventFilter(watched, event);
    }

  private:
    std::weak_ptr<WebView> view_;
    QPointer<QWidget> widget_;
    // The focus proxy that last received the filter; events from it reach the accelerator branch,
    // those of widget_ do not.
    QPointer<QWidget> watched_;
    // Qt key code of the press still to be swallowed, 0 for none.
    int swallow_ = 0;
};

// Backend of one child view. The widget is a Qt child of the window's frame, and the page and key
// watcher are children of the widget, so Qt may delete them before this object ends. That is why
// they are held in QPointers and tested before use.
class QtWebView final : public WebViewBackend {
  public:
    // The order matters: the interceptor, settings, scripts and signal connections are in place
    // before the first load, so that load is already filtered, scripted and reported.
    QtWebView(App& app, QtWindow& parent, const std::shared_ptr<WebView>& view)
        : app_(app), view_(view) {
        const WebViewOptions& o = view->options();
        widget_ = new QWebEngineView(parent.frame());
        page_ = new TabPage(app, parent.profile(), view, widget_);
        install_request_interceptor(page_, o.label);
        // Without this setting the engine turns down a page's full screen wish and
        // fullScreenRequested does not arrive.
        page_->settings()->setAttribute(QWebEngineSettings::FullScreenSupportEnabled, true);
        // Qt lets pages loaded from local files read other local files by default; this turns it
        // off.
        page_->settings()->setAttribute(QWebEngineSettings::LocalContentCanAccessFileUrls, false);
        int n = 0;
        for (const std::string& source : o.document_scripts) {
            QWebEngineScript s;
            s.setName(QStringLiteral("vyre-doc-%1").arg(n++));
            // DocumentCreation runs the script ahead of the page's own, and MainWorld shares the
            // page's globals, so it can define things that the page's scripts will then find.
            // Subframes get it as well.
            s.setInjectionPoint(QWebEngineScript::DocumentCreation);
            s.setWorldId(QWebEngineScript::MainWorld);
            s.setRunsOnSubFrames(true);
            s.setSourceCode(QString::fromStdString(source));
            page_->scripts().insert(s);
        }
        connect_events();
        set_form_saving(o.save_passwords, o.autofill);
        // The first load picks the page's renderer: the one of the address's site. Anything that
        // starts the page before it (showing it in the view, reading its history) gives it a
        // renderer of its own, for a blank page, that it keeps for good.
        if (o.url != "about:blank" && !o.url.empty()) {
            page_->setUrl(QUrl(QString::fromStdString(o.url)));
        }
        widget_->setPage(page_);
        // Showing the page can give the view its input widget, so the proxy is looked up again
        // here instead of waiting for a child event.
        keys_->attach();
        find_bar_ = new FindBar(page_, widget_);
        set_bounds(o.bounds);
        widget_->setVisible(o.visible);
        widget_->raise();
        publish();
    }

    // At the application's end the window has taken the widget with it already.
    ~QtWebView() override {
        // The engine's objects end on the thread that made them (see base::main_thread_owned).
        assert(base::on_main_thread());
        // A later page may be given this one's engine-side address, and with it these scripts.
        if (page_) {
            page_->scripts().clear();
        }
        if (widget_) {
            // This may follow a close() that has queued the same deletion; Qt deletes the object
            // once however often deleteLater is called.
            widget_->deleteLater();
        }
    }

    // setUrl only starts the load, so the snapshot published here may still carry the previous
    // address; urlChanged publishes again when it moves.
    void navigate(const std::string& url) override {
        if (page_) {
            page_->setUrl(QUrl(QString::fromStdString(url)));
            publish();
        }
    }
    // Neither reload() nor stop() publishes: the load they start or end comes back through
    // loadingChanged, which does.
    void reload() override {
        if (page_) {
            page_->triggerAction(QWebEnginePage::Reload);
        }
    }
    void stop() override {
        if (page_) {
            page_->triggerAction(QWebEnginePage::Stop);
        }
    }
    void back() override {
        if (page_) {
            page_->triggerAction(QWebEnginePage::Back);
            publish();
        }
    }
    void forward() override {
        if (page_) {
            page_->triggerAction(QWebEnginePage::Forward);
            publish();
        }
    }
    // Bounds are relative to the frame and in Qt's device-independent pixels, so logical values
    // need no scaling. Each is rounded by itself, halves away from zero: 10.5 becomes 11 and -10.5
    // becomes -11.
    void set_bounds(const LogicalRect& b) override {
        if (widget_) {
            widget_->setGeometry(
                static_cast<int>(std::lround(b.x)), static_cast<int>(std::lround(b.y)),
                static_cast<int>(std::lround(b.width)), static_cast<int>(std::lround(b.height)));
            // A find bar on screen has to follow the new size; a hidden one is left alone.
            if (find_bar_ && find_bar_->isVisible()) {
                find_bar_->place();
            }
        }
    }
    void show() override {
        if (widget_) {
            widget_->show();
            // Brings the view above its siblings in the frame, so of several child views the one
            // shown last is on top.
            widget_->raise();
            publish();
        }
    }
    void hide() override {
        if (widget_) {
            widget_->hide();
            publish();
        }
    }
    void focus() override {
        if (widget_) {
            widget_->setFocus(Qt::OtherFocusReason);
        }
    }
    void set_zoom(double factor) override {
        if (page_ && std::isfinite(factor)) {
            page_->setZoomFactor(factor);
            // The engine signals no zoom change: read it back.
            publish();
            auto v = view_.lock();
            if (v && v->handler().zoom_changed) {
                // Hands over the page's own value, not the argument: Qt takes factors from 0.25 to
                // 5.0, so after a request for 8 the two differ.
                v->handler().zoom_changed(page_->zoomFactor());
            }
        }
    }
    void set_muted(bool muted) override {
        if (page_) {
            page_->setAudioMuted(muted);
            publish();
        }
    }
    // Qt WebEngine 6.4 neither saves passwords nor fills in forms, and offers no switch for
    // either: the view only keeps what it was asked, for the engine that has them.
    void set_form_saving(bool passwords, bool autofill) override {
        save_passwords_ = passwords;
        autofill_ = autofill;
    }
    // `done` is called exactly once, before this returns, also when there is no page.
    void suspend(std::function<void(bool)> done) override {
        if (!page_) {
            done(false);
            return;
        }
        page_->setLifecycleState(QWebEnginePage::LifecycleState::Frozen);
        // The engine can refuse: Qt does not freeze a page that is visible. The state is read
        // back, and that is what the caller is told.
        const bool took = page_->lifecycleState() == QWebEnginePage::LifecycleState::Frozen;
        // Set before publish(), which copies it, so `done` runs with the published state already
        // up to date.
        suspended_ = took;
        publish();
        done(took);
    }
    void resume() override {
        if (page_) {
            page_->setLifecycleState(QWebEnginePage::LifecycleState::Active);
            suspended_ = false;
            publish();
        }
    }
    void find() override {
        if (find_bar_) {
            find_bar_->start();
        }
    }
    void print() override {
        // One job at a time: printing_ is set when the dialog is accepted and cleared by
        // printFinished, and calls in between are ignored.
        if (!widget_ || printing_) {
            return;
        }
        // The printer lives until the engine has laid the page out on it.
        auto* printer = new QPrinter(QPrinter::HighResolution);
        auto* dialog = new QPrintDialog(printer, widget_);
        dialog->setAttribute(Qt::WA_DeleteOnClose);
        QPointer<QWebEngineView> view = widget_;
        // open() returns at once, so the printer's fate is decided here: a rejected dialog or a
        // vanished view deletes it right away, otherwise it is left to printFinished.
        QObject::connect(dialog, &QDialog::finished, widget_, [this, view, printer](int result) {
            if (result != QDialog::Accepted || !view) {
                delete printer;
                return;
            }
            printing_ = true;
            // Single-shot because the view emits printFinished for each job, while this lambda
            // deletes a printer that belongs to just one.
            QObject::connect(
                view, &QWebEngineView::printFinished, view,
                [this, printer](bool) {
                    printing_ = false;
                    delete printer;
                },
                Qt::SingleShotConnection);
            view->print(printer);
        });
        dialog->open();
    }
    void open_devtools() override {
        if (!page_) {
            return;
        }
        // The window is built on first use and reused while open. Closing it deletes it, which
        // empties the QPointer, so the next call builds a new one.
        if (!devtools_) {
            devtools_ = new QWebEngineView();
            devtools_->setAttribute(Qt::WA_DeleteOnClose);
            devtools_->setPage(new QWebEnginePage(page_->profile(), devtools_));
            devtools_->setWindowTitle(QStringLiteral("Developer tools"));
            devtools_->resize(960, 640);
            page_->setDevToolsPage(devtools_->page());
            // The tools window has no parent and would outlive the view, so the end of the widget
            // closes it, and closing deletes it.
            QObject::connect(widget_, &QObject::destroyed, devtools_, &QWidget::close);
        }
        devtools_->show();
        devtools_->raise();
        devtools_->activateWindow();
    }
    // Hides the view at once but leaves the deletion to the event loop, so a handler can call this
    // from inside one of the page's signals without destroying the sender.
    void close() override {
        if (closed_) {
            return;
        }
        // Set before anything else, so a nested call returns at once and a late signal that
        // publishes still reports the view as closed.
        closed_ = true;
        if (page_) {
            // Done here as well because the page can be deleted before the destructor runs, which
            // would then find page_ empty.
            page_->scripts().clear();
        }
        if (widget_) {
            widget_->hide();
            widget_->deleteLater();
        }
        if (auto v = view_.lock()) {
            // Starts from the last published state instead of a fresh snapshot, so the address and
            // title survive the closing.
            WebViewState s = v->state();
            s.closed = true;
            s.visible = false;
            v->publish(s);
        }
        // Kept last: no member is touched after it, so it does not matter here whether the call
        // lets go of this object.
        forget_closed_webviews(app_);
    }

  private:
    // Holds a strong reference while fn runs, so the WebView cannot end in the middle of a
    // callback; once it is gone, fn is not called. Handler members may be unset, so fn has to test
    // the one it calls.
    template <class Fn>
    void with_handler(Fn fn) {
        if (auto v = view_.lock()) {
            fn(v->handler());
        }
    }

    // Rebuilds the whole state from the page and widget, so callers need not say what changed;
    // only suspended_ and closed_ come from this object. It reads the history, which starts the
    // page, so it must not run before the constructor's first setUrl.
    void publish() {
        auto v = view_.lock();
        if (!v || !page_) {
            return;
        }
        WebViewState s;
        s.url = page_->url().toString(QUrl::FullyEncoded).toStdString();
        // url() can be empty until a load has got under way; the requested address stands in for
        // it until then.
        if (s.url.empty()) {
            s.url = page_->requestedUrl().toString(QUrl::FullyEncoded).toStdString();
        }
        s.title = page_->title().toStdString();
        s.can_back = page_->history()->canGoBack();
        s.can_forward = page_->history()->canGoForward();
        s.zoom = page_->zoomFactor();
        // isVisible() also counts the parents, so a view that was shown inside a hidden window is
        // reported as not visible.
        s.visible = widget_ && widget_->isVisible();
        s.muted = page_->isAudioMuted();
        s.suspended = suspended_;
        s.closed = closed_;
        v->publish(s);
    }

    // widget_ is the context of the connections, so they end with it. Where a signal changes the
    // published state, publish() comes before the handler, which then finds the new values when it
    // reads the state.
    void connect_events() {
        QObject::connect(page_, &QWebEnginePage::urlChanged, widget_, [this](const QUrl& url) {
            publish();
            with_handler([&](const WebViewHandler& h) {
                if (h.url_changed) {
                    h.url_changed(url.toString(QUrl::FullyEncoded).toStdString());
                }
            });
        });
        QObject::connect(page_, &QWebEnginePage::titleChanged, widget_, [this](const QString& t) {
            publish();
            with_handler([&](const WebViewHandler& h) {
                if (h.title_changed) {
                    h.title_changed(t.toStdString());
                }
            });
        });
        QObject::connect(page_, &QWebEnginePage::loadingChanged, widget_,
                         [this](const QWebEngineLoadingInfo& info) {
                             publish();
                             // Stays empty when a load starts, which is how the handler tells a
                             // start from an end. A stopped load counts as cancelled, not failed;
                             // the default branch takes the failed status.
                             std::optional<LoadEnd> end;
                             switch (info.status()) {
                                 case QWebEngineLoadingInfo::LoadStartedStatus:
                                     break;
                                 case QWebEngineLoadingInfo::LoadSucceededStatus:
                                     end = LoadEnd::Succeeded;
                                     break;
                                 case QWebEngineLoadingInfo::LoadStoppedStatus:
                                     end = LoadEnd::Cancelled;
                                     break;
                                 default:
                                     end = LoadEnd::Failed;
                                     break;
                             }
                             with_handler([&](const WebViewHandler& h) {
                                 if (h.loading_changed) {
                                     h.loading_changed(end);
                                 }
                             });
                         });
        // Neither the icon nor the audible flag is part of the published state, so these two
        // signals go to the handler alone.
        QObject::connect(page_, &QWebEnginePage::iconUrlChanged, widget_, [this](const QUrl& u) {
            with_handler([&](const WebViewHandler& h) {
                if (h.icon_changed) {
                    h.icon_changed(u.toString(QUrl::FullyEncoded).toStdString());
                }
            });
        });
        QObject::connect(page_, &QWebEnginePage::recentlyAudibleChanged, widget_, [this](bool on) {
            with_handler([&](const WebViewHandler& h) {
                if (h.audible_changed) {
                    h.audible_changed(on);
                }
            });
        });
        QObject::connect(page_, &QWebEnginePage::renderProcessTerminated, widget_,
                         [this](QWebEnginePage::RenderProcessTerminationStatus status, int) {
                             // A renderer that exits normally is no crash; abnormal exits, crashes
                             // and kills are all reported as one.
                             if (status == QWebEnginePage::NormalTerminationStatus) {
                                 return;
                             }
                             with_handler([&](const WebViewHandler& h) {
                                 if (h.crashed) {
                                     h.crashed();
                                 }
                             });
                         });
        QObject::connect(
            page_, &QWebEnginePage::featurePermissionRequested, widget_,
            [this](const QUrl& origin, QWebEnginePage::Feature feature) {
                QPointer<QWebEnginePage> page = page_;
                // The handler may keep this and answer much later, so it copies the origin and
                // feature and does nothing once the page is gone.
                auto answer = [page, origin, feature](bool allow) {
                    if (page) {
                        page->setFeaturePermission(origin, feature,
                                                   allow ? QWebEnginePage::PermissionGrantedByUser
                                                         : QWebEnginePage::PermissionDeniedByUser);
                    }
                };
                bool asked = false;
                with_handler([&](const WebViewHandler& h) {
                    if (h.permission_requested) {
                        asked = true;
                        // A combined audio and video request is shown to the handler as Camera,
                        // while `answer` keeps the original feature, so allowing it grants both.
                        h.permission_requested(kind_of(feature),
                                               origin.toString(QUrl::FullyEncoded).toStdString(),
                                               answer);
                    }
                });
                // With nobody to ask, the request is denied, so the page is not left waiting for
                // an answer.
                if (!asked) {
                    answer(false);
                }
            });
        QObject::connect(page_, &QWebEnginePage::certificateError, widget_,
                         [this](QWebEngineCertificateError error) {
                             // Rejected before the handler hears of it: the handler gets the
                             // address for information and has no say in the outcome.
                             error.rejectCertificate();
                             const std::string url =
                                 error.url().toString(QUrl::FullyEncoded).toStdString();
                             with_handler([&](const WebViewHandler& h) {
                                 if (h.certificate_error) {
                                     h.certificate_error(url);
                                 }
                             });
                         });
        QObject::connect(page_, &QWebEnginePage::fullScreenRequested, widget_,
                         [this](QWebEngineFullScreenRequest request) {
                             // Entering and leaving are both accepted without asking; the handler
                             // learns the direction from `on` and can adapt the window around the
                             // view.
                             request.accept();
                             const bool on = request.toggleOn();
                             with_handler([&](const WebViewHandler& h) {
                                 if (h.fullscreen_changed) {
                                     h.fullscreen_changed(on);
                                 }
                             });
                         });
        QObject::connect(page_, &QWebEnginePage::newWindowRequested, widget_,
                         [this](QWebEngineNewWindowRequest& request) {
                             // Ctrl held down makes it a background tab even where the engine
                             // names another destination, such as a plain new tab.
                             const bool background =
                                 request.destination() ==
                                     QWebEngineNewWindowRequest::InNewBackgroundTab ||
                                 (QApplication::keyboardModifiers() & Qt::ControlModifier);
                             const std::string url =
                                 request.requestedUrl().toString(QUrl::FullyEncoded).toStdString();
                             // The request is not opened in any page here; the handler gets the
                             // address and decides what becomes of it.
                             with_handler([&](const WebViewHandler& h) {
                                 if (h.new_window_requested) {
                                     h.new_window_requested(url, background);
                                 }
                             });
                         });
        // Passes on the page's wish to close and no more: the view stays until close() is called.
        QObject::connect(page_, &QWebEnginePage::windowCloseRequested, widget_, [this] {
            with_handler([&](const WebViewHandler& h) {
                if (h.close_requested) {
                    h.close_requested();
                }
            });
        });
        // Made before the constructor gives the page to the widget, so the child events this
        // causes are already watched.
        keys_ = new KeyWatcher(view_, widget_);
    }

    App& app_;
    std::weak_ptr<WebView> view_;
    QPointer<QWebEngineView> widget_;
    QPointer<QWebEnginePage> page_;
    QPointer<KeyWatcher> keys_;
    QPointer<FindBar> find_bar_;
    // A top-level window, empty while the tools are closed.
    QPointer<QWebEngineView> devtools_;
    bool printing_ = false;
    // What the engine answered to the last suspend(), cleared by resume().
    bool suspended_ = false;
    bool closed_ = false;
    bool save_passwords_ = true;
    bool autofill_ = true;
};

}  // namespace

// `done` is called exactly once, before this returns. The engine clears in its own time, so
// success means the clearing was asked for, not that it has finished.
void clear_profile(QWebEngineProfile* profile, uint32_t kinds,
                   std::function<void(base::Status)> done) {
    if (!profile) {
        done(base::err("The program has no web profile."));
        return;
    }
    // Qt 6.4 clears cookies, the HTTP cache and the visited links; site storage (local storage,
    // IndexedDB, cache storage, service workers) has no call and stays.
    if (kinds & k_clear_cookies) {
        profile->cookieStore()->deleteAllCookies();
        profile->cookieStore()->deleteSessionCookies();
    }
    if (kinds & k_clear_cache) {
        profile->clearHttpCache();
    }
    if (kinds & k_clear_visited_links) {
        profile->clearAllVisitedLinks();
    }
    done({});
}

base::Result<std::shared_ptr<WebViewBackend>> make_webview(App& app, QtWindow& parent,
                                                           const std::shared_ptr<WebView>& view) {
    // profile() is null once the window's page is gone, so this covers a lost page as well as a
    // lost frame. The QtWebView constructor uses both without testing them.
    if (!parent.frame() || !parent.profile()) {
        return base::err("The window \"" + parent.label() + "\" has no page view.");
    }
    // The caller gets the only strong reference to the backend, which itself holds the WebView
    // weakly, so the two do not keep each other alive.
    return std::shared_ptr<WebViewBackend>(std::make_shared<QtWebView>(app, parent, view));
}

}  // namespace fw::qt
