#pragma once
// The shell's app with the apps' owners registered, called from the launcher by default.
#include <string>

#include "framework/headless/headless.h"
#include "shell/apps/apps.h"
#include "tests/support/shell_app.h"

namespace shell::apps::testing {

struct AppsApp : app::testing::ShellApp<&register_owners> {
    fw::headless::Answer call(const std::string& name, const std::string& args = "{}",
                              const std::string& label = "launcher") {
        return call_from(label, name, args);
    }
};

}  // namespace shell::apps::testing
