#include "shell/settings/store.h"

#include <cerrno>
#include <cstdio>
#include <system_error>
#include <utility>

#include "base/file.h"
#include "base/utf.h"

namespace shell::settings {
namespace {

// Far past any settings a user builds, well short of a file that would hold the start up.
constexpr uint64_t k_max_settings_file_bytes = 16u << 20;

void log_to_stderr(std::string_view kind, std::string_view message) {
    std::fprintf(stderr, "[%.*s] %.*s\n", static_cast<int>(kind.size()), kind.data(),
                 static_cast<int>(message.size()), message.data());
}

base::Given<LogHook>& given_log_hook() {
    static base::Given<LogHook>& given = *new base::Given<LogHook>(&log_to_stderr);
    return given;
}

void log_line(std::string_view kind, std::string_view message) {
    given_log_hook().get()(kind, message);
}

std::string_view strip_byte_order_marks(std::string_view text) {
    while (text.size() >= 3 && text.substr(0, 3) == "\xEF\xBB\xBF") {
        text.remove_prefix(3);
    }
    return text;
}

}  // namespace

base::Lease give_log_hook(LogHook hook) {
    return given_log_hook().give(hook ? hook : &log_to_stderr);
}

void settings_log(std::string_view kind, std::string_view message) {
    log_line(kind, message);
}

bool settings_file_missing(const std::filesystem::path& path) {
    std::error_code ec;
    auto st = std::filesystem::status(path, ec);
    return (ec && ec.value() == ENOENT) ||
           (!ec && st.type() == std::filesystem::file_type::not_found);
}

void repair_loaded_settings(Settings& s) {
    if (s.wallpaper.livePath.rfind("vyre:", 0) == 0) {
        s.wallpaper.livePath.clear();
    }
    std::erase_if(s.widgets, [](const Widget& w) { return is_retired_widget_kind(w.kind); });
}

SettingsStore::SettingsStore(std::filesystem::path config_path) : path_(std::move(config_path)) {}

void SettingsStore::init() {
    std::call_once(once_, [this] {
        // An existing file that cannot be read must not be overwritten unseen, so only "not
        // found" is a first run.
        if (settings_file_missing(path_)) {
            first_run_.exchange(true);
            cell_ = std::make_shared<const Settings>(default_settings());
            return;
        }
        std::string error;
        auto text = base::read_regular_file(path_, k_max_settings_file_bytes);
        if (!text) {
            error = text.error();
        } else if (!base::is_valid_utf8(*text)) {
            error = "the file is not valid UTF-8";
        } else {
            auto parsed = parse_settings(strip_byte_order_marks(*text));
            if (parsed) {
                repair_loaded_settings(*parsed);
                cell_ = std::make_shared<const Settings>(std::move(*parsed));
                return;
            }
            error = parsed.error();
        }
        cell_ = std::make_shared<const Settings>(default_settings());
        std::error_code ec;
        // Whatever is there but a folder is kept: a file, and a pipe, a device or a link where one
        // was expected (each of them linked aside, never read).
        const auto there = std::filesystem::symlink_status(path_, ec);
        keep_bad_ = std::filesystem::exists(there) && !std::filesystem::is_directory(there);
        log_line("settings",
                 path_.filename().string() + " could not be read; the defaults are in use" +
                     (keep_bad_ ? " until the next save keeps it as config.json.bad" : "") + ": " +
                     error);
    });
}

Settings SettingsStore::load() {
    return *snapshot();
}

std::shared_ptr<const Settings> SettingsStore::snapshot() {
    init();
    std::shared_lock g(cell_lock_);
    return cell_;
}

StoredSettings SettingsStore::stored() {
    init();
    std::shared_lock g(cell_lock_);
    return {cell_, revision_};
}

bool SettingsStore::first_run() const {
    return first_run_.load();
}

namespace {

// Keeps a copy of src at dst, replacing an older file there; false when dst is something else
// (a folder) or no copy could be made. A hard link costs nothing; a copy serves where links don't.
bool keep_copy(const std::filesystem::path& src, const std::filesystem::path& dst,
               std::string& error) {
    namespace fs = std::filesystem;
    std::error_code ec;
    auto st = fs::symlink_status(dst, ec);
    if (!ec && fs::exists(st)) {
        if (!fs::is_regular_file(st)) {
            error = dst.filename().string() + " is not a file";
            return false;
        }
        if (!fs::remove(dst, ec)) {
            error = ec.message();
            return false;
        }
    }
    fs::create_hard_link(src, dst, ec);
    if (!ec) {
        return true;
    }
    if (fs::copy_file(src, dst, fs::copy_options::overwrite_existing, ec)) {
        return true;
    }
    error = base::os_error_text(ec.value());
    std::error_code ignored;
    fs::remove(dst, ignored);
    return false;
}

}  // namespace

// The unreadable file is copied aside rather than moved, so that config.json stays in place until
// the atomic rename replaces it: a write that fails leaves it there for the next start. When the
// usual name is taken by a folder another free name serves, and when nothing can be kept the save
// still goes ahead: the user's new settings matter more than the unreadable old ones.
void SettingsStore::keep_bad_file() {
    namespace fs = std::filesystem;
    std::error_code ec;
    const auto there = fs::symlink_status(path_, ec);
    if (!fs::exists(there) || fs::is_directory(there)) {
        return;  // a folder: not a file that could be kept, nor replaced
    }
    std::string error;
    for (int n = 0; n < 100; ++n) {
        auto bad = path_;
        bad += ".bad";
        if (n > 0) {
            bad += "." + std::to_string(n);
            if (fs::exists(fs::symlink_status(bad, ec))) {
                continue;
            }
        }
        std::string why;
        if (keep_copy(path_, bad, why)) {
            if (n > 0) {
                log_line("settings", path_.filename().string() + " was kept as " +
                                         bad.filename().string() + ": " + error);
            }
            return;
        }
        if (error.empty()) {
            error = why;
        }
    }
    log_line("settings", "the unreadable " + path_.filename().string() +
                             " could not be kept beside and is replaced: " + error);
}

base::Status SettingsStore::commit_locked(const Settings& next, Settings& previous,
                                          uint64_t& revision) {
    std::string text = settings_to_pretty_json(next);
    if (keep_bad_) {
        keep_bad_ = false;
        keep_bad_file();
    }
    auto written = base::write_file_atomic(path_, text, ".tmp");
    if (!written) {
        return written;
    }
    auto fresh = std::make_shared<const Settings>(next);
    std::shared_ptr<const Settings> old;
    {
        std::unique_lock g(cell_lock_);
        old = std::exchange(cell_, std::move(fresh));
        revision = ++revision_;
    }
    previous = *old;
    return {};
}

base::Status SettingsStore::write(const Settings& next, uint64_t* revision) {
    // The load runs first, so that an unreadable file is noticed and kept before it is replaced.
    init();
    Settings previous;
    uint64_t written = 0;
    {
        std::lock_guard w(write_lock_);
        if (auto s = commit_locked(next, previous, written); !s) {
            return s;
        }
    }
    if (revision) {
        *revision = written;
    }
    written_.publish(previous, next);
    return {};
}

base::Status SettingsStore::update(const std::function<bool(Settings&)>& change,
                                   uint64_t* revision) {
    init();
    Settings previous;
    Settings next;
    uint64_t written = 0;
    {
        std::lock_guard w(write_lock_);
        {
            std::shared_lock g(cell_lock_);
            next = *cell_;
            written = revision_;
        }
        if (!change(next)) {
            if (revision) {
                *revision = written;
            }
            return {};
        }
        if (auto s = commit_locked(next, previous, written); !s) {
            return s;
        }
    }
    if (revision) {
        *revision = written;
    }
    written_.publish(previous, next);
    return {};
}

}  // namespace shell::settings
