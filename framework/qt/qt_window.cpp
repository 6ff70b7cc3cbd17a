#include <QCloseEvent>
#include <QCoreApplication>
#include <QCursor>
#include <QDropEvent>
#include <QGuiApplication>
#include <QMimeData>
#include <QMouseEvent>
#include <QMoveEvent>
#include <QResizeEvent>
#include <QScreen>
#include <QVBoxLayout>
#include <QWebChannel>
#include <QWebEnginePage>
#include <QWebEngineProfile>
#include <QWebEngineScript>
#include <QWebEngineScriptCollection>
#include <QWebEngineSettings>
#include <QWebEngineView>
#include <QWidget>
#include <QWindow>
#include <algorithm>
#include <cassert>
#include <cmath>
#include <functional>
#include <limits>
#include <optional>

#include "base/threads.h"
#include "framework/qt/qt_internal.h"

namespace fw::qt {

namespace {

QColor colour_of(Rgba c) {
    return QColor(c.r, c.g, c.b, c.a);
}

// What stands in for a backdrop material where the platform has none: a neutral see-through tint.
constexpr Rgba k_backdrop_tint{32, 32, 32, 160};

// Sets the page's label before any of its scripts runs, where the page cannot change it. Pages
// of other origins shown in the window do not learn it.
QString label_script(const std::string& label, const std::string& origin) {
    const std::string quoted = base::dump_compact(base::Json(label));
    const std::string own = base::dump_compact(base::Json(origin));
    return QString::fromStdString(
        "if (location.origin === " + own +
        ") Object.defineProperty(globalThis, '__vyreLabel', {value: " + quoted +
        ", writable: false, configurable: false, enumerable: false});");
}

// Qt's coordinates are ints, and casting a double beyond their range is undefined: the callers'
// values are checked already, this keeps any other caller's from wrapping around.
int to_pixels(double v) {
    if (std::isnan(v)) {
        return 0;
    }
    return static_cast<int>(
        std::clamp<double>(v, std::numeric_limits<int>::min(), std::numeric_limits<int>::max()));
}

}  // namespace

void PageBridge::set_post(const QString& text) {
    const qsizetype a = text.indexOf(u'\n');
    const qsizetype b = a < 0 ? -1 : text.indexOf(u'\n', a + 1);
    bool ok = false;
    const int id = b < 0 ? 0 : QStringView(text).left(a).toInt(&ok);
    if (!ok) {
        return;
    }
    owner_->on_call(id, text.mid(a + 1, b - a - 1), text.mid(b + 1));
}

namespace {

// Waits for the first paint of the surface the engine draws a page on, then reports it once the
// paint is done: the frame is on the screen by then.
class FirstPaintWatcher : public QObject {
  public:
    FirstPaintWatcher(std::function<void()> painted, QObject* parent)
        : QObject(parent), painted_(std::move(painted)) {}
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (painted_ && event->type() == QEvent::Paint) {
            auto painted = std::move(painted_);
            painted_ = nullptr;
            QMetaObject::invokeMethod(parent(), std::move(painted), Qt::QueuedConnection);
            deleteLater();
        }
        return QObject::eventFilter(watched, event);
    }

  private:
    std::function<void()> painted_;
};

}  // namespace

bool FrameWatcher::eventFilter(QObject* watched, QEvent* event) {
    switch (event->type()) {
        case QEvent::Move:
        case QEvent::Resize:
            owner_->publish();
            owner_->geometry_changed(event->type() == QEvent::Move);
            break;
        case QEvent::Show:
        case QEvent::Hide:
        case QEvent::WindowStateChange:
        case QEvent::WinIdChange:
        case QEvent::ScreenChangeInternal:
            owner_->publish();
            break;
        case QEvent::WindowActivate:
            owner_->activation_changed(true);
            break;
        case QEvent::WindowDeactivate:
            owner_->activation_changed(false);
            break;
        case QEvent::Close:
            // A close from the window manager ends the window the way the program's close does.
            event->ignore();
            owner_->closed_by_user();
            return true;
        default:
            break;
    }
    return QObject::eventFilter(watched, event);
}

QtWindow::QtWindow(App& app, QWebEngineProfile* profile, const WindowOptions& options,
                   QWidget* owner)
    : app_(app), options_(options) {
    background_ = options.transparent ? Rgba{0, 0, 0, 0} : Rgba{255, 255, 255, 255};
    frame_ = new QWidget(owner, Qt::Window);
    if (options.transparent) {
        frame_->setAttribute(Qt::WA_TranslucentBackground);
    }
    if (!options.focused) {
        frame_->setAttribute(Qt::WA_ShowWithoutActivating);
    }
    auto* layout = new QVBoxLayout(frame_);
    layout->setContentsMargins(0, 0, 0, 0);
    view_ = new QWebEngineView(frame_);
    page_ = new QWebEnginePage(profile, view_);
    view_->setPage(page_);
    // Our own pages copy what the user chose (a sum, a path) with the copy command; the engine
    // refuses a page's copy unless it is let at the clipboard. Reading it stays refused.
    page_->settings()->setAttribute(QWebEngineSettings::JavascriptCanAccessClipboard, true);
    layout->addWidget(view_);

    bridge_ = new PageBridge(this);
    auto* channel = new QWebChannel(page_);
    channel->registerObject(QStringLiteral("bridge"), bridge_);
    bridge_->setParent(channel);
    page_->setWebChannel(channel);

    QWebEngineScript label;
    label.setName(QStringLiteral("vyre-label"));
    label.setInjectionPoint(QWebEngineScript::DocumentCreation);
    label.setWorldId(QWebEngineScript::MainWorld);
    label.setRunsOnSubFrames(false);
    label.setSourceCode(label_script(
        options.webview_label.empty() ? options.label : options.webview_label, app.own_origin()));
    page_->scripts().insert(label);
    if (app.context().global_script) {
        QWebEngineScript global;
        global.setName(QStringLiteral("vyre-global"));
        global.setInjectionPoint(QWebEngineScript::DocumentCreation);
        global.setWorldId(QWebEngineScript::MainWorld);
        global.setRunsOnSubFrames(false);
        global.setSourceCode(QString::fromStdString(global_script_for(app.own_origin())));
        page_->scripts().insert(global);
    }

    QObject::connect(page_, &QWebEnginePage::loadStarted, frame_, [this] {
        ++*document_;
        if (auto w = window_.lock()) {
            w->clear_listeners();
        }
    });

    frame_->setWindowTitle(QString::fromStdString(options.title));
    frame_->resize(static_cast<int>(options.inner_size.width),
                   static_cast<int>(options.inner_size.height));
    apply_size_limits();
    apply_flags();
    apply_background();
    if (options.position) {
        frame_->move(static_cast<int>(options.position->x), static_cast<int>(options.position->y));
    } else if (options.center) {
        center();
    }
    watcher_ = new FrameWatcher(this, frame_);
    frame_->installEventFilter(watcher_);
    watch_drops();
    QObject::connect(page_, &QWebEnginePage::loadFinished, frame_,
                     [this](bool) { watch_first_paint(); });
}

void QtWindow::watch_first_paint() {
    if (first_paint_watched_ || !frame_) {
        return;
    }
    first_paint_watched_ = true;
    auto report = [this] {
        if (!destroyed_) {
            app_.run_event({RunEventKind::WindowPainted, options_.label, 0});
        }
    };
    // The engine draws on a surface of its own inside the view, made with the page.
    QWidget* surface = view_ ? view_->focusProxy() : nullptr;
    if (!surface) {
        QMetaObject::invokeMethod(frame_, std::move(report), Qt::QueuedConnection);
        return;
    }
    surface->installEventFilter(new FirstPaintWatcher(std::move(report), surface));
}

bool DropWatcher::eventFilter(QObject* watched, QEvent* event) {
    if (event->type() == QEvent::Drop) {
        if (const QMimeData* data = static_cast<QDropEvent*>(event)->mimeData()) {
            for (const QUrl& url : data->urls()) {
                if (url.isLocalFile()) {
                    app_.allow_file(url.toLocalFile().toStdString());
                }
            }
        }
    }
    return QObject::eventFilter(watched, event);
}

void QtWindow::watch_drops() {
    view_->installEventFilter(new DropWatcher(app_, view_));
    // A file dropped where the page takes no drop must not replace the program's page.
    page_->settings()->setAttribute(QWebEngineSettings::NavigateOnDropEnabled, false);
}

QtWindow::~QtWindow() {
    // The engine's objects end on the thread that made them (see base::main_thread_owned).
    assert(base::on_main_thread());
    // The watcher goes first: the frame's last events must not reach a half-destroyed window.
    delete watcher_;
    forget_scripts();
    delete frame_;
}

void QtWindow::forget_scripts() {
    // The engine keeps a page's scripts by the address of its page's engine side and may not drop
    // them when the page goes: a later page given the same address would then run this one's
    // label script first and take this window's label. Emptying the collection drops them.
    if (page_) {
        page_->scripts().clear();
    }
}

void QtWindow::activation_changed(bool active) {
    publish();
    if (!destroyed_) {
        app_.run_event({active ? RunEventKind::WindowFocused : RunEventKind::WindowBlurred,
                        options_.label, 0});
    }
}

double QtWindow::dpr() const {
    return frame_ ? frame_->devicePixelRatioF() : 1.0;
}

namespace {

// What Qt sends a widget as it is first shown: its pending move and size, then its children's.
void send_pending_geometry(QWidget* w) {
    if (w->testAttribute(Qt::WA_PendingMoveEvent)) {
        QMoveEvent e(w->pos(), w->pos());
        QCoreApplication::sendEvent(w, &e);
        w->setAttribute(Qt::WA_PendingMoveEvent, false);
    }
    if (w->testAttribute(Qt::WA_PendingResizeEvent)) {
        QResizeEvent e(w->size(), QSize());
        QCoreApplication::sendEvent(w, &e);
        w->setAttribute(Qt::WA_PendingResizeEvent, false);
    }
    for (QObject* o : w->children()) {
        if (auto* child = qobject_cast<QWidget*>(o); child && !child->isWindow()) {
            send_pending_geometry(child);
        }
    }
}

}  // namespace

void QtWindow::load() {
    if (!options_.page_on_demand) {
        if (!options_.visible) {
            // A window built hidden still lays its view out at its size, as showing it would: its
            // page is laid out for the window it will appear in, not for a widget's default
            // size, and what it places in itself (a tab's view) is where it belongs when the
            // window shows. A page loaded on demand is sized as it is shown.
            frame_->layout()->activate();
            send_pending_geometry(frame_);
        }
        load_page();
    }
    if (options_.visible) {
        frame_->show();
        if (options_.focused) {
            frame_->activateWindow();
            frame_->raise();
        }
    }
    publish();
}

void QtWindow::load_page() {
    if (page_loaded_ || destroyed_ || !page_) {
        return;
    }
    page_loaded_ = true;
    std::string page = options_.page;
    if (!page.empty() && page.front() == '/') {
        page.erase(0, 1);
    }
    page_->load(QUrl(QString::fromStdString(app_.own_origin() + "/" + page)));
}

void QtWindow::publish() {
    auto w = window_.lock();
    if (!w) {
        return;
    }
    WindowState s;
    s.destroyed = destroyed_;
    s.effect = effect_;
    s.background = background_;
    s.memory_low = memory_low_;
    s.always_on_top = options_.always_on_top;
    s.title = frame_ ? frame_->windowTitle().toStdString() : std::string();
    if (frame_ && !destroyed_) {
        const double r = dpr();
        s.scale_factor = r;
        s.visible = frame_->isVisible();
        s.focused = frame_->isActiveWindow();
        s.minimized = frame_->isMinimized();
        s.maximized = frame_->isMaximized();
        s.fullscreen = frame_->isFullScreen();
        const QRect outer = frame_->frameGeometry();
        const QRect inner = frame_->geometry();
        s.outer_physical = {
            static_cast<int32_t>(outer.x() * r), static_cast<int32_t>(outer.y() * r),
            static_cast<int32_t>(outer.width() * r), static_cast<int32_t>(outer.height() * r)};
        s.inner_position_physical = {inner.x() * r, inner.y() * r};
        s.inner_physical = {inner.width() * r, inner.height() * r};
    }
    w->publish(s);
}

void QtWindow::on_call(int id, const QString& name, const QString& args) {
    if (destroyed_ || !page_) {
        return;
    }
    QPointer<PageBridge> bridge = bridge_;
    const uint64_t document = document_->load();
    auto current = document_;
    PageCall call;
    call.name = name.toStdString();
    call.args = args.toStdString();
    call.label = options_.label;
    call.view = options_.webview_label;
    // The address the page has now, read by us: the page's own claims count for nothing.
    if (const QUrl url = page_->url(); url != call_url_ || call_url_text_.empty()) {
        call_url_text_ = url.toString(QUrl::FullyEncoded).toStdString();
        call_url_ = url;
    }
    call.url = call_url_text_;
    call.deliver = [bridge, document, current, id](bool ok, std::string body) {
        const std::string value = ok ? std::move(body) : base::dump_compact(base::Json(body));
        std::string text;
        text.reserve(value.size() + 40);
        text += "{\"id\":";
        text += std::to_string(id);
        text += ok ? ",\"ok\":true,\"value\":" : ",\"ok\":false,\"error\":";
        text += value;
        text += '}';
        // The answer reaches only the page that asked: the call may have ended this window, or
        // the page may have moved on, by the time it comes.
        auto send = [bridge, document, current, text = std::move(text)] {
            if (bridge && current->load() == document) {
                Q_EMIT bridge->message(QString::fromStdString(text));
            }
        };
        // An answer given on the event loop goes out at once: a turn of the queue would leave it
        // behind whatever the loop has waiting.
        if (base::on_main_thread()) {
            send();
        } else {
            base::post_to_main(std::move(send));
        }
    };
    app_.handle_call(std::move(call));
}

void QtWindow::emit(const std::string& name, const std::string& payload_json) {
    auto w = window_.lock();
    if (destroyed_ || !bridge_ || !w || !w->listens(name)) {
        return;
    }
    // Written around the payload's own bytes, as answers are, so its members keep their order.
    const std::string message =
        "{\"event\":" + base::dump_compact(base::Json(name)) + ",\"payload\":" + payload_json + "}";
    Q_EMIT bridge_->message(QString::fromStdString(message));
}

void QtWindow::show() {
    if (!frame_) {
        return;
    }
    // Showing keeps the window as it was, maximised or full screen; a minimised one comes back
    // in the state it had before, which the minimised state keeps beside it.
    const Qt::WindowStates state = frame_->windowState();
    if (state & Qt::WindowMinimized) {
        frame_->setWindowState(state & ~Qt::WindowMinimized);
    }
    frame_->show();
}
void QtWindow::hide() {
    if (frame_) {
        frame_->hide();
    }
}
void QtWindow::minimize() {
    if (frame_) {
        frame_->showMinimized();
    }
}
void QtWindow::toggle_maximize() {
    if (frame_) {
        frame_->isMaximized() ? frame_->showNormal() : frame_->showMaximized();
    }
}
namespace {

// The pointer's moves and the button's release, for the move and size loop. The button went down
// in the page, so the pointer's implicit grab keeps its events coming to this window wherever the
// pointer goes. Each event is taken where it first arrives, at a top-level window, so it counts
// once; the release passes on, so the page sees its button come up.
class PointerGrab final : public QObject {
  public:
    PointerGrab(std::weak_ptr<Window> window, std::function<double()> dpr)
        : window_(std::move(window)), dpr_(std::move(dpr)) {}

    bool eventFilter(QObject* target, QEvent* event) override {
        if (!target->isWindowType()) {
            return false;
        }
        auto window = window_.lock();
        if (!window) {
            return false;
        }
        if (event->type() == QEvent::MouseMove) {
            const auto* m = static_cast<QMouseEvent*>(event);
            if (!(m->buttons() & Qt::LeftButton)) {
                window->pointer_released();  // the release went elsewhere
                return false;
            }
            const QPointF p = m->globalPosition() * dpr_();
            window->pointer_moved(static_cast<int32_t>(std::lround(p.x())),
                                  static_cast<int32_t>(std::lround(p.y())));
            return true;
        }
        if (event->type() == QEvent::MouseButtonRelease) {
            window->pointer_released();
        }
        return false;
    }

  private:
    std::weak_ptr<Window> window_;
    std::function<double()> dpr_;
};

}  // namespace

std::optional<Point> QtWindow::grab_pointer() {
    if (!frame_ || !(QGuiApplication::mouseButtons() & Qt::LeftButton)) {
        return std::nullopt;
    }
    release_pointer();
    auto* grab = new PointerGrab(window_, [this] { return dpr(); });
    QCoreApplication::instance()->installEventFilter(grab);
    pointer_grab_ = grab;
    const QPointF p = QPointF(QCursor::pos()) * dpr();
    return Point{p.x(), p.y()};
}
void QtWindow::release_pointer() {
    if (pointer_grab_) {
        QCoreApplication::instance()->removeEventFilter(pointer_grab_);
        pointer_grab_->deleteLater();
        pointer_grab_ = nullptr;
    }
}
void QtWindow::set_ignore_mouse(bool on) {
    options_.ignore_mouse = on;
    apply_flags();
}
void QtWindow::set_focus() {
    if (frame_) {
        if (!frame_->isVisible()) {
            frame_->show();
        }
        frame_->raise();
        frame_->activateWindow();
        // The keys go to the page, as in a focused window of the platform's own web view: a
        // frame with no focused child would keep them to itself.
        if (view_ && !frame_->focusWidget()) {
            view_->setFocus();
        }
    }
}
void QtWindow::set_webview_focus() {
    if (view_) {
        view_->setFocus();
    }
}
void QtWindow::center() {
    if (!frame_) {
        return;
    }
    QScreen* screen = frame_->screen() ? frame_->screen() : QGuiApplication::primaryScreen();
    if (!screen) {
        return;
    }
    QRect r = frame_->frameGeometry();
    r.moveCenter(screen->availableGeometry().center());
    frame_->move(r.topLeft());
}

void QtWindow::destroy() {
    if (destroyed_) {
        return;
    }
    destroyed_ = true;
    ++*document_;
    publish();
    forget_scripts();
    if (frame_) {
        delete watcher_;
        frame_->hide();
        frame_->deleteLater();
    }
    const std::string label = options_.label;
    app_.forget_window(label);
    app_.run_event({RunEventKind::WindowDestroyed, label, 0});
}

void QtWindow::geometry_changed(bool moved) {
    if (!destroyed_) {
        app_.run_event(
            {moved ? RunEventKind::WindowMoved : RunEventKind::WindowResized, options_.label, 0});
    }
}

void QtWindow::closed_by_user() {
    if (options_.prevent_close) {
        app_.run_event({RunEventKind::WindowCloseRequested, options_.label, 0});
        return;
    }
    // Leave the event handler before the frame goes.
    std::weak_ptr<Window> w = window_;
    base::post_to_main([w] {
        if (auto window = w.lock()) {
            window->backend().destroy();
        }
    });
}

void QtWindow::set_title(const std::string& title) {
    if (frame_) {
        frame_->setWindowTitle(QString::fromStdString(title));
        publish();
    }
}
void QtWindow::set_position_physical(int32_t x, int32_t y) {
    if (frame_) {
        frame_->move(to_pixels(x / dpr()), to_pixels(y / dpr()));
    }
}
void QtWindow::set_size_physical(int32_t width, int32_t height) {
    set_size_logical(width / dpr(), height / dpr());
}
void QtWindow::set_position_logical(double x, double y) {
    if (frame_) {
        frame_->move(to_pixels(x), to_pixels(y));
    }
}
void QtWindow::set_size_logical(double width, double height) {
    if (!frame_) {
        return;
    }
    options_.inner_size = {width, height};
    if (options_.resizable) {
        frame_->resize(to_pixels(width), to_pixels(height));
    } else {
        apply_size_limits();
    }
}
void QtWindow::set_min_size_logical(std::optional<Size> size) {
    options_.min_size = size;
    apply_size_limits();
}
void QtWindow::set_resizable(bool on) {
    if (frame_ && !on) {
        options_.inner_size = {static_cast<double>(frame_->width()),
                               static_cast<double>(frame_->height())};
    }
    options_.resizable = on;
    apply_size_limits();
}
void QtWindow::set_decorations(bool on) {
    options_.decorations = on;
    apply_flags();
}
void QtWindow::set_always_on_top(bool on) {
    options_.always_on_top = on;
    if (on) {
        options_.always_on_bottom = false;
    }
    apply_flags();
}
void QtWindow::set_always_on_bottom(bool on) {
    options_.always_on_bottom = on;
    if (on) {
        options_.always_on_top = false;
    }
    apply_flags();
}
void QtWindow::set_skip_taskbar(bool on) {
    options_.skip_taskbar = on;
    apply_flags();
}
void QtWindow::set_shadow(bool on) {
    options_.shadow = on;
    apply_flags();
}
void QtWindow::set_effect(Effect effect) {
    effect_ = effect;
    apply_background();
    publish();
}
void QtWindow::set_background(Rgba colour) {
    background_ = colour;
    apply_background();
    publish();
}
void QtWindow::set_fullscreen(bool on) {
    if (!frame_ || on == frame_->isFullScreen()) {
        return;
    }
    if (on) {
        maximized_before_fullscreen_ = frame_->isMaximized();
        frame_->showFullScreen();
    } else {
        maximized_before_fullscreen_ ? frame_->showMaximized() : frame_->showNormal();
    }
    publish();
}
void QtWindow::set_memory_target_low(bool low) {
    // Qt 6.4 offers no memory-target switch for a page; the state is kept for those who ask.
    memory_low_ = low;
    publish();
}

void QtWindow::apply_flags() {
    if (!frame_) {
        return;
    }
    // A tool window is what keeps a window out of the task bar on X11 window managers.
    Qt::WindowFlags f = options_.skip_taskbar ? Qt::Tool : Qt::Window;
    if (!options_.decorations) {
        f |= Qt::FramelessWindowHint;
    }
    if (options_.always_on_top) {
        f |= Qt::WindowStaysOnTopHint;
    }
    if (options_.always_on_bottom) {
        f |= Qt::WindowStaysOnBottomHint;
    }
    if (!options_.shadow) {
        f |= Qt::NoDropShadowWindowHint;
    }
    if (options_.ignore_mouse) {
        f |= Qt::WindowTransparentForInput;
    }
    if (!options_.focus_on_click) {
        f |= Qt::WindowDoesNotAcceptFocus;
    }
    if (f == frame_->windowFlags()) {
        return;
    }
    // Changing the flags recreates the native window, which hides it.
    const bool was_visible = frame_->isVisible();
    frame_->setWindowFlags(f);
    if (was_visible) {
        frame_->show();
    }
    publish();
}

void QtWindow::apply_background() {
    if (!page_ || !frame_) {
        return;
    }
    Rgba c = background_;
    if (options_.transparent && effect_ != Effect::None && c.a == 0) {
        c = k_backdrop_tint;
    }
    page_->setBackgroundColor(colour_of(c));
    QPalette p = frame_->palette();
    p.setColor(QPalette::Window, colour_of(c));
    frame_->setPalette(p);
    frame_->setAutoFillBackground(!options_.transparent);
}

void QtWindow::apply_size_limits() {
    if (!frame_) {
        return;
    }
    if (!options_.resizable) {
        frame_->setFixedSize(to_pixels(options_.inner_size.width),
                             to_pixels(options_.inner_size.height));
        return;
    }
    frame_->setMaximumSize(QWIDGETSIZE_MAX, QWIDGETSIZE_MAX);
    if (options_.min_size) {
        frame_->setMinimumSize(static_cast<int>(options_.min_size->width),
                               static_cast<int>(options_.min_size->height));
    } else {
        frame_->setMinimumSize(0, 0);
    }
}

}  // namespace fw::qt
