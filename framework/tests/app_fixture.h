#pragma once
// What the framework's tests share: an app on the headless backend with a command handler of its
// own and a fresh stand-in, pages served from memory, and a temporary folder.
#include <gtest/gtest.h>
#include <stdlib.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/json.h"
#include "base/threads.h"
#include "framework/app.h"
#include "tests/support/temp_dir.h"
#include "win/sim/sim.h"

namespace fw::tests {

inline constexpr const char* k_local = "vyretest://localhost/index.html";

class MapAssets final : public AssetSource {
  public:
    std::map<std::string, std::string> files;
    std::vector<std::string> hashes;
    std::optional<std::string> get(std::string_view key) const override {
        auto it = files.find(std::string(key));
        if (it == files.end()) {
            return std::nullopt;
        }
        return it->second;
    }
    void iterate(const std::function<void(std::string_view, std::string_view)>& fn) const override {
        for (const auto& [k, v] : files) {
            fn(k, v);
        }
    }
    std::vector<std::string> script_hashes(std::string_view) const override { return hashes; }
};

using test_support::TempDir;

// The test program's identity and scheme and nothing more: no pages, no permissions.
inline AppContext bare_context() {
    AppContext ctx;
    ctx.identity = {"Vyretest", "1.2.3", "org.vyre.test", "", "vyretest"};
    ctx.scheme = "vyretest";
    return ctx;
}

inline AppContext test_context() {
    AppContext ctx = bare_context();
    ctx.csp = "default-src 'self'";
    auto assets = std::make_shared<MapAssets>();
    assets->files["/index.html"] = "<!doctype html><html><head><title>t</title></head></html>";
    ctx.assets = assets;
    ctx.permissions.window_patterns = {"bar", "widget-*"};
    // Deliberately out of order: the table is not required to arrive sorted.
    ctx.permissions.allowed = {"window:start_dragging", "app:version",    "dialog:open",
                               "dialog:save",           "event:emit",     "event:emit_to",
                               "event:listen",          "event:unlisten", "window:close"};
    return ctx;
}

class AppTest : public ::testing::Test {
  protected:
    void SetUp() override {
        base::mark_main_thread();
        base::drain_main_queue();
        AppBuilder b;
        b.dialogs().invoke_handler([this](App&, Invoke call) {
            seen.push_back({call.name, call.args, call.label, call.origin});
            if (call.name == "echo") {
                call.responder.resolve(*base::parse_json(call.args));
            } else if (call.name == "twice") {
                call.responder.resolve(1);
                call.responder.resolve(2);
                call.responder.reject("late");
            } else if (call.name == "later") {
                base::spawn([r = call.responder] { r.resolve("done"); });
            } else if (call.name == "drop") {
                // the responder goes away unanswered
            } else {
                call.responder.reject("Command " + call.name + " not found");
            }
        });
        auto built = b.build(test_context());
        ASSERT_TRUE(built.ok()) << built.error();
        app = std::move(built.value());
    }
    void TearDown() override {
        base::drain_main_queue();
        app.reset();
    }
    std::shared_ptr<Window> make(const std::string& label) {
        WindowOptions o;
        o.label = label;
        auto w = app->build_window(o);
        EXPECT_TRUE(w.ok()) << w.error();
        return w.ok() ? w.value() : nullptr;
    }

    struct Seen {
        std::string name, args, label, origin;
    };
    // Windows enter the stand-in's window table: a fresh one per test.
    win::sim::TestRoot root;
    std::vector<Seen> seen;
    std::unique_ptr<App> app;
};

}  // namespace fw::tests
