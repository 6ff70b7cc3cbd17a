#pragma once

// The browser as its entry sets it up, on the headless framework: its dispatcher, its start-up
// hook and its manifest. Each test file's fixture builds one on its own stand-in root.

#include <memory>
#include <stdexcept>

#include "base/threads.h"
#include "browser/core/dispatch.h"
#include "browser/core/entry.h"
#include "browser/manifest/manifest.h"
#include "browser/ui/assets.h"
#include "framework/headless/headless.h"

namespace browser::test_support {

inline std::unique_ptr<fw::App> build_browser_app() {
    fw::AppBuilder b;
    b.dialogs()
        .invoke_handler([](fw::App& a, fw::Invoke call) {
            if (!dispatch_command(a, call)) {
                call.responder.reject("Command " + call.name + " not found");
            }
        })
        .setup(setup_browser);
    auto built = b.build(manifest::generated_context(ui::asset_table()));
    if (!built) {
        throw std::runtime_error(built.error());
    }
    // The loop's first turn: what the start left for it (the popup's build among it) is done.
    base::drain_main_queue();
    return std::move(*built);
}

}  // namespace browser::test_support
