/*
 * Passes calls on a child web view to the main thread and keeps a snapshot of the view that can be
 * read without going there. Each change becomes a closure that post() sends to the view's backend;
 * the backend reports back through publish(), and state() copies what it stored. add_webview()
 * checks a request, has the app's backend create the engine side, attaches it and then enters the
 * view in a shared table that the lookup functions read. The table's lock is taken before a view's
 * own lock, and new code must keep that order.
 */
#include "framework/webview.h"

#include <algorithm>
#include <future>
#include <utility>

#include "base/threads.h"
#include "base/unbuilt.h"
#include "base/utf.h"
#include "framework/backend.h"

namespace fw {

// lock guards views. A closed view can stay listed until forget_closed_webviews() runs, so readers
// filter on state().closed.
struct WebViewTable {
    std::mutex lock;
    std::vector<std::shared_ptr<WebView>> views;
};

// WebViewTable is defined in this source file, so it has to be made here; the shared_ptr remembers
// how to delete it for holders that see only a declaration.
std::shared_ptr<WebViewTable> make_webview_table() {
    return std::make_shared<WebViewTable>();
}

WebViewTable& AppBackend::webview_table() {
    return *webviews_;
}

void AppBackend::clear_browsing_data(App&, uint32_t, std::function<void(base::Status)> done) {
    done(base::not_available_yet("Clearing browsing data"));
}

base::Result<std::shared_ptr<WebViewBackend>> AppBackend::create_webview(
    App&, Window&, const std::shared_ptr<WebView>&) {
    return base::not_available_yet("Child web views");
}

WebView::WebView(std::string window, WebViewOptions options)
    : window_(std::move(window)), options_(std::move(options)) {
    // Seeds the snapshot so that state() gives the requested address and visibility before the
    // backend's first publish().
    state_.url = options_.url;
    state_.visible = options_.visible;
}

// Without a backend, before attach(), the change is dropped silently. The task holds its own
// reference to the backend, so the backend outlives the view if the task is still queued.
void WebView::post(std::function<void(WebViewBackend&)> fn) {
    std::shared_ptr<WebViewBackend> b = backend_;
    if (!b) {
        return;
    }
    base::post_to_main([b, fn = std::move(fn)] { fn(*b); });
}

void WebView::navigate(std::string url) {
    post([url = std::move(url)](WebViewBackend& b) { b.navigate(url); });
}
void WebView::reload() {
    post([](WebViewBackend& b) { b.reload(); });
}
void WebView::stop() {
    post([](WebViewBackend& b) { b.stop(); });
}
void WebView::back() {
    post([](WebViewBackend& b) { b.back(); });
}
void WebView::forward() {
    post([](WebViewBackend& b) { b.forward(); });
}
void WebView::set_bounds(LogicalRect bounds) {
    // A size of 0 by -5 becomes 1 by 1; the position is passed on as given.
    bounds.width = std::max(bounds.width, 1.0);
    bounds.height = std::max(bounds.height, 1.0);
    post([bounds](WebViewBackend& b) { b.set_bounds(bounds); });
}
void WebView::show() {
    post([](WebViewBackend& b) { b.show(); });
}
void WebView::hide() {
    post([](WebViewBackend& b) { b.hide(); });
}
void WebView::focus() {
    post([](WebViewBackend& b) { b.focus(); });
}
void WebView::set_zoom(double factor) {
    post([factor](WebViewBackend& b) { b.set_zoom(factor); });
}
void WebView::set_muted(bool muted) {
    post([muted](WebViewBackend& b) { b.set_muted(muted); });
}
void WebView::set_form_saving(bool passwords, bool autofill) {
    post([passwords, autofill](WebViewBackend& b) { b.set_form_saving(passwords, autofill); });
}
// post() would drop the request when no backend is attached and done would not be called, so that
// case answers false here, on the caller's thread, before returning.
void WebView::suspend(std::function<void(bool)> done) {
    if (!backend_) {
        done(false);
        return;
    }
    post([done = std::move(done)](WebViewBackend& b) { b.suspend(done); });
}
void WebView::resume() {
    post([](WebViewBackend& b) { b.resume(); });
}
void WebView::find() {
    post([](WebViewBackend& b) { b.find(); });
}
void WebView::print() {
    post([](WebViewBackend& b) { b.print(); });
}
void WebView::open_devtools() {
    post([](WebViewBackend& b) { b.open_devtools(); });
}
void WebView::close() {
    post([](WebViewBackend& b) { b.close(); });
}

WebViewState WebView::state() const {
    std::lock_guard g(lock_);
    return state_;
}

// Replaces the whole snapshot, so the caller must fill in every field: one left at its default,
// closed included, overwrites the earlier value.
void WebView::publish(const WebViewState& s) {
    std::lock_guard g(lock_);
    state_ = s;
}

namespace {

// Windows and views share one set of labels. find_webview() skips closed views, so a closed view's
// label is free again even before the table is swept.
bool label_taken(App& app, const std::string& label) {
    return app.window(label) != nullptr || find_webview(app, label) != nullptr;
}

}  // namespace

base::Result<std::shared_ptr<WebView>> add_webview(App& app, const std::string& window,
                                                   WebViewOptions options) {
    using R = base::Result<std::shared_ptr<WebView>>;
    // Off the main thread the function posts itself there and blocks for the result. Capturing app
    // by reference works because this frame waits, but the caller must not hold a lock the main
    // thread needs, or both stall.
    if (!base::on_main_thread()) {
        auto done = std::make_shared<std::promise<R>>();
        auto answer = done->get_future();
        base::post_to_main([&app, window, done, options = std::move(options)]() mutable {
            done->set_value(add_webview(app, window, std::move(options)));
        });
        return answer.get();
    }
    if (!valid_label(options.label)) {
        return base::err("A web view label must be 1 to 128 letters, digits or - / : _, not \"" +
                         options.label + "\".");
    }
    if (label_taken(app, options.label)) {
        return base::err("A window or web view labelled \"" + options.label + "\" already exists.");
    }
    auto parent = app.window(window);
    if (!parent || parent->is_destroyed()) {
        return base::err("The window \"" + window + "\" does not exist.");
    }
    // A refused address is not an error: the view is still made, and both its options and its
    // first state say about:blank.
    if (!webview_may_load(app, options.url)) {
        options.url = "about:blank";
    }
    options.bounds.width = std::max(options.bounds.width, 1.0);
    options.bounds.height = std::max(options.bounds.height, 1.0);
    std::shared_ptr<WebView> view =
        base::main_thread_owned(new WebView(window, std::move(options)));
    auto made = app.backend().create_webview(app, *parent, view);
    // On failure the view has not entered the table, so the label stays available for another try.
    if (!made) {
        return base::err(made.error());
    }
    // Attached before the table lists it, so a view found by label already has a backend to post
    // to.
    view->attach(std::move(*made));
    WebViewTable& t = app.backend().webview_table();
    std::lock_guard g(t.lock);
    t.views.push_back(view);
    return view;
}

std::shared_ptr<WebView> find_webview(App& app, const std::string& label) {
    WebViewTable& t = app.backend().webview_table();
    std::lock_guard g(t.lock);
    for (const auto& v : t.views) {
        if (v->label() == label && !v->state().closed) {
            return v;
        }
    }
    return nullptr;
}

std::vector<std::shared_ptr<WebView>> webviews(App& app) {
    WebViewTable& t = app.backend().webview_table();
    std::lock_guard g(t.lock);
    // The copy lets callers loop without the table's lock; a view in it may close in the meantime.
    std::vector<std::shared_ptr<WebView>> out;
    for (const auto& v : t.views) {
        if (!v->state().closed) {
            out.push_back(v);
        }
    }
    return out;
}

void forget_closed_webviews(App& app) {
    WebViewTable& t = app.backend().webview_table();
    std::lock_guard g(t.lock);
    std::erase_if(t.views, [](const std::shared_ptr<WebView>& v) { return v->state().closed; });
}

void clear_browsing_data(App& app, uint32_t kinds, std::function<void(base::Status)> done) {
    // The task keeps a plain pointer, so the App must still exist when it runs.
    App* a = &app;
    base::post_to_main([a, kinds, done = std::move(done)]() mutable {
        a->backend().clear_browsing_data(*a, kinds, std::move(done));
    });
}

bool form_saving_available(const App&) {
    // Qt WebEngine 6.4 has neither password saving nor form autofill.
    return false;
}

base::Status set_pages_color_scheme(App&, ColorScheme) {
    // Qt WebEngine 6.4 reads the preferred scheme from the system once, at the engine's start.
    return base::err(
        "The web engine cannot change the colour scheme it asks of pages while it runs.");
}

bool webview_may_load(const App& app, const std::string& url) {
    const std::string lower = base::to_lower(url);
    const size_t colon = lower.find(':');
    if (colon == std::string::npos) {
        return true;
    }
    const std::string scheme = lower.substr(0, colon);
    // The local-file scheme is the Qt backend's "asset"; the headless one has none.
    return scheme != base::to_lower(app.context().scheme) && scheme != "asset";
}

}  // namespace fw
