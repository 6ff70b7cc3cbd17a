#pragma once
// The setup window and the program's run: one frameless window with the setup page.
#include <functional>
#include <optional>

#include "base/result.h"
#include "framework/app.h"

namespace setup {

// The set-up hook: builds the hidden window "setup", turns on its shadow and shows it.
base::Status open_setup_window(fw::App& app);

// Builds the application from the context and runs its event loop; the exit code, or none when
// the application could not be built.
std::optional<int> run_setup(fw::AppContext ctx);

// The program's main routine around `run` (run_setup in the program): its exit code, or, when
// the application could not be built or `run` threw, the classic installer started instead and
// 0, whether or not that start worked.
int setup_main(const std::function<std::optional<int>()>& run);

}  // namespace setup
