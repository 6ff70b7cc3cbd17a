// Every reader of a JSON file the shell keeps or finds, on a file nested 100,000 levels deep: the
// text reads as unreadable, and nothing later copies, writes or searches such a value until the
// stack runs out.
#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <string>

#include "base/file.h"
#include "base/json.h"
#include "base/threads.h"
#include "shell/apps/todo.h"
#include "shell/backup/backup.h"
#include "shell/core/views.h"
#include "shell/devices/rgb_catalogue.h"
#include "shell/looks/exchange.h"
#include "shell/looks/look_state.h"
#include "shell/optimiser/optimise_commands.h"
#include "shell/services/journal.h"
#include "shell/settings/data_dir.h"
#include "shell/settings/store.h"
#include "shell/wallpaper/wallengine.h"
#include "win/sim/sim.h"

namespace fs = std::filesystem;

namespace {

constexpr size_t k_depth = 100000;

// {"a":{"a":...1...}} and the same inside a list, for the readers that want one.
std::string deep_object() {
    std::string text;
    text.reserve(k_depth * 6 + 1);
    for (size_t i = 0; i < k_depth; ++i) {
        text += "{\"a\":";
    }
    text += "1";
    text.append(k_depth, '}');
    return text;
}

std::string deep_list() {
    return "[" + deep_object() + "]";
}

}  // namespace

TEST(FileReaders, AFileNestedTooDeepReadsAsUnreadable) {
    win::sim::TestRoot root;
    base::mark_main_thread();
    shell::settings::start_fresh_settings_store();
    const std::string object = deep_object();
    const std::string list = deep_list();
    const fs::path data = shell::settings::data_dir();
    const auto write = [](const fs::path& file, const std::string& text) {
        fs::create_directories(file.parent_path());
        ASSERT_TRUE(base::write_file_atomic(file, text));
    };

    struct Case {
        const char* reader;
        std::function<std::string()> read;  // what the reader makes of it, written out
        std::string want;
    };
    const Case cases[] = {
        {"the change journal",
         [&] {
             write(shell::services::changes_path(), list);
             return base::dump_compact(base::Json(shell::services::load_changes()));
         },
         "[]"},
        {"the measurements",
         [&] {
             write(data / "metrics.json", list);
             return base::dump_compact(shell::optimiser::metrics_list(data / "metrics.json"));
         },
         "[]"},
        {"Wallpaper Engine's settings",
         [&] { return shell::wallpaper::selected_wallpaper_file(object).value_or("none"); },
         "none"},
        {"a Wallpaper Engine project",
         [&] { return shell::wallpaper::parse_project_file(object) ? "read" : "none"; }, "none"},
        {"the to-do list",
         [&] {
             write(shell::apps::todo_path(), list);
             return std::to_string(shell::apps::load_todos().size());
         },
         "0"},
        {"the looks' photo cards",
         [&] {
             write(shell::looks::look_cards_path(), object);
             return std::to_string(shell::looks::load_look_cards().size());
         },
         "0"},
        {"the view table", [&] { return shell::core::parse_view_table(object) ? "read" : "none"; },
         "none"},
        {"a backup", [&] { return shell::backup::read_backup_text(object).error(); },
         "That isn't a Vyreshell backup file."},
        {"an imported look",
         [&] {
             write(root.path() / "deep.json", object);
             auto look = shell::looks::look_import((root.path() / "deep.json").string());
             return look ? "read" : "none";
         },
         "none"},
        {"the lighting effect library",
         [&] {
             shell::devices::RgbSources sources;
             sources.engine_dir = root.path() / "no-engine";
             sources.library_file = root.path() / "catalog_en.json";
             write(sources.library_file, object);
             return std::to_string(shell::devices::list_rgb_effects(sources).size());
         },
         "0"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(c.read(), c.want) << c.reader;
    }
}

// The journal sets such a file aside as it does one of bad JSON, and starts a new list.
TEST(FileReaders, TheJournalKeepsATooDeepFileAside) {
    win::sim::TestRoot root;
    base::mark_main_thread();
    shell::settings::start_fresh_settings_store();
    const std::string list = deep_list();
    const fs::path file = shell::services::changes_path();
    fs::create_directories(file.parent_path());
    ASSERT_TRUE(base::write_file_atomic(file, list));
    ASSERT_TRUE(shell::services::record_change({{"kind", "wallpaper"}}));
    auto bad = base::read_file(fs::path(file).concat(".bad"));
    ASSERT_TRUE(bad) << bad.error();
    EXPECT_EQ(*bad, list);
    const auto entries = shell::services::load_changes();
    ASSERT_EQ(entries.size(), 1u);
    EXPECT_EQ(entries[0].value("kind", ""), "wallpaper");
}
