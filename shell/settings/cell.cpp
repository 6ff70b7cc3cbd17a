// The process's own store, at the data folder's config.json.
#include "shell/settings/data_dir.h"
#include "shell/settings/store.h"

namespace shell::settings {

std::filesystem::path settings_path() {
    return data_dir() / "config.json";
}

SettingsStore& settings_store() {
    static SettingsStore store(settings_path());
    return store;
}

Settings load_settings() {
    return settings_store().load();
}

base::Status write_settings_file(const Settings& next) {
    return settings_store().write(next);
}

bool first_run_flag() {
    return settings_store().first_run();
}

}  // namespace shell::settings
