/*
 * Reads, copies aside and replaces the JSON files of the data folder, each found by its key.
 * Callers decide when a file counts as bad and must do their own locking.
 */
#include "browser/data/file_store.h"

#include <filesystem>
#include <string_view>
#include <system_error>

#include "base/file.h"
#include "browser/state/store.h"

namespace browser::data {

std::optional<std::string> read_list_file(const std::string& key) {
    auto bytes =
        base::read_regular_file(browser_data_dir() / (key + ".json"), k_max_data_file_bytes);
    if (!bytes) {
        return std::nullopt;
    }
    std::string_view text = *bytes;
    static constexpr std::string_view k_bom = "\xEF\xBB\xBF";
    size_t skip = 0;
    // Loops because a file may start with several marks; two of them make skip 6.
    while (text.substr(skip).starts_with(k_bom)) {
        skip += k_bom.size();
    }
    return bytes->substr(skip);
}

void keep_bad_file(const std::string& key) {
    const auto dir = browser_data_dir();
    std::error_code ec;
    // Copies rather than moves, so the original stays until the next write; a failure is ignored.
    std::filesystem::copy_file(dir / (key + ".json"), dir / (key + ".json.bad"),
                               std::filesystem::copy_options::overwrite_existing, ec);
}

base::Status write_key_text(const std::string& key, std::string_view text) {
    return base::write_file_atomic(browser_data_dir() / (key + ".json"), text, ".tmp");
}

}  // namespace browser::data
