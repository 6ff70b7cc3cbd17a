#pragma once
// The fixture the command interface's tests share: a headless app with the dispatcher and the
// interface's own owners, the lines it logged, and the texts of its argument errors.
#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <thread>
#include <utility>
#include <vector>

#include "base/threads.h"
#include "framework/app.h"
#include "framework/headless/headless.h"
#include "shell/commands/commands.h"
#include "tests/support/bare_app.h"

namespace shell::commands::testing {

inline constexpr const char* k_url = "vyreshell://localhost/index.html";

// The lines the command interface logged, through its hook.
inline std::mutex g_log_lock;
inline std::vector<std::string> g_log;

inline void record_log(std::string_view kind, std::string_view message) {
    std::lock_guard g(g_log_lock);
    g_log.push_back("[" + std::string(kind) + "] " + std::string(message));
}

inline std::vector<std::string> logged() {
    std::lock_guard g(g_log_lock);
    return g_log;
}

inline fw::AppContext shell_context() {
    return test_support::bare_shell_context();
}

// What an overriding owner saw, per call.
struct Seen {
    std::string name;
    Place place = Place::Other;
    bool on_main = false;
};

class Commands : public ::testing::Test {
  protected:
    void SetUp() override {
        base::mark_main_thread();
        base::drain_main_queue();
        log_ = give_log_hook(&record_log);
        ASSERT_TRUE(register_own_owners().ok());
        fw::AppBuilder b;
        b.invoke_handler(invoke_handler);
        auto built = b.build(shell_context());
        ASSERT_TRUE(built.ok()) << built.error();
        app = std::move(built.value());
    }
    void TearDown() override {
        test_hooks::set_owner_override(nullptr);
        test_hooks::set_spawners(nullptr, nullptr);
        test_hooks::clear_owners();
        base::drain_main_queue();
        app.reset();
    }

    fw::headless::Answer call(const std::string& name, const std::string& args = "{}",
                              const std::string& label = "settings") {
        return fw::headless::call(*app, name, args, label, k_url);
    }
    // Calls and also checks that the call got exactly one answer.
    fw::headless::Answer call_once(const std::string& name, const std::string& args) {
        auto pending = fw::headless::invoke(*app, name, args, "settings", k_url);
        auto a = fw::headless::wait(*pending);
        EXPECT_TRUE(a.has_value()) << name << " was not answered";
        // A late second answer would show up here.
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
        base::drain_main_queue();
        EXPECT_EQ(pending->answers(), 1) << name;
        return a.value_or(fw::headless::Answer{false, "no answer"});
    }

    // Every owner replaced by one that records where it ran and answers its own name.
    void record_owners(std::function<void()> extra = nullptr) {
        test_hooks::set_owner_override([this, extra](const Call& c) -> Reply {
            {
                std::lock_guard g(seen_lock);
                seen.push_back({std::string(c.name), current_place(), base::on_main_thread()});
            }
            if (extra) {
                extra();
            }
            return base::Json(std::string(c.name));
        });
    }
    std::vector<Seen> take_seen() {
        std::lock_guard g(seen_lock);
        return std::exchange(seen, {});
    }

    std::unique_ptr<fw::App> app;
    base::Lease log_;
    std::mutex seen_lock;
    std::vector<Seen> seen;
};

inline std::string invalid(std::string_view command, std::string_view key,
                           const std::string& reason) {
    return "invalid args `" + std::string(key) + "` for command `" + std::string(command) +
           "`: " + reason;
}

inline std::string missing(std::string_view command, std::string_view key) {
    return invalid(command, key,
                   "command " + std::string(command) + " missing required key " + std::string(key));
}

}  // namespace shell::commands::testing
