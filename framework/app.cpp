/*
 * Implements the application object, its builder and the one-time answer to a page's command.
 * AppBuilder::build creates the App, claims the single-instance channel, starts the backend and
 * runs the set-up step; AppBuilder::run then drives the event loop. Calls from pages enter at
 * handle_call, which picks a built-in or the program's invoke handler, and the answer returns
 * through a Responder. Work for the backend is posted to the main thread from elsewhere, usually
 * with a weak reference to alive_ that tells whether the App still exists. lock_ guards the window
 * list, and loop_state_ records whether an exit was asked.
 */
#include "framework/app.h"

#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <future>
#include <stdexcept>

#include "base/threads.h"
#include "framework/backend.h"
#include "framework/instance.h"

namespace fw {

namespace {

constexpr const char* k_dropped = "The command ended without an answer.";

// Changes only A to Z, independent of the locale, and leaves other bytes as they are.
std::string lower_ascii(std::string s) {
    for (char& c : s) {
        if (c >= 'A' && c <= 'Z') {
            c = static_cast<char>(c - 'A' + 'a');
        }
    }
    return s;
}

// "<scheme>://<host[:port]>" of an address; the address itself when it has no authority
// ("about:blank", "data:..."), which then never equals the program's origin.
std::string origin_of(const std::string& url) {
    const size_t sep = url.find("://");
    if (sep == std::string::npos) {
        return url;
    }
    const size_t end = url.find_first_of("/?#", sep + 3);
    return lower_ascii(url.substr(0, end));
}

std::vector<std::string> own_command_line() {
    std::ifstream in("/proc/self/cmdline", std::ios::binary);
    std::vector<std::string> argv;
    std::string arg;
    // The kernel ends each argument with a NUL byte, so splitting on it keeps spaces and empty
    // arguments intact.
    while (std::getline(in, arg, '\0')) {
        argv.push_back(arg);
    }
    return argv;
}

}  // namespace

// ---- Responder

struct Responder::State {
    std::mutex lock;
    bool answered = false;
    std::function<void(bool, std::string)> deliver;
    // Runs when the last Responder copy goes away. No other copy can be answering by then, so the
    // flag is read without the lock.
    ~State() {
        if (!answered && deliver) {
            deliver(false, k_dropped);
        }
    }
    // Claims the right to answer: the first caller gets true and later ones get false. The lock is
    // released before deliver is called, so a callback that asks answered() does not block on it.
    bool take() {
        std::lock_guard g(lock);
        if (answered) {
            return false;
        }
        answered = true;
        return true;
    }
};

Responder::Responder(std::function<void(bool ok, std::string body)> deliver)
    : state_(std::make_shared<State>()) {
    state_->deliver = std::move(deliver);
}

void Responder::resolve(const base::Json& value) const {
    if (state_->take() && state_->deliver) {
        state_->deliver(true, base::dump_compact(value));
    }
}

void Responder::resolve_json_text(std::string json) const {
    if (state_->take() && state_->deliver) {
        state_->deliver(true, std::move(json));
    }
}

void Responder::reject(std::string text) const {
    if (state_->take() && state_->deliver) {
        state_->deliver(false, std::move(text));
    }
}

bool Responder::answered() const {
    std::lock_guard g(state_->lock);
    return state_->answered;
}

// ---- App

App::App(AppContext ctx, std::unique_ptr<AppBackend> backend)
    : ctx_(std::move(ctx)), backend_(std::move(backend)), scope_(ctx_.file_scope) {}

// Posted work holds weak references to alive_. It is the last member declared and so the first
// destroyed, which makes those references expire before the backend and the file scope go.
App::~App() {
    *alive_ = false;
    instance_server_.reset();
    {
        std::lock_guard g(lock_);
        windows_.clear();
    }
}

std::string App::own_origin() const {
    return lower_ascii(ctx_.scheme) + "://localhost";
}

// Moves the state from 0 or 1 to 2 exactly once; a compare-exchange that fails reloads s, so of
// two threads asking together one gets false. The quit itself is posted, with the ExitRequested
// event ahead of it, so handlers hear of the exit while the loop can still serve them.
bool App::exit(int code) {
    int s = loop_state_.load();
    do {
        if (s == 2) {
            return false;
        }
    } while (!loop_state_.compare_exchange_weak(s, 2));
    std::weak_ptr<bool> alive = alive_;
    base::post_to_main([this, alive, code] {
        if (!alive.lock()) {
            return;
        }
        run_event({RunEventKind::ExitRequested, "", 0});
        backend_->quit(code);
    });
    return true;
}

// std::_Exit runs no destructors or exit handlers and need not flush streams, so the backend, the
// instance server and the open output streams are dealt with by hand first.
void App::exit_now(int code) {
    backend_->shutdown();
    instance_server_.reset();
    std::fflush(nullptr);
    std::_Exit(code);
}

void App::emit(const std::string& name, const base::Json& payload) {
    emit_json_text(name, base::dump_compact(payload));
}

void App::emit_to(const std::string& label, const std::string& name, const base::Json& payload) {
    if (auto w = window(label)) {
        w->emit(name, payload);
    }
}

void App::emit_json_text(const std::string& name, std::string payload_json) {
    // One hop to the main thread for all windows: an event sent from a worker every few seconds
    // wakes that thread once, not once per window, however few of the pages listen.
    base::post_to_main([to = windows(), name, payload = std::move(payload_json)] {
        for (const auto& w : to) {
            w->backend().emit(name, payload);
        }
    });
}

void App::emit_to_json_text(const std::string& label, const std::string& name,
                            std::string payload_json) {
    if (auto w = window(label)) {
        w->emit_json_text(name, std::move(payload_json));
    }
}

// Off the main thread, the call posts itself there and blocks on a future. The main thread must
// therefore be free to run its queue: if it is waiting for this caller, or for a lock the caller
// holds, neither goes on.
base::Result<std::shared_ptr<Window>> App::build_window(const WindowOptions& options) {
    using R = base::Result<std::shared_ptr<Window>>;
    if (!base::on_main_thread()) {
        auto done = std::make_shared<std::promise<R>>();
        auto answer = done->get_future();
        std::weak_ptr<bool> alive = alive_;
        base::post_to_main([this, alive, done, options] {
            if (!alive.lock()) {
                done->set_value(base::err("The application has ended."));
                return;
            }
            done->set_value(build_window(options));
        });
        return answer.get();
    }
    if (!valid_label(options.label)) {
        return base::err("A window label must be 1 to 128 letters, digits or - / : _, not \"" +
                         options.label + "\".");
    }
    // The label check, the creation and the registration run on the main thread. The window enters
    // the list only after the backend succeeded, so a failed creation leaves the label free.
    if (window(options.label)) {
        return base::err("A window labelled \"" + options.label + "\" already exists.");
    }
    if (!options.owner.empty() && !window(options.owner)) {
        return base::err("The owner window \"" + options.owner + "\" does not exist.");
    }
    R made = backend_->create_window(*this, options);
    if (made.ok()) {
        register_window(made.value());
    }
    return made;
}

std::shared_ptr<Window> App::window(const std::string& label) const {
    std::lock_guard g(lock_);
    for (const auto& w : windows_) {
        if (w->label() == label) {
            return w;
        }
    }
    return nullptr;
}

// Returns a copy, so callers walk the windows without holding lock_ and may call methods that take
// it.
std::vector<std::shared_ptr<Window>> App::windows() const {
    std::lock_guard g(lock_);
    return windows_;
}

void App::register_window(std::shared_ptr<Window> w) {
    std::lock_guard g(lock_);
    windows_.push_back(std::move(w));
}

void App::forget_window(const std::string& label) {
    std::lock_guard g(lock_);
    std::erase_if(windows_, [&](const auto& w) { return w->label() == label; });
}

base::Status App::set_tray(TrayOptions options) {
    // The default icon is filled in before the thread check, so both paths hand the backend the
    // same options.
    if (!options.icon) {
        options.icon = ctx_.default_icon;
    }
    if (base::on_main_thread()) {
        return backend_->set_tray(*this, options);
    }
    // As in build_window, a caller off the main thread waits for the result, and an App that ended
    // meanwhile gives an error instead of leaving the caller blocked.
    auto done = std::make_shared<std::promise<base::Status>>();
    auto answer = done->get_future();
    std::weak_ptr<bool> alive = alive_;
    base::post_to_main([this, alive, done, options = std::move(options)] {
        done->set_value(alive.lock() ? backend_->set_tray(*this, options)
                                     : base::Status(base::err("The application has ended.")));
    });
    return answer.get();
}

void App::message_box(const std::string& text, const std::string& caption, MessageKind kind) {
    std::weak_ptr<bool> alive = alive_;
    base::post_to_main([this, alive, text, caption, kind] {
        if (alive.lock()) {
            backend_->message_box(text, caption, kind, [] {});
        }
    });
}

void App::open_dialog(const DialogOptions& options,
                      std::function<void(std::optional<std::vector<std::string>>)> done) {
    std::weak_ptr<bool> alive = alive_;
    base::post_to_main([this, alive, options, done = std::move(done)]() mutable {
        if (!alive.lock()) {
            return;
        }
        backend_->open_dialog(options, [this, alive, done = std::move(done)](
                                           std::optional<std::vector<std::string>> picked) {
            // The App is checked again because it may end while the dialog is open. Picked paths
            // join the file scope before done runs, so the callback can already use them; a
            // cancelled dialog adds nothing and still calls done with nullopt.
            if (picked && alive.lock()) {
                for (const auto& p : *picked) {
                    scope_.allow(p);
                }
            }
            done(std::move(picked));
        });
    });
}

void App::save_dialog(const DialogOptions& options,
                      std::function<void(std::optional<std::string>)> done) {
    std::weak_ptr<bool> alive = alive_;
    base::post_to_main([this, alive, options, done = std::move(done)]() mutable {
        if (!alive.lock()) {
            return;
        }
        backend_->save_dialog(
            options, [this, alive, done = std::move(done)](std::optional<std::string> picked) {
                // The same order as in open_dialog: the chosen path is in scope before the
                // callback learns of it.
                if (picked && alive.lock()) {
                    scope_.allow(*picked);
                }
                done(std::move(picked));
            });
    });
}

std::vector<Monitor> App::monitors() const {
    return backend_->monitors();
}

base::Status App::check_window_size(double width, double height, bool physical) const {
    // Width and height are maximised separately: monitors of 1920x1080 and 1080x1920 together
    // allow 1920x1920. Starting from 1 leaves 1x1 as the only valid size when no monitor is
    // reported.
    double max_w = 1, max_h = 1;
    for (const Monitor& m : monitors()) {
        // Logical sizes are divided by the scale and rounded down: 2560x1440 at 1.5 allows
        // 1706x960. A scale of zero or less counts as 1, which avoids dividing by it.
        const double scale = physical || m.scale_factor <= 0 ? 1.0 : m.scale_factor;
        max_w = std::max(max_w, std::floor(m.rect.width / scale));
        max_h = std::max(max_h, std::floor(m.rect.height / scale));
    }
    // Written as a negated range check so that NaN, for which every comparison is false, is
    // refused as well.
    if (!(width >= 1 && width <= max_w && height >= 1 && height <= max_h)) {
        return base::err("the size must be from 1x1 to " + std::to_string(int64_t(max_w)) + "x" +
                         std::to_string(int64_t(max_h)));
    }
    return {};
}

void App::allow_file(const std::string& path) {
    scope_.allow(path);
}

void App::run_event(const RunEvent& event) {
    if (run_handler_) {
        run_handler_(*this, event);
    }
}

void App::second_launch(const std::vector<std::string>& argv, const std::string& cwd) {
    if (second_instance_) {
        second_instance_(*this, argv, cwd);
    }
}

void App::handle_call(PageCall call) {
    // From here the responder owns the callback, so each early return must answer first; otherwise
    // the page gets only the generic text of a dropped call.
    Responder responder(std::move(call.deliver));
    const std::string origin = origin_of(call.url);
    const bool local = origin == own_origin();
    const auto refused = [&call] { return "Command " + call.name + " not allowed by ACL"; };
    std::string view = call.view.empty() ? call.label : call.view;
    // A colon marks a built-in. The permission table decides on it and is told whether the page is
    // local, so a remote page can be granted one; the program's own commands below are refused to
    // any other origin.
    if (call.name.find(':') != std::string::npos) {
        if (!ctx_.permissions.allows_view(call.name, view, call.label, local)) {
            responder.reject(refused());
            return;
        }
        try {
            run_builtin(call, responder);
        } catch (const std::exception& e) {
            responder.reject(call.name + " failed: " + e.what());
        }
        return;
    }
    if (!local) {
        responder.reject(refused());
        return;
    }
    if (!invoke_) {
        responder.reject("Command " + call.name + " not found");
        return;
    }
    try {
        // The name, arguments and label are moved out of call here, so the handlers below must not
        // use them. If the command answered before it threw, the rejection is ignored because the
        // responder takes one answer.
        invoke_(*this, Invoke{std::move(call.name), std::move(call.args), std::move(call.label),
                              origin, responder, std::move(view)});
    } catch (const std::exception& e) {
        responder.reject(e.what());
    } catch (...) {
        responder.reject("The command failed.");
    }
}

// ---- AppBuilder

AppBuilder& AppBuilder::single_instance(std::string id, SecondInstanceHandler handler) {
    instance_id_ = std::move(id);
    second_instance_ = std::move(handler);
    return *this;
}

AppBuilder& AppBuilder::dialogs() {
    dialogs_ = true;
    return *this;
}

AppBuilder& AppBuilder::invoke_handler(InvokeHandler handler) {
    invoke_ = std::move(handler);
    return *this;
}

AppBuilder& AppBuilder::setup(SetupHandler handler) {
    setup_ = std::move(handler);
    return *this;
}

AppBuilder& AppBuilder::builtins(std::span<const Builtin> table) {
    builtins_ = table;
    return *this;
}

base::Result<std::unique_ptr<App>> AppBuilder::build(AppContext ctx) {
    // The table is checked before anything is created, so a bad one fails without touching the
    // instance channel or the backend.
    if (auto checked = App::check_builtins(builtins_); !checked.ok()) {
        return base::err(checked.error());
    }
    // Must come before the first use of on_main_thread or post_to_main; the thread that calls
    // build becomes the main thread.
    base::mark_main_thread();
    auto app = std::make_unique<App>(std::move(ctx), make_backend());
    app->invoke_ = invoke_;
    app->second_instance_ = second_instance_;
    app->dialogs_ = dialogs_;
    app->program_builtins_ = builtins_;
    if (!instance_id_.empty()) {
        std::error_code ec;
        // With the error code, a working folder that cannot be read gives an empty path instead of
        // an exception.
        instance::HandOver mine{own_command_line(), std::filesystem::current_path(ec).string()};
        App* target = app.get();
        std::weak_ptr<bool> alive = app->alive_;
        // A later launch is passed on through the main queue, so second_launch runs on the main
        // thread whichever thread delivers it, and is dropped once the App is gone.
        auto claimed = instance::claim(instance_id_, mine, [target, alive](instance::HandOver h) {
            base::post_to_main([target, alive, h = std::move(h)] {
                if (alive.lock()) {
                    target->second_launch(h.argv, h.cwd);
                }
            });
        });
        if (!claimed.ok()) {
            return base::err(claimed.error());
        }
        if (claimed->handed_over) {
            // std::exit does not destroy local objects, so the App is destroyed explicitly first.
            app.reset();
            std::fflush(nullptr);
            std::exit(0);
        }
        app->instance_server_ = std::move(claimed->server);
    }
    // The backend starts before the set-up step, so the step can already build windows or set a
    // tray.
    if (auto started = app->backend_->start(*app); !started.ok()) {
        return base::err(started.error());
    }
    if (setup_) {
        if (auto done = setup_(*app); !done.ok()) {
            return base::err(done.error());
        }
    }
    return app;
}

int AppBuilder::run(App& app, RunEventHandler handler) {
    app.run_handler_ = std::move(handler);
    int idle = 0;
    // Succeeds only from 0. If an exit was asked before the loop, the state stays 2 and a second
    // request is still refused.
    app.loop_state_.compare_exchange_strong(idle, 1);
    // Ready comes first even when an exit was asked before the loop started: that request waits
    // in the main queue.
    app.run_event({RunEventKind::Ready, "", 0});
    const int code = app.backend_->run(app);
    // Covers a loop that ended without a call to exit: requests made from the Exit handler or
    // later get false.
    app.loop_state_ = 2;
    app.run_event({RunEventKind::Exit, "", code});
    return code;
}

}  // namespace fw
