#include "shell/settings/store.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <system_error>

#include "base/file.h"
#include "base/utf.h"

namespace shell::settings {
namespace {

void log_to_stderr(std::string_view kind, std::string_view message) {
    std::fprintf(stderr, "[%.*s] %.*s\n", static_cast<int>(kind.size()), kind.data(),
                 static_cast<int>(message.size()), message.data());
}

std::atomic<LogHook> g_log_hook{&log_to_stderr};

void log_line(std::string_view kind, std::string_view message) {
    g_log_hook.load()(kind, message);
}

std::string_view strip_byte_order_marks(std::string_view text) {
    while (text.size() >= 3 && text.substr(0, 3) == "\xEF\xBB\xBF") {
        text.remove_prefix(3);
    }
    return text;
}

}  // namespace

void set_log_hook(LogHook hook) {
    g_log_hook.store(hook ? hook : &log_to_stderr);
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
            cell_ = default_settings();
            return;
        }
        std::string error;
        auto text = base::read_file(path_);
        if (!text) {
            error = text.error();
        } else if (!base::is_valid_utf8(*text)) {
            error = "the file is not valid UTF-8";
        } else {
            auto parsed = parse_settings(strip_byte_order_marks(*text));
            if (parsed) {
                cell_ = std::move(*parsed);
                repair_loaded_settings(cell_);
                return;
            }
            error = parsed.error();
        }
        cell_ = default_settings();
        keep_bad_ = true;
        log_line("settings", path_.filename().string() +
                                 " could not be read; the defaults are in use until the next save "
                                 "keeps it as config.json.bad: " +
                                 error);
    });
}

Settings SettingsStore::load() {
    init();
    std::shared_lock g(cell_lock_);
    return cell_;
}

bool SettingsStore::first_run() const {
    return first_run_.load();
}

void SettingsStore::set_written_hook(WrittenHook hook) {
    std::lock_guard g(hook_lock_);
    hook_ = std::move(hook);
}

base::Status SettingsStore::write(const Settings& next) {
    std::string text = settings_to_pretty_json(next);
    // The load runs first, so that an unreadable file is noticed and kept before it is replaced.
    init();
    Settings previous;
    {
        std::lock_guard w(write_lock_);
        if (keep_bad_) {
            auto bad = path_;
            bad += ".bad";
            if (std::rename(path_.c_str(), bad.c_str()) != 0 && errno != ENOENT) {
                return base::err("cannot keep the unreadable " + path_.string() + " as " +
                                 bad.string() + ": " + std::strerror(errno));
            }
            keep_bad_ = false;
        }
        auto written = base::write_file_atomic(path_, text, ".tmp");
        if (!written) {
            return written;
        }
        std::unique_lock g(cell_lock_);
        previous = std::move(cell_);
        cell_ = next;
    }
    WrittenHook hook;
    {
        std::lock_guard g(hook_lock_);
        hook = hook_;
    }
    if (hook) {
        hook(previous, next);
    }
    return {};
}

}  // namespace shell::settings
