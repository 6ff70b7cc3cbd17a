#pragma once
// The setup program's page build, compiled in as constant data with the shell's row types.
#include "shell/ui/assets.h"

namespace setup::ui {

const shell::ui::AssetTable& asset_table();

}  // namespace setup::ui
