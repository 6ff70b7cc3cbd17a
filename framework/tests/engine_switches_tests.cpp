// The heap settings the engine's processes are started with, beside the user's own.
#include <gtest/gtest.h>

#include <string>

#include "framework/qt/engine_switches.h"

namespace {

TEST(EngineHeapTunables, AddTheHeapBoundAndKeepTheUsersOwn) {
    const struct {
        const char* given;
        std::string started_with;
    } cases[] = {
        {nullptr, "glibc.malloc.arena_max=2"},
        {"", "glibc.malloc.arena_max=2"},
        {"glibc.malloc.tcache_count=0", "glibc.malloc.tcache_count=0:glibc.malloc.arena_max=2"},
        // The user's bound stays as given.
        {"glibc.malloc.arena_max=8", "glibc.malloc.arena_max=8"},
        {"glibc.malloc.check=3:glibc.malloc.arena_max=1",
         "glibc.malloc.check=3:glibc.malloc.arena_max=1"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(fw::qt::engine_heap_tunables(c.given), c.started_with)
            << (c.given ? c.given : "(none)");
    }
}

}  // namespace
