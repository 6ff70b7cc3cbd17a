#include "setup/window.h"

#include <cstdio>
#include <exception>

#include "setup/commands.h"
#include "setup/probes.h"

namespace setup {
namespace {

constexpr const char* k_label = "setup";

}  // namespace

base::Status open_setup_window(fw::App& app) {
    fw::WindowOptions o;
    o.label = k_label;
    o.page = "index.html";
    o.title = "Vyreshell Setup";
    o.inner_size = {560, 420};
    o.resizable = false;
    o.decorations = false;
    o.visible = false;
    o.center = true;
    auto built = app.build_window(o);
    if (!built) {
        return base::err(built.error());
    }
    (*built)->set_shadow(true);
    if (auto w = app.window(k_label)) {
        w->show();
    }
    return {};
}

std::optional<int> run_setup(fw::AppContext ctx) {
    fw::AppBuilder builder;
    builder.invoke_handler(handle_command).setup(open_setup_window);
    auto app = builder.build(std::move(ctx));
    if (!app) {
        std::fprintf(stderr, "vyresetup: %s\n", app.error().c_str());
        return std::nullopt;
    }
    // Closing the one window ends the program.
    return fw::AppBuilder::run(**app, [](fw::App& a, const fw::RunEvent& e) {
        if (e.kind == fw::RunEventKind::WindowDestroyed && e.label == k_label) {
            a.exit(0);
        }
    });
}

int setup_main(const std::function<std::optional<int>()>& run) {
    std::optional<int> code;
    try {
        code = run();
    } catch (const std::exception& e) {
        std::fprintf(stderr, "vyresetup: %s\n", e.what());
    }
    if (code) {
        return *code;
    }
    // Without a window the classic installer takes over. Nothing is shown when even that cannot
    // start: there is no window to show it in.
    if (auto started = run_classic_installer(); !started) {
        std::fprintf(stderr, "vyresetup: %s\n", started.error().c_str());
    }
    return 0;
}

}  // namespace setup
