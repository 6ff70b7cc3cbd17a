#include "framework/app.h"

#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <future>
#include <map>
#include <stdexcept>

#include "base/threads.h"
#include "base/unbuilt.h"
#include "framework/backend.h"
#include "framework/instance.h"

namespace fw {

namespace {

constexpr const char* k_dropped = "The command ended without an answer.";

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

bool valid_label(const std::string& label) {
    if (label.empty() || label.size() > 128) {
        return false;
    }
    for (char c : label) {
        const bool ok = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') ||
                        (c >= '0' && c <= '9') || c == '-' || c == '/' || c == ':' || c == '_';
        if (!ok) {
            return false;
        }
    }
    return true;
}

// The one answer of a built-in function that is granted but not part of this framework yet.
void not_available_yet(const Responder& r, const std::string& name) {
    r.reject(base::not_available_yet(name).text);
}

std::vector<std::string> own_command_line() {
    std::ifstream in("/proc/self/cmdline", std::ios::binary);
    std::vector<std::string> argv;
    std::string arg;
    while (std::getline(in, arg, '\0')) {
        argv.push_back(arg);
    }
    return argv;
}

base::Json monitor_json(const Monitor& m) {
    auto rect = [](const Rect& r) {
        return base::Json{{"position", {{"x", r.x}, {"y", r.y}}},
                          {"size", {{"width", r.width}, {"height", r.height}}}};
    };
    base::Json j = rect(m.rect);
    j["name"] = m.name;
    j["scaleFactor"] = m.scale_factor;
    j["workArea"] = rect(m.work_area);
    return j;
}

struct Args {
    base::Json value;
    std::string str(const char* key) const {
        if (!value.is_object() || !value.contains(key)) {
            return {};
        }
        const auto& v = value.at(key);
        if (!v.is_string()) {
            throw std::invalid_argument(std::string("\"") + key + "\" must be a text");
        }
        return v.get<std::string>();
    }
    bool flag(const char* key) const {
        if (!value.is_object() || !value.contains(key) || value.at(key).is_null()) {
            return false;
        }
        const auto& v = value.at(key);
        if (!v.is_boolean()) {
            throw std::invalid_argument(std::string("\"") + key + "\" must be true or false");
        }
        return v.get<bool>();
    }
    double number(const char* key) const {
        if (!value.is_object() || !value.contains(key) || !value.at(key).is_number()) {
            throw std::invalid_argument(std::string("\"") + key + "\" must be a number");
        }
        return value.at(key).get<double>();
    }
    base::Json payload() const {
        return value.is_object() && value.contains("payload") ? value.at("payload") : base::Json();
    }
};

DialogOptions dialog_options(const Args& a) {
    DialogOptions o;
    o.title = a.str("title");
    o.default_path = a.str("defaultPath");
    o.directory = a.flag("directory");
    o.multiple = a.flag("multiple");
    if (a.value.is_object() && a.value.contains("filters")) {
        const auto& list = a.value.at("filters");
        if (!list.is_array()) {
            throw std::invalid_argument("\"filters\" must be a list");
        }
        for (const auto& f : list) {
            if (!f.is_object() || !f.value("name", base::Json()).is_string() ||
                !f.value("extensions", base::Json()).is_array()) {
                throw std::invalid_argument("each filter needs a name and a list of extensions");
            }
            FileFilter filter{f.at("name").get<std::string>(), {}};
            for (const auto& e : f.at("extensions")) {
                if (!e.is_string()) {
                    throw std::invalid_argument("each extension must be a text");
                }
                filter.extensions.push_back(e.get<std::string>());
            }
            o.filters.push_back(std::move(filter));
        }
    }
    return o;
}

bool valid_event_name(const std::string& name) {
    return valid_label(name);
}

}  // namespace

// ---- Responder

struct Responder::State {
    std::mutex lock;
    bool answered = false;
    std::function<void(bool, std::string)> deliver;
    ~State() {
        if (!answered && deliver) {
            deliver(false, k_dropped);
        }
    }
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

void App::exit_now(int code) {
    backend_->shutdown();
    instance_server_.reset();
    std::fflush(nullptr);
    std::_Exit(code);
}

void App::emit(const std::string& name, const base::Json& payload) {
    for (const auto& w : windows()) {
        w->emit(name, payload);
    }
}

void App::emit_to(const std::string& label, const std::string& name, const base::Json& payload) {
    if (auto w = window(label)) {
        w->emit(name, payload);
    }
}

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
    if (!options.icon) {
        options.icon = ctx_.default_icon;
    }
    if (base::on_main_thread()) {
        return backend_->set_tray(*this, options);
    }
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
    Responder responder(std::move(call.deliver));
    const std::string origin = origin_of(call.url);
    const bool local = origin == own_origin();
    const std::string refused = "Command " + call.name + " not allowed by ACL";
    std::string view = call.view.empty() ? call.label : call.view;
    if (call.name.find(':') != std::string::npos) {
        if (!ctx_.permissions.allows_view(call.name, view, call.label, local)) {
            responder.reject(refused);
            return;
        }
        try {
            run_builtin(call, responder);
        } catch (const std::exception& e) {
            responder.reject("Invalid arguments for " + call.name + ": " + e.what() + ".");
        }
        return;
    }
    if (!local) {
        responder.reject(refused);
        return;
    }
    if (!invoke_) {
        responder.reject("Command " + call.name + " not found");
        return;
    }
    try {
        invoke_(*this, Invoke{std::move(call.name), std::move(call.args), std::move(call.label),
                              origin, responder, std::move(view)});
    } catch (const std::exception& e) {
        responder.reject(e.what());
    } catch (...) {
        responder.reject("The command failed.");
    }
}

void App::run_builtin(PageCall& call, Responder r) {
    Args a;
    if (!call.args.empty()) {
        auto parsed = base::parse_json(call.args);
        if (!parsed) {
            throw std::invalid_argument("the arguments are not JSON");
        }
        a.value = std::move(*parsed);
    }
    const std::shared_ptr<Window> w = window(call.label);
    const std::string& n = call.name;
    using Fn = std::function<void()>;
    auto on_window = [&](void (Window::*fn)()) -> Fn {
        return [w, fn, r] {
            ((*w).*fn)();
            r.resolve(nullptr);
        };
    };
    auto state = [w] { return w->state(); };
    auto xy = [](double x, double y) { return base::Json{{"x", x}, {"y", y}}; };
    auto wh = [](double width, double height) {
        return base::Json{{"width", width}, {"height", height}};
    };
    const std::map<std::string, Fn> table = {
        {"app:name", [&] { r.resolve(ctx_.identity.product_name); }},
        {"app:version", [&] { r.resolve(ctx_.identity.version); }},
        {"app:identifier", [&] { r.resolve(ctx_.identity.identifier); }},
        {"event:listen",
         [&] {
             const std::string e = a.str("event");
             if (!valid_event_name(e)) {
                 throw std::invalid_argument("\"event\" must be a valid event name");
             }
             w->listen(e);
             r.resolve(nullptr);
         }},
        {"event:unlisten",
         [&] {
             w->unlisten(a.str("event"));
             r.resolve(nullptr);
         }},
        {"event:emit",
         [&] {
             const std::string e = a.str("event");
             if (!valid_event_name(e)) {
                 throw std::invalid_argument("\"event\" must be a valid event name");
             }
             emit(e, a.payload());
             r.resolve(nullptr);
         }},
        {"event:emit_to",
         [&] {
             const std::string e = a.str("event");
             if (!valid_event_name(e)) {
                 throw std::invalid_argument("\"event\" must be a valid event name");
             }
             emit_to(a.str("target"), e, a.payload());
             r.resolve(nullptr);
         }},
        {"window:close", on_window(&Window::destroy)},
        {"window:minimize", on_window(&Window::minimize)},
        {"window:hide", on_window(&Window::hide)},
        {"window:show", on_window(&Window::show)},
        {"window:set_focus", on_window(&Window::set_focus)},
        {"window:start_dragging", on_window(&Window::start_dragging)},
        {"window:start_resize_dragging", on_window(&Window::start_resize_dragging)},
        {"window:toggle_maximize", on_window(&Window::toggle_maximize)},
        {"window:internal_toggle_maximize", on_window(&Window::toggle_maximize)},
        {"window:set_position",
         [&] {
             const double x = a.number("x"), y = a.number("y");
             if (a.flag("physical")) {
                 w->set_position_physical(static_cast<int32_t>(x), static_cast<int32_t>(y));
             } else {
                 w->set_position_logical(x, y);
             }
             r.resolve(nullptr);
         }},
        {"window:set_size",
         [&] {
             const double width = a.number("width"), height = a.number("height");
             if (width <= 0 || height <= 0) {
                 throw std::invalid_argument("the size must be positive");
             }
             if (a.flag("physical")) {
                 w->set_size_physical(static_cast<int32_t>(width), static_cast<int32_t>(height));
             } else {
                 w->set_size_logical(width, height);
             }
             r.resolve(nullptr);
         }},
        {"window:scale_factor", [&] { r.resolve(state().scale_factor); }},
        {"window:inner_position",
         [&] {
             const auto s = state();
             r.resolve(xy(s.inner_position_physical.x, s.inner_position_physical.y));
         }},
        {"window:outer_position",
         [&] {
             const auto s = state();
             r.resolve(xy(s.outer_physical.x, s.outer_physical.y));
         }},
        {"window:inner_size",
         [&] {
             const auto s = state();
             r.resolve(wh(s.inner_physical.width, s.inner_physical.height));
         }},
        {"window:outer_size",
         [&] {
             const auto s = state();
             r.resolve(wh(s.outer_physical.width, s.outer_physical.height));
         }},
        {"window:is_visible", [&] { r.resolve(state().visible); }},
        {"window:is_focused", [&] { r.resolve(state().focused); }},
        {"window:is_minimized", [&] { r.resolve(state().minimized); }},
        {"window:is_maximized", [&] { r.resolve(state().maximized); }},
        {"window:title", [&] { r.resolve(state().title); }},
        {"window:available_monitors",
         [&] {
             base::Json list = base::Json::array();
             for (const auto& m : monitors()) {
                 list.push_back(monitor_json(m));
             }
             r.resolve(list);
         }},
        {"window:primary_monitor",
         [&] {
             for (const auto& m : monitors()) {
                 if (m.primary) {
                     r.resolve(monitor_json(m));
                     return;
                 }
             }
             r.resolve(nullptr);
         }},
        {"window:current_monitor",
         [&] {
             const auto s = state();
             const int32_t cx = s.outer_physical.x + s.outer_physical.width / 2;
             const int32_t cy = s.outer_physical.y + s.outer_physical.height / 2;
             for (const auto& m : monitors()) {
                 if (cx >= m.rect.x && cx < m.rect.x + m.rect.width && cy >= m.rect.y &&
                     cy < m.rect.y + m.rect.height) {
                     r.resolve(monitor_json(m));
                     return;
                 }
             }
             r.resolve(nullptr);
         }},
        {"dialog:open",
         [&] {
             open_dialog(dialog_options(a), [r](std::optional<std::vector<std::string>> picked) {
                 if (!picked) {
                     r.resolve(nullptr);
                 } else {
                     r.resolve(*picked);
                 }
             });
         }},
        {"dialog:save",
         [&] {
             save_dialog(dialog_options(a), [r](std::optional<std::string> picked) {
                 r.resolve(picked ? base::Json(*picked) : base::Json());
             });
         }},
        {"dialog:message",
         [&] {
             const std::string kind = a.str("kind");
             const MessageKind k = kind == "error"     ? MessageKind::Error
                                   : kind == "warning" ? MessageKind::Warning
                                                       : MessageKind::Info;
             backend_->message_box(a.str("message"), a.str("title"), k,
                                   [r] { r.resolve(nullptr); });
         }},
    };
    const auto found = table.find(n);
    if (found == table.end()) {
        not_available_yet(r, n);
        return;
    }
    const bool needs_window =
        n.rfind("window:", 0) == 0 || n == "event:listen" || n == "event:unlisten";
    if (needs_window && !w) {
        r.reject("The window \"" + call.label + "\" is gone.");
        return;
    }
    if (n.rfind("dialog:", 0) == 0 && !dialogs_) {
        r.reject("Dialogs are not enabled in this program.");
        return;
    }
    found->second();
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

base::Result<std::unique_ptr<App>> AppBuilder::build(AppContext ctx) {
    base::mark_main_thread();
    auto app = std::make_unique<App>(std::move(ctx), make_backend());
    app->invoke_ = invoke_;
    app->second_instance_ = second_instance_;
    app->dialogs_ = dialogs_;
    if (!instance_id_.empty()) {
        std::error_code ec;
        instance::HandOver mine{own_command_line(), std::filesystem::current_path(ec).string()};
        App* target = app.get();
        std::weak_ptr<bool> alive = app->alive_;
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
            app.reset();
            std::fflush(nullptr);
            std::exit(0);
        }
        app->instance_server_ = std::move(claimed->server);
    }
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
    app.loop_state_.compare_exchange_strong(idle, 1);
    // Ready comes first even when an exit was asked before the loop started: that request waits
    // in the main queue.
    app.run_event({RunEventKind::Ready, "", 0});
    const int code = app.backend_->run(app);
    app.loop_state_ = 2;
    app.run_event({RunEventKind::Exit, "", code});
    return code;
}

}  // namespace fw
