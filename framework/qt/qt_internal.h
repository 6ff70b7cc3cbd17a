#pragma once
// Internals of the Qt backend shared by its files; nothing outside framework/qt includes this.
#include <QObject>
#include <QPointer>
#include <QString>
#include <QUrl>
#include <QWebEnginePage>
#include <QWebEngineUrlSchemeHandler>
#include <QWebEngineView>
#include <QWidget>
#include <atomic>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "framework/app.h"
#include "framework/webview.h"

class QWebEngineProfile;

namespace fw::qt {

class QtWindow;

// The one object a page reaches through the web channel. A call is posted by writing the
// property `post` ("id\nname\nargs"); the channel replies to no write, so every answer, as every
// event, goes out through message().
class PageBridge : public QObject {
    Q_OBJECT
    Q_PROPERTY(QString post READ post WRITE set_post NOTIFY posted)
  public:
    explicit PageBridge(QtWindow* owner) : owner_(owner) {}
    QString post() const { return {}; }
    void set_post(const QString& text);
  Q_SIGNALS:
    void message(const QString& text);
    // Never sent: the property holds nothing to follow, but the channel wants a signal for it.
    void posted();

  private:
    QtWindow* owner_;
};

// Serves the program's pages from memory.
class AppSchemeHandler : public QWebEngineUrlSchemeHandler {
    Q_OBJECT
  public:
    explicit AppSchemeHandler(App& app) : app_(app) {}
    void requestStarted(QWebEngineUrlRequestJob* job) override;

  private:
    App& app_;
};

// Serves local files inside the file scope.
class FileSchemeHandler : public QWebEngineUrlSchemeHandler {
    Q_OBJECT
  public:
    explicit FileSchemeHandler(App& app) : app_(app) {}
    void requestStarted(QWebEngineUrlRequestJob* job) override;

  private:
    App& app_;
};

// Watches a window's frame for the changes the state must follow.
class FrameWatcher : public QObject {
    Q_OBJECT
  public:
    FrameWatcher(QtWindow* owner, QObject* parent) : QObject(parent), owner_(owner) {}
    bool eventFilter(QObject* watched, QEvent* event) override;

  private:
    QtWindow* owner_;
};

// Adds the local files dropped onto a window to the file scope (a folder with what lies directly
// in it); the page still gets the drop.
class DropWatcher : public QObject {
    Q_OBJECT
  public:
    DropWatcher(App& app, QObject* parent) : QObject(parent), app_(app) {}
    bool eventFilter(QObject* watched, QEvent* event) override;

  private:
    App& app_;
};

// End-to-end tests answer the file dialogs through the folder named by $VYRE_TEST_DIALOGS: each
// dialog is appended to its "asked.jsonl" and takes the first answer of its kind from
// "answers.jsonl" ({"open": [paths] or null}, {"save": path or null}); with none it is
// cancelled, and nothing is shown. Without the variable there is no answer here.
struct ScriptedAnswer {
    std::optional<std::vector<std::string>> picked;  // none: cancelled
};
std::optional<ScriptedAnswer> scripted_dialog(const std::string& kind,
                                              const DialogOptions& options);

// Clears the kinds of framework/webview.h from the profile (qt_webview.cpp).
void clear_profile(QWebEngineProfile* profile, uint32_t kinds,
                   std::function<void(base::Status)> done);

class QtWindow;
// A child web view stacked over the window's page view (qt_webview.cpp).
base::Result<std::shared_ptr<WebViewBackend>> make_webview(App& app, QtWindow& parent,
                                                           const std::shared_ptr<WebView>& view);

class QtWindow final : public WindowBackend {
  public:
    QtWindow(App& app, QWebEngineProfile* profile, const WindowOptions& options, QWidget* owner);
    ~QtWindow() override;

    void attach(std::weak_ptr<Window> w) { window_ = std::move(w); }
    QWidget* frame() const { return frame_; }
    QWebEngineProfile* profile() const { return page_ ? page_->profile() : nullptr; }
    const std::string& label() const { return options_.label; }
    void publish();
    void load();
    void closed_by_user();
    void geometry_changed(bool moved);
    void activation_changed(bool active);
    // Hands a page's call to the application; its answer goes out through the bridge's message().
    void on_call(int id, const QString& name, const QString& args);

    void show() override;
    void hide() override;
    void minimize() override;
    void toggle_maximize() override;
    std::optional<Point> grab_pointer() override;
    void release_pointer() override;
    void set_ignore_mouse(bool on) override;
    void set_focus() override;
    void set_webview_focus() override;
    void center() override;
    void destroy() override;
    void set_title(const std::string& title) override;
    void set_position_physical(int32_t x, int32_t y) override;
    void set_size_physical(int32_t width, int32_t height) override;
    void set_position_logical(double x, double y) override;
    void set_size_logical(double width, double height) override;
    void set_min_size_logical(std::optional<Size> size) override;
    void set_resizable(bool on) override;
    void set_decorations(bool on) override;
    void set_always_on_top(bool on) override;
    void set_always_on_bottom(bool on) override;
    void set_skip_taskbar(bool on) override;
    void set_shadow(bool on) override;
    void set_effect(Effect effect) override;
    void set_background(Rgba colour) override;
    void set_memory_target_low(bool low) override;
    void load_page() override;
    void set_fullscreen(bool on) override;
    void emit(const std::string& name, const std::string& payload_json) override;

  private:
    void watch_drops();
    void watch_first_paint();
    void forget_scripts();
    void apply_flags();
    void apply_background();
    void apply_size_limits();
    double dpr() const;

    App& app_;
    WindowOptions options_;
    std::weak_ptr<Window> window_;
    QPointer<QWidget> frame_;
    QPointer<QWebEngineView> view_;
    QPointer<QWebEnginePage> page_;
    QPointer<PageBridge> bridge_;
    QPointer<FrameWatcher> watcher_;
    // Reports the pointer to the move and size loop while the loop holds it.
    QPointer<QObject> pointer_grab_;
    Effect effect_ = Effect::None;
    Rgba background_;
    bool memory_low_ = false;
    bool maximized_before_fullscreen_ = false;
    bool destroyed_ = false;
    bool first_paint_watched_ = false;
    bool page_loaded_ = false;
    // Bumped by every page load: answers meant for an earlier document are dropped.
    std::shared_ptr<std::atomic<uint64_t>> document_ = std::make_shared<std::atomic<uint64_t>>(0);
    // The page's address as the last call read it, and its text: the text is written again only
    // when the address differs.
    QUrl call_url_;
    std::string call_url_text_;
};

}  // namespace fw::qt
