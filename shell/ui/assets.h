#pragma once
// The shell's page build, compiled into the program: constant data only.
// Looking files up and decompressing them is the framework's embedded asset source.
#include "framework/embedded.h"

namespace shell::ui {

using AssetRow = fw::AssetRow;
using PageHashes = fw::PageHashes;
using AssetTable = fw::AssetTable;

const AssetTable& asset_table();

}  // namespace shell::ui
