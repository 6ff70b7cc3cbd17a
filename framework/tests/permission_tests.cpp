// The permission decision in its own program, which counts every allocation, so a decision can
// be shown to make none.
#include <gtest/gtest.h>

#include <string>
#include <string_view>
#include <vector>

#include "base/testing/allocations.h"
#include "framework/context.h"
#include "framework/embedded.h"

namespace {

struct Decision {
    std::string_view fn;
    std::string_view view;
    std::string_view window;
    bool local;
    bool allowed;
};

// Granted names late and early in the list, near misses of them, and each refusal on its own
// ground, all decided without one allocation.
TEST(PermissionDecision, DecidesEveryCaseWithoutAllocating) {
    auto t = fw::permission_table({"main", "widget-*"}, {"window:toggle_maximize", "dialog:open"});
    t.view_patterns = {"ui"};
    const std::vector<Decision> cases = {
        {"window:toggle_maximize", "ui", "other", true, true},
        {"window:toggle_maximize", "tab-1", "main", true, true},
        {"dialog:open", "widget-clock", "widget-clock", true, true},
        {"window:toggle_maximize", "tab-1", "other", true, false},
        {"window:toggle_maximize", "ui", "main", false, false},
        {"window:toggle_maximiz", "ui", "main", true, false},
        {"window:toggle_maximizeX", "ui", "main", true, false},
        {"Window:toggle_maximize", "ui", "main", true, false},
        {"dialog:save", "ui", "main", true, false},
        {"", "ui", "main", true, false},
        {"a", "ui", "main", true, false},
    };
    for (const std::string& name : t.allowed) {
        EXPECT_TRUE(t.allows_view(name, "ui", "main", true)) << name;
    }
    const size_t before = base::testing::allocations();
    size_t wrong = 0;
    for (const Decision& c : cases) {
        wrong += t.allows_view(c.fn, c.view, c.window, c.local) != c.allowed;
    }
    EXPECT_EQ(base::testing::allocations() - before, 0u);
    EXPECT_EQ(wrong, 0u);
    // The hook does count: a name too long to be held in place is one allocation.
    const std::string built(64, 'x');
    EXPECT_EQ(base::testing::allocations() - before, 1u);
    for (const Decision& c : cases) {
        EXPECT_EQ(t.allows_view(c.fn, c.view, c.window, c.local), c.allowed) << c.fn;
    }
}

// The index is only a short cut: a list changed after it was made still decides by its own
// contents, whether a name was added out of order, replaced or the whole list reassigned.
TEST(PermissionDecision, AListChangedAfterIndexingDecidesByItsContents) {
    auto t = fw::permission_table({"main"}, {"window:close"});
    t.allowed.push_back("demo:echo");
    t.allowed[0] = "zzz:replaced";
    const std::string first = fw::permission_table({"main"}, {"window:close"}).allowed[0];
    EXPECT_TRUE(t.allows("demo:echo", "main", true));
    EXPECT_TRUE(t.allows("zzz:replaced", "main", true));
    EXPECT_FALSE(t.allows(first, "main", true));
    EXPECT_TRUE(t.allows("window:close", "main", true));

    t.allowed = {"only:this"};
    EXPECT_TRUE(t.allows("only:this", "main", true));
    EXPECT_FALSE(t.allows("window:close", "main", true));

    fw::PermissionTable plain;
    plain.window_patterns = {"main"};
    plain.allowed = {"b:two", "a:one"};
    EXPECT_TRUE(plain.allows("a:one", "main", true));
    plain.index_allowed();
    EXPECT_TRUE(plain.allows("a:one", "main", true));
    EXPECT_FALSE(plain.allows("c:three", "main", true));
}

}  // namespace
