#pragma once
// config.json and the settings cell: the one copy of the settings that every reader clones.
//
// Threads: every member of the store may be called from any thread; the written topic is
// published on the writing thread, outside every lock.
#include <atomic>
#include <filesystem>
#include <functional>
#include <memory>
#include <mutex>
#include <shared_mutex>
#include <string>
#include <string_view>

#include "base/given.h"
#include "base/result.h"
#include "shell/events/events.h"
#include "shell/settings/settings.h"

namespace shell::settings {

// Where a line of the shell's log goes: the hook given last, while its lease lives (the program
// gives the core's writer at start-up); else standard error.
using LogHook = void (*)(std::string_view kind, std::string_view message);
[[nodiscard]] base::Lease give_log_hook(LogHook hook);
// One line of the shell's log through that hook.
void settings_log(std::string_view kind, std::string_view message);

// A stored record with its revision, the count of the store's writes that made it: of two records
// the later write has the higher revision. The record as first loaded has revision 0.
struct StoredSettings {
    std::shared_ptr<const Settings> settings;
    uint64_t revision = 0;
};

// Published after each write with the previous and the new record, outside every lock, on the
// writing thread.
using WrittenTopic = events::Topic<Settings, Settings>;

class SettingsStore {
  public:
    explicit SettingsStore(std::filesystem::path config_path);
    SettingsStore(const SettingsStore&) = delete;
    SettingsStore& operator=(const SettingsStore&) = delete;

    // load_settings: a deep copy of the cached record; the first call loads config.json.
    Settings load();
    // The cached record itself, never changed once handed out (a write swaps in a new one): for
    // readers that look at a few fields many times a second.
    std::shared_ptr<const Settings> snapshot();
    // The cached record and its revision, read together.
    StoredSettings stored();
    // write_settings_file: config.json through its temporary file, then the cell, then the hook.
    // revision, when given, receives the revision of the record written.
    base::Status write(const Settings& next, uint64_t* revision = nullptr);
    // Changes part of the stored record: change edits a copy of it and the result is written,
    // with the write lock held from the copy to the swap of the cell, so that no other write
    // comes in between and is lost. When change answers false nothing is written, and revision
    // receives that of the record left in place.
    base::Status update(const std::function<bool(Settings&)>& change, uint64_t* revision = nullptr);
    // True when config.json did not exist at the first load.
    bool first_run() const;
    WrittenTopic& written() { return written_; }
    const std::filesystem::path& path() const { return path_; }

  private:
    void init();
    // With write_lock_ held: the file, then the cell; previous receives the cell's old record and
    // revision the new record's.
    base::Status commit_locked(const Settings& next, Settings& previous, uint64_t& revision);
    void keep_bad_file();

    std::filesystem::path path_;
    std::once_flag once_;
    std::shared_mutex cell_lock_;
    std::shared_ptr<const Settings> cell_;
    uint64_t revision_ = 0;  // the cell's, changed with it under cell_lock_
    // Serialises writers from the read of the record they change to the swap of the cell, so that
    // the file and the cell always end up with the record of the same call.
    std::mutex write_lock_;
    std::atomic<bool> first_run_{false};
    // config.json existed but could not be read: a copy of it is kept beside as config.json.bad
    // by the first write, which then replaces it.
    bool keep_bad_ = false;
    WrittenTopic written_;
};

// Whether config.json is missing. Only "not found" counts: any other failure to read its metadata
// is an existing file that cannot be read.
bool settings_file_missing(const std::filesystem::path& path);

// The repairs made to a record right after it is read from config.json.
void repair_loaded_settings(Settings& s);

// ---- the process-wide store at settings_path() ----
std::filesystem::path settings_path();
SettingsStore& settings_store();
Settings load_settings();
std::shared_ptr<const Settings> settings_snapshot();
base::Status write_settings_file(const Settings& next);
base::Status update_settings_file(const std::function<bool(Settings&)>& change);
bool first_run_flag();
// Tests: the process store starts afresh at the settings_path() of now (a new stand-in root),
// loading it and deciding the first run again. A store handed out before stays usable.
void start_fresh_settings_store();

}  // namespace shell::settings
