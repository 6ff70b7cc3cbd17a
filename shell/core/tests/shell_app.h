#pragma once
// The shell's app as the program starts it, for the tests of commands and windows: a fresh
// stand-in and settings store, the command interface as the dispatcher and every owner
// registered. Fixtures derive from it and add their clocks and neighbours.
#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <string>

#include "base/threads.h"
#include "framework/app.h"
#include "framework/headless/headless.h"
#include "shell/commands/commands.h"
#include "shell/core/owners.h"
#include "shell/manifest/manifest.h"
#include "shell/settings/store.h"
#include "shell/ui/assets.h"
#include "win/sim/sim.h"

namespace shell::core::testing {

inline constexpr const char* k_page_url = "vyre://localhost/index.html";

struct ShellApp : ::testing::Test {
    win::sim::TestRoot root;
    std::unique_ptr<fw::App> app;

    void SetUp() override {
        base::mark_main_thread();
        base::drain_main_queue();
        settings::start_fresh_settings_store();
        std::filesystem::create_directories(settings::settings_store().path().parent_path());
        ASSERT_TRUE(register_owners().ok());
        auto built = fw::AppBuilder()
                         .invoke_handler(commands::invoke_handler)
                         .build(manifest::generated_context(ui::asset_table()));
        ASSERT_TRUE(built.ok()) << built.error();
        app = std::move(built.value());
    }
    void TearDown() override {
        commands::test_hooks::clear_owners();
        base::drain_main_queue();
        app.reset();
    }

    // A page call from the window labelled label.
    fw::headless::Answer call_from(const std::string& label, const std::string& name,
                                   const std::string& args = "{}") {
        return fw::headless::call(*app, name, args, label, k_page_url);
    }
};

}  // namespace shell::core::testing
