/*
 * Keeps each key's value as one JSON file in the browser's data folder; reading and writing both
 * get the folder from browser_data_dir, so either can be the first call.
 */
#include "browser/state/store.h"

#include <string_view>
#include <system_error>

#include "base/file.h"
#include "base/utf.h"
#include "win/shell.h"

namespace browser {

std::filesystem::path browser_data_dir() {
    std::filesystem::path dir = ".";
    if (auto local = win::get_env("LOCALAPPDATA")) {
        dir = std::filesystem::path(*local) / "Vyrebrowser";
    }
    std::error_code ec;
    // With an error code passed, a failed creation does not throw, and the path is returned all
    // the same.
    std::filesystem::create_directories(dir, ec);
    return dir;
}

std::optional<base::Json> kv_read(const std::string& key) {
    auto bytes =
        base::read_regular_file(browser_data_dir() / (key + ".json"), k_max_data_file_bytes);
    if (!bytes || !base::is_valid_utf8(*bytes)) {
        return std::nullopt;
    }
    return base::parse_file_json(*bytes);
}

base::Status kv_write(const std::string& key, const base::Json& value) {
    return base::write_file_atomic(browser_data_dir() / (key + ".json"), base::dump_compact(value),
                                   ".tmp");
}

}  // namespace browser
