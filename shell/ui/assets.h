#pragma once

#include <cstddef>
#include <string_view>

// The shell's page build, compiled into the program: constant data only.
// Looking files up and decompressing them is the manifest's work.
namespace shell::ui {

// One file of the page build: its key ("/index.html" or "/assets/<name>")
// and the whole file as one Brotli stream.
struct AssetRow {
    std::string_view key;
    std::string_view stored;
};

// The script hashes of one page beyond those every page gets.
struct PageHashes {
    std::string_view page;
    const std::string_view* hashes;
    std::size_t count;
};

struct AssetTable {
    // Sorted by key in byte order, so a binary search finds a key exactly.
    const AssetRow* rows;
    std::size_t count;
    // "'sha256-<base64>'" of every script's uncompressed bytes, in byte order;
    // they hold for every page.
    const std::string_view* script_hashes;
    std::size_t hash_count;
    // Sorted by page key in byte order.
    const PageHashes* pages;
    std::size_t page_count;
};

const AssetTable& asset_table();

}  // namespace shell::ui
