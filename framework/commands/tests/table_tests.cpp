// Finding a row by name, and the check that refuses a table whose names clash.
#include <gtest/gtest.h>

#include <array>
#include <optional>
#include <span>
#include <string_view>
#include <vector>

#include "framework/commands/commands.h"

using namespace fw::commands;

namespace {

using Row = BasicRow<int>;

// "tab_close" stands before "tab", so a lookup that took a prefix for a match would return owner 1
// for "tab" and fail here.
TEST(Table, FindsTheRowOfExactlyThatName) {
    constexpr std::array<Row, 3> rows = {{
        {.name = "tab_close", .owner = 1},
        {.name = "tab", .mode = Mode::Blocking, .owner = 2},
        {.name = "zoomIn", .owner = 3},
    }};
    // An owner of nullopt marks a name that must find no row: wrong case, a cut-off name, the
    // empty name, a trailing space.
    const struct {
        std::string_view name;
        std::optional<int> owner;
    } cases[] = {
        {"tab", 2},
        {"tab_close", 1},
        {"zoomIn", 3},
        {"zoomin", std::nullopt},
        {"tab_", std::nullopt},
        {"", std::nullopt},
        {"tab_close ", std::nullopt},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.name));
        const Row* row = find_row(rows, c.name);
        // The assertion ends the test on a mismatch, so below it a non-null row always has an
        // expected owner to compare with.
        ASSERT_EQ(row != nullptr, c.owner.has_value());
        if (row) {
            EXPECT_EQ(row->owner, *c.owner);
            EXPECT_EQ(row->name, c.name);
        }
    }
    EXPECT_EQ(find_row(rows, "tab")->mode, Mode::Blocking);
}

TEST(Table, RefusesAnEmptyNameOrOneTwiceWithinOrAcrossTables) {
    const std::vector<Row> a = {{.name = "boot"}, {.name = "quit"}};
    const std::vector<Row> twice = {{.name = "weather"}, {.name = "suggest"}, {.name = "weather"}};
    const std::vector<Row> unnamed = {{.name = "suggest"}, {.name = ""}};
    const std::vector<Row> clash = {{.name = "suggest"}, {.name = "quit"}};
    const std::vector<Row> apart = {{.name = "suggest"}, {.name = "quit_all"}};
    using Span = std::span<const Row>;
    // The vectors are wrapped in Span by hand because the row type cannot be deduced from a
    // vector. "quit" and "quit_all" share only a prefix, which is no clash.
    EXPECT_EQ(misnamed_row(Span(a), Span(apart)), std::nullopt);
    EXPECT_EQ(misnamed_row(Span(twice)), "weather");
    // The result holds an empty string here, which is different from nullopt, the answer for
    // tables without a clash.
    EXPECT_EQ(misnamed_row(Span(unnamed)), "");
    // The names are gathered as boot, quit, suggest, quit, so the second one is the first to be
    // met again later.
    EXPECT_EQ(misnamed_row(Span(a), Span(clash)), "quit");
}

}  // namespace
