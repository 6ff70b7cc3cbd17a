#pragma once
// The devices' owners on a fresh stand-in, one window to hear the events, and the media state
// forgotten before and after each test.
#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "framework/headless/headless.h"
#include "shell/devices/media.h"
#include "shell/devices/owners.h"
#include "tests/support/shell_app.h"
#include "win/sim/media_source.h"

namespace shell::devices::testing {

struct Devices : app::testing::ShellApp<&register_owners> {
    void SetUp() override {
        ShellApp::SetUp();
        test_hooks::reset_media();
        fw::WindowOptions o;
        o.label = "bar";
        o.focused = false;
        ASSERT_TRUE(app->build_window(o).ok());
        base::drain_main_queue();
    }
    void TearDown() override {
        win::sim::drop_media_handlers();
        test_hooks::reset_media();
        ShellApp::TearDown();
    }
    fw::headless::Answer call(const std::string& name, const std::string& args = "{}") {
        return call_from("bar", name, args);
    }
    std::vector<std::string> events(const std::string& name) {
        base::drain_main_queue();
        std::vector<std::string> out;
        for (const auto& e : fw::headless::events(*app)) {
            if (e.name == name)
                out.push_back(e.payload_text);
        }
        return out;
    }
    // Waits (at most ten seconds) until the condition holds.
    static bool eventually(const std::function<bool()>& done) {
        const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(10);
        while (!done()) {
            if (std::chrono::steady_clock::now() > until)
                return false;
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
        return true;
    }
};

}  // namespace shell::devices::testing
