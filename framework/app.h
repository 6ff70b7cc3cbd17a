#pragma once
// The desktop web-view application: built from a generated context, runs the event loop on the
// main thread, owns every window. The backend (Qt or headless) is chosen by what the program links.
#include <atomic>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "base/json.h"
#include "base/result.h"
#include "framework/context.h"
#include "framework/serve.h"
#include "framework/window.h"

namespace fw {

class App;

// One answer for one command call. Copies share the answer: the first resolve or reject wins,
// later ones are ignored. A call whose last copy goes away unanswered is rejected so the page
// never waits forever.
class Responder {
  public:
    explicit Responder(std::function<void(bool ok, std::string body)> deliver);
    void resolve(const base::Json& value) const;
    // Resolves with JSON text the caller wrote itself, so a record keeps its member order.
    void resolve_json_text(std::string json) const;
    void reject(std::string text) const;
    bool answered() const;

  private:
    struct State;
    std::shared_ptr<State> state_;
};

// A command call from a page.
struct Invoke {
    std::string name;
    std::string args;    // the raw JSON argument text
    std::string label;   // calling window
    std::string origin;  // calling page's origin
    Responder responder;
    std::string view = {};  // calling page view; the window's label unless the view has its own
};

enum class RunEventKind {
    Ready,
    ExitRequested,
    Exit,
    WindowFocused,
    WindowBlurred,
    WindowDestroyed,
    WindowMoved,
    WindowResized,
    // The user or the system asked to close a window built with prevent_close; it stays open.
    WindowCloseRequested
};

struct RunEvent {
    RunEventKind kind;
    std::string label;  // for window events
    int exit_code = 0;  // for Exit
};

struct TrayMenuItem {
    std::string id;
    std::string label;
    bool separator = false;
    bool enabled = true;
};

enum class MouseButton { Left, Right, Middle };
enum class TrayEventKind { Click, DoubleClick, Enter, Move, Leave };
enum class ButtonState { Up, Down };

struct TrayEvent {
    TrayEventKind kind = TrayEventKind::Click;
    MouseButton button = MouseButton::Left;
    ButtonState state = ButtonState::Up;
};

struct TrayOptions {
    std::string id;
    std::string tooltip;
    std::optional<Icon> icon;  // the default window icon when absent
    std::vector<TrayMenuItem> menu;
    bool menu_on_left_click = false;
    std::function<void(App&, const std::string& item_id)> on_menu;
    std::function<void(App&, const TrayEvent&)> on_icon;
};

enum class MessageKind { Info, Warning, Error };

struct FileFilter {
    std::string name;
    std::vector<std::string> extensions;
};

struct DialogOptions {
    std::string title;
    std::string default_path;
    std::vector<FileFilter> filters;
    bool directory = false;
    bool multiple = false;
};

struct Monitor {
    std::string name;
    Rect rect;  // physical pixels
    Rect work_area;
    double scale_factor = 1.0;
    bool primary = false;
};

class AppBackend;
namespace instance {
class Server;
}

using SecondInstanceHandler =
    std::function<void(App&, const std::vector<std::string>& argv, const std::string& cwd)>;
using InvokeHandler = std::function<void(App&, Invoke)>;
using SetupHandler = std::function<base::Status(App&)>;
using RunEventHandler = std::function<void(App&, const RunEvent&)>;

// A call from a page as the backend receives it, on the main thread.
struct PageCall {
    std::string name;
    std::string args;   // raw JSON text
    std::string label;  // window the page is in
    std::string url;    // the page's address at the time of the call, as the engine reports it
    std::function<void(bool ok, std::string body)> deliver;  // any thread, once
    std::string view = {};  // the calling page view's own label; empty when it is the window's
};

class App {
  public:
    explicit App(AppContext ctx, std::unique_ptr<AppBackend> backend);
    ~App();
    App(const App&) = delete;
    App& operator=(const App&) = delete;

    const AppContext& context() const { return ctx_; }

    // Asks the event loop to end with code; from any thread. Answers false when the loop can no
    // longer take the request.
    bool exit(int code);
    // Ends the process at once after the framework's own clean-up.
    [[noreturn]] void exit_now(int code);

    void emit(const std::string& name, const base::Json& payload);
    void emit_to(const std::string& label, const std::string& name, const base::Json& payload);

    // Builds a window; may be called from any thread (a caller off the main thread waits for it).
    base::Result<std::shared_ptr<Window>> build_window(const WindowOptions& options);
    std::shared_ptr<Window> window(const std::string& label) const;
    std::vector<std::shared_ptr<Window>> windows() const;

    base::Status set_tray(TrayOptions options);
    std::optional<Icon> default_window_icon() const { return ctx_.default_icon; }

    void message_box(const std::string& text, const std::string& caption, MessageKind kind);
    // Answers on the main thread; nullopt when cancelled. Picked files join the file scope.
    void open_dialog(const DialogOptions& options,
                     std::function<void(std::optional<std::vector<std::string>>)> done);
    void save_dialog(const DialogOptions& options,
                     std::function<void(std::optional<std::string>)> done);

    std::vector<Monitor> monitors() const;
    // Adds one file (or a folder with what lies directly inside it) to the local-file scope.
    void allow_file(const std::string& path);

    AppBackend& backend() { return *backend_; }
    const FileScope& file_scope() const { return scope_; }
    // "<scheme>://localhost", the one origin whose pages get the bridge.
    std::string own_origin() const;

    // Used by backends, on the main thread.
    void register_window(std::shared_ptr<Window> w);
    void forget_window(const std::string& label);
    // Checks and runs one call from a page: built-in functions ("area:function") against the
    // permission table, the program's own commands through the invoke handler. Answers once.
    void handle_call(PageCall call);
    void run_event(const RunEvent& event);
    void second_launch(const std::vector<std::string>& argv, const std::string& cwd);

  private:
    friend class AppBuilder;
    void run_builtin(PageCall& call, Responder responder);

    AppContext ctx_;
    std::unique_ptr<AppBackend> backend_;
    FileScope scope_;
    mutable std::mutex lock_;
    std::vector<std::shared_ptr<Window>> windows_;
    InvokeHandler invoke_;
    SecondInstanceHandler second_instance_;
    RunEventHandler run_handler_;
    bool dialogs_ = false;
    std::unique_ptr<instance::Server> instance_server_;
    // 0 before the loop runs, 1 while it runs, 2 once an exit was asked or the loop ended.
    std::atomic<int> loop_state_{0};
    std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
};

class AppBuilder {
  public:
    // The hand-over channel is scoped to the user and session; `id` names the program.
    AppBuilder& single_instance(std::string id, SecondInstanceHandler handler);
    AppBuilder& dialogs();
    AppBuilder& invoke_handler(InvokeHandler handler);
    AppBuilder& setup(SetupHandler handler);
    // When another instance holds the hand-over channel, the command line is passed to it and
    // this process ends with code 0 before the set-up step runs.
    base::Result<std::unique_ptr<App>> build(AppContext ctx);
    // Runs the event loop on the calling (main) thread until exit; returns the exit code.
    static int run(App& app, RunEventHandler handler);

  private:
    std::string instance_id_;
    SecondInstanceHandler second_instance_;
    bool dialogs_ = false;
    InvokeHandler invoke_;
    SetupHandler setup_;
    friend class AppBackend;
};

}  // namespace fw
