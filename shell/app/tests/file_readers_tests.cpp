// Every reader of a JSON file the shell keeps or finds, on a file nested 100,000 levels deep: the
// text reads as unreadable, and nothing later copies, writes or searches such a value until the
// stack runs out.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <future>
#include <string>

#include "base/file.h"
#include "base/json.h"
#include "base/threads.h"
#include "shell/account/account_session.h"
#include "shell/account/profile.h"
#include "shell/account/updater.h"
#include "shell/apps/groups.h"
#include "shell/apps/todo.h"
#include "shell/backup/backup.h"
#include "shell/devices/rgb_catalogue.h"
#include "shell/looks/exchange.h"
#include "shell/looks/look_state.h"
#include "shell/looks/palette.h"
#include "shell/optimiser/optimise_commands.h"
#include "shell/services/journal.h"
#include "shell/session/shell.h"
#include "shell/settings/data_dir.h"
#include "shell/settings/look.h"
#include "shell/settings/settings.h"
#include "shell/settings/store.h"
#include "shell/surface/views.h"
#include "shell/wallpaper/wallengine.h"
#include "shell/wallpaper_web/thumbs.h"
#include "tests/support/special_files.h"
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
        {"the view table",
         [&] { return shell::surface::parse_view_table(object) ? "read" : "none"; }, "none"},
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

// A journal that is refused (a pipe, a device, a file past the limit) is moved aside whole, unread,
// before the next entry starts a new list: a journal too large to read is never replaced by one
// entry.
TEST(FileReaders, TheJournalMovesARefusedFileAside) {
    win::sim::TestRoot root;
    base::mark_main_thread();
    shell::settings::start_fresh_settings_store();
    const fs::path file = shell::services::changes_path();
    auto bad = file;
    bad += ".bad";
    for (test_files::SpecialFile kind : test_files::k_special_files) {
        SCOPED_TRACE(test_files::special_file_name(kind));
        std::error_code ec;
        fs::remove(bad, ec);
        ASSERT_TRUE(test_files::plant(file, kind));
        ASSERT_TRUE(shell::services::record_change({{"kind", "wallpaper"}}));
        EXPECT_TRUE(test_files::left_alone(bad, kind));
        const auto entries = shell::services::load_changes();
        ASSERT_EQ(entries.size(), 1u);
        EXPECT_EQ(entries[0].value("kind", ""), "wallpaper");
    }
}

// Every reader of a data file, and every reader or writer of a path a page names, meets a pipe,
// a link to /dev/zero and a file past any reader's limit there: each is refused at once (a pipe
// is opened without waiting for a writer, so a refusal that waited would hang here), the reader
// answers as for a file that is not there or with a clear reason, and what was there stays.
TEST(FileReaders, APipeADeviceOrAHugeFileIsRefusedAndLeftAlone) {
    win::sim::TestRoot root;
    base::mark_main_thread();
    const fs::path data = shell::settings::data_dir();
    const fs::path share = root.path() / "share";
    fs::create_directories(share);

    struct Case {
        const char* reader;
        fs::path file;
        std::function<std::string()> read;
        // A data file reads as when it is not there; a page's path is refused with the reason; so
        // is an export's, where a regular file, however large, is its to replace.
        enum { data, page, export_to } path = data;
    };
    const auto refused = [](const auto& r) { return r ? std::string("accepted") : r.error(); };
    const auto status = [](const base::Status& s) {
        return s ? std::string("accepted") : s.error();
    };
    const Case cases[] = {
        {"config.json", shell::settings::settings_store().path(),
         [] {
             shell::settings::start_fresh_settings_store();
             return shell::settings::settings_to_pretty_json(shell::settings::load_settings());
         }},
        {"state/session.json", shell::core::session_path(),
         [] { return shell::core::load_session() ? "read" : "none"; }},
        {"changes.json", shell::services::changes_path(),
         [] { return base::dump_compact(base::Json(shell::services::load_changes())); }},
        {"metrics.json", data / "metrics.json",
         [&] { return base::dump_compact(shell::optimiser::metrics_list(data / "metrics.json")); }},
        {"state/looks.json", shell::looks::look_cards_path(),
         [] { return std::to_string(shell::looks::load_look_cards().size()); }},
        {"a look file", data / "looks" / "mine.json",
         [&] {
             return shell::settings::read_look_file(data / "looks" / "mine.json") ? "read" : "none";
         }},
        {"groups.json", shell::apps::groups_file_path(),
         [] { return shell::apps::groups_json(shell::apps::load_groups_file()); }},
        {"todo.json", shell::apps::todo_path(),
         [] { return std::to_string(shell::apps::load_todos().size()); }},
        {"profile.json", shell::account::profile_path(),
         [] { return shell::account::profile_view_json(shell::account::profile_view()); }},
        {"account.json", shell::account::account_path(),
         [] { return shell::account::load_account().uid; }},
        {"a pending update", shell::account::pending_json_path(),
         [] { return shell::account::load_pending_update() ? "read" : "none"; }},
        {"palette_of", share / "p.png",
         [&] { return refused(shell::looks::image_palette(share / "p.png")); }, Case::page},
        {"wall_thumb", share / "t.jpg",
         [&] { return refused(shell::wallpaper::make_folder_thumb((share / "t.jpg").string())); },
         Case::page},
        {"backup_import", share / "b.json",
         [&] { return refused(shell::backup::import_backup({}, share / "b.json")); }, Case::page},
        {"look_import", share / "l.json",
         [&] { return refused(shell::looks::look_import((share / "l.json").string())); },
         Case::page},
        {"export_theme", share / "e.json",
         [&] { return status(shell::looks::export_theme((share / "e.json").string(), "{}")); },
         Case::export_to},
        {"look_export", share / "x.json",
         [&] {
             return status(
                 shell::looks::look_export((share / "x.json").string(), shell::settings::Look{}));
         },
         Case::export_to},
        {"backup_export", share / "o.json",
         [&] { return refused(shell::backup::export_backup((share / "o.json").string())); },
         Case::export_to},
    };

    // Well past what any refusal takes, so only a reader that waits or reads without end fails.
    constexpr auto k_bound = std::chrono::seconds(60);

    for (const Case& c : cases) {
        std::error_code ec;
        fs::remove(c.file, ec);
        const std::string absent = c.read();
        for (test_files::SpecialFile kind : test_files::k_special_files) {
            if (c.path == Case::export_to && kind == test_files::SpecialFile::huge) {
                continue;
            }
            const char* what = test_files::special_file_name(kind);
            SCOPED_TRACE(std::string(c.reader) + " on " + what);
            ASSERT_TRUE(test_files::plant(c.file, kind));
            auto answer = std::async(std::launch::async, c.read);
            if (answer.wait_for(k_bound) != std::future_status::ready) {
                std::fprintf(stderr, "%s on %s never returned\n", c.reader, what);
                std::abort();
            }
            const std::string got = answer.get();
            if (c.path != Case::data) {
                EXPECT_TRUE(got.find("not a regular file") != std::string::npos ||
                            got.find("larger than") != std::string::npos ||
                            got.find("too large") != std::string::npos)
                    << got;
            } else {
                EXPECT_EQ(got, absent);
            }
            EXPECT_TRUE(test_files::left_alone(c.file, kind));
            fs::remove(c.file, ec);
        }
    }
}
