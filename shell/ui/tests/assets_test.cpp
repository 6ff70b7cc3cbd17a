/*
 * Checks the asset table compiled into the program against the build folder on disk, so a table
 * that no longer fits the build fails here. The folder's files are read into a map by key, and the
 * table's rows are unpacked with Brotli and compared with that map. The script hashes are worked
 * out anew from the same files and must match the table's list in content and order.
 */
#include "shell/ui/assets.h"

#include <brotli/decode.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <optional>
#include <sstream>
#include <string>

#include "base/codec_bytes.h"

namespace {

namespace fs = std::filesystem;

std::optional<std::string> unbrotli(std::string_view stored) {
    BrotliDecoderState* state = BrotliDecoderCreateInstance(nullptr, nullptr, nullptr);
    std::string out;
    const auto* next_in = reinterpret_cast<const uint8_t*>(stored.data());
    size_t avail_in = stored.size();
    BrotliDecoderResult result = BROTLI_DECODER_RESULT_NEEDS_MORE_OUTPUT;
    // Goes on only while the decoder wants more room for output. Data that ends early stops the
    // loop with a different result and so counts as failed below.
    while (result == BROTLI_DECODER_RESULT_NEEDS_MORE_OUTPUT) {
        uint8_t buffer[65536];
        uint8_t* next_out = buffer;
        size_t avail_out = sizeof(buffer);
        result = BrotliDecoderDecompressStream(state, &avail_in, &next_in, &avail_out, &next_out,
                                               nullptr);
        out.append(reinterpret_cast<const char*>(buffer), sizeof(buffer) - avail_out);
    }
    BrotliDecoderDestroyInstance(state);
    if (result != BROTLI_DECODER_RESULT_SUCCESS)
        return std::nullopt;
    return out;
}

std::string read_all(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// Every file of the build folder, by the key the table should give it.
std::map<std::string, std::string> dist_files() {
    std::map<std::string, std::string> files;
    const fs::path root = VYRE_UI_DIST;
    for (const auto& entry : fs::recursive_directory_iterator(root)) {
        if (!entry.is_regular_file())
            continue;
        // The leading slash and the forward slashes of generic_string give keys such as
        // "/index.html" on Windows as well.
        files["/" + fs::relative(entry.path(), root).generic_string()] = read_all(entry.path());
    }
    return files;
}

TEST(AssetTable, HoldsExactlyTheBuiltFilesInKeyOrder) {
    const auto& table = shell::ui::asset_table();
    const auto files = dist_files();
    // Equal counts, strictly rising keys and a file found for each row together prove that no file
    // is missing and no key occurs twice.
    ASSERT_EQ(table.count, files.size());
    for (size_t i = 0; i < table.count; ++i) {
        const auto& row = table.rows[i];
        if (i > 0) {
            EXPECT_LT(table.rows[i - 1].key, row.key) << "rows out of order at " << row.key;
        }
        const auto file = files.find(std::string(row.key));
        ASSERT_NE(file, files.end()) << row.key;
        const auto bytes = unbrotli(row.stored);
        ASSERT_TRUE(bytes.has_value()) << row.key;
        EXPECT_EQ(*bytes, file->second) << row.key;
    }
}

TEST(AssetTable, CarriesOneSortedHashPerScript) {
    const auto& table = shell::ui::asset_table();
    std::vector<std::string> expected;
    for (const auto& [key, bytes] : dist_files()) {
        if (key.ends_with(".js"))
            expected.push_back("'sha256-" + base::base64_encode(base::sha256(bytes)) + "'");
    }
    std::sort(expected.begin(), expected.end());
    // Without a script in the build, the loop below would pass with nothing compared.
    ASSERT_FALSE(expected.empty());
    ASSERT_EQ(table.hash_count, expected.size());
    for (size_t i = 0; i < table.hash_count; ++i) {
        EXPECT_EQ(table.script_hashes[i], expected[i]);
        // The opening quote and sha256- take 8 characters, the Base64 of a 32-byte hash 44 and the
        // closing quote 1, which makes 53.
        EXPECT_EQ(table.script_hashes[i].size(), 53u);
    }
}

TEST(AssetTable, EntryPageHasNoHashesOfItsOwn) {
    const auto& table = shell::ui::asset_table();
    ASSERT_EQ(table.page_count, 1u);
    EXPECT_EQ(table.pages[0].page, "/index.html");
    EXPECT_EQ(table.pages[0].count, 0u);
}

}  // namespace
