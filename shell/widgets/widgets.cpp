/*
 * Does the widgets' start-up work: it moves the built-in looks' old layouts aside, then chooses an
 * active look if none is set. Both steps write the settings as internal changes, so the hook that
 * saves widget edits into the active look lets them pass. The looks themselves are reached through
 * the callbacks in LookQueries. A separate entry point subscribes the save hook and the listener
 * for finished saves.
 */
#include "shell/widgets/widgets.h"

#include <filesystem>
#include <system_error>

#include "base/unbuilt.h"
#include "shell/settings/look_files.h"
#include "shell/settings/store.h"
#include "shell/widgets/widgetsets.h"

namespace shell::widgets {
namespace {

namespace fs = std::filesystem;

void log_widgets(const std::string& message) {
    settings::settings_log("widgets", message);
}

// Moves each built-in look's saved set into <layouts>/before-edition-<n>/; answers how many moved.
size_t move_old_layouts_aside() {
    const std::string folder = "before-edition-" + std::to_string(k_builtin_layouts_edition);
    size_t moved = 0;
    for (const auto& look : settings::k_builtin_look_names) {
        auto path = settings::look_layout_path(look.id);
        std::error_code ec;
        if (!path || !fs::exists(*path, ec)) {
            continue;
        }
        // The folder sits beside the layout file, for edition 1 as "before-edition-1". If it can't
        // be made, or the rename fails, that look keeps its file and isn't counted, and the loop
        // goes on with the others.
        const fs::path aside = path->parent_path() / folder;
        fs::create_directories(aside, ec);
        if (ec) {
            continue;
        }
        fs::rename(*path, aside / path->filename(), ec);
        if (!ec) {
            ++moved;
        }
    }
    return moved;
}

// Empty both for a path that couldn't be worked out and for a file that is missing or unreadable;
// look_used_last passes over such a look.
std::optional<fs::file_time_type> modified(const base::Result<fs::path>& path) {
    if (!path) {
        return std::nullopt;
    }
    std::error_code ec;
    auto t = fs::last_write_time(*path, ec);
    if (ec) {
        return std::nullopt;
    }
    return t;
}

// The look whose widgets were stored last: built-in looks by their layouts file, then own looks
// with a saved set by their look file, in list order; an equal time keeps the earlier choice.
std::optional<std::string> look_used_last(const std::vector<settings::Look>& looks) {
    std::optional<std::string> chosen;
    std::optional<fs::file_time_type> chosen_time;
    auto consider = [&](const settings::Look& look, std::optional<fs::file_time_type> t) {
        if (t && (!chosen_time || *t > *chosen_time)) {
            chosen = look.id;
            chosen_time = t;
        }
    };
    for (const auto& look : looks) {
        if (settings::is_builtin_look(look.id)) {
            consider(look, modified(settings::look_layout_path(look.id)));
        }
    }
    for (const auto& look : looks) {
        if (!settings::is_builtin_look(look.id) && look.savedWidgets) {
            consider(look, modified(settings::look_file_path(look.id)));
        }
    }
    return chosen;
}

// Holds looks_lock throughout, so a widget save can't write a layout file between the move and the
// settings change. The edition is stored after the files are moved: if the shell stops in between,
// the next start runs this step again.
void migrate_layouts(const LookQueries& looks) {
    std::lock_guard g(looks_lock());
    const size_t moved = move_old_layouts_aside();
    std::optional<settings::LookShell> own;
    // Only an active built-in look that has a shell replaces the desktop's widgets with its own;
    // under one of the user's looks they stay as they are.
    if (auto active = looks.find_look(settings::load_settings().activeLook);
        active && settings::is_builtin_look(active->id) && active->shell) {
        own = active->shell;
    }
    {
        InternalSettingsWrite internal;
        (void)settings::update_settings_file([&](settings::Settings& s) {
            s.builtinLayouts = k_builtin_layouts_edition;
            if (own) {
                s.widgets = own->widgets;
                s.widgetLayout = own->widgetLayout;
            }
            return true;
        });
    }
    log_widgets("built-in looks have new widget layouts (" + std::to_string(moved) +
                " old saved set(s) moved aside)");
}

// Tries the theme's name first and file times second. If neither yields a look, the setting stays
// empty and the next start tries again.
void fill_in_active_look(const LookQueries& looks) {
    const settings::Settings s = settings::load_settings();
    if (!s.activeLook.empty()) {
        return;
    }
    std::string reason = "the theme name";
    std::optional<std::string> chosen = looks.find_look_by_name(s.theme.name);
    if (!chosen) {
        reason = "the look used last";
        chosen = look_used_last(looks.list_looks());
    }
    if (!chosen) {
        return;
    }
    {
        InternalSettingsWrite internal;
        // The look is set only where none was chosen meanwhile.
        (void)settings::update_settings_file([&](settings::Settings& now) {
            if (!now.activeLook.empty()) {
                return false;
            }
            now.activeLook = *chosen;
            return true;
        });
    }
    log_widgets("active look is now " + *chosen + " (from " + reason + ")");
}

}  // namespace

// The app must outlive the returned connection, because the second subscription keeps its address.
WidgetsConnection connect_widgets(fw::App& app) {
    return {install_widget_save_hook(), set_widgets_app(app)};
}

base::Status migrate_widget_sets(const LookQueries& looks) {
    // Checked up front because calling an empty std::function throws.
    if (!looks.list_looks || !looks.find_look || !looks.find_look_by_name) {
        return base::not_available_yet("The looks list");
    }
    // Edition 0 starts the layout step, which stores the current edition, so later starts skip it.
    // It comes before the choice of a look, so layout files moved aside no longer count as
    // recently used.
    if (settings::load_settings().builtinLayouts == 0) {
        migrate_layouts(looks);
    }
    fill_in_active_look(looks);
    return {};
}

}  // namespace shell::widgets
