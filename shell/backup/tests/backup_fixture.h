#pragma once
// The shell's app with the backup owners registered, on a fresh stand-in and settings store, and
// small helpers to lay out a setup.
#include <gtest/gtest.h>

#include <filesystem>
#include <map>
#include <string>

#include "base/file.h"
#include "base/json.h"
#include "shell/app/app.h"
#include "shell/backup/backup.h"
#include "shell/looks/exchange.h"
#include "shell/settings/store.h"
#include "tests/support/shell_app.h"

namespace shell::backup::bktest {

namespace fs = std::filesystem;

// The backup owners as the shell registers them, with its settings' neighbours.
inline base::Status register_backup_owners() {
    return register_owners(app::settings_neighbours);
}

struct BackupApp : app::testing::ShellApp<&register_backup_owners> {
    fw::headless::Answer call(const std::string& name, const std::string& args) {
        return call_from("settings", name, args);
    }
    static void write(const fs::path& path, std::string_view bytes) {
        fs::create_directories(path.parent_path());
        ASSERT_TRUE(base::write_file_atomic(path, bytes).ok()) << path;
    }
    static std::string read(const fs::path& path) {
        auto r = base::read_file(path);
        return r ? *r : std::string("(unreadable)");
    }
    // A folder with a file in it: a write or a rename onto it fails, even for root.
    static void block_with_folder(const fs::path& path) { write(path / "keep", "x"); }
    void store(const settings::Settings& s) { ASSERT_TRUE(settings::write_settings_file(s).ok()); }
    // One own look in the presets folder; answers its id.
    static std::string add_look(const std::string& name, const std::string& accent = "#112233") {
        const base::Json look = {
            {"name", name},
            {"theme", {{"accent", accent}, {"background", "#000000"}, {"foreground", "#ffffff"}}}};
        auto saved = looks::import_look_json(base::dump_compact(look));
        EXPECT_TRUE(saved.ok()) << (saved.ok() ? "" : saved.error());
        return saved.ok() ? saved->id : std::string();
    }
    // Every file under the data folder with its bytes.
    std::map<std::string, std::string> data_files() const {
        std::map<std::string, std::string> files;
        for (const auto& e : fs::recursive_directory_iterator(data_dir())) {
            if (e.is_regular_file()) {
                files[fs::relative(e.path(), data_dir()).string()] = read(e.path());
            }
        }
        return files;
    }
    static base::Json parse_file(const fs::path& path) {
        auto v = base::parse_json(read(path));
        return v ? *v : base::Json("(not json)");
    }
};

}  // namespace shell::backup::bktest
