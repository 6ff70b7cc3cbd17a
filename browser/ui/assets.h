#pragma once
// The browser's page build, compiled in as constant data.
#include "framework/embedded.h"

namespace browser::ui {

using AssetRow = fw::AssetRow;
using PageHashes = fw::PageHashes;
using AssetTable = fw::AssetTable;

const AssetTable& asset_table();

}  // namespace browser::ui
