#pragma once
// A fresh machine and settings store for the cursor and sound schemes, with helpers that read the
// current user's registry as it is stored.
#include <gtest/gtest.h>

#include <optional>
#include <string>

#include "base/threads.h"
#include "shell/settings/store.h"
#include "win/error.h"
#include "win/registry.h"
#include "win/sim/sim.h"

namespace shell::looks {

class SchemeTest : public ::testing::Test {
  protected:
    win::sim::TestRoot root_;

    void SetUp() override { settings::start_fresh_settings_store(); }

    static std::optional<win::RegValue> raw(const std::string& subkey, const std::string& name) {
        return win::reg_get_value(win::RegRoot::current_user, subkey, name,
                                  win::k_rrf_rt_any | win::k_rrf_noexpand);
    }

    static void change_settings(const std::function<void(settings::Settings&)>& edit) {
        ASSERT_TRUE(settings::settings_store()
                        .update([&](settings::Settings& s) {
                            edit(s);
                            return true;
                        })
                        .ok());
    }
};

}  // namespace shell::looks
