// The framework's own built-in functions ("area:function"): one static table of names with their
// argument checks and handlers, searched by name for every call, which a program's own table
// extends.
#include <algorithm>
#include <cstdint>
#include <initializer_list>
#include <limits>

#include "base/codec.h"
#include "base/unbuilt.h"
#include "framework/app.h"
#include "framework/backend.h"
#include "win/shell.h"

namespace fw {
namespace {

// Answers the call with a refusal but does not leave the handler, so the caller must return
// straight after it. The wording matches what run_builtin sends when read_builtin_args refuses;
// the reason comes without a final period because one is added here.
void invalid(const BuiltinCall& c, std::string_view why) {
    c.responder.reject("Invalid arguments for " + c.name + ": " + std::string(why) + ".");
}

// ---- handlers

DialogOptions dialog_options(const BuiltinArgs& a) {
    // Shared by the open and save dialogs. Absent texts read as empty and absent flags as false,
    // so a page may leave out whatever it does not need.
    DialogOptions o;
    o.title = a.text("title");
    o.default_path = a.text("defaultPath");
    o.directory = a.flag("directory");
    o.multiple = a.flag("multiple");
    const base::Json& filters = a.value("filters");
    // An absent "filters" arrives from value() as null, which skips the loop and leaves the list
    // empty.
    if (filters.is_array()) {
        for (const auto& f : filters) {
            // at() and get() throw on a missing or mistyped member. They rely on check_filters
            // having passed the list before the handler runs, so a row using this function must
            // declare the key with the Filters kind.
            FileFilter filter{f.at("name").get<std::string>(), {}};
            for (const auto& e : f.at("extensions")) {
                filter.extensions.push_back(e.get<std::string>());
            }
            o.filters.push_back(std::move(filter));
        }
    }
    return o;
}

// The monitor's own position and size sit at the top level of the object, beside the name and
// scale factor, while the work area is nested as an object of the same two members.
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

// The parameters are doubles, so the members become JSON floating-point numbers whatever type the
// caller passes; monitor_json instead keeps the types of the Rect fields.
base::Json xy(double x, double y) {
    return base::Json{{"x", x}, {"y", y}};
}

base::Json wh(double width, double height) {
    return base::Json{{"width", width}, {"height", height}};
}

// Turns a Window method without arguments into a handler, so a table row can name it directly. It
// dereferences c.window, so such a row must declare the Window need; with another need the pointer
// is null.
template <void (Window::*Fn)()>
void on_window(const BuiltinCall& c) {
    (c.window->*Fn)();
    // For window:close this runs after destroy(); the shared pointer held in run_builtin keeps the
    // Window object alive until the handler is done.
    c.responder.resolve(nullptr);
}

void app_name(const BuiltinCall& c) {
    c.responder.resolve(c.app.context().identity.product_name);
}
void app_version(const BuiltinCall& c) {
    c.responder.resolve(c.app.context().identity.version);
}
void app_identifier(const BuiltinCall& c) {
    c.responder.resolve(c.app.context().identity.identifier);
}

// The row's EventName kind has already refused a missing or malformed name, so the text read here
// is a valid label.
void event_listen(const BuiltinCall& c) {
    c.window->listen(c.args.text("event"));
    c.responder.resolve(nullptr);
}
void event_unlisten(const BuiltinCall& c) {
    c.window->unlisten(c.args.text("event"));
    c.responder.resolve(nullptr);
}
// A call without a payload is emitted with a JSON null, since value() gives null for an absent
// key.
void event_emit(const BuiltinCall& c) {
    c.app.emit(c.args.text("event"), c.args.value("payload"));
    c.responder.resolve(nullptr);
}
void event_emit_to(const BuiltinCall& c) {
    c.app.emit_to(c.args.text("target"), c.args.text("event"), c.args.value("payload"));
    c.responder.resolve(nullptr);
}

// The window system's coordinates are 32-bit integers, logical ones as much as physical ones: a
// number outside their range is refused in the record reader's words, never cast.
bool in_window_range(const BuiltinCall& c, std::initializer_list<std::string_view> keys) {
    // The flag changes the wording of the refusal, not the limits. number() throws unless the row
    // declares the key as a Number.
    const bool physical = c.args.flag("physical");
    for (std::string_view key : keys) {
        const double v = c.args.number(key);
        // Written as a negated "inside" test so that a NaN, which fails both comparisons, is
        // refused too. 2147483647 passes; 2147483647.5 and 2147483648 do not.
        if (!(v >= std::numeric_limits<int32_t>::min() &&
              v <= std::numeric_limits<int32_t>::max())) {
            invalid(c, "\"" + std::string(key) + "\": invalid value: " +
                           base::codec::found_value_text(c.args.value(key)) + ", expected " +
                           (physical ? "i32" : "a number from -2147483648 to 2147483647"));
            // The call is already answered at this point: the caller just returns, and later keys
            // are not looked at, so one call gets one refusal.
            return false;
        }
    }
    return true;
}

void set_position(const BuiltinCall& c) {
    if (!in_window_range(c, {"x", "y"})) {
        return;
    }
    const double x = c.args.number("x"), y = c.args.number("y");
    if (c.args.flag("physical")) {
        // The range check above must come first, because casting a double outside the int32_t
        // range is undefined. Within it the cast drops the fraction towards zero: 10.9 becomes 10
        // and -10.9 becomes -10. Logical coordinates keep their fraction.
        c.window->set_position_physical(static_cast<int32_t>(x), static_cast<int32_t>(y));
    } else {
        c.window->set_position_logical(x, y);
    }
    c.responder.resolve(nullptr);
}

void set_size(const BuiltinCall& c) {
    const double width = c.args.number("width"), height = c.args.number("height");
    // The limits for sizes belong to the App rather than to in_window_range. The verdict comes
    // before either setter, so a refused size leaves the window as it was.
    if (auto fits = c.app.check_window_size(width, height, c.args.flag("physical")); !fits) {
        invalid(c, fits.error());
        return;
    }
    if (c.args.flag("physical")) {
        c.window->set_size_physical(static_cast<int32_t>(width), static_cast<int32_t>(height));
    } else {
        c.window->set_size_logical(width, height);
    }
    c.responder.resolve(nullptr);
}

void scale_factor(const BuiltinCall& c) {
    c.responder.resolve(c.window->state().scale_factor);
}
// The inner position comes from a field of its own, while inner_size reads inner_physical; for the
// outer frame one field holds both. The four position and size getters report physical values,
// without applying the scale factor.
void inner_position(const BuiltinCall& c) {
    const auto s = c.window->state();
    c.responder.resolve(xy(s.inner_position_physical.x, s.inner_position_physical.y));
}
void outer_position(const BuiltinCall& c) {
    const auto s = c.window->state();
    c.responder.resolve(xy(s.outer_physical.x, s.outer_physical.y));
}
void inner_size(const BuiltinCall& c) {
    const auto s = c.window->state();
    c.responder.resolve(wh(s.inner_physical.width, s.inner_physical.height));
}
void outer_size(const BuiltinCall& c) {
    const auto s = c.window->state();
    c.responder.resolve(wh(s.outer_physical.width, s.outer_physical.height));
}
void is_visible(const BuiltinCall& c) {
    c.responder.resolve(c.window->state().visible);
}
void is_focused(const BuiltinCall& c) {
    c.responder.resolve(c.window->state().focused);
}
void is_minimized(const BuiltinCall& c) {
    c.responder.resolve(c.window->state().minimized);
}
void is_maximized(const BuiltinCall& c) {
    c.responder.resolve(c.window->state().maximized);
}
void is_fullscreen(const BuiltinCall& c) {
    c.responder.resolve(c.window->state().fullscreen);
}
void set_fullscreen(const BuiltinCall& c) {
    c.window->set_fullscreen(c.args.flag("fullscreen"));
    c.responder.resolve(nullptr);
}
void title(const BuiltinCall& c) {
    c.responder.resolve(c.window->state().title);
}

void available_monitors(const BuiltinCall& c) {
    // Starts as an explicit array so that a list without monitors reaches the page as [] and not
    // as null.
    base::Json list = base::Json::array();
    for (const auto& m : c.app.monitors()) {
        list.push_back(monitor_json(m));
    }
    c.responder.resolve(list);
}

// The first monitor marked primary wins; with none marked the page gets null, which is an answer
// and not a refusal.
void primary_monitor(const BuiltinCall& c) {
    for (const auto& m : c.app.monitors()) {
        if (m.primary) {
            c.responder.resolve(monitor_json(m));
            return;
        }
    }
    c.responder.resolve(nullptr);
}

// The monitor holding the centre of the window.
void current_monitor(const BuiltinCall& c) {
    const auto s = c.window->state();
    // Worked in physical coordinates with integer halves: a window at x 100 with width 801 has its
    // centre at 100 + 400 = 500.
    const int32_t cx = s.outer_physical.x + s.outer_physical.width / 2;
    const int32_t cy = s.outer_physical.y + s.outer_physical.height / 2;
    for (const auto& m : c.app.monitors()) {
        // Right and bottom edges are excluded, so monitors side by side do not both claim a point:
        // with one spanning x 0 to 1920 and the next starting at 1920, a centre at 1920 belongs to
        // the second.
        if (cx >= m.rect.x && cx < m.rect.x + m.rect.width && cy >= m.rect.y &&
            cy < m.rect.y + m.rect.height) {
            c.responder.resolve(monitor_json(m));
            return;
        }
    }
    // The centre lies on no monitor, for instance when the window is mostly dragged off the
    // screen.
    c.responder.resolve(nullptr);
}

void dialog_open(const BuiltinCall& c) {
    // The callback takes its own copy of the responder because the dialog may finish after this
    // handler has returned, when the call and its arguments in run_builtin's frame are gone.
    c.app.open_dialog(dialog_options(c.args),
                      [r = c.responder](std::optional<std::vector<std::string>> picked) {
                          // No value becomes null; otherwise the page gets a list of paths, even
                          // for a single file. dialog_save answers with one plain text instead.
                          r.resolve(picked ? base::Json(*picked) : base::Json());
                      });
}

void dialog_save(const BuiltinCall& c) {
    c.app.save_dialog(dialog_options(c.args), [r = c.responder](std::optional<std::string> picked) {
        r.resolve(picked ? base::Json(*picked) : base::Json());
    });
}

// A folder of the user's known to the path service, with a relative path joined to it.
void path_resolve_directory(const BuiltinCall& c) {
    const std::string directory = c.args.text("directory");
    std::optional<std::filesystem::path> folder;
    if (directory == "document") {
        folder = win::known_folder(win::KnownFolder::documents);
    }
    // Both an unrecognised name and a known folder the system could not supply end here;
    // "document" is the one name handled above.
    if (!folder) {
        c.responder.reject("The folder \"" + directory + "\" is not known.");
        return;
    }
    const std::string rest = c.args.text("path");
    // Joining an empty path would append a separator to the folder, so an empty or absent "path"
    // returns the folder as it is.
    c.responder.resolve((rest.empty() ? *folder : *folder / rest).string());
}

void dialog_message(const BuiltinCall& c) {
    const std::string kind = c.args.text("kind");
    // An absent or unrecognised kind is shown as information rather than refused.
    const MessageKind k = kind == "error"     ? MessageKind::Error
                          : kind == "warning" ? MessageKind::Warning
                                              : MessageKind::Info;
    c.app.backend().message_box(c.args.text("message"), c.args.text("title"), k,
                                [r = c.responder] { r.resolve(nullptr); });
}

// Short names for the table's second column. run_builtin acts on them before the handler: W looks
// up the calling window and refuses if it is gone, D refuses unless dialogs are enabled, N asks
// for nothing.
constexpr BuiltinNeeds W = BuiltinNeeds::Window;
constexpr BuiltinNeeds D = BuiltinNeeds::Dialogs;
constexpr BuiltinNeeds N = BuiltinNeeds::Nothing;

// These constexpr helpers pair a key with the kind check_arg enforces. A text may be absent and
// then reads as empty, but a value of another type is refused.
constexpr BuiltinArg text(std::string_view k) {
    return {k, BuiltinArgKind::Text};
}
constexpr BuiltinArg flag(std::string_view k) {
    return {k, BuiltinArgKind::Flag};
}
// Unlike a text or a flag, a number must be present, which is what lets handlers call number()
// without meeting its exception.
constexpr BuiltinArg number(std::string_view k) {
    return {k, BuiltinArgKind::Number};
}
constexpr BuiltinArg event_name(std::string_view k) {
    return {k, BuiltinArgKind::EventName};
}
// Accepts whatever JSON the page sends, or nothing at all; the handler reads it through value().
constexpr BuiltinArg any(std::string_view k) {
    return {k, BuiltinArgKind::Any};
}
constexpr BuiltinArg filters(std::string_view k) {
    return {k, BuiltinArgKind::Filters};
}

// clang-format off
constexpr std::array k_builtins = {
    Builtin{"app:identifier", N, {}, app_identifier},
    Builtin{"app:name", N, {}, app_name},
    Builtin{"app:version", N, {}, app_version},
    Builtin{"dialog:message", D, {text("kind"), text("message"), text("title")}, dialog_message},
    Builtin{"dialog:open", D, {text("title"), text("defaultPath"), flag("directory"),
                               flag("multiple"), filters("filters")}, dialog_open},
    Builtin{"dialog:save", D, {text("title"), text("defaultPath"), flag("directory"),
                               flag("multiple"), filters("filters")}, dialog_save},
    Builtin{"event:emit", N, {event_name("event"), any("payload")}, event_emit},
    Builtin{"event:emit_to", N, {event_name("event"), text("target"), any("payload")},
            event_emit_to},
    Builtin{"event:listen", W, {event_name("event")}, event_listen},
    Builtin{"event:unlisten", W, {text("event")}, event_unlisten},
    Builtin{"path:resolve_directory", N, {text("directory"), text("path")},
            path_resolve_directory},
    Builtin{"window:available_monitors", W, {}, available_monitors},
    Builtin{"window:close", W, {}, on_window<&Window::destroy>},
    Builtin{"window:current_monitor", W, {}, current_monitor},
    Builtin{"window:hide", W, {}, on_window<&Window::hide>},
    Builtin{"window:inner_position", W, {}, inner_position},
    Builtin{"window:inner_size", W, {}, inner_size},
    Builtin{"window:internal_toggle_maximize", W, {}, on_window<&Window::toggle_maximize>},
    Builtin{"window:is_focused", W, {}, is_focused},
    Builtin{"window:is_fullscreen", W, {}, is_fullscreen},
    Builtin{"window:is_maximized", W, {}, is_maximized},
    Builtin{"window:is_minimized", W, {}, is_minimized},
    Builtin{"window:is_visible", W, {}, is_visible},
    Builtin{"window:minimize", W, {}, on_window<&Window::minimize>},
    Builtin{"window:outer_position", W, {}, outer_position},
    Builtin{"window:outer_size", W, {}, outer_size},
    Builtin{"window:primary_monitor", W, {}, primary_monitor},
    Builtin{"window:scale_factor", W, {}, scale_factor},
    Builtin{"window:set_focus", W, {}, on_window<&Window::set_focus>},
    Builtin{"window:set_fullscreen", W, {flag("fullscreen")}, set_fullscreen},
    Builtin{"window:set_position", W, {number("x"), number("y"), flag("physical")},
            set_position},
    Builtin{"window:set_size", W, {number("width"), number("height"), flag("physical")},
            set_size},
    Builtin{"window:show", W, {}, on_window<&Window::show>},
    Builtin{"window:start_dragging", W, {}, on_window<&Window::start_dragging>},
    Builtin{"window:start_resize_dragging", W, {}, on_window<&Window::start_resize_dragging>},
    Builtin{"window:title", W, {}, title},
    Builtin{"window:toggle_maximize", W, {}, on_window<&Window::toggle_maximize>},
};
// clang-format on

constexpr bool by_name(const Builtin& a, const Builtin& b) {
    // Compares character by character, and a name that is a prefix of another comes first:
    // "event:emit" goes before "event:emit_to".
    return a.name < b.name;
}
// A row added out of order stops the build here, instead of becoming a name that the search may
// miss.
static_assert(std::is_sorted(k_builtins.begin(), k_builtins.end(), by_name),
              "the built-ins are looked up by binary search");

// Needs a table sorted by name. The result points into the table's own storage, so it is valid as
// long as that storage is.
const Builtin* find_in(std::span<const Builtin> table, std::string_view name) {
    auto it = std::lower_bound(table.begin(), table.end(), name,
                               [](const Builtin& b, std::string_view n) { return b.name < n; });
    // lower_bound gives the first row not below the name, which for an unknown name is its
    // neighbour: "window:shown" lands on "window:start_dragging". Hence the equality test, made
    // after the end test so that the end is not dereferenced.
    return it != table.end() && it->name == name ? &*it : nullptr;
}

}  // namespace

std::span<const Builtin> builtin_table() {
    return k_builtins;
}

// ---- App

base::Status App::check_builtins(std::span<const Builtin> table) {
    // Checks the table a program wants to add and stops at the first row that breaks a rule.
    for (size_t i = 0; i < table.size(); ++i) {
        const std::string name(table[i].name);
        if (name.find(':') == std::string::npos || !table[i].run) {
            return base::err("The built-in \"" + name +
                             "\" needs an area:function name and a "
                             "handler.");
        }
        // The order must be strict, so a name given twice in a row is refused along with one out
        // of place; find_in depends on this order.
        if (i > 0 && !(table[i - 1].name < table[i].name)) {
            return base::err("The program's built-ins are not sorted by name at \"" + name + "\".");
        }
        // find_builtin searches the framework's table first, so a program's row of the same name
        // could not be reached.
        if (find_in(k_builtins, table[i].name)) {
            return base::err("The built-in \"" + name + "\" is the framework's own.");
        }
    }
    return {};
}

// Gives null when neither table has the name. The program's table is searched in the same binary
// way, so it must be sorted as check_builtins demands.
const Builtin* App::find_builtin(std::string_view name) const {
    if (const Builtin* own = find_in(k_builtins, name)) {
        return own;
    }
    return find_in(program_builtins_, name);
}

// Goes through lookup, needs, arguments and handler in that order, and each refusal returns at
// once. Once the handler is started, answering is its task.
void App::run_builtin(PageCall& call, const Responder& responder) {
    const Builtin* row = find_builtin(call.name);
    if (!row) {
        responder.reject(base::not_available_yet(call.name).text);
        return;
    }
    // Holding the shared pointer here keeps the window alive while the handler works with the raw
    // one. For a row without the Window need it stays null, and its handler must not touch
    // c.window.
    const std::shared_ptr<Window> w =
        row->needs == BuiltinNeeds::Window ? window(call.label) : nullptr;
    if (row->needs == BuiltinNeeds::Window && !w) {
        responder.reject("The window \"" + call.label + "\" is gone.");
        return;
    }
    if (row->needs == BuiltinNeeds::Dialogs && !dialogs_) {
        responder.reject("Dialogs are not enabled in this program.");
        return;
    }
    // The needs are settled first, so a call to a window that is gone is told so even if its
    // arguments are wrong too.
    auto body = read_builtin_args(*row, call.args);
    if (!body.ok()) {
        responder.reject("Invalid arguments for " + call.name + ": " + body.error() + ".");
        return;
    }
    const BuiltinArgs args(body.value());
    // A handler that answers later must copy the responder, as the dialog handlers do.
    row->run(BuiltinCall{*this, call.name, call.label, w.get(), args, responder});
}

}  // namespace fw
