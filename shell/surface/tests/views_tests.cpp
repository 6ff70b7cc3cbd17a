// The view table the page build writes: read strictly, routed the way the pages route, and the
// one the program carries agreeing with its own page files.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "framework/embedded.h"
#include "shell/surface/views.h"
#include "shell/ui/assets.h"

using namespace shell::surface;

namespace {

// Reads the table from the embedded page build. The checks are EXPECTs because an ASSERT can't be
// used in a function that returns a value; after a failure the caller gets an empty table and can
// still run.
ViewTable carried_table() {
    auto text = fw::embedded_assets(shell::ui::asset_table())->get(k_view_table_key);
    EXPECT_TRUE(text.has_value());
    auto t = parse_view_table(text.value_or(""));
    EXPECT_TRUE(t.ok()) << (t.ok() ? "" : t.error());
    return t.ok() ? *t : ViewTable{};
}

TEST(ViewTable, RoutesLabelsAsThePagesDo) {
    const ViewTable t = carried_table();
    struct Case {
        const char* label;
        const char* view;
    };
    // The bare "widget-" already matches the prefix, while "widgets" lacks the hyphen and falls
    // through to Settings. "toString" is a name JavaScript objects inherit, so a careless lookup
    // in a page could find something under it; here it must count as unknown.
    const Case cases[] = {
        {"bar", "Bar"},           {"control", "ControlCentre"},
        {"presets", "Presets"},   {"widget-clock", "Widget"},
        {"widget-", "Widget"},    {"widgets", "Settings"},
        {"settings", "Settings"}, {"toString", "Settings"},
        {"", "Settings"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(view_for_label(t, c.label), c.view) << c.label;
}

TEST(ViewTable, TheCarriedTableListsTheViewsWhosePagesAreCarried) {
    const ViewTable t = carried_table();
    const auto assets = fw::embedded_assets(shell::ui::asset_table());
    std::vector<std::string> keys;
    assets->iterate([&](std::string_view key, std::string_view) { keys.emplace_back(key); });
    // With an empty list the loop below would pass without checking anything.
    ASSERT_FALSE(t.views.empty());
    for (const auto& v : t.views) {
        // A view's chunk is named by its file: /assets/<View>-<hash>.js.
        const bool carried = std::any_of(keys.begin(), keys.end(), [&](const std::string& k) {
            // The hyphen after the name ends it, so a file such as /assets/BarChart-1.js would not
            // count as the view Bar.
            return k.starts_with("/assets/" + v + "-") && k.ends_with(".js");
        });
        EXPECT_TRUE(carried) << v;
    }
    EXPECT_TRUE(view_built(t, "bar").ok());
    EXPECT_TRUE(view_built(t, "tutorial").ok());
    EXPECT_TRUE(view_built(t, "launcher").ok());
}

// The table routes labels to Presets and Widget but doesn't list them as built, which keeps
// routing and availability apart.
TEST(ViewTable, AnAbsentViewAnswersItsNameAndNotAvailableYet) {
    auto t = parse_view_table(
        R"({"views":["Bar","Settings"],"labels":{"bar":"Bar","presets":"Presets"},)"
        R"("prefixes":{"widget-":"Widget"},"otherwise":"Settings"})");
    ASSERT_TRUE(t.ok()) << t.error();
    EXPECT_TRUE(view_built(*t, "bar").ok());
    // An unknown label routes to Settings, which is listed, so it succeeds.
    EXPECT_TRUE(view_built(*t, "anything-else").ok());
    // One label is routed by exact match and one by prefix. The message names the view, not the
    // label: "widget-rain" answers with Widget.
    for (auto [label, text] : {std::pair{"presets", "The Presets view is not available yet."},
                               std::pair{"widget-rain", "The Widget view is not available yet."}}) {
        auto built = view_built(*t, label);
        ASSERT_FALSE(built.ok()) << label;
        EXPECT_EQ(built.error(), text);
    }
}

TEST(ViewTable, RefusesATableItCannotRouteBy) {
    struct Case {
        const char* json;
        const char* error;
    };
    // The parser checks views, labels, prefixes and otherwise in that order, so a row aimed at a
    // later member keeps the earlier ones valid to reach its own error. A repeated key gives the
    // same error as text that isn't an object, because the parse itself refuses it.
    const Case cases[] = {
        {"", "The page's view table /views.json is not a JSON object."},
        {"[]", "The page's view table /views.json is not a JSON object."},
        {R"({"views":["Bar"],"views":[]})",
         "The page's view table /views.json is not a JSON object."},
        {R"({"labels":{},"prefixes":{},"otherwise":"Settings"})",
         "The page's view table /views.json has no list of views."},
        {R"({"views":["Bar",1],"labels":{},"prefixes":{},"otherwise":"Settings"})",
         "The page's view table /views.json has no list of views."},
        {R"({"views":[],"labels":{"bar":null},"prefixes":{},"otherwise":"Settings"})",
         "The page's view table /views.json has no labels."},
        {R"({"views":[],"labels":{},"prefixes":[],"otherwise":"Settings"})",
         "The page's view table /views.json has no label prefixes."},
        {R"({"views":[],"labels":{},"prefixes":{}})",
         "The page's view table /views.json has no view for other labels."},
    };
    for (const auto& c : cases) {
        auto t = parse_view_table(c.json);
        ASSERT_FALSE(t.ok()) << c.json;
        EXPECT_EQ(t.error(), c.error) << c.json;
    }
}

}  // namespace
