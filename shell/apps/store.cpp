#include "shell/apps/store.h"

#include <system_error>

#include "base/file.h"
#include "base/utf.h"
#include "shell/platform/platform.h"

namespace shell::apps {
namespace {

// The to-do list, the groups and the apps list: far past what a user keeps in them.
constexpr uint64_t k_max_list_file_bytes = 16u << 20;

bool is_unicode_space(char16_t c) {
    return (c >= 0x09 && c <= 0x0d) || c == 0x20 || c == 0x85 || c == 0xa0 || c == 0x1680 ||
           (c >= 0x2000 && c <= 0x200a) || c == 0x2028 || c == 0x2029 || c == 0x202f ||
           c == 0x205f || c == 0x3000;
}

}  // namespace

std::string trim_space(std::string_view text) {
    std::u16string u = base::utf8_to_utf16(text);
    size_t b = 0;
    size_t e = u.size();
    while (b < e && is_unicode_space(u[b])) {
        ++b;
    }
    while (e > b && is_unicode_space(u[e - 1])) {
        --e;
    }
    if (b == 0 && e == u.size()) {
        return std::string(text);
    }
    return base::utf16_to_utf8(std::u16string_view(u).substr(b, e - b));
}

std::optional<std::string> read_text_file(const std::filesystem::path& path) {
    auto text = base::read_regular_file(path, k_max_list_file_bytes);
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
    auto raw = base::read_regular_file(path, k_max_list_file_bytes);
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
        platform::write_log("apps",
                            "the unreadable " + name + " was kept as " + bad.filename().string());
    } else {
        platform::write_log("apps", "the unreadable " + name +
                                        " could not be kept beside and is replaced: " +
                                        base::os_error_text(ec.value()));
    }
}

}  // namespace shell::apps
