#include "shell/apps/store.h"

#include <system_error>

#include "base/file.h"
#include "base/utf.h"
#include "shell/core/platform.h"

namespace shell::apps {

std::optional<std::string> read_text_file(const std::filesystem::path& path) {
    auto text = base::read_file(path);
    if (!text || !base::is_valid_utf8(*text)) {
        return std::nullopt;
    }
    std::string s = std::move(*text);
    if (s.starts_with("\xEF\xBB\xBF")) {
        s.erase(0, 3);
    }
    return s;
}

// A copy, not a move: the file stays in place until the atomic rename of the save replaces it,
// so a save that fails leaves it there.
void keep_unreadable_file(const std::filesystem::path& path,
                          bool (*reads_ok)(std::string_view text)) {
    namespace fs = std::filesystem;
    std::error_code ec;
    if (!fs::is_regular_file(fs::symlink_status(path, ec))) {
        return;
    }
    auto raw = base::read_file(path);
    if (raw) {
        std::string_view t = *raw;
        if (t.starts_with("\xEF\xBB\xBF")) {
            t.remove_prefix(3);
        }
        if (base::is_valid_utf8(*raw) && reads_ok(t)) {
            return;
        }
    }
    auto bad = path;
    bad += ".bad";
    const std::string name = path.filename().string();
    if (fs::copy_file(path, bad, fs::copy_options::overwrite_existing, ec)) {
        core::write_log("apps",
                        "the unreadable " + name + " was kept as " + bad.filename().string());
    } else {
        core::write_log("apps", "the unreadable " + name +
                                    " could not be kept beside and is replaced: " +
                                    base::os_error_text(ec.value()));
    }
}

}  // namespace shell::apps
