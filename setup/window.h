#pragma once
// The setup window and the program's run: one frameless window with the setup page.
#include <optional>

#include "base/result.h"
#include "framework/app.h"

namespace setup {

// The set-up hook: builds the hidden window "setup", turns on its shadow and shows it.
base::Status open_setup_window(fw::App& app);

// Builds the application from the context and runs its event loop; the exit code, or none when
// the application could not be built.
std::optional<int> run_setup(fw::AppContext ctx);

}  // namespace setup
