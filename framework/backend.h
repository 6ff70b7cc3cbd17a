#pragma once
// What a backend (Qt or headless) provides to the shared framework logic. Every call is made on
// the main thread unless it says otherwise. The program picks a backend by what it links: both
// framework/qt and framework/headless define make_backend().
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "base/result.h"
#include "framework/app.h"

namespace fw {

class WebView;
class WebViewBackend;
struct WebViewTable;  // framework/webview.cpp
std::shared_ptr<WebViewTable> make_webview_table();

class AppBackend {
  public:
    virtual ~AppBackend() = default;

    // Process-wide set-up once the App exists and before any window: engine switches, schemes,
    // the event loop object, the main-thread waker.
    virtual base::Status start(App& app) = 0;
    // Builds the native window and its Window; the caller registers it.
    virtual base::Result<std::shared_ptr<Window>> create_window(App& app,
                                                                const WindowOptions& options) = 0;
    // Runs the event loop until quit(); returns the code given to quit.
    virtual int run(App& app) = 0;
    virtual void quit(int code) = 0;
    // Releases what must not outlive the process (called before an immediate exit).
    virtual void shutdown() {}

    virtual base::Status set_tray(App& app, const TrayOptions& options) = 0;
    virtual void message_box(const std::string& text, const std::string& caption, MessageKind kind,
                             std::function<void()> done) = 0;
    virtual void open_dialog(const DialogOptions& options,
                             std::function<void(std::optional<std::vector<std::string>>)> done) = 0;
    virtual void save_dialog(const DialogOptions& options,
                             std::function<void(std::optional<std::string>)> done) = 0;
    // May be called from any thread.
    virtual std::vector<Monitor> monitors() const = 0;

    // A child view stacked over the parent's page view (framework/webview.h); a backend without
    // them answers that they are not available.
    virtual base::Result<std::shared_ptr<WebViewBackend>> create_webview(
        App& app, Window& parent, const std::shared_ptr<WebView>& view);
    // Clears the kinds (framework/webview.h) from the program's one profile; done runs once.
    virtual void clear_browsing_data(App& app, uint32_t kinds,
                                     std::function<void(base::Status)> done);
    // The program's child views, kept with the backend so they end with the application.
    WebViewTable& webview_table();

  private:
    std::shared_ptr<WebViewTable> webviews_ = make_webview_table();
};

std::unique_ptr<AppBackend> make_backend();

}  // namespace fw
