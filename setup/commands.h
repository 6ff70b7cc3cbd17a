#pragma once
// The setup program's four commands: info, install, launch and classic_installer.
#include "base/json.h"
#include "framework/app.h"

namespace setup {

// The SetupInfo answer of info.
base::Json setup_info();

// The application's command handler. Names it does not know get the framework's answer.
void handle_command(fw::App& app, fw::Invoke call);

}  // namespace setup
