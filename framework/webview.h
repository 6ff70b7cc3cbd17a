#pragma once
// Child web views: labelled views stacked over a window's own page view, showing outside pages.
// They get no bridge and no channel, never load the program's own scheme or the local-file
// scheme, and share the program's one profile. Every change may be made from any thread and is
// posted to the main thread; queries answer from the last state the main thread published. The
// handler's callbacks run on the main thread.
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "base/result.h"
#include "framework/app.h"

namespace fw {

// What a page asks to be allowed; kinds the engine has and this list lacks are Other.
enum class PermissionKind {
    Microphone,
    Camera,
    Geolocation,
    Notifications,
    Sensors,
    ClipboardRead,
    Downloads,
    Files,
    Autoplay,
    Fonts,
    Midi,
    Windows,
    Other
};

// How a view's document load ended.
enum class LoadEnd { Succeeded, Failed, Cancelled };

// The events of a view's pages. Each may be left empty.
struct WebViewHandler {
    // A main-frame navigation is about to start; false cancels it.
    std::function<bool(const std::string& url)> navigation_requested;
    // Loading started (nullopt) or ended.
    std::function<void(std::optional<LoadEnd> end)> loading_changed;
    std::function<void(const std::string& url)> url_changed;
    std::function<void(const std::string& title)> title_changed;
    std::function<void(const std::string& icon_url)> icon_changed;
    std::function<void(bool audible)> audible_changed;
    // The page's process ended or hung.
    std::function<void()> crashed;
    // Answer once, on the main thread; an unanswered request is denied when the view goes.
    std::function<void(PermissionKind kind, const std::string& origin,
                       std::function<void(bool allow)> answer)>
        permission_requested;
    // The load was refused already: the user is never offered to go on.
    std::function<void(const std::string& url)> certificate_error;
    std::function<void(bool on)> fullscreen_changed;
    // Nothing is opened; the handler decides what to do with the address.
    std::function<void(const std::string& url, bool background)> new_window_requested;
    // The page's script closed its window.
    std::function<void()> close_requested;
    std::function<void(double zoom)> zoom_changed;
    // A key press while the view has the focus, as a Windows virtual key with its modifiers;
    // true keeps it from the page.
    std::function<bool(uint32_t virtual_key, bool ctrl, bool shift, bool alt)> accelerator;
};

struct LogicalRect {
    double x = 0;
    double y = 0;
    double width = 1;
    double height = 1;
};

struct WebViewOptions {
    std::string label;  // e.g. "tab-3"; unique among windows and views
    std::string url = "about:blank";
    LogicalRect bounds;
    bool visible = true;
    // Whether its pages may have their passwords saved and their forms filled in, from the first.
    bool save_passwords = true;
    bool autofill = true;
    // Run in every document of the view before the page's own scripts, all frames, main world.
    std::vector<std::string> document_scripts;
    WebViewHandler handler;
};

// What the main thread last published about a view.
struct WebViewState {
    std::string url;
    std::string title;
    bool can_back = false;
    bool can_forward = false;
    double zoom = 1.0;
    bool visible = false;
    bool muted = false;
    bool suspended = false;
    bool closed = false;
};

class WebViewBackend;

class WebView {
  public:
    WebView(std::string window, WebViewOptions options);
    const std::string& label() const { return options_.label; }
    // The window it is stacked in.
    const std::string& window() const { return window_; }

    void navigate(std::string url);
    void reload();
    void stop();
    void back();
    void forward();
    void set_bounds(LogicalRect bounds);
    void show();
    void hide();
    void focus();
    void set_zoom(double factor);
    void set_muted(bool muted);
    // Whether the view's pages may have their passwords saved and their forms filled in.
    void set_form_saving(bool passwords, bool autofill);
    // Freezes the page; done(true) when the engine took the state.
    void suspend(std::function<void(bool)> done);
    void resume();
    // Opens the view's find bar over the page, searching as the user types.
    void find();
    // The print dialog for the page.
    void print();
    // The engine's developer tools for the page, in a window of their own.
    void open_devtools();
    // Removes the view from its window and from the program's views.
    void close();

    WebViewState state() const;

    // Used by backends on the main thread.
    void attach(std::shared_ptr<WebViewBackend> backend) { backend_ = std::move(backend); }
    void publish(const WebViewState& s);
    const WebViewHandler& handler() const { return options_.handler; }
    const WebViewOptions& options() const { return options_; }
    WebViewBackend* backend() const { return backend_.get(); }

  private:
    void post(std::function<void(WebViewBackend&)> fn);

    std::string window_;
    WebViewOptions options_;
    std::shared_ptr<WebViewBackend> backend_;
    mutable std::mutex lock_;
    WebViewState state_;
};

// The primitives a backend provides; main thread only.
class WebViewBackend {
  public:
    virtual ~WebViewBackend() = default;
    virtual void navigate(const std::string& url) = 0;
    virtual void reload() = 0;
    virtual void stop() = 0;
    virtual void back() = 0;
    virtual void forward() = 0;
    virtual void set_bounds(const LogicalRect& bounds) = 0;
    virtual void show() = 0;
    virtual void hide() = 0;
    virtual void focus() = 0;
    virtual void set_zoom(double factor) = 0;
    virtual void set_muted(bool muted) = 0;
    virtual void set_form_saving(bool passwords, bool autofill) = 0;
    virtual void suspend(std::function<void(bool)> done) = 0;
    virtual void resume() = 0;
    virtual void close() = 0;
    virtual void find() = 0;
    virtual void print() = 0;
    virtual void open_devtools() = 0;
};

// Stacks a new view over the window's page view; from any thread (a caller off the main thread
// waits). The label must be free among the program's windows and views.
base::Result<std::shared_ptr<WebView>> add_webview(App& app, const std::string& window,
                                                   WebViewOptions options);
std::shared_ptr<WebView> find_webview(App& app, const std::string& label);
std::vector<std::shared_ptr<WebView>> webviews(App& app);
// Used by backends once a view has published itself closed.
void forget_closed_webviews(App& app);

// What the program's one profile can be cleared of. Visited links are the engine's browsing
// history; its download list and saved form data are the program's own or not kept at all.
enum BrowsingData : uint32_t {
    k_clear_cookies = 1,        // cookies and every kind of site storage
    k_clear_cache = 2,          // the HTTP cache
    k_clear_visited_links = 4,  // the links the engine draws as visited
};
// Clears the kinds from the profile that every page view and child view shares, on the main
// thread; done(status) runs exactly once, on the main thread, when the engine took the requests.
void clear_browsing_data(App& app, uint32_t kinds, std::function<void(base::Status)> done);

// Whether the engine saves passwords and fills in forms at all; where it does not, a view's
// set_form_saving is kept but changes nothing.
bool form_saving_available(const App& app);

// The colour scheme pages are asked for. The engine fixes it at its start: a change while the
// program runs is refused with its reason.
enum class ColorScheme { System, Light, Dark };
base::Status set_pages_color_scheme(App& app, ColorScheme scheme);

// Whether a view may be sent to this address: the program's own scheme and the local-file
// scheme are refused, whatever their case.
bool webview_may_load(const App& app, const std::string& url);

}  // namespace fw
