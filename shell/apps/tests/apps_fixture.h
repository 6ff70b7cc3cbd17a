#pragma once
// A fresh stand-in, settings store and headless shell app with the apps' owners registered.
#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <string>

#include "base/threads.h"
#include "framework/app.h"
#include "framework/headless/headless.h"
#include "shell/apps/apps.h"
#include "shell/commands/commands.h"
#include "shell/manifest/manifest.h"
#include "shell/settings/store.h"
#include "shell/ui/assets.h"
#include "win/sim/sim.h"

namespace shell::apps::testing {

struct AppsApp : ::testing::Test {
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

    fw::headless::Answer call(const std::string& name, const std::string& args = "{}",
                              const std::string& label = "launcher") {
        return fw::headless::call(*app, name, args, label, "vyre://localhost/index.html");
    }
    std::filesystem::path data_dir() const {
        return settings::settings_store().path().parent_path();
    }
};

}  // namespace shell::apps::testing
