// The process's own store, at the data folder's config.json.
#include <atomic>
#include <memory>
#include <mutex>
#include <vector>

#include "shell/settings/data_dir.h"
#include "shell/settings/store.h"

namespace shell::settings {
namespace {

// Guards the making of stores and the list that owns them; readers take it only while g_store is
// still null.
std::mutex g_store_lock;
std::atomic<SettingsStore*> g_store{nullptr};
// Every store made lives until the process ends, so a reference taken before a fresh start
// never dangles.
std::vector<std::unique_ptr<SettingsStore>>& all_stores() {
    static std::vector<std::unique_ptr<SettingsStore>> stores;
    return stores;
}

// The caller must hold g_store_lock. The list owns the store before its pointer is published, and
// a growing vector moves only the unique_ptrs, so the store's address stays the same.
SettingsStore* make_store_locked() {
    auto& stores = all_stores();
    stores.push_back(std::make_unique<SettingsStore>(settings_path()));
    g_store.store(stores.back().get());
    return stores.back().get();
}

}  // namespace

std::filesystem::path settings_path() {
    return data_dir() / "config.json";
}

SettingsStore& settings_store() {
    if (SettingsStore* s = g_store.load(std::memory_order_acquire)) {
        return *s;
    }
    std::lock_guard g(g_store_lock);
    // Looked up again under the lock, because another thread may have made the store while this
    // one waited; without it two would be made.
    if (SettingsStore* s = g_store.load()) {
        return *s;
    }
    return *make_store_locked();
}

// Works out settings_path() again, so the new store follows a moved data folder. References taken
// earlier still lead to the old store.
void start_fresh_settings_store() {
    std::lock_guard g(g_store_lock);
    make_store_locked();
}

Settings load_settings() {
    return settings_store().load();
}

std::shared_ptr<const Settings> settings_snapshot() {
    return settings_store().snapshot();
}

base::Status write_settings_file(const Settings& next) {
    return settings_store().write(next);
}

base::Status update_settings_file(const std::function<bool(Settings&)>& change) {
    return settings_store().update(change);
}

bool first_run_flag() {
    return settings_store().first_run();
}

}  // namespace shell::settings
