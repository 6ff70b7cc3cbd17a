/*
 * Plays the page engine behind a WebView without loading or drawing anything. Each request from
 * the program is kept as one text line, and requests that would change what an engine reports also
 * alter a single WebViewState, which is then published to the view. The functions after the class
 * find the backend by window label to read or clear the lines or set the state, or they call the
 * view's handler in the page's place.
 */
#include <cstdio>
#include <mutex>

#include "framework/headless/webview.h"

namespace fw::headless {

namespace {

// "%g" drops trailing zeros, so 80.0 is written "80" and 1.5 stays "1.5"; beyond six significant
// digits it rounds, so 1234567 becomes "1.23457e+06".
std::string number(double v) {
    char buf[32];
    std::snprintf(buf, sizeof buf, "%g", v);
    return buf;
}

class HeadlessWebView final : public WebViewBackend {
  public:
    HeadlessWebView(App& app, const std::shared_ptr<WebView>& view) : app_(app), view_(view) {
        state_ = view->state();
        // Both on is where every view starts: only a view made otherwise is told.
        const WebViewOptions& o = view->options();
        if (!o.save_passwords || !o.autofill) {
            set_form_saving(o.save_passwords, o.autofill);
        }
        // A view made with an address gets the same line as a later navigate call; an empty
        // address or about:blank leaves none.
        if (state_.url != "about:blank" && !state_.url.empty()) {
            record("navigate " + state_.url);
        }
        publish();
    }

    // The line is kept even when webview_may_load turns the address down; the state then keeps its
    // old url and nothing is published.
    void navigate(const std::string& url) override {
        record("navigate " + url);
        if (webview_may_load(app_, url)) {
            state_.url = url;
            publish();
        }
    }
    void reload() override { record("reload"); }
    void stop() override { record("stop"); }
    void back() override { record("back"); }
    void forward() override { record("forward"); }
    void set_bounds(const LogicalRect& b) override {
        record("set_bounds " + number(b.x) + " " + number(b.y) + " " + number(b.width) + " " +
               number(b.height));
    }
    void show() override {
        record("show");
        state_.visible = true;
        publish();
    }
    void hide() override {
        record("hide");
        state_.visible = false;
        publish();
    }
    void focus() override { record("focus"); }
    void set_zoom(double factor) override {
        record("set_zoom " + number(factor));
        state_.zoom = factor;
        publish();
    }
    void set_muted(bool muted) override {
        record(std::string("set_muted ") + (muted ? "1" : "0"));
        state_.muted = muted;
        publish();
    }
    void set_form_saving(bool passwords, bool autofill) override {
        record(std::string("set_form_saving ") + (passwords ? "1 " : "0 ") +
               (autofill ? "1" : "0"));
    }
    // Completes at once on the calling thread. The state goes out before done runs, so the
    // callback finds it already published; with suspend_takes_ off, both say false.
    void suspend(std::function<void(bool)> done) override {
        record("suspend");
        state_.suspended = suspend_takes_;
        publish();
        done(suspend_takes_);
    }
    void resume() override {
        record("resume");
        state_.suspended = false;
        publish();
    }
    void find() override { record("find"); }
    void print() override { record("print"); }
    void open_devtools() override { record("open_devtools"); }
    void close() override {
        record("close");
        state_.closed = true;
        state_.visible = false;
        publish();
        // Comes last, after the closed state is out; no member is touched once this call has been
        // made.
        forget_closed_webviews(app_);
    }

    std::vector<std::string> calls() const {
        std::lock_guard g(lock_);
        return calls_;
    }
    void clear() {
        std::lock_guard g(lock_);
        calls_.clear();
    }
    void set_state(const WebViewState& s) {
        // Only close() may change the closed flag: a state passed in with closed=false does not
        // reopen a closed view.
        const bool closed = state_.closed;
        state_ = s;
        state_.closed = closed;
        publish();
    }
    void set_suspend_takes(bool on) { suspend_takes_ = on; }

  private:
    void record(std::string line) {
        std::lock_guard g(lock_);
        calls_.push_back(std::move(line));
    }
    // Does nothing once the view is gone; the weak pointer keeps this backend from prolonging the
    // view's life.
    void publish() {
        if (auto v = view_.lock()) {
            v->publish(state_);
        }
    }

    App& app_;
    std::weak_ptr<WebView> view_;
    WebViewState state_;
    bool suspend_takes_ = true;
    // Guards calls_ alone; state_ and suspend_takes_ are used without it.
    mutable std::mutex lock_;
    std::vector<std::string> calls_;
};

// Null both for an unknown label and for a view with another kind of backend; the callers then do
// nothing or return an empty list.
HeadlessWebView* backend_of(App& app, const std::string& label) {
    auto v = find_webview(app, label);
    return v ? dynamic_cast<HeadlessWebView*>(v->backend()) : nullptr;
}

}  // namespace

std::shared_ptr<WebViewBackend> make_headless_webview(const std::shared_ptr<WebView>& view,
                                                      App& app) {
    return std::make_shared<HeadlessWebView>(app, view);
}

std::vector<std::string> view_calls(App& app, const std::string& label) {
    auto* b = backend_of(app, label);
    return b ? b->calls() : std::vector<std::string>{};
}

void clear_view_calls(App& app, const std::string& label) {
    if (auto* b = backend_of(app, label)) {
        b->clear();
    }
}

bool raise(App& app, const std::string& label,
           const std::function<void(const WebViewHandler&)>& fn) {
    auto v = find_webview(app, label);
    if (!v) {
        return false;
    }
    fn(v->handler());
    return true;
}

void set_view_state(App& app, const std::string& label, const WebViewState& state) {
    if (auto* b = backend_of(app, label)) {
        b->set_state(state);
    }
}

void set_suspend_takes(App& app, const std::string& label, bool takes) {
    if (auto* b = backend_of(app, label)) {
        b->set_suspend_takes(takes);
    }
}

}  // namespace fw::headless
