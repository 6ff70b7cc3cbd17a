// A small program on the Qt backend with pages of its own: two windows, the bridge module, a few
// commands. Page tests drive it over the engine's remote-debugging port.
#include <cstdio>
#include <map>

#include "base/codec_bytes.h"
#include "base/file.h"
#include "base/json.h"
#include "base/threads.h"
#include "framework/app.h"
#include "win/sim/sim.h"
#include "win/windows.h"

namespace {

// The inline script sets window.inlineRan only if the engine lets inline code run, so a test can
// read that from the page. The hashes SmokeAssets gives out cover the .js entries alone, not this
// script. The root div stays empty until the main module fills it.
const char* const k_index = R"(<!doctype html>
<html lang="en">
<head>
<meta charset="UTF-8">
<title>Framework smoke</title>
<script>window.inlineRan = true;</script>
<script type="module" crossorigin src="/main.js"></script>
<link rel="stylesheet" crossorigin href="/main.css">
</head>
<body><div id="root"></div></body>
</html>
)";

// Puts the bridge's exports on window.smoke so that a test can call them from outside the page.
// The top-level await holds the rest back until the chunk has loaded, and smokeReady is set only
// once listen has resolved, so a test should wait for it before causing a tick.
const char* const k_main = R"(import * as bridge from '/bridge.js';
window.smoke = { ...bridge, events: [] };
const chunk = await import('/chunk.js');
window.smoke.chunk = chunk.name;
bridge.listen('tick', (e) => window.smoke.events.push(e)).then(() => {
  document.getElementById('root').textContent = 'ready ' + bridge.currentLabel();
  window.smokeReady = true;
});
)";

// Serves the pages from memory, under keys that begin with a slash. The files are fixed at
// construction, which is why the hashes can be worked out once there and stay true.
class SmokeAssets final : public fw::AssetSource {
  public:
    // The loop reads the member, since the parameter has been moved from by then.
    explicit SmokeAssets(std::map<std::string, std::string> files) : files_(std::move(files)) {
        for (const auto& [key, bytes] : files_) {
            // The length check keeps size() - 3 from wrapping on a short key, which would make
            // compare throw. "/main.js" has 8 characters, so its last three are compared from
            // index 5.
            if (key.size() > 3 && key.compare(key.size() - 3, 3, ".js") == 0) {
                // The single quotes belong to the policy's syntax for a hash source, so they are
                // part of the string.
                hashes_.push_back("'sha256-" + base::base64_encode(base::sha256(bytes)) + "'");
            }
        }
    }
    std::optional<std::string> get(std::string_view key) const override {
        auto it = files_.find(std::string(key));
        return it == files_.end() ? std::nullopt : std::optional<std::string>(it->second);
    }
    // The views point into the map's own strings, so a callback that keeps one must not outlive
    // this object.
    void iterate(const std::function<void(std::string_view, std::string_view)>& fn) const override {
        for (const auto& [k, v] : files_) {
            fn(k, v);
        }
    }
    // The argument is ignored: whichever name is asked for, the answer is the full list.
    std::vector<std::string> script_hashes(std::string_view) const override { return hashes_; }

  private:
    std::map<std::string, std::string> files_;
    std::vector<std::string> hashes_;
};

// Changes a window through the platform's window calls from a worker, as the window manager
// does: {"label", "call": "hide" | "show" | "place", "x", "y", "width", "height"}.
void win_call(fw::App& app, const base::Json& args, const fw::Responder& r) {
    auto w = app.window(args.value("label", ""));
    if (!w) {
        r.reject("No such window.");
        return;
    }
    // The handle is read before the work is handed over, so the worker needs nothing from the
    // window object.
    const win::Hwnd h = w->native_handle();
    // Captured by value, because args and r are references that may be gone when the worker runs.
    base::spawn([h, args, r] {
        const std::string call = args.value("call", "");
        // Stays false for an unknown call name, which then ends in the rejection below.
        bool ok = false;
        if (call == "hide" || call == "show") {
            win::show_window(h, call == "hide" ? win::k_sw_hide : win::k_sw_showna);
            // On Windows, ShowWindow returns whether the window was visible before, not whether
            // the call worked, so its result is not used as one.
            ok = true;
        } else if (call == "place") {
            // Also makes the window topmost, without activating it. A field left out counts as 0,
            // width and height included.
            ok = win::set_window_pos(h, win::k_hwnd_topmost, args.value("x", 0), args.value("y", 0),
                                     args.value("width", 0), args.value("height", 0),
                                     win::k_swp_noactivate);
        }
        ok ? r.resolve({{"hwnd", h}}) : r.reject("The window call failed.");
    });
}

}  // namespace

int main() {
    if (auto ok = win::sim::init(); !ok) {
        std::fprintf(stderr, "fw_qt_smoke: %s\n", ok.error().c_str());
        return 1;
    }
    // Read at each start, so the script must be on disk when the program runs; without it the
    // program ends with 1 before any window is built.
    auto bridge_js = base::read_file(FW_BRIDGE_JS);
    if (!bridge_js.ok()) {
        std::fprintf(stderr, "fw_qt_smoke: %s\n", bridge_js.error().c_str());
        return 1;
    }
    fw::AppContext ctx;
    ctx.identity = {"FwSmoke", "0.0.1", "org.vyre.fwsmoke", "Framework smoke program", "fwsmoke"};
    ctx.scheme = "fwsmoke";
    // There is no script-src here, so scripts fall under default-src, and connect-src 'none'
    // refuses the page's own fetches and sockets.
    ctx.csp =
        "default-src 'self'; img-src 'self' data: asset:; media-src 'self' asset:; style-src "
        "'self' 'unsafe-inline'; connect-src 'none'";
    ctx.file_scope = {"$LOCALDATA/FwSmoke/**", "**/*.png", "**/*.webm"};
    ctx.assets = std::make_shared<SmokeAssets>(
        std::map<std::string, std::string>{{"/index.html", k_index},
                                           {"/main.js", k_main},
                                           {"/chunk.js", "export const name = 'chunk';\n"},
                                           {"/main.css", "body { background: rgb(1, 2, 3); }\n"},
                                           {"/bridge.js", bridge_js.value()}});
    ctx.permissions.window_patterns = {"main", "widget-*"};
    ctx.permissions.allowed = {"app:name",
                               "app:version",
                               "event:emit",
                               "event:emit_to",
                               "event:listen",
                               "event:unlisten",
                               "window:close",
                               "window:hide",
                               "window:inner_size",
                               "window:is_maximized",
                               "window:is_minimized",
                               "window:is_visible",
                               "window:minimize",
                               "window:scale_factor",
                               "window:show",
                               "window:start_dragging",
                               "window:toggle_maximize",
                               "dialog:open",
                               "dialog:save"};
    std::sort(ctx.permissions.allowed.begin(), ctx.permissions.allowed.end());

    fw::AppBuilder builder;
    builder.dialogs()
        .single_instance(
            "org.vyre.fwsmoke",
            [](fw::App& app, const std::vector<std::string>& argv, const std::string& cwd) {
                // A second start shows up in the pages as an ordinary tick, told apart by its
                // secondInstance member.
                app.emit("tick", {{"secondInstance", argv}, {"cwd", cwd}});
            })
        .invoke_handler([](fw::App& app, fw::Invoke call) {
            // Arguments that don't parse leave this empty, so each branch that uses them has its
            // own fallback: a null value, or exit code 0 for quit.
            auto args = base::parse_json(call.args);
            if (call.name == "ping") {
                call.responder.resolve({{"pong", args ? *args : base::Json()},
                                        {"label", call.label},
                                        {"origin", call.origin}});
            } else if (call.name == "broadcast") {
                app.emit("tick", args ? *args : base::Json());
                call.responder.resolve(nullptr);
            } else if (call.name == "win_call") {
                // Not answered here: win_call rejects at once for an unknown label, and otherwise
                // answers from its worker.
                win_call(app, args ? *args : base::Json(), call.responder);
            } else if (call.name == "quit") {
                // Answered before the exit, since the page that asked may not outlast it.
                call.responder.resolve(nullptr);
                // Only a bare integer sets the exit code: 3 exits with 3, while "3" or an object
                // exits with 0.
                app.exit(args && args->is_number_integer() ? args->get<int>() : 0);
            } else {
                call.responder.reject("Command " + call.name + " not found");
            }
        })
        .setup([](fw::App& app) -> base::Status {
            for (const char* label : {"main", "widget-a"}) {
                fw::WindowOptions o;
                o.label = label;
                o.title = std::string("Smoke ") + label;
                o.inner_size = {480, 320};
                // The first window that fails ends the setup with its error, and the tray is then
                // not set.
                if (auto w = app.build_window(o); !w.ok()) {
                    return base::err(w.error());
                }
            }
            fw::TrayOptions tray;
            tray.id = "smoke";
            tray.tooltip = "Framework smoke";
            tray.menu = {{"quit", "Quit", false, true}};
            tray.on_menu = [](fw::App& a, const std::string& id) {
                if (id == "quit") {
                    a.exit(0);
                }
            };
            if (auto t = app.set_tray(tray); !t.ok()) {
                return t;
            }
            // Not flushed here, so on a pipe the line may wait until the run-event callback below
            // flushes.
            std::printf("tray registered\n");
            return {};
        });
    auto app = builder.build(std::move(ctx));
    if (!app.ok()) {
        std::fprintf(stderr, "fw_qt_smoke: %s\n", app.error().c_str());
        return 1;
    }
    return fw::AppBuilder::run(**app, [](fw::App&, const fw::RunEvent& e) {
        // Indexed by the numeric value of the event's kind, so the names must keep the order of
        // RunEventKind. A kind added there needs its name here at the same place, or the lookup
        // reads the wrong entry or runs past the end.
        static const char* k_names[] = {
            "Ready",         "ExitRequested", "Exit",          "WindowFocused",
            "WindowBlurred", "WindowDestroyed", "WindowMoved",  "WindowResized",
            "WindowCloseRequested", "WindowPainted"};
        std::printf("run-event %s %s\n", k_names[static_cast<int>(e.kind)], e.label.c_str());
        // Output to a pipe is held in a buffer, so without this a program reading the events would
        // see them late.
        std::fflush(stdout);
    });
}
