/*
 * Moves widget arrangements between looks and the settings. Resetting a look first forgets the
 * arrangement saved for it; when that look is active, the settings are then rewritten from the
 * look's own shell or, without one, from the column arrangement. Updating a look goes the other
 * way, from the current settings into the look. After a settings write the results of
 * synchronising the windows and sending the event are dropped, so a stored change still answers
 * success.
 */
#include "shell/looks/layouts.h"

#include <cmath>
#include <limits>
#include <mutex>
#include <system_error>

#include "base/file.h"
#include "shell/looks/list.h"
#include "shell/looks/look_state.h"
#include "shell/looks/store.h"
#include "shell/settings/apply.h"
#include "shell/settings/look_files.h"
#include "shell/settings/store.h"
#include "shell/widgets/placement.h"
#include "shell/widgets/widgetsets.h"

namespace shell::looks {
namespace {

namespace fs = std::filesystem;

// Casting a double outside the range of int32_t is undefined behaviour, so NaN and both ends are
// dealt with before the cast: 3e9 gives 2147483647.
int32_t round_i32(double v) {
    if (std::isnan(v)) {
        return 0;
    }
    const double r = std::round(v);  // halves away from zero
    if (r >= 2147483647.0) {
        return std::numeric_limits<int32_t>::max();
    }
    if (r <= -2147483648.0) {
        return std::numeric_limits<int32_t>::min();
    }
    return static_cast<int32_t>(r);
}

}  // namespace

base::Status clear_look_widgets(std::string_view id) {
    // look_widgets_reset calls this with the same lock already held, so the lock has to allow one
    // thread to take it twice.
    std::lock_guard g(widgets::looks_lock());
    if (settings::is_builtin_look(id)) {
        auto path = settings::look_layout_path(id);
        if (!path) {
            return base::err(path.error());
        }
        std::error_code ec;
        if (!fs::exists(*path, ec)) {
            return {};
        }
        // remove also answers false, with ec clear, when the file vanished after the check above;
        // only a false with ec set is a failure.
        if (!fs::remove(*path, ec) && ec) {
            return base::err(base::os_error_text(ec.value()));
        }
        return {};
    }
    auto look = settings::read_own_look(id);
    if (!look) {
        return base::err(look.error());
    }
    // Nothing was arranged, so the look file is not rewritten.
    if (!look->savedWidgets) {
        return {};
    }
    look->savedWidgets.reset();
    return settings::save_look_file(*look);
}

void arrange_widget_list(std::vector<settings::Widget>& widgets,
                         const std::vector<services::MonitorInfo>& monitors) {
    double top = 0, right = 1920, bottom = 1040, scale = 1;
    if (!monitors.empty()) {
        const services::MonitorInfo& m = monitors.front();
        top = m.y;
        right = m.x + m.width;
        bottom = m.y + m.height;
        scale = m.scale;
    }
    const double m = 16 * scale;
    double edge = right - m;
    const double column_top = top + m;
    const double lowest = bottom - m;
    double y = column_top;
    double widest = 0;
    for (settings::Widget& w : widgets) {
        if (!w.enabled) {
            continue;
        }
        const double width = w.w * scale;
        const double height = w.h * scale;
        // A widget that would pass the bottom margin starts a new column to the left, unless it is
        // the first of its column: one taller than the screen still gets a place at the top.
        // Without a monitor, two widgets of 300 by 500 go like this: the first sits at y 16, the
        // second would end at 532 + 500 = 1032, beyond 1024, so edge moves from 1904 to 1588 and y
        // returns to 16.
        if (y > column_top && y + height > lowest) {
            edge -= widest + m;
            y = column_top;
            widest = 0;
        }
        const double x0 = edge - width;
        // The column is worked out in scaled pixels, while x and y are stored divided by the
        // scale: at scale 1.5 an x0 of 2400 is stored as 1600. The place is computed from the
        // scaled rectangle instead.
        w.x = round_i32(x0 / scale);
        w.y = round_i32(y / scale);
        w.place = monitors.empty()
                      ? settings::Place{}
                      : widgets::widget_place_from_rect(monitors, x0, y, width, height);
        y += height + m;
        widest = std::max(widest, width);
    }
}

base::Status arrange_widgets(const Neighbours& n) {
    const std::vector<services::MonitorInfo> monitors = services::list_monitors();
    if (auto w = settings::update_settings_file([&](settings::Settings& s) {
            arrange_widget_list(s.widgets, monitors);
            return true;
        });
        !w) {
        return w;
    }
    (void)sync_widget_windows(n);
    (void)emit_settings_changed(n);
    return {};
}

base::Result<settings::Look> look_update_layout(std::string_view id) {
    std::optional<settings::Look> found;
    for (settings::Look& l : list_looks()) {
        if (l.id == id && !l.builtin) {
            found = std::move(l);
            break;
        }
    }
    if (!found) {
        return base::err("Only your own looks can be updated (duplicate a built-in first).");
    }
    // A look with a shell keeps its start, motion, home, lock and sound sections, and only the
    // four below are replaced. One without a shell takes the whole current state.
    settings::LookShell shell = found->shell ? *found->shell : capture_look_state();
    settings::LookShell now = capture_look_state();
    shell.bar = std::move(now.bar);
    shell.dock = std::move(now.dock);
    shell.widgets = std::move(now.widgets);
    shell.widgetLayout = std::move(now.widgetLayout);
    found->shell = std::move(shell);
    auto stored = store_look(std::move(*found));
    if (!stored) {
        return stored;
    }
    // Runs only after the store succeeded. It changes what is saved, not the copy in stored, hence
    // the reset below.
    if (auto c = clear_look_widgets(stored->id); !c) {
        return base::err(c.error());
    }
    stored->savedWidgets.reset();
    return stored;
}

base::Status look_widgets_reset(const Neighbours& n, std::string_view id) {
    std::lock_guard g(widgets::looks_lock());
    // Comes before the clearing, since a save still pending for this look could bring the
    // forgotten arrangement back.
    widgets::discard_pending_widget_save(id);
    if (auto c = clear_look_widgets(id); !c) {
        return c;
    }
    if (settings::load_settings().activeLook != id) {
        return {};
    }
    auto look = find_look(id);
    if (!look) {
        return base::err(std::string(settings::k_look_gone));
    }
    if (!look->shell) {
        // This guard lasts through the windows and the event as well; the one further down ends
        // with its block, right after the settings write.
        widgets::InternalSettingsWrite pause;
        return arrange_widgets(n);
    }
    bool widgets_changed = false;
    {
        widgets::InternalSettingsWrite pause;
        auto w = settings::update_settings_file([&](settings::Settings& s) {
            // Compared before the list is overwritten. Windows are synchronised only when the
            // widgets differ, but the event goes out either way, as widgetLayout may have changed
            // alone.
            widgets_changed = !settings::widget_lists_eq(s.widgets, look->shell->widgets);
            s.widgets = look->shell->widgets;
            s.widgetLayout = look->shell->widgetLayout;
            return true;
        });
        if (!w) {
            return w;
        }
    }
    if (widgets_changed) {
        (void)sync_widget_windows(n);
    }
    (void)emit_settings_changed(n);
    return {};
}

}  // namespace shell::looks
