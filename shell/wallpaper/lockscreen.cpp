/*
 * Puts a picture on the Windows lock screen in a fixed order: save what Windows shows now, copy
 * the new picture into the data folder, hand Windows that copy, then write the journal entry. Each
 * step returns its error at once, so nothing is replaced before a backup exists, and the journal
 * gets its entry only after Windows has accepted the picture. The command sends the desktop's
 * current wallpaper down the same path and stores the follow setting last.
 */
#include "shell/wallpaper/lockscreen.h"

#include <filesystem>
#include <mutex>
#include <system_error>

#include "base/file.h"
#include "base/image.h"
#include "base/json.h"
#include "base/utf.h"
#include "shell/commands/commands.h"
#include "shell/platform/platform.h"
#include "shell/platform/winrt.h"
#include "shell/services/journal.h"
#include "shell/settings/data_dir.h"
#include "shell/settings/store.h"
#include "shell/wallpaper/setter.h"
#include "win/wallpaper.h"

namespace shell::wallpaper {
namespace {

namespace fs = std::filesystem;

// Two first changes at once must not both take the backup: the second would keep the shell's
// own picture as the "original".
std::mutex& backup_lock() {
    static std::mutex m;
    return m;
}

std::string runtime_text(int32_t hr) {
    return win::hresult_text(hr);
}

// The bytes Windows shows now, read whole from the picture's stream.
base::Result<std::string> read_current_picture() {
    std::optional<win::LockScreenImageStream> stream;
    if (int32_t hr = win::LockScreenImageStream::open(stream); hr != win::k_s_ok) {
        return base::Err{"couldn't read the current lock-screen picture: " + runtime_text(hr)};
    }
    const auto count = static_cast<uint32_t>(stream->size());
    std::optional<win::AsyncOperation> load;
    int32_t hr = stream->load(count, load);
    // The load is asynchronous: the bytes can be read only once it has finished, and there is an
    // operation to wait for only if it started.
    if (hr == win::k_s_ok) {
        hr = platform::wait_for(*load);
    }
    if (hr != win::k_s_ok) {
        return base::Err{runtime_text(hr)};
    }
    std::string bytes;
    if (hr = stream->read_bytes(count, bytes); hr != win::k_s_ok) {
        return base::Err{runtime_text(hr)};
    }
    return bytes;
}

// "lock." and the source's extension in lower case; "jpg" for none or one that is no text.
std::string copy_name(const fs::path& source) {
    std::string ext = source.extension().string();
    // The extension comes with its dot: "a.PNG" gives ".PNG", then "PNG", and ends as "lock.png".
    // A bare trailing dot leaves nothing and falls back to "jpg".
    if (!ext.empty()) {
        ext.erase(0, 1);
    }
    if (ext.empty() || !base::is_valid_utf8(ext)) {
        return "lock.jpg";
    }
    for (auto& c : ext) {
        if (c >= 'A' && c <= 'Z') {
            c = static_cast<char>(c - 'A' + 'a');
        }
    }
    return "lock." + ext;
}

std::string error_text(const std::error_code& ec) {
    return base::os_error_text(ec.value());
}

base::Status keep_backup(const fs::path& backup) {
    std::lock_guard guard(backup_lock());
    std::error_code ec;
    if (fs::exists(backup, ec)) {
        return {};
    }
    // Read in full before the file is written, so a failed read leaves no backup behind and the
    // next change tries again.
    auto bytes = read_current_picture();
    if (!bytes) {
        return base::Err{bytes.error()};
    }
    return base::write_file_atomic(backup, *bytes);
}

commands::Reply lockscreen_from_wallpaper(const commands::Call& call) {
    const bool follow = call.args.boolean("follow");
    // An unreadable wallpaper arrives here as "" and is refused as not found. The follow setting
    // then stays as it was.
    if (auto set = set_lockscreen_image(current_wallpaper().path); !set) {
        return commands::Reply::error(set.error());
    }
    auto saved = settings::settings_store().update([follow](settings::Settings& s) {
        s.lockFollowsLook = follow;
        return true;
    });
    if (!saved) {
        return commands::Reply::error(saved.error());
    }
    return commands::Reply();
}

}  // namespace

base::Status set_lockscreen_image(const std::string& path) {
    platform::winrt_init();
    std::error_code ec;
    const fs::path source(path);
    if (path.empty() || !fs::exists(source, ec)) {
        return base::Err{"file not found: " + path};
    }
    // The fixed name lets every later change find the first backup. The bytes are stored as read,
    // whatever their format.
    const fs::path backup = platform::data_subdir("backups") / "lockscreen-original.jpg";
    if (auto kept = keep_backup(backup); !kept) {
        return kept;
    }
    const fs::path folder = settings::data_dir() / "lockscreen";
    // Tests the error code, not the result, which is also false when the folder already exists.
    if (fs::create_directories(folder, ec); ec) {
        return base::Err{error_text(ec)};
    }
    auto bytes = base::read_regular_file(source, base::image::k_max_image_file_bytes);
    if (!bytes) {
        return base::Err{bytes.error()};
    }
    const fs::path copy = folder / copy_name(source);
    if (auto written = base::write_file_atomic(copy, *bytes); !written) {
        return written;
    }
    if (auto given = platform::winrt_set_lockscreen_file(copy.string()); !given) {
        return given;
    }
    // While an earlier lock-screen change is still open this adds no second record, matching the
    // backup, which is also taken once.
    auto recorded = services::record_change_unless_open(base::Json{
        {"kind", "lockscreen"}, {"tweak", "app:lockscreen"}, {"previous", backup.string()}});
    if (!recorded) {
        return base::Err{recorded.error()};
    }
    return {};
}

base::Status register_lockscreen_owners() {
    static constexpr commands::OwnerEntry k_owners[] = {
        {"lockscreen_from_wallpaper", lockscreen_from_wallpaper},
    };
    return commands::register_owners(k_owners);
}

}  // namespace shell::wallpaper
