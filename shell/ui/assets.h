#pragma once

#include "framework/embedded.h"

// The shell's page build, compiled into the program: constant data only.
// Looking files up and decompressing them is the framework's embedded asset source.
namespace shell::ui {

using AssetRow = fw::AssetRow;
using PageHashes = fw::PageHashes;
using AssetTable = fw::AssetTable;

const AssetTable& asset_table();

}  // namespace shell::ui
