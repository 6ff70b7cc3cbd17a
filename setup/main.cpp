// The setup program: one frameless window with the setup page, or the classic installer when the
// application cannot be built.
#include <cstdio>
#include <exception>
#include <string>
#include <vector>

#include "framework/app.h"
#include "setup/commands.h"
#include "setup/manifest.h"
#include "setup/probes.h"
#include "win/sim/sim.h"

namespace {

base::Status open_setup_window(fw::App& app) {
    fw::WindowOptions o;
    o.label = std::string(setup::manifest::k_window_label);
    o.page = "index.html";
    o.title = std::string(setup::manifest::k_product_name);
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
    if (auto w = app.window(o.label)) {
        w->show();
    }
    return {};
}

int run_app() {
    fw::AppBuilder builder;
    builder.invoke_handler(setup::handle_command).setup(open_setup_window);
    auto app = builder.build(setup::manifest::generated_context());
    if (!app) {
        std::fprintf(stderr, "vyresetup: %s\n", app.error().c_str());
        return -1;
    }
    return fw::AppBuilder::run(**app, [](fw::App& a, const fw::RunEvent& e) {
        if (e.kind == fw::RunEventKind::WindowDestroyed &&
            e.label == setup::manifest::k_window_label) {
            a.exit(0);
        }
    });
}

}  // namespace

int main(int argc, char** argv) {
    if (auto ok = win::sim::init(); !ok) {
        std::fprintf(stderr, "vyresetup: %s\n", ok.error().c_str());
    }
    setup::set_process_args(std::vector<std::string>(argv, argv + argc));
    int code = -1;
    try {
        code = run_app();
    } catch (const std::exception& e) {
        std::fprintf(stderr, "vyresetup: %s\n", e.what());
    }
    if (code >= 0) {
        return code;
    }
    // Without a window the classic installer takes over; when even that cannot start, the exit
    // code says so.
    return setup::run_classic_installer() ? 0 : 1;
}
