#pragma once
// The browser's command dispatcher: the thirty-seven commands its two page views call.
#include <string>
#include <string_view>
#include <vector>

#include "framework/app.h"

namespace browser {

// Runs (or hands to the workers) the command of that name and answers it once; false when no
// command has the name. Calls from any page view but "ui" and "pop" are refused.
bool dispatch_command(fw::App& app, fw::Invoke& call);

// The names, in the dispatcher's order.
const std::vector<std::string_view>& command_names();

}  // namespace browser
