#pragma once
// What the native tests of several shell subsystems share. Here: the shell's application as they
// build it, the generated context and the command interface as its dispatcher, with the owners of
// the registration a test names.
#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <string>

#include "base/result.h"
#include "base/threads.h"
#include "framework/app.h"
#include "framework/headless/headless.h"
#include "shell/commands/commands.h"
#include "shell/manifest/manifest.h"
#include "shell/settings/store.h"
#include "shell/ui/assets.h"
#include "win/sim/sim.h"

namespace shell::app::testing {

inline constexpr const char* k_page_url = "vyre://localhost/index.html";

// Fills the command table's rows; a subsystem's register_owners or the whole program's.
using Registration = base::Status (*)();

// For fixtures with a base of their own: fills the rows, then builds the application into app.
inline void build_app(Registration registration, std::unique_ptr<fw::App>& app) {
    ASSERT_TRUE(registration().ok());
    auto built = fw::AppBuilder()
                     .invoke_handler(commands::invoke_handler)
                     .build(manifest::generated_context(ui::asset_table()));
    ASSERT_TRUE(built.ok()) << built.error();
    app = std::move(built.value());
}

// Empties the rows again and lets the main thread's last work run before the app goes.
inline void drop_app(std::unique_ptr<fw::App>& app) {
    commands::test_hooks::clear_owners();
    base::drain_main_queue();
    app.reset();
}

// A fresh stand-in and settings store under the app. Fixtures derive from it and add their clocks
// and neighbours.
template <Registration registration>
struct ShellApp : ::testing::Test {
    win::sim::TestRoot root;
    std::unique_ptr<fw::App> app;

    void SetUp() override {
        base::mark_main_thread();
        base::drain_main_queue();
        settings::start_fresh_settings_store();
        std::filesystem::create_directories(data_dir());
        build_app(registration, app);
    }
    void TearDown() override { drop_app(app); }

    // A page call from the window labelled label.
    fw::headless::Answer call_from(const std::string& label, const std::string& name,
                                   const std::string& args = "{}") {
        return fw::headless::call(*app, name, args, label, k_page_url);
    }
    std::filesystem::path data_dir() const {
        return settings::settings_store().path().parent_path();
    }
};

}  // namespace shell::app::testing
