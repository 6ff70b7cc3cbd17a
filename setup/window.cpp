#include "setup/window.h"

#include <cstdio>

#include "setup/commands.h"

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

}  // namespace setup
