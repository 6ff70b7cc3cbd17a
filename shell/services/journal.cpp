#include "shell/services/journal.h"

#include <chrono>
#include <filesystem>
#include <mutex>
#include <system_error>
#include <thread>

#include "base/file.h"
#include "base/utf.h"
#include "shell/services/journal_text.h"
#include "shell/settings/data_dir.h"
#include "win/error.h"
#include "win/files.h"
#include "win/processes.h"
#include "win/programs.h"

namespace shell::services {
namespace {

using base::Json;

// Hundreds of thousands of entries; a larger file is kept aside unread.
constexpr uint64_t k_max_journal_bytes = 64u << 20;

// One lock for every read-change-write of the file by this process: two threads appending at
// once would otherwise each write the list without the other's entry.
std::mutex& journal_lock() {
    static std::mutex m;
    return m;
}

// The scripts rewrite the journal too, from another process: every read-change-write, theirs and
// ours, holds changes.json.lock open unshared. A script holds it only while it reads, merges and
// writes, so a wait longer than this means the holder hangs.
constexpr auto k_file_lock_wait = std::chrono::seconds(20);
constexpr auto k_file_lock_retry = std::chrono::milliseconds(10);

// This process's turn at the journal: its own lock first, then the file that other processes
// take. Without the file the update does not happen.
class JournalTurn {
  public:
    JournalTurn() : guard_(journal_lock()) {
        auto lock_path = changes_path();
        lock_path += ".lock";
        const auto until = std::chrono::steady_clock::now() + k_file_lock_wait;
        for (;;) {
            const uint32_t code = win::open_file_unshared(lock_path, file_);
            if (code == win::k_error_success) {
                return;
            }
            if (code != win::k_error_sharing_violation ||
                std::chrono::steady_clock::now() >= until) {
                error_ = code == win::k_error_sharing_violation
                             ? "The change journal is in use by another program (it holds " +
                                   lock_path.string() +
                                   "); try again when the optimiser has finished."
                             : "The change journal's lock file " + lock_path.string() +
                                   " cannot be opened (error " + std::to_string(code) + ").";
                return;
            }
            std::this_thread::sleep_for(k_file_lock_retry);
        }
    }
    // Empty when the turn is held.
    const std::string& error() const { return error_; }

  private:
    std::lock_guard<std::mutex> guard_;
    win::UnsharedFile file_;
    std::string error_;
};

// What the file holds and whether it held something that could not be read as JSON.
struct Loaded {
    std::vector<Json> entries;
    bool unreadable = false;
};

Loaded load_locked() {
    Loaded out;
    auto text = base::read_regular_file(changes_path(), k_max_journal_bytes);
    if (!text) {
        // Only a file that is not there starts an empty list; anything else there is kept.
        out.unreadable = !base::file_absent(changes_path());
        return out;
    }
    auto entries = journal_entries(*text);
    if (!entries) {
        out.unreadable = true;
        return out;
    }
    out.entries = std::move(*entries);
    return out;
}

// Writes the entries over a file that read as `loaded`: one that could not be read is kept as
// changes.json.bad first. A folder in its place is no journal to keep: the write fails on it.
base::Status save_over_locked(Loaded& loaded) {
    const auto path = changes_path();
    std::error_code folder_ec;
    if (loaded.unreadable && !std::filesystem::is_directory(path, folder_ec)) {
        auto bad = path;
        bad += ".bad";
        auto old = base::read_regular_file(path, k_max_journal_bytes);
        if (old) {
            if (auto kept = base::write_file_atomic(bad, *old); !kept) {
                return kept;
            }
        } else if (std::error_code ec; std::filesystem::rename(path, bad, ec), ec) {
            // Too large, or no file at all (a pipe, a device): moved aside whole, never read.
            return base::err("cannot keep " + path.string() + " aside: " + ec.message());
        }
    }
    // The entries move into the list and back, so a 1 MB journal is not copied twice per write.
    Json list(std::move(loaded.entries));
    auto saved = base::write_file_atomic(path, base::dump_pretty(list));
    loaded.entries = std::move(list.get_ref<Json::array_t&>());
    return saved;
}

base::Status save_locked(const std::vector<Json>& entries) {
    Loaded loaded{entries, load_locked().unreadable};
    return save_over_locked(loaded);
}

// The local time as PowerShell prints it; empty when PowerShell cannot be started.
std::string local_timestamp() {
    return powershell_output("(Get-Date).ToString('o')").value_or("");
}

void stamp(Json& entry) {
    entry["id"] = change_id(std::chrono::system_clock::now().time_since_epoch());
    entry["ts"] = local_timestamp();
    entry["undone"] = false;
}

bool open_of_kind(const std::vector<Json>& entries, std::string_view kind) {
    for (const auto& e : entries) {
        if (is_open_change(e, kind)) {
            return true;
        }
    }
    return false;
}

}  // namespace

std::optional<std::string> powershell_output(std::string_view command) {
    auto out = win::run_program("powershell", {"-NoProfile", "-Command", std::string(command)},
                                win::k_create_no_window);
    if (!out) {
        return std::nullopt;
    }
    return std::string(base::trim_ascii_space(base::utf16_to_utf8(base::utf8_to_utf16(out->out))));
}

std::filesystem::path changes_path() {
    return settings::data_dir() / "changes.json";
}

std::vector<Json> load_changes() {
    std::lock_guard lock(journal_lock());
    return load_locked().entries;
}

base::Status save_changes(const std::vector<Json>& entries) {
    JournalTurn turn;
    if (!turn.error().empty()) {
        return base::err(turn.error());
    }
    return save_locked(entries);
}

std::string change_id(std::chrono::nanoseconds since_epoch) {
    int64_t ns = since_epoch.count() < 0 ? 0 : since_epoch.count();
    ns -= ns % 100;
    return "app-" + std::to_string(ns / 1'000'000'000) + "-" + std::to_string(ns % 1'000'000'000);
}

base::Status record_change(Json entry) {
    stamp(entry);
    JournalTurn turn;
    if (!turn.error().empty()) {
        return base::err(turn.error());
    }
    auto loaded = load_locked();
    loaded.entries.push_back(std::move(entry));
    return save_over_locked(loaded);
}

base::Result<bool> record_change_unless_open(Json entry) {
    const std::string kind = entry.is_object() && entry.value("kind", Json()).is_string()
                                 ? entry["kind"].get<std::string>()
                                 : std::string();
    if (has_open_change(kind)) {
        return false;
    }
    // PowerShell answers outside the lock; the test that counts is the one under it.
    stamp(entry);
    JournalTurn turn;
    if (!turn.error().empty()) {
        return base::err(turn.error());
    }
    auto loaded = load_locked();
    if (open_of_kind(loaded.entries, kind)) {
        return false;
    }
    loaded.entries.push_back(std::move(entry));
    if (auto saved = save_over_locked(loaded); !saved) {
        return base::err(saved.error());
    }
    return true;
}

bool is_open_change(const Json& entry, std::string_view kind) {
    if (!entry.is_object()) {
        return false;
    }
    auto k = entry.find("kind");
    if (k == entry.end() || !k->is_string() || k->get_ref<const std::string&>() != kind) {
        return false;
    }
    auto u = entry.find("undone");
    return u == entry.end() || !u->is_boolean() || !u->get<bool>();
}

bool has_open_change(std::string_view kind) {
    return open_of_kind(load_changes(), kind);
}

base::Status update_changes(
    const std::function<base::Result<bool>(std::vector<Json>& entries)>& change) {
    JournalTurn turn;
    if (!turn.error().empty()) {
        return base::err(turn.error());
    }
    auto loaded = load_locked();
    auto changed = change(loaded.entries);
    if (!changed) {
        return base::err(changed.error());
    }
    if (!*changed) {
        return {};
    }
    return save_over_locked(loaded);
}

base::Status complete_cursor_base_size(std::optional<uint32_t> current) {
    return update_changes([&](std::vector<Json>& entries) -> base::Result<bool> {
        for (auto it = entries.rbegin(); it != entries.rend(); ++it) {
            if (!is_open_change(*it, "cursors")) {
                continue;
            }
            auto previous = it->find("previous");
            if (previous == it->end() || !previous->is_object() ||
                previous->contains("CursorBaseSize")) {
                return false;
            }
            (*previous)["CursorBaseSize"] = current ? Json(*current) : Json();
            return true;
        }
        return false;
    });
}

}  // namespace shell::services
