/*
 * Appends stamped, cleaned lines to one log file, moving it aside once it has outgrown its limit,
 * and builds the data folder paths. An ordinary write takes the lock, marks its thread as the
 * holder and then appends; a page's write takes the same route with its label before the kind. The
 * crash path shares the append step but reads the thread's mark before touching the lock, so it
 * can't deadlock on itself.
 */
#include <atomic>
#include <chrono>
#include <cstdio>
#include <fstream>
#include <mutex>
#include <system_error>

#include "base/file.h"
#include "base/time.h"
#include "base/utf.h"
#include "shell/platform/platform.h"
#include "shell/settings/data_dir.h"
#include "win/faults.h"

namespace shell::platform {
namespace {

constexpr uintmax_t k_log_rotate_bytes = 524288;
constexpr size_t k_kind_max = 40;
constexpr size_t k_message_max = 2048;

// Timed so that the crash path can give up waiting. It isn't recursive: even a timed attempt by
// the thread that holds it is undefined, hence the per-thread flag.
std::timed_mutex g_log_lock;
thread_local bool t_holding_log_lock = false;
// Set once the fault handler has the log file open; a rotation then hands it the new file.
std::atomic<bool> g_crash_log_open{false};

void append_line(std::string_view kind, std::string_view message) {
    std::error_code ec;
    auto dir = logs_dir();
    std::filesystem::create_directories(dir, ec);
    auto path = dir / "vyreshell.log";
    auto size = std::filesystem::file_size(path, ec);
    // Checked before the append, so 524288 bytes still take another line and 524289 rotate. A
    // missing file sets ec and skips this. The rename replaces the previous old log.
    if (!ec && size > k_log_rotate_bytes) {
        std::filesystem::rename(path, dir / "vyreshell.old.log", ec);
        // The handler's open file is now the renamed one; without this, a fault would be recorded
        // in the old log.
        if (g_crash_log_open.load()) {
            (void)win::set_fault_log(path);
        }
    }
    std::string line = format_log_line(base::now_secs(), kind, message);
    // A pipe or a device at the log's name takes no line, and never holds the shell.
    (void)base::append_regular_file(path, line);
}

}  // namespace

std::filesystem::path data_subdir(std::string_view name) {
    // Names may use the Windows separator ("cache\thumbs").
    std::string rel(name);
    for (auto& c : rel) {
        if (c == '\\')
            c = '/';
    }
    auto dir = settings::data_dir() / rel;
    std::error_code ec;
    std::filesystem::create_directories(dir, ec);
    return dir;
}

std::filesystem::path logs_dir() {
    return settings::data_dir() / "logs";
}
std::filesystem::path log_file_path() {
    return logs_dir() / "vyreshell.log";
}

std::string clean_log_kind(std::string_view kind) {
    std::string out;
    for (unsigned char c : kind) {
        // Other characters are dropped, so a kind can't close its bracket or break the line: "a]b
        // c" becomes "abc".
        bool keep = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') ||
                    c == '-' || c == '_' || c == ':';
        if (keep) {
            out += static_cast<char>(c);
            if (out.size() == k_kind_max)
                break;
        }
    }
    return out;
}

std::string clean_log_message(std::string_view message) {
    std::string out;
    out.reserve(message.size());
    for (char c : message) {
        if (c == '\r' || c == '\n') {
            out += " \xE2\x8F\x8E ";
        } else {
            out += c;
        }
    }
    // Cut after the replacement, so the line-break marks count towards the limit, and by UTF-8
    // length so that no character is split.
    if (base::utf8_length(out) > k_message_max) {
        out = base::utf8_prefix(out, k_message_max);
    }
    return out;
}

std::string format_log_line(int64_t unix_secs, std::string_view kind, std::string_view message) {
    // Exactly 20 characters are used, with no terminator expected.
    char stamp[20];
    base::format_utc(unix_secs, stamp);
    std::string line(stamp, 20);
    line += " [";
    line += clean_log_kind(kind);
    line += "] ";
    line += clean_log_message(message);
    line += '\n';
    return line;
}

void write_log(std::string_view kind, std::string_view message) {
    std::lock_guard g(g_log_lock);
    t_holding_log_lock = true;
    append_line(kind, message);
    t_holding_log_lock = false;
}

void open_crash_log() {
    std::lock_guard g(g_log_lock);
    std::error_code ec;
    std::filesystem::create_directories(logs_dir(), ec);
    if (win::set_fault_log(log_file_path())) {
        // Set under the log lock, so no ordinary write can rotate the file between the handler
        // opening it and this flag.
        g_crash_log_open = true;
    }
}

void write_log_from_crash(std::string_view kind, std::string_view message) {
    if (t_holding_log_lock) {
        // The failing thread died inside a log write: the file is ours already.
        append_line(kind, message);
        return;
    }
    std::unique_lock g(g_log_lock, std::defer_lock);
    // After half a second the line is written without the lock, as another thread may be stuck
    // holding it.
    bool locked = g.try_lock_for(std::chrono::milliseconds(500));
    append_line(kind, message);
    (void)locked;
}

void log_page(std::string_view label, std::string_view kind, std::string_view msg) {
    std::string k(label);
    k += ':';
    k += kind;
    write_log(k, msg);
}

}  // namespace shell::platform
