/*
 * Stands in for a real window system so that tests can run a program without a screen. Windows,
 * dialogs, trays and message boxes become entries in one shared Records object, guarded by its
 * lock, which the functions at the end of the file read and script. A window operation passes
 * through HeadlessWindow::change, which logs it, alters the recorded state and publishes the
 * result to the Window. Page calls take the other direction: invoke posts them to the main queue,
 * and either run or wait must drain that queue before an answer can arrive.
 */
#include "framework/headless/headless.h"

#include <condition_variable>
#include <deque>
#include <sstream>
#include <thread>

#include "base/threads.h"
#include "framework/backend.h"
#include "framework/headless/webview.h"
#include "win/input.h"

namespace fw::headless {

namespace {

// State shared by the backend, its windows and the test functions. The mutex is not recursive, so
// code that holds it must not call change or one of the test functions that lock it again.
struct Records {
    std::mutex lock;
    std::condition_variable wake_cv;
    // Remembers a wake-up that comes while run is not waiting; a bare notify would be lost then.
    bool woken = false;
    bool quit = false;
    int code = 0;
    App* app = nullptr;
    std::vector<WindowRecord> windows;
    std::vector<EmittedEvent> events;
    std::optional<TrayOptions> tray;
    std::vector<MessageRecord> messages;
    std::vector<DialogRecord> dialogs;
    // Scripted dialog answers, used in the order they were queued. An entry that holds nullopt is
    // itself an answer: the dialog was dismissed.
    std::deque<std::optional<std::vector<std::string>>> open_answers;
    std::deque<std::optional<std::string>> save_answers;
    std::vector<uint32_t> clearings;
    bool hold_clearings = false;
    std::vector<std::function<void(base::Status)>> held_clearings;
    std::vector<Monitor> monitors{
        {"Headless 1", {0, 0, 1920, 1080}, {0, 0, 1920, 1032}, 1.0, true}};

    // Call with the lock held, and drop the pointer before releasing it: a new window appended to
    // the vector may move the records.
    WindowRecord* record(const std::string& label) {
        // The latest build of a label is the live one.
        for (auto it = windows.rbegin(); it != windows.rend(); ++it) {
            if (it->options.label == label) {
                return &*it;
            }
        }
        return nullptr;
    }
};

// Stream formatting keeps the change log short: 800.0 becomes "800" and 1.5 stays "1.5", where
// std::to_string would give "800.000000". It keeps six significant digits, which matters when a
// test compares the text of long fractions.
std::string text_of(double v) {
    std::ostringstream out;
    out << v;
    return out.str();
}

class HeadlessWindow final : public WindowBackend {
  public:
    HeadlessWindow(std::shared_ptr<Records> records, std::string label)
        : records_(std::move(records)), label_(std::move(label)) {}

    // A separate step because the Window is made from an already existing backend. The pointer is
    // weak so that the backend does not keep its own window alive.
    void attach(std::weak_ptr<Window> w) { window_ = std::move(w); }

    void show() override {
        change("show", [](WindowState& s) {
            s.visible = true;
            s.minimized = false;
        });
    }
    // Hiding, like minimizing, clears the focused flag in the state; the WindowBlurred event is
    // run from focus() when another window takes over.
    void hide() override {
        change("hide", [](WindowState& s) {
            s.visible = false;
            s.focused = false;
        });
    }
    void minimize() override {
        change("minimize", [](WindowState& s) {
            s.minimized = true;
            s.focused = false;
        });
    }
    void toggle_maximize() override {
        change("toggle_maximize", [](WindowState& s) { s.maximized = !s.maximized; });
    }
    // The pointer is where the stand-in's cursor is; the test moves it and lets the button go.
    std::optional<Point> grab_pointer() override {
        change("grab_pointer", nullptr);
        // Without a cursor position the grab starts at 0, 0 rather than failing.
        const auto p = win::get_cursor_pos().value_or(win::Point{});
        return Point{static_cast<double>(p.x), static_cast<double>(p.y)};
    }
    void release_pointer() override { change("release_pointer", nullptr); }
    void set_ignore_mouse(bool on) override { flag("set_ignore_mouse", on); }
    void set_focus() override { focus("set_focus"); }
    // Focus as the user or the initial build gives it; `what` empty records no change.
    void focus(const std::string& what);
    void set_webview_focus() override { change("set_webview_focus", nullptr); }
    void center() override;
    void destroy() override;
    void set_title(const std::string& title) override {
        change("set_title " + title, [&](WindowState& s) { s.title = title; });
    }
    void set_position_physical(int32_t x, int32_t y) override {
        change("set_position_physical " + std::to_string(x) + " " + std::to_string(y),
               [&](WindowState& s) { move_to(s, x, y); });
    }
    void set_size_physical(int32_t width, int32_t height) override {
        change("set_size_physical " + std::to_string(width) + " " + std::to_string(height),
               [&](WindowState& s) { resize_to(s, width, height); });
    }
    // Converts with the window's current scale factor and cuts the fraction towards zero: 10.5 at
    // scale 1.5 is 15.75 and becomes 15, and -10.5 becomes -15. The log keeps the logical numbers
    // the caller passed, the state holds the physical ones.
    void set_position_logical(double x, double y) override {
        change("set_position_logical " + text_of(x) + " " + text_of(y), [&](WindowState& s) {
            move_to(s, static_cast<int32_t>(x * s.scale_factor),
                    static_cast<int32_t>(y * s.scale_factor));
        });
    }
    void set_size_logical(double width, double height) override {
        change("set_size_logical " + text_of(width) + " " + text_of(height), [&](WindowState& s) {
            resize_to(s, static_cast<int32_t>(width * s.scale_factor),
                      static_cast<int32_t>(height * s.scale_factor));
        });
    }
    // Logged only: the minimum is not kept in the state, and the resize functions here do not
    // enforce it.
    void set_min_size_logical(std::optional<Size> size) override {
        change(size ? "set_min_size_logical " + text_of(size->width) + " " + text_of(size->height)
                    : std::string("set_min_size_logical none"),
               nullptr);
    }
    void set_resizable(bool on) override { flag("set_resizable", on); }
    void set_decorations(bool on) override { flag("set_decorations", on); }
    void set_always_on_top(bool on) override {
        change(std::string("set_always_on_top ") + (on ? "true" : "false"),
               [&](WindowState& s) { s.always_on_top = on; });
    }
    // Turning this on clears always_on_top; turning it off leaves that flag as it was, so it does
    // not bring back an earlier "on top".
    void set_always_on_bottom(bool on) override {
        // A window is kept above or below the others, not both.
        change(std::string("set_always_on_bottom ") + (on ? "true" : "false"),
               [&](WindowState& s) { s.always_on_top = s.always_on_top && !on; });
    }
    void set_skip_taskbar(bool on) override { flag("set_skip_taskbar", on); }
    void set_shadow(bool on) override { flag("set_shadow", on); }
    void set_effect(Effect effect) override {
        // Indexed by the enum's value, so the names must follow the order of Effect, and a new
        // effect needs its name here.
        static const char* k_names[] = {"none", "mica", "blur", "acrylic"};
        change(std::string("set_effect ") + k_names[static_cast<int>(effect)],
               [&](WindowState& s) { s.effect = effect; });
    }
    void set_background(Rgba c) override {
        change("set_background " + std::to_string(c.r) + " " + std::to_string(c.g) + " " +
                   std::to_string(c.b) + " " + std::to_string(c.a),
               [&](WindowState& s) { s.background = c; });
    }
    void set_fullscreen(bool on) override {
        change(std::string("set_fullscreen ") + (on ? "true" : "false"),
               [&](WindowState& s) { s.fullscreen = on; });
    }
    void set_memory_target_low(bool low) override {
        change(std::string("set_memory_target_low ") + (low ? "true" : "false"),
               [&](WindowState& s) { s.memory_low = low; });
    }
    void load_page() override {
        // The flag is not reset, so one window logs load_page at most once however often it is
        // asked.
        if (!page_loading_) {
            page_loading_ = true;
            change("load_page", nullptr);
        }
    }
    void emit(const std::string& name, const std::string& payload_json) override {
        // A payload that does not parse is recorded as a default Json value; the raw text is
        // stored beside it, so a test can still see what was sent.
        base::Json payload = base::parse_json(payload_json).value_or(base::Json());
        std::lock_guard g(records_->lock);
        WindowRecord* r = records_->record(label_);
        if (r && !r->state.destroyed) {
            records_->events.push_back({label_, name, std::move(payload), payload_json});
        }
    }

    // Applies one change to the record and publishes the new state; a destroyed window ignores
    // every change.
    void change(const std::string& what, const std::function<void(WindowState&)>& fn) {
        WindowState published;
        {
            std::lock_guard g(records_->lock);
            WindowRecord* r = records_->record(label_);
            if (!r || r->state.destroyed) {
                return;
            }
            if (!what.empty()) {
                r->changes.push_back(what);
            }
            if (fn) {
                fn(r->state);
            }
            published = r->state;
        }
        // Published from a copy after the lock is released, so that code reached from publish can
        // read the records. Nothing is published once the Window object is gone.
        if (auto w = window_.lock()) {
            w->publish(published);
        }
    }

  private:
    // For switches that the recorded state does not model: a test sees them in the change log and
    // nowhere else.
    void flag(const char* what, bool on) {
        change(std::string(what) + (on ? " true" : " false"), nullptr);
    }
    // A headless window has no frame, so the inner and outer positions are the same point;
    // resize_to does likewise for the sizes.
    static void move_to(WindowState& s, int32_t x, int32_t y) {
        s.outer_physical.x = x;
        s.outer_physical.y = y;
        s.inner_position_physical = {static_cast<double>(x), static_cast<double>(y)};
    }
    static void resize_to(WindowState& s, int32_t width, int32_t height) {
        s.outer_physical.width = width;
        s.outer_physical.height = height;
        s.inner_physical = {static_cast<double>(width), static_cast<double>(height)};
    }

    std::shared_ptr<Records> records_;
    std::string label_;
    std::weak_ptr<Window> window_;
    bool page_loading_ = false;
};

class HeadlessBackend final : public AppBackend {
  public:
    HeadlessBackend() : records_(std::make_shared<Records>()) {}
    // Windows share ownership of the records and may outlive the backend. Clearing the pointer
    // makes their later focus and destroy calls skip the app.
    ~HeadlessBackend() override {
        std::lock_guard g(records_->lock);
        records_->app = nullptr;
    }

    base::Status start(App& app) override {
        {
            std::lock_guard g(records_->lock);
            records_->app = &app;
        }
        // The thread that calls start becomes the main thread, so the later draining of the queue
        // belongs on it.
        base::mark_main_thread();
        // The waker stays registered with the base library and may be called after this backend is
        // gone; the weak pointer turns such a call into nothing.
        std::weak_ptr<Records> weak = records_;
        base::set_main_waker([weak] {
            if (auto r = weak.lock()) {
                std::lock_guard g(r->lock);
                r->woken = true;
                r->wake_cv.notify_all();
            }
        });
        return {};
    }

    // Builds the backend, then the Window around it, then links them back. An explicit position
    // wins over centring. An 800 by 600 window centred on the default monitor, whose work area is
    // 1920 by 1032, lands at 560, 216.
    base::Result<std::shared_ptr<Window>> create_window(App&, const WindowOptions& o) override {
        auto backend = std::make_shared<HeadlessWindow>(records_, o.label);
        auto w = Window::make(o.label, backend);
        backend->attach(w);
        WindowState s;
        {
            std::lock_guard g(records_->lock);
            const Monitor& m = records_->monitors.front();
            s.scale_factor = m.scale_factor;
            s.visible = o.visible;
            s.title = o.title;
            s.always_on_top = o.always_on_top;
            s.outer_physical.width = static_cast<int32_t>(o.inner_size.width * s.scale_factor);
            s.outer_physical.height = static_cast<int32_t>(o.inner_size.height * s.scale_factor);
            if (o.position) {
                s.outer_physical.x = static_cast<int32_t>(o.position->x * s.scale_factor);
                s.outer_physical.y = static_cast<int32_t>(o.position->y * s.scale_factor);
            } else if (o.center) {
                s.outer_physical.x =
                    m.work_area.x + (m.work_area.width - s.outer_physical.width) / 2;
                s.outer_physical.y =
                    m.work_area.y + (m.work_area.height - s.outer_physical.height) / 2;
            }
            s.inner_position_physical = {static_cast<double>(s.outer_physical.x),
                                         static_cast<double>(s.outer_physical.y)};
            s.inner_physical = {static_cast<double>(s.outer_physical.width),
                                static_cast<double>(s.outer_physical.height)};
            s.background = o.transparent ? Rgba{0, 0, 0, 0} : Rgba{255, 255, 255, 255};
            // The record has to be in place before focus runs, because change looks the window up
            // by its label and does nothing when it finds none.
            records_->windows.push_back({o, {}, s});
        }
        w->publish(s);
        // Takes focus from the other windows and runs the blur and focus events before
        // create_window returns. A window built hidden does not take focus, even when the options
        // ask for it, since focusing also makes a window visible.
        if (o.visible && o.focused) {
            backend->focus("");
        }
        return w;
    }

    base::Result<std::shared_ptr<WebViewBackend>> create_webview(
        App& app, Window&, const std::shared_ptr<WebView>& view) override {
        return make_headless_webview(view, app);
    }

    void clear_browsing_data(App&, uint32_t kinds,
                             std::function<void(base::Status)> done) override {
        {
            std::lock_guard g(records_->lock);
            records_->clearings.push_back(kinds);
            // The request is logged either way. While holding is on, its callback waits for
            // release_clearings, which lets a test look at the program in the middle of a
            // clearing.
            if (records_->hold_clearings) {
                records_->held_clearings.push_back(std::move(done));
                return;
            }
        }
        done({});
    }

    // Drains first and checks for quit afterwards, so work queued before a quit still runs before
    // the code is returned. The queue is drained without the lock, since its tasks use the
    // records.
    int run(App&) override {
        for (;;) {
            base::drain_main_queue();
            std::unique_lock g(records_->lock);
            if (records_->quit) {
                // Reset so that a later run on the same backend does not end at once.
                records_->quit = false;
                return records_->code;
            }
            // A task posted between the drain and this wait has already set woken, so the wait
            // returns immediately and the next round drains it.
            records_->wake_cv.wait(g, [&] { return records_->woken || records_->quit; });
            records_->woken = false;
        }
    }

    // If called more than once before run notices, the last code is the one returned.
    void quit(int code) override {
        std::lock_guard g(records_->lock);
        records_->quit = true;
        records_->code = code;
        records_->wake_cv.notify_all();
    }

    base::Status set_tray(App&, const TrayOptions& options) override {
        std::lock_guard g(records_->lock);
        records_->tray = options;
        return {};
    }

    void message_box(const std::string& text, const std::string& caption, MessageKind kind,
                     std::function<void()> done) override {
        {
            std::lock_guard g(records_->lock);
            records_->messages.push_back({text, caption, kind});
        }
        // Answers at once, as if the user had closed the box immediately, and outside the lock so
        // that the callback may open another one.
        done();
    }

    void open_dialog(const DialogOptions& options,
                     std::function<void(std::optional<std::vector<std::string>>)> done) override {
        // Stays nullopt when no answer is queued, so an unscripted dialog looks like one the user
        // dismissed.
        std::optional<std::vector<std::string>> answer;
        {
            std::lock_guard g(records_->lock);
            records_->dialogs.push_back({"open", options});
            if (!records_->open_answers.empty()) {
                answer = std::move(records_->open_answers.front());
                records_->open_answers.pop_front();
            }
        }
        done(std::move(answer));
    }

    void save_dialog(const DialogOptions& options,
                     std::function<void(std::optional<std::string>)> done) override {
        std::optional<std::string> answer;
        {
            std::lock_guard g(records_->lock);
            records_->dialogs.push_back({"save", options});
            if (!records_->save_answers.empty()) {
                answer = std::move(records_->save_answers.front());
                records_->save_answers.pop_front();
            }
        }
        done(std::move(answer));
    }

    std::vector<Monitor> monitors() const override {
        std::lock_guard g(records_->lock);
        return records_->monitors;
    }

    std::shared_ptr<Records> records_;
};

HeadlessBackend& backend_of(App& app) {
    auto* b = dynamic_cast<HeadlessBackend*>(&app.backend());
    if (!b) {
        std::abort();  // a test linked the wrong backend
    }
    return *b;
}

Records& records(App& app) {
    return *backend_of(app).records_;
}

// Moves focus in order: the other windows lose the flag, each of them gets its WindowBlurred
// event, and only then is this window marked and its WindowFocused run. With A focused, focusing B
// therefore lets the blur handler for A run while neither window is focused.
void HeadlessWindow::focus(const std::string& what) {
    // Labels are collected first and the events run after the lock is released, because handlers
    // may call back into windows and records.
    std::vector<std::string> blurred;
    App* app = nullptr;
    {
        std::lock_guard g(records_->lock);
        app = records_->app;
        for (auto& r : records_->windows) {
            if (r.options.label != label_ && r.state.focused && !r.state.destroyed) {
                r.state.focused = false;
                blurred.push_back(r.options.label);
            }
        }
    }
    if (app) {
        for (const auto& label : blurred) {
            if (auto w = app->window(label)) {
                std::lock_guard g(records_->lock);
                if (auto* r = records_->record(label)) {
                    w->publish(r->state);
                }
            }
            app->run_event({RunEventKind::WindowBlurred, label, 0});
        }
    }
    // Focusing also shows and restores the window, so a hidden or minimized one becomes visible.
    change(what, [](WindowState& s) {
        s.focused = true;
        s.visible = true;
        s.minimized = false;
    });
    if (app) {
        app->run_event({RunEventKind::WindowFocused, label_, 0});
    }
}

void HeadlessWindow::center() {
    Monitor m;
    {
        std::lock_guard g(records_->lock);
        // Copied beforehand because change takes the same lock. The first monitor is used,
        // whichever one the window is on.
        m = records_->monitors.front();
    }
    change("center", [&](WindowState& s) {
        move_to(s, m.work_area.x + (m.work_area.width - s.outer_physical.width) / 2,
                m.work_area.y + (m.work_area.height - s.outer_physical.height) / 2);
    });
}

// Marks the record first, then has the app forget the label, then runs the event. The record stays
// in the list, so a test can still inspect the closed window and its changes.
void HeadlessWindow::destroy() {
    change("destroy", [](WindowState& s) {
        s.destroyed = true;
        s.visible = false;
        s.focused = false;
    });
    App* app = nullptr;
    {
        std::lock_guard g(records_->lock);
        app = records_->app;
    }
    if (app) {
        app->forget_window(label_);
        app->run_event({RunEventKind::WindowDestroyed, label_, 0});
    }
}

}  // namespace

// Lets the answer callback made in invoke append to a PendingCall. Nothing is overwritten: a call
// answered twice reports 2 from answers(), while answer() still gives the first.
struct PendingAccess {
    static void add(PendingCall& c, Answer a) {
        std::lock_guard g(c.lock_);
        c.answers_.push_back(std::move(a));
    }
};

bool PendingCall::answered() const {
    std::lock_guard g(lock_);
    return !answers_.empty();
}

std::optional<Answer> PendingCall::answer() const {
    std::lock_guard g(lock_);
    if (answers_.empty()) {
        return std::nullopt;
    }
    return answers_.front();
}

int PendingCall::answers() const {
    std::lock_guard g(lock_);
    return static_cast<int>(answers_.size());
}

// A snapshot in build order that includes destroyed windows; a label built twice appears twice.
std::vector<WindowRecord> windows(App& app) {
    Records& r = records(app);
    std::lock_guard g(r.lock);
    return r.windows;
}

// The copy may describe a destroyed window; check its state before taking the label as open.
std::optional<WindowRecord> window(App& app, const std::string& label) {
    Records& r = records(app);
    std::lock_guard g(r.lock);
    if (auto* w = r.record(label)) {
        return *w;
    }
    return std::nullopt;
}

std::vector<uint32_t> clearings(App& app) {
    Records& r = records(app);
    std::lock_guard g(r.lock);
    return r.clearings;
}

// Turning the hold off affects later requests only; callbacks already held wait for
// release_clearings.
void hold_clearings(App& app, bool hold) {
    Records& r = records(app);
    std::lock_guard g(r.lock);
    r.hold_clearings = hold;
}

void release_clearings(App& app) {
    std::vector<std::function<void(base::Status)>> held;
    {
        Records& r = records(app);
        std::lock_guard g(r.lock);
        // Taken out under the lock and called without it, so a callback may start another
        // clearing. If holding is still on, that one is held for the next release.
        held.swap(r.held_clearings);
    }
    for (auto& done : held) {
        done({});
    }
}

std::vector<EmittedEvent> events(App& app) {
    Records& r = records(app);
    std::lock_guard g(r.lock);
    return r.events;
}

void clear_events(App& app) {
    Records& r = records(app);
    std::lock_guard g(r.lock);
    r.events.clear();
}

std::optional<TrayOptions> tray(App& app) {
    Records& r = records(app);
    std::lock_guard g(r.lock);
    return r.tray;
}

std::vector<MessageRecord> message_boxes(App& app) {
    Records& r = records(app);
    std::lock_guard g(r.lock);
    return r.messages;
}

std::vector<DialogRecord> dialogs(App& app) {
    Records& r = records(app);
    std::lock_guard g(r.lock);
    return r.dialogs;
}

// Queues the call and returns before it is handled. The callback shares ownership of the pending
// call, so an answer that comes after the test has let go of it still has somewhere to go. The app
// itself is held by plain pointer and must live until the queue is drained.
std::shared_ptr<PendingCall> invoke(App& app, const std::string& name, const std::string& args_json,
                                    const std::string& label, const std::string& url) {
    auto pending = std::make_shared<PendingCall>();
    PageCall c{name, args_json, label, url, [pending](bool ok, std::string body) {
                   PendingAccess::add(*pending, {ok, std::move(body)});
               }};
    // The view label comes from the window's latest record; for an unknown label the field keeps
    // its default.
    if (auto w = window(app, label)) {
        c.view = w->options.webview_label;
    }
    App* target = &app;
    base::post_to_main([target, c = std::move(c)]() mutable { target->handle_call(std::move(c)); });
    return pending;
}

// Drains the main queue itself, so a test needs no running loop but has to call this on the main
// thread. The queue is drained and the answer checked before the time is, so even a ceiling of 0
// gets one try. A long task can overrun the ceiling, since time is checked only between drains.
std::optional<Answer> wait(const PendingCall& call, std::chrono::milliseconds ceiling) {
    const auto until = std::chrono::steady_clock::now() + ceiling;
    for (;;) {
        base::drain_main_queue();
        if (auto a = call.answer()) {
            return a;
        }
        if (std::chrono::steady_clock::now() > until) {
            return std::nullopt;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
}

Answer call(App& app, const std::string& name, const std::string& args_json,
            const std::string& label, const std::string& url) {
    auto pending = invoke(app, name, args_json, label, url);
    // A timeout comes back in the same form as a refused call, told apart only by the text "no
    // answer"; use invoke and wait to distinguish them.
    return wait(*pending).value_or(Answer{false, "no answer"});
}

void answer_next_open(App& app, std::optional<std::vector<std::string>> picked) {
    Records& r = records(app);
    std::lock_guard g(r.lock);
    r.open_answers.push_back(std::move(picked));
}

void answer_next_save(App& app, std::optional<std::string> picked) {
    Records& r = records(app);
    std::lock_guard g(r.lock);
    r.save_answers.push_back(std::move(picked));
}

void click_tray_item(App& app, const std::string& item_id) {
    // Works on a copy, so the lock is free while the handler runs and the handler may replace the
    // tray. It runs directly in this call, not through the main queue.
    std::optional<TrayOptions> t = tray(app);
    if (t && t->on_menu) {
        t->on_menu(app, item_id);
    }
}

void click_tray_icon(App& app, const TrayEvent& event) {
    std::optional<TrayOptions> t = tray(app);
    if (t && t->on_icon) {
        t->on_icon(app, event);
    }
}

void move_pointer(App& app, const std::string& label, int32_t x, int32_t y) {
    if (auto w = app.window(label)) {
        // Takes effect at the next drain, not on return. The task owns a reference to the window,
        // so the object lasts until then.
        base::post_to_main([w, x, y] { w->pointer_moved(x, y); });
    }
}

void release_pointer(App& app, const std::string& label) {
    if (auto w = app.window(label)) {
        base::post_to_main([w] { w->pointer_released(); });
    }
}

void focus_window(App& app, const std::string& label) {
    if (auto w = app.window(label)) {
        w->set_focus();
    }
}

// Acts as the window's close button. With prevent_close the program just gets the event and the
// window stays until the program destroys it; otherwise it is destroyed here. An unknown label
// does nothing.
void close_by_user(App& app, const std::string& label) {
    auto w = app.window(label);
    auto record = window(app, label);
    if (!w || !record) {
        return;
    }
    if (record->options.prevent_close) {
        app.run_event({RunEventKind::WindowCloseRequested, label, 0});
    } else {
        w->destroy();
    }
}

// Pass at least one monitor: create_window and center() read the first entry without checking.
// Windows already built keep their position and scale.
void set_monitors(App& app, std::vector<Monitor> monitors) {
    Records& r = records(app);
    std::lock_guard g(r.lock);
    r.monitors = std::move(monitors);
}

// Changes the factor alone; the physical size and position stay. Later logical calls use it: at
// scale 2, a logical size of 400 by 300 becomes 800 by 600 physical.
void set_scale_factor(App& app, const std::string& label, double scale) {
    auto w = app.window(label);
    if (!w) {
        return;
    }
    // The cast is unchecked and relies on the window having been built by HeadlessBackend.
    static_cast<HeadlessWindow&>(w->backend())
        .change("scale_factor " + text_of(scale), [&](WindowState& s) { s.scale_factor = scale; });
}

}  // namespace fw::headless

namespace fw {

// Linking this definition is what selects the headless backend for a program; the test functions
// above abort when the app runs on another one.
std::unique_ptr<AppBackend> make_backend() {
    return std::make_unique<headless::HeadlessBackend>();
}

}  // namespace fw
