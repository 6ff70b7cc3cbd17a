#pragma once
// Which views the shell's page build holds. The build writes the pages' routing and the views it
// found as one file beside the page; every opener asks here before it builds a window, so a
// window whose view is missing is never opened empty.
#include <map>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "base/result.h"

namespace fw {
class App;
}

namespace shell::surface {

// The key of that file in the embedded page build.
inline constexpr std::string_view k_view_table_key = "/views.json";

struct ViewTable {
    std::vector<std::string> views;  // the views the build holds
    std::map<std::string, std::string, std::less<>> labels;
    // A label that starts with the first shows the second.
    std::vector<std::pair<std::string, std::string>> prefixes;
    // The view of every other label.
    std::string otherwise;
};

base::Result<ViewTable> parse_view_table(std::string_view json);
// The view the window labelled label shows, by the same rules as the pages' router.
std::string view_for_label(const ViewTable& table, std::string_view label);
// {} when the build holds that view, else "The <View> view is not available yet."
base::Status view_built(const ViewTable& table, std::string_view label);
// The same against the app's own page build, whose table is read on each call.
base::Status view_built(const fw::App& app, std::string_view label);

}  // namespace shell::surface
