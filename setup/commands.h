#pragma once
// The setup program's four commands: info, install, launch and classic_installer.
#include <string>

#include "framework/app.h"

namespace setup {

// The SetupInfo answer of info as JSON text, members in the order version, installed, mode,
// update, running.
std::string setup_info_json_text();

// The application's command handler. Names it does not know get the framework's answer.
void handle_command(fw::App& app, fw::Invoke call);

}  // namespace setup
