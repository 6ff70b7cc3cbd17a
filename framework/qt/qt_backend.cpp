// The Qt 6 WebEngine backend: one QApplication, one profile for every window of the program,
// the program's pages and local files served through two URL schemes of our own.
#include <QApplication>
#include <QBuffer>
#include <QFile>
#include <QFileDialog>
#include <QIcon>
#include <QImage>
#include <QMenu>
#include <QMessageBox>
#include <QPainter>
#include <QPixmap>
#include <QScreen>
#include <QSystemTrayIcon>
#include <QTimer>
#include <QWebEngineProfile>
#include <QWebEngineUrlRequestJob>
#include <QWebEngineUrlScheme>
#include <atomic>
#include <cstdlib>
#include <mutex>

#include "base/threads.h"
#include "framework/backend.h"
#include "framework/qt/engine_switches.h"
#include "framework/qt/qt_internal.h"
#include "framework/qt/qt_requests.h"
#include "framework/serve.h"
#include "win/monitors.h"

namespace fw::qt {

namespace {

// An unset variable and an empty one both come back as an empty string. Callers that must tell the
// two apart use getenv themselves.
std::string env(const char* name) {
    const char* v = std::getenv(name);
    return v ? std::string(v) : std::string();
}

// Cuts the parameters off a content type, since the reply takes the bare type: "text/html;
// charset=utf-8" gives "text/html". Without a semicolon find returns npos and substr keeps the
// whole string.
QByteArray mime_only(const std::string& content_type) {
    return QByteArray::fromStdString(content_type.substr(0, content_type.find(';')));
}

// The QImage constructor only wraps the icon's bytes, with rows of width * 4 bytes. The copy gives
// the result its own pixels, so it may outlive the icon. The caller must have checked that the
// buffer has the full size.
QImage image_of(const Icon& icon) {
    QImage img(icon.rgba.data(), icon.width, icon.height, icon.width * 4, QImage::Format_RGBA8888);
    return img.copy();
}

// Uses the given pixels only when both sides are positive and the buffer holds exactly four bytes
// a pixel: a 16 by 16 icon needs 1024 bytes. The product is computed in size_t, so large sides do
// not overflow an int. Anything else gets the drawn icon below.
QIcon tray_icon(const std::optional<Icon>& icon) {
    if (icon && icon->width > 0 && icon->height > 0 &&
        icon->rgba.size() == static_cast<size_t>(icon->width) * icon->height * 4) {
        return QIcon(QPixmap::fromImage(image_of(*icon)));
    }
    // A program without an icon still gets a visible tray entry.
    QPixmap p(32, 32);
    p.fill(Qt::transparent);
    QPainter painter(&p);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setBrush(QColor(90, 110, 250));
    painter.setPen(Qt::NoPen);
    painter.drawRoundedRect(2, 2, 28, 28, 7, 7);
    return QIcon(p);
}

QStringList name_filters(const std::vector<FileFilter>& filters) {
    QStringList out;
    for (const auto& f : filters) {
        QStringList globs;
        for (const auto& e : f.extensions) {
            globs << QString::fromStdString(e == "*" ? "*" : "*." + e);
        }
        out << QString::fromStdString(f.name) + " (" + globs.join(' ') + ")";
    }
    return out;
}

}  // namespace

// Answers a GET for one of the program's own pages. An empty initiator is let through, since Qt
// leaves it empty for a load no web content started, such as the window's first page. Each path
// ends in exactly one fail or reply.
void AppSchemeHandler::requestStarted(QWebEngineUrlRequestJob* job) {
    const QUrl url = job->requestUrl();
    // As for local files: a page of another origin (a web page in a child view) gets nothing.
    const QString initiator = job->initiator().toString().toLower();
    if (job->requestMethod() != "GET" || url.host() != QStringLiteral("localhost") ||
        (!initiator.isEmpty() && initiator.toStdString() != app_.own_origin())) {
        job->fail(QWebEngineUrlRequestJob::RequestDenied);
        return;
    }
    // The path is passed on still percent-encoded, so decoding is left to serve_app_request.
    auto served = serve_app_request(app_.context(), url.path(QUrl::FullyEncoded).toStdString());
    if (!served) {
        job->fail(QWebEngineUrlRequestJob::UrlNotFound);
        return;
    }
    // The engine reads the device after this method has returned, so the buffer lives on the heap
    // with its own copy of the bytes and goes when the job is destroyed.
    auto* buffer = new QBuffer();
    buffer->setData(QByteArray::fromStdString(served->bytes));
    buffer->open(QIODevice::ReadOnly);
    QObject::connect(job, &QObject::destroyed, buffer, &QObject::deleteLater);
    job->reply(mime_only(served->content_type), buffer);
}

// Answers a GET for a local file that the program's file scope allows. Unlike the page handler
// above, it makes no exception for an empty initiator: the origin must match the program's own.
void FileSchemeHandler::requestStarted(QWebEngineUrlRequestJob* job) {
    const QUrl url = job->requestUrl();
    // Only the program's own pages may load local files, whatever page a window shows.
    const std::string initiator = job->initiator().toString().toLower().toStdString();
    if (job->requestMethod() != "GET" || url.host() != QStringLiteral("localhost") ||
        initiator != app_.own_origin()) {
        job->fail(QWebEngineUrlRequestJob::RequestDenied);
        return;
    }
    // Starts as Denied, so a refusal that sets no reason is answered as a denial and not as a
    // missing file.
    FileRefusal why = FileRefusal::Denied;
    auto real = app_.file_scope().resolve(url.path(QUrl::FullyEncoded).toStdString(), &why);
    if (!real) {
        job->fail(why == FileRefusal::NotFound ? QWebEngineUrlRequestJob::UrlNotFound
                                               : QWebEngineUrlRequestJob::RequestDenied);
        return;
    }
    // The file itself is the reply's device, so its content is not first read into memory here.
    // The path opened is the one resolve returned, not the one from the URL.
    auto* file = new QFile(QString::fromStdString(real->string()));
    if (!file->open(QIODevice::ReadOnly)) {
        // No job owns the file yet at this point, so it is deleted by hand. From the connect below
        // on, the job's end frees it.
        delete file;
        job->fail(QWebEngineUrlRequestJob::RequestFailed);
        return;
    }
    QObject::connect(job, &QObject::destroyed, file, &QObject::deleteLater);
    job->reply(mime_only(content_type_for(real->string())), file);
}

// Owns the Qt application, the shared profile, both scheme handlers and the tray. start() must
// succeed before the other methods are used, since they need the application, the waker or the
// profile it creates. The windows are only watched through QPointers, as they may be destroyed
// earlier.
class QtBackend final : public AppBackend {
  public:
    // The waker goes first, because its function holds the raw waker_ pointer, which dies with the
    // application. The tray goes before the menu it refers to, and the handlers go after the
    // profile that calls them. If start() returned early the pointers are still null, and deleting
    // null does nothing.
    ~QtBackend() override {
        base::set_main_waker(nullptr);
        delete tray_;
        delete tray_menu_;
        // Pages before their profile, the profile before the application.
        for (auto& w : windows_) {
            // A window destroyed earlier has turned its QPointer null, so it is not deleted twice.
            delete w.data();
        }
        delete profile_;
        delete app_handler_;
        delete file_handler_;
        delete qapp_;
    }

    // The order of steps matters: environment first, then the schemes, then the application, then
    // the profile that starts the engine, and last what hangs on that profile. Qt wants custom
    // schemes registered before the application object exists.
    base::Status start(App& app) override {
        const AppContext& ctx = app.context();
        // Checked before anything global is touched. With equal names the two handlers would
        // compete for one scheme.
        if (ctx.scheme.empty() || ctx.scheme == k_file_scheme) {
            return base::err("The program's page scheme must be set and differ from \"" +
                             std::string(k_file_scheme) + "\".");
        }
        configure_engine(ctx);
        register_scheme(ctx.scheme);
        register_scheme(k_file_scheme);

        // Kept in a member because argv_ points into its characters for as long as the application
        // lives.
        program_name_ = ctx.identity.package_name.empty() ? "vyre" : ctx.identity.package_name;
        argv_[0] = program_name_.data();
        qapp_ = new QApplication(argc_, argv_);
        // Closing the last window must not end a program that may live on in the tray; the loop
        // ends through quit().
        QApplication::setQuitOnLastWindowClosed(false);
        QApplication::setApplicationName(QString::fromStdString(ctx.identity.product_name));
        QApplication::setApplicationVersion(QString::fromStdString(ctx.identity.version));
        // An icon whose pixels do not fit its size is replaced here too by the one tray_icon
        // draws.
        if (ctx.default_icon) {
            QApplication::setWindowIcon(tray_icon(ctx.default_icon));
        }

        // start() must therefore run on the thread that will later run the event loop.
        base::mark_main_thread();
        // The receiver of the queued drains. It belongs to the application object, so it is freed
        // with it and calls made to it run on the main thread.
        waker_ = new QObject(qapp_);
        // Shared by the waker and the queued calls, so the flag lives until the last of them is
        // gone.
        auto pending = std::make_shared<std::atomic<bool>>(false);
        QObject* raw = waker_;
        base::set_main_waker([raw, pending] {
            // One queued drain at a time is enough: it runs everything posted before it starts.
            if (!pending->exchange(true)) {
                QMetaObject::invokeMethod(
                    raw,
                    [pending] {
                        // Cleared before the drain, not after it: a task posted while the drain
                        // runs then finds false and queues another drain. Cleared afterwards, such
                        // a task could be left waiting for the next post.
                        pending->store(false);
                        base::drain_main_queue();
                    },
                    Qt::QueuedConnection);
            }
        });

        // Names both the profile and its folders. Changing the identifier makes the program start
        // with empty storage, since the old data stays under the old name.
        const std::string storage =
            ctx.identity.identifier.empty() ? program_name_ : ctx.identity.identifier;
        // A profile with a name keeps its data on disk; one made without a name would hold it in
        // memory only.
        profile_ = new QWebEngineProfile(QString::fromStdString(storage));
        // The first profile started the engine, which has read its debugging address and its
        // switches by now, and its helper processes have started with the heap bound: the
        // programs this one starts get the switches and settings they were given.
        ::unsetenv("QTWEBENGINE_REMOTE_DEBUGGING");
        // An optional keeps "not set" apart from "set to nothing", so the variable is either put
        // back exactly or removed.
        if (given_flags_) {
            ::setenv("QTWEBENGINE_CHROMIUM_FLAGS", given_flags_->c_str(), 1);
        } else {
            ::unsetenv("QTWEBENGINE_CHROMIUM_FLAGS");
        }
        // Restored in the same way as the switches.
        if (given_tunables_) {
            ::setenv("GLIBC_TUNABLES", given_tunables_->c_str(), 1);
        } else {
            ::unsetenv("GLIBC_TUNABLES");
        }
        // Without this variable the profile keeps Qt's own default folders. With "/data" and the
        // storage name "demo" the paths become "/data/demo/WebView" and "/data/demo/WebCache".
        const std::string local = env("LOCALAPPDATA");
        if (!local.empty()) {
            // Beside, not inside, the program's data folder, which pages may read through the
            // file protocol.
            profile_->setPersistentStoragePath(
                QString::fromStdString(local + "/" + storage + "/WebView"));
            profile_->setCachePath(QString::fromStdString(local + "/" + storage + "/WebCache"));
        }
        // Installing a handler does not hand it over to the profile, so the destructor deletes
        // both. They must be in place before the first window loads a page.
        app_handler_ = new AppSchemeHandler(app);
        file_handler_ = new FileSchemeHandler(app);
        profile_->installUrlSchemeHandler(QByteArray::fromStdString(ctx.scheme), app_handler_);
        profile_->installUrlSchemeHandler(k_file_scheme, file_handler_);
        watch_downloads(profile_);

        // Fills the list once before any window exists; the three signals below keep it current.
        // In each of them the list is renewed before the windows are told, so a window that asks
        // in response gets the new screens.
        update_monitors();
        // A change of screens reaches the windows as Windows tells them: WM_DISPLAYCHANGE.
        QObject::connect(qapp_, &QGuiApplication::screenAdded, qapp_, [this] {
            update_monitors();
            win::screens_changed();
        });
        QObject::connect(qapp_, &QGuiApplication::screenRemoved, qapp_, [this] {
            update_monitors();
            win::screens_changed();
        });
        QObject::connect(qapp_, &QGuiApplication::primaryScreenChanged, qapp_, [this] {
            update_monitors();
            win::screens_changed();
        });
        return {};
    }

    // The native window is made first, because the Window is built around it. attach() then ties
    // it back to that Window, and the page is loaded last, when both sides are connected and the
    // frame is listed for the destructor.
    base::Result<std::shared_ptr<Window>> create_window(App& app,
                                                        const WindowOptions& options) override {
        QWidget* owner = nullptr;
        if (!options.owner.empty()) {
            // An owner label that matches no open window is not an error: the window is made
            // without an owner.
            if (auto o = app.window(options.owner)) {
                // The cast relies on this backend being the one that made the window, since it
                // makes no other kind than QtWindow.
                owner = static_cast<QtWindow&>(o->backend()).frame();
            }
        }
        auto backend = std::make_shared<QtWindow>(app, profile_, options, owner);
        auto w = Window::make(options.label, backend);
        backend->attach(w);
        windows_.push_back(backend->frame());
        // Drops the entries of destroyed windows on each creation, so the list does not grow with
        // every window ever opened.
        std::erase_if(windows_, [](const QPointer<QWidget>& p) { return p.isNull(); });
        backend->load();
        return w;
    }

    base::Result<std::shared_ptr<WebViewBackend>> create_webview(
        App& app, Window& parent, const std::shared_ptr<WebView>& view) override {
        return make_webview(app, static_cast<QtWindow&>(parent.backend()), view);
    }

    void clear_browsing_data(App&, uint32_t kinds,
                             std::function<void(base::Status)> done) override {
        clear_profile(profile_, kinds, std::move(done));
    }

    // Blocks until quit() is called and returns its code.
    int run(App&) override {
        // Tasks posted before start() set the waker queued no drain of their own. This one runs
        // them as soon as the loop turns.
        QTimer::singleShot(0, waker_, [] { base::drain_main_queue(); });
        return QApplication::exec();
    }

    void quit(int code) override { QCoreApplication::exit(code); }

    // Replaces the whole tray entry, icon and menu, on each call. The old tray goes before the old
    // menu because it still points to it.
    base::Status set_tray(App& app, const TrayOptions& options) override {
        delete tray_;
        delete tray_menu_;
        tray_menu_ = new QMenu();
        for (const auto& item : options.menu) {
            if (item.separator) {
                tray_menu_->addSeparator();
                continue;
            }
            QAction* a = tray_menu_->addAction(QString::fromStdString(item.label));
            a->setEnabled(item.enabled);
            // The id and the callback are copied into the connection, since the options are only
            // borrowed for this call. The app is held by reference and must outlive the tray.
            const std::string id = item.id;
            auto on_menu = options.on_menu;
            QObject::connect(a, &QAction::triggered, a, [&app, id, on_menu] {
                if (on_menu) {
                    on_menu(app, id);
                }
            });
        }
        tray_ = new QSystemTrayIcon(tray_icon(options.icon));
        tray_->setToolTip(QString::fromStdString(options.tooltip));
        tray_->setContextMenu(tray_menu_);
        auto on_icon = options.on_icon;
        const bool menu_on_left = options.menu_on_left_click;
        // A raw pointer is enough: the connection ends with the tray, which is deleted before its
        // menu both here and in the destructor.
        QMenu* menu = tray_menu_;
        QObject::connect(tray_, &QSystemTrayIcon::activated, tray_,
                         [&app, on_icon, menu_on_left, menu](QSystemTrayIcon::ActivationReason r) {
                             TrayEvent e;
                             // What a case does not set keeps the defaults of TrayEvent. A right
                             // click opens no menu here, because Qt shows the context menu set
                             // above by itself.
                             switch (r) {
                                 case QSystemTrayIcon::DoubleClick:
                                     e.kind = TrayEventKind::DoubleClick;
                                     break;
                                 case QSystemTrayIcon::Context:
                                     e.button = MouseButton::Right;
                                     break;
                                 case QSystemTrayIcon::MiddleClick:
                                     e.button = MouseButton::Middle;
                                     break;
                                 default:
                                     if (menu_on_left) {
                                         // popup returns at once, so the callback below runs while
                                         // the menu is still open.
                                         menu->popup(QCursor::pos());
                                     }
                                     break;
                             }
                             if (on_icon) {
                                 on_icon(app, e);
                             }
                         });
        // Without a tray host (a bare X server) the icon stays registered and appears once a
        // host starts; Qt re-announces it then.
        tray_->show();
        return {};
    }

    // Returns at once; the callback runs when the box is closed, by its button or otherwise. It is
    // called without a check, so it must hold a function.
    void message_box(const std::string& text, const std::string& caption, MessageKind kind,
                     std::function<void()> done) override {
        const QMessageBox::Icon icon = kind == MessageKind::Error     ? QMessageBox::Critical
                                       : kind == MessageKind::Warning ? QMessageBox::Warning
                                                                      : QMessageBox::Information;
        auto* box = new QMessageBox(icon, QString::fromStdString(caption),
                                    QString::fromStdString(text), QMessageBox::Ok);
        // Qt would otherwise guess the format and could render markup found in the message.
        box->setTextFormat(Qt::PlainText);
        box->setAttribute(Qt::WA_DeleteOnClose);
        QObject::connect(box, &QMessageBox::finished, box, [done = std::move(done)] { done(); });
        box->show();
    }

    // Shows the dialog without blocking and reports later: the chosen paths, or nullopt when the
    // user cancels. A scripted answer skips the dialog and calls back before this method returns.
    void open_dialog(const DialogOptions& options,
                     std::function<void(std::optional<std::vector<std::string>>)> done) override {
        if (auto scripted = scripted_dialog("open", options)) {
            done(std::move(scripted->picked));
            return;
        }
        QFileDialog* d = make_dialog(options);
        d->setAcceptMode(QFileDialog::AcceptOpen);
        // A request for a directory wins over one for several files, so both together pick a
        // single directory.
        d->setFileMode(options.directory  ? QFileDialog::Directory
                       : options.multiple ? QFileDialog::ExistingFiles
                                          : QFileDialog::ExistingFile);
        QObject::connect(d, &QFileDialog::finished, d, [d, done = std::move(done)](int result) {
            if (result != QDialog::Accepted) {
                done(std::nullopt);
                return;
            }
            std::vector<std::string> picked;
            for (const QString& f : d->selectedFiles()) {
                picked.push_back(f.toStdString());
            }
            done(std::move(picked));
        });
        d->open();
    }

    // Works like open_dialog but reports one path. Of a scripted answer only the first path
    // counts, and an empty list is treated as a cancel.
    void save_dialog(const DialogOptions& options,
                     std::function<void(std::optional<std::string>)> done) override {
        if (auto scripted = scripted_dialog("save", options)) {
            done(scripted->picked && !scripted->picked->empty()
                     ? std::optional<std::string>(scripted->picked->front())
                     : std::nullopt);
            return;
        }
        QFileDialog* d = make_dialog(options);
        d->setAcceptMode(QFileDialog::AcceptSave);
        // Allows a name that does not exist yet, which the modes for opening would refuse.
        d->setFileMode(QFileDialog::AnyFile);
        QObject::connect(d, &QFileDialog::finished, d, [d, done = std::move(done)](int result) {
            const QStringList files = d->selectedFiles();
            if (result != QDialog::Accepted || files.isEmpty()) {
                done(std::nullopt);
                return;
            }
            done(files.front().toStdString());
        });
        d->open();
    }

    // Returns a copy made under the lock, so a caller on another thread never sees the list while
    // it is being replaced.
    std::vector<Monitor> monitors() const override {
        std::lock_guard g(monitor_lock_);
        return monitors_;
    }

  private:
    static constexpr const char* k_file_scheme = "asset";

    // Prepares the environment the engine reads as it starts. The user's values are saved before
    // they are overwritten, and start() puts them back once the engine is up.
    void configure_engine(const AppContext& ctx) {
        if (const char* given = std::getenv("QTWEBENGINE_CHROMIUM_FLAGS")) {
            given_flags_ = given;
        }
        std::string flags = given_flags_.value_or("");
        // The user's switches stand first, with a space only when there are some: "--foo" becomes
        // "--foo --process-per-site" and so on.
        flags += (flags.empty() ? "" : " ") + std::string(k_engine_flags);
        // The program's own tuning of the script engine yields to the user's.
        if (!ctx.script_flags.empty() && flags.find("--js-flags") == std::string::npos) {
            flags += " --js-flags=" + ctx.script_flags;
        }
        // Chromium's sandbox cannot run as root; the scripts that run us as root say so.
        if (env("VYRE_NO_SANDBOX") == "1") {
            flags += " --no-sandbox";
            ::setenv("QTWEBENGINE_DISABLE_SANDBOX", "1", 1);
        }
        ::setenv("QTWEBENGINE_CHROMIUM_FLAGS", flags.c_str(), 1);
        // The engine's processes take the heap bound as they start; the programs this one starts
        // later get the C library's settings they were given (below, once the engine is up).
        if (const char* given = std::getenv("GLIBC_TUNABLES")) {
            given_tunables_ = given;
        }
        ::setenv("GLIBC_TUNABLES", engine_heap_tunables(std::getenv("GLIBC_TUNABLES")).c_str(), 1);
        // Remote debugging only on the loopback and only when our own switch asks for it.
        ::unsetenv("QTWEBENGINE_REMOTE_DEBUGGING");
        // The switch is for this process alone: a program it starts must not try the same port.
        const std::string port = env("VYRE_REMOTE_DEBUG_PORT");
        ::unsetenv("VYRE_REMOTE_DEBUG_PORT");
        if (!port.empty()) {
            char* end = nullptr;
            const long p = std::strtol(port.c_str(), &end, 10);
            if (end && *end == '\0' && p > 0 && p < 65536) {
                ::setenv("QTWEBENGINE_REMOTE_DEBUGGING", ("127.0.0.1:" + std::to_string(p)).c_str(),
                         1);
            }
        }
    }

    // With the Host syntax a URL has a host and no port, which is what lets the handlers compare
    // the host with "localhost".
    static void register_scheme(const std::string& name) {
        QWebEngineUrlScheme s(QByteArray::fromStdString(name));
        s.setSyntax(QWebEngineUrlScheme::Syntax::Host);
        s.setDefaultPort(QWebEngineUrlScheme::PortUnspecified);
        // Secure, so pages are a secure context and media from the file scheme is not mixed
        // content. Nothing more: no file:// access, no CORS (replies cannot carry its headers
        // in Qt 6.4, and same-origin module scripts load without it), and the policy applies.
        s.setFlags(QWebEngineUrlScheme::SecureScheme);
        QWebEngineUrlScheme::registerScheme(s);
    }

    QFileDialog* make_dialog(const DialogOptions& o) {
        auto* d = new QFileDialog(nullptr, QString::fromStdString(o.title),
                                  QString::fromStdString(o.default_path));
        // The dialog deletes itself after closing. That deletion is deferred, so the handlers of
        // finished can still read the selected files.
        d->setAttribute(Qt::WA_DeleteOnClose);
        const QStringList filters = name_filters(o.filters);
        if (!filters.isEmpty()) {
            d->setNameFilters(filters);
        }
        return d;
    }

    // Qt gives screen sizes in logical pixels; multiplied by the ratio they become physical ones:
    // 1280 by 720 at 1.5 gives 1920 by 1080.
    void update_monitors() {
        std::vector<Monitor> list;
        QScreen* primary = QGuiApplication::primaryScreen();
        for (QScreen* s : QGuiApplication::screens()) {
            const double r = s->devicePixelRatio();
            auto phys = [r](const QRect& g) {
                return Rect{static_cast<int32_t>(g.x() * r), static_cast<int32_t>(g.y() * r),
                            static_cast<int32_t>(g.width() * r),
                            static_cast<int32_t>(g.height() * r)};
            };
            list.push_back({s->name().toStdString(), phys(s->geometry()),
                            phys(s->availableGeometry()), r, s == primary});
        }
        // The list is built before the lock is taken, so readers wait only for the move.
        std::lock_guard g(monitor_lock_);
        monitors_ = std::move(list);
    }

    // Must not change once the application exists, since argv_[0] points into it.
    std::string program_name_;
    // Both hold the user's values as found at the start, and are empty when the variable was not
    // set.
    std::optional<std::string> given_flags_;
    std::optional<std::string> given_tunables_;
    // Members and not locals, because QApplication keeps referring to argc and argv all its life.
    // The second entry is the closing null.
    int argc_ = 1;
    char* argv_[2] = {nullptr, nullptr};
    QApplication* qapp_ = nullptr;
    QObject* waker_ = nullptr;
    QWebEngineProfile* profile_ = nullptr;
    AppSchemeHandler* app_handler_ = nullptr;
    FileSchemeHandler* file_handler_ = nullptr;
    QSystemTrayIcon* tray_ = nullptr;
    QMenu* tray_menu_ = nullptr;
    // Each entry turns null by itself when its window is destroyed.
    std::vector<QPointer<QWidget>> windows_;
    // Mutable so that the const monitors() can take it.
    mutable std::mutex monitor_lock_;
    std::vector<Monitor> monitors_;
};

}  // namespace fw::qt

namespace fw {

// Creates the object only; Qt and the engine are untouched until start().
std::unique_ptr<AppBackend> make_backend() {
    return std::make_unique<qt::QtBackend>();
}

}  // namespace fw
