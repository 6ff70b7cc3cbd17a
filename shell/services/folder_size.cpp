/*
 * Adds up file sizes in one folder, keeping the sum so far if the listing breaks off.
 */
#include "shell/services/folder_size.h"

#include <system_error>

namespace shell::services {

uint64_t dir_files_size(const std::filesystem::path& folder) {
    std::error_code ec;
    std::filesystem::directory_iterator it(folder, ec);
    uint64_t total = 0;
    for (; !ec && it != std::filesystem::directory_iterator(); it.increment(ec)) {
        // Separate from ec, so one unreadable entry is skipped without ending the loop.
        std::error_code e;
        if (it->is_symlink(e) || !it->is_regular_file(e)) {
            continue;
        }
        const auto size = it->file_size(e);
        if (!e) {
            total += size;
        }
    }
    return total;
}

}  // namespace shell::services
