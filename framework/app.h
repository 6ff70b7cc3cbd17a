#pragma once
// The desktop web-view application: built from a generated context, runs the event loop on the
// main thread, owns every window. The backend (Qt or headless) is chosen by what the program links.
#include <array>
#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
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
    WindowCloseRequested,
    // A window's page has loaded and its first frame is on the screen; once per window. Work
    // that can wait waits for this, so that it does not compete with the window's first paint.
    WindowPainted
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

// A window label or an event name: 1 to 128 ASCII letters, digits and - / : _.
bool valid_label(std::string_view text);

// ---- built-in functions: the framework's own "area:function" names ----

// How an argument of a built-in is checked before its handler runs. A text or a flag may be left
// out (empty, false); a number must be given; an event name is a text of 1 to 128 letters,
// digits or - / : _; filters are a list of {name, extensions}.
enum class BuiltinArgKind : uint8_t { Text, Flag, Number, EventName, Filters, Any };

struct BuiltinArg {
    std::string_view key;
    BuiltinArgKind kind = BuiltinArgKind::Any;
};

// The checked arguments of one call. Every accessor is for a key of the built-in's row, whose
// value was checked against its kind, so none fails on page input. They refer into the call's
// parsed arguments, which last only while the handler runs.
class BuiltinArgs {
  public:
    explicit BuiltinArgs(const base::Json& body) : body_(body) {}
    std::string text(std::string_view key) const;
    bool flag(std::string_view key) const;
    double number(std::string_view key) const;
    // The value as the page sent it, by reference; null when missing.
    const base::Json& value(std::string_view key) const;

  private:
    const base::Json& body_;
};

struct BuiltinCall {
    App& app;
    const std::string& name;
    const std::string& label;  // the calling window's
    Window* window;            // the calling window; never null where the row needs one
    const BuiltinArgs& args;
    const Responder& responder;
};

// What a built-in needs before it runs: the calling window, or the program's dialogs.
enum class BuiltinNeeds : uint8_t { Nothing, Window, Dialogs };

// One row of a table of built-ins. Its handler answers through the responder, now or later.
struct Builtin {
    std::string_view name;  // "area:function"
    BuiltinNeeds needs = BuiltinNeeds::Nothing;
    std::array<BuiltinArg, 5> arg_slots{};
    void (*run)(const BuiltinCall& call) = nullptr;

    std::span<const BuiltinArg> args() const;
};

// Reads a built-in's arguments from the page's text by its row: more than 127 levels of nesting
// are refused for every row, then the strict reader (no repeated key) and each argument's check.
// The parsed arguments (null for a row without any, whose text is not parsed), or the refusal.
base::Result<base::Json> read_builtin_args(const Builtin& row, std::string_view text);

// The framework's own built-ins, sorted by name. A name granted by the permission table but in no
// table answers "<name> is not available yet.".
std::span<const Builtin> builtin_table();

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

    // Asks the event loop to end with code; from any thread. Answers false when an exit was asked
    // already: that one goes on to its exit event, and this request changes nothing.
    bool exit(int code);
    // Ends the process at once after the framework's own clean-up.
    [[noreturn]] void exit_now(int code);

    void emit(const std::string& name, const base::Json& payload);
    void emit_to(const std::string& label, const std::string& name, const base::Json& payload);
    // The same with the payload as JSON text our own writer made, sent as it stands: a record
    // reaches the page with its members in declaration order, as answers do.
    void emit_json_text(const std::string& name, std::string payload_json);
    void emit_to_json_text(const std::string& label, const std::string& name,
                           std::string payload_json);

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
    // Whether a window may take this inner size: 1 to the largest monitor's size in each
    // direction, in physical or logical pixels. A size the screen cannot hold would ask the engine
    // for a surface it cannot make. The error reads "the size must be from 1x1 to WxH".
    base::Status check_window_size(double width, double height, bool physical) const;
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
    void run_builtin(PageCall& call, const Responder& responder);
    const Builtin* find_builtin(std::string_view name) const;
    static base::Status check_builtins(std::span<const Builtin> table);

    AppContext ctx_;
    std::unique_ptr<AppBackend> backend_;
    FileScope scope_;
    mutable std::mutex lock_;
    std::vector<std::shared_ptr<Window>> windows_;
    InvokeHandler invoke_;
    SecondInstanceHandler second_instance_;
    RunEventHandler run_handler_;
    bool dialogs_ = false;
    std::span<const Builtin> program_builtins_;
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
    // The program's own built-ins, beside the framework's: sorted by name, none of them one of
    // the framework's names (build fails otherwise). The table must outlive the app.
    AppBuilder& builtins(std::span<const Builtin> table);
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
    std::span<const Builtin> builtins_;
    friend class AppBackend;
};

}  // namespace fw
