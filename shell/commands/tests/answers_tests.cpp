// The answers: a missing owner, faults on the pools and in the owner, tasks that cannot start or
// are dropped, and calls that run at the same time.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <future>
#include <string>
#include <system_error>

#include "base/threads.h"
#include "shell/commands/commands.h"
#include "shell/commands/tests/commands_fixture.h"

using namespace shell::commands;
using namespace shell::commands::testing;

namespace {

TEST_F(Commands, CommandsWithoutAnOwnerAnswerNotAvailableYet) {
    EXPECT_EQ(call("open_url", R"({"url":"https://x.y"})").body, "open_url is not available yet.");
    auto blocking = call("looks_list");
    EXPECT_FALSE(blocking.ok);
    EXPECT_EQ(blocking.body, "looks_list is not available yet.");
    EXPECT_EQ(call("hide_launcher").body, "hide_launcher is not available yet.");
}

TEST_F(Commands, BlockingFaultsCarryTheTaskNumberAndTheNextCallRuns) {
    std::atomic<int> calls{0};
    test_hooks::set_owner_override([&](const Call&) -> Reply {
        switch (calls++) {
            case 0:
                throw std::runtime_error("say \"hi\"\n");
            case 1:
                throw 42;
            default:
                return base::Json(1);
        }
    });
    auto first = call_once("looks_list", "{}");
    EXPECT_FALSE(first.ok);
    const std::string prefix = "task ";
    ASSERT_EQ(first.body.rfind(prefix, 0), 0u);
    const uint64_t n = std::stoull(first.body.substr(prefix.size()));
    EXPECT_GE(n, 1u);
    EXPECT_EQ(first.body,
              "task " + std::to_string(n) + " panicked with message \"say \\\"hi\\\"\\n\"");
    auto second = call_once("looks_list", "{}");
    EXPECT_FALSE(second.ok);
    // Each call is a worker task and a blocking task, numbered from one counter.
    EXPECT_EQ(second.body, "task " + std::to_string(n + 2) + " panicked");
    auto third = call_once("looks_list", "{}");
    EXPECT_TRUE(third.ok);
    EXPECT_EQ(third.body, "1");
    // Both faults left their crash line.
    const auto lines = logged();
    EXPECT_NE(std::find(lines.begin(), lines.end(), "[crash] " + first.body), lines.end());
    EXPECT_NE(std::find(lines.begin(), lines.end(), "[crash] " + second.body), lines.end());
}

TEST_F(Commands, SynchronousFaultsAreAnsweredAndLoggedAsCrashes) {
    test_hooks::set_owner_override([](const Call&) -> Reply { throw std::runtime_error("bad"); });
    EXPECT_EQ(call_once("get_settings", "{}").body, "get_settings failed: bad");
    test_hooks::set_owner_override([](const Call&) -> Reply { throw 7; });
    EXPECT_EQ(call_once("app_version", "{}").body, "app_version failed.");
    const auto lines = logged();
    EXPECT_NE(std::find(lines.begin(), lines.end(), "[crash] get_settings failed: bad"),
              lines.end());
    EXPECT_NE(std::find(lines.begin(), lines.end(), "[crash] app_version failed."), lines.end());
}

TEST_F(Commands, TasksThatCannotStartAreAnsweredWithTheSystemsText) {
    record_owners();
    const auto refuse = [](std::function<void()>) {
        throw std::system_error(EAGAIN, std::generic_category());
    };
    const std::string text =
        "OS can't spawn worker thread: " + std::generic_category().message(EAGAIN) + " (os error " +
        std::to_string(EAGAIN) + ")";
    test_hooks::set_spawners(refuse, nullptr);
    EXPECT_EQ(call_once("hide_launcher", "{}").body, text);
    EXPECT_EQ(call_once("looks_list", "{}").body, text);
    test_hooks::set_spawners(nullptr, refuse);
    EXPECT_TRUE(call_once("hide_launcher", "{}").ok);
    EXPECT_EQ(call_once("looks_list", "{}").body, text);
    // Synchronous commands need no thread.
    EXPECT_TRUE(call_once("get_settings", "{}").ok);
    test_hooks::set_spawners(nullptr, nullptr);
    EXPECT_TRUE(call_once("looks_list", "{}").ok);
    auto ran = take_seen();
    ASSERT_EQ(ran.size(), 3u);
    EXPECT_EQ(ran[0].name, "hide_launcher");
    EXPECT_EQ(ran[1].name, "get_settings");
    EXPECT_EQ(ran[2].name, "looks_list");
}

TEST_F(Commands, BlockingWorkDroppedUnrunIsAnsweredAsCancelled) {
    record_owners();
    test_hooks::set_spawners(nullptr, [](std::function<void()>) {});
    auto a = call_once("looks_list", "{}");
    EXPECT_FALSE(a.ok);
    EXPECT_EQ(a.body.rfind("task ", 0), 0u) << a.body;
    EXPECT_EQ(a.body.substr(a.body.size() - 14), " was cancelled") << a.body;
    EXPECT_TRUE(take_seen().empty());
}

// A fault anywhere on the pools, not only in an owner, is answered (or, with nobody to answer,
// logged) and never left to end the process from a pool thread.
TEST_F(Commands, TaskFaultsOutsideTheOwnerAreAnsweredOrLogged) {
    test_hooks::set_owner_override([](const Call&) -> Reply { throw std::bad_alloc(); });
    for (const char* name : {"hide_launcher", "looks_list"}) {
        const auto a = call_once(name, "{}");
        EXPECT_FALSE(a.ok);
        EXPECT_NE(a.body.find(" panicked with message \"std::bad_alloc\""), std::string::npos)
            << a.body;
    }

    // Delivering the answer fails: the fault is the answer.
    std::promise<std::string> answered;
    std::atomic<int> deliveries{0};
    run_blocking([] { return Reply(base::Json(1)); },
                 [&](Reply r) {
                     if (deliveries++ == 0) {
                         throw std::runtime_error("lost");
                     }
                     answered.set_value(r.text);
                 });
    auto got = answered.get_future();
    ASSERT_EQ(got.wait_for(std::chrono::seconds(30)), std::future_status::ready);
    const std::string text = got.get();
    EXPECT_EQ(text.rfind("task ", 0), 0u) << text;
    EXPECT_NE(text.find(" panicked with message \"lost\""), std::string::npos) << text;

    // A task that throws past its own answering is logged as a crash.
    std::promise<uint64_t> started;
    ASSERT_TRUE(spawn_task([&](uint64_t id) {
                    started.set_value(id);
                    throw std::runtime_error("stray");
                }).ok());
    auto id = started.get_future();
    ASSERT_EQ(id.wait_for(std::chrono::seconds(30)), std::future_status::ready);
    const std::string line =
        "[crash] task " + std::to_string(id.get()) + " panicked with message \"stray\"";
    const auto has_line = [&] {
        const auto lines = logged();
        return std::find(lines.begin(), lines.end(), line) != lines.end();
    };
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    while (!has_line() && std::chrono::steady_clock::now() < until) {
        std::this_thread::yield();
    }
    EXPECT_TRUE(has_line());
    // The pools run on.
    record_owners();
    EXPECT_TRUE(call_once("looks_list", "{}").ok);
}

TEST_F(Commands, AsynchronousCallsMayRunAtTheSameTime) {
    // Two calls of one command: the first waits until the second has run, which only works when
    // neither waits for the other to be dispatched or answered.
    std::atomic<int> arrived{0};
    test_hooks::set_owner_override([&](const Call&) -> Reply {
        ++arrived;
        const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(5);
        while (arrived.load() < 2 && std::chrono::steady_clock::now() < until) {
            std::this_thread::yield();
        }
        return base::Json(arrived.load());
    });
    auto a = fw::headless::invoke(*app, "hide_launcher", "{}", "bar", k_url);
    auto b = fw::headless::invoke(*app, "hide_launcher", "{}", "bar", k_url);
    EXPECT_EQ(fw::headless::wait(*a)->body, "2");
    EXPECT_EQ(fw::headless::wait(*b)->body, "2");
}

}  // namespace
