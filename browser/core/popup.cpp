/*
 * Runs one popup through its showing in two steps. pop_show places the window, stores the state
 * under a new sequence number and sends the content to the popup view; pop_reveal, called with
 * that same number, fits the height and makes the window visible. close_popup takes the state out,
 * hides the window and announces the kind that went away. The mutex guards the stored state only
 * and is released before any window call or event.
 */
#include "browser/core/popup.h"

#include <atomic>
#include <cmath>
#include <limits>
#include <mutex>

#include "base/threads.h"
#include "browser/state/events.h"
#include "win/types.h"
#include "win/windows.h"

namespace browser {
namespace {

constexpr int64_t k_popup_page_after_paint_ms = 500;

std::mutex g_popup_lock;
std::optional<PopupState> g_popup;
// Numbers the showings from 1; pop_reveal compares against it to drop late answers.
std::atomic<uint64_t> g_popup_seq{0};

std::shared_ptr<fw::Window> popup_window(fw::App& app) {
    return app.window(std::string(k_pop_window));
}

// A zero, negative or non-finite scale would spoil every product made with it, so it counts as 1.
double usable_scale(double s) {
    return std::isfinite(s) && s > 0 ? s : 1.0;
}

}  // namespace

void load_popup_page_after_first_paint(fw::App& app) {
    // Held weakly so that the waiting timer does not keep the window alive; if it is gone by then,
    // nothing is loaded.
    std::weak_ptr<fw::Window> pop = popup_window(app);
    base::run_after(k_popup_page_after_paint_ms, [pop] {
        if (auto p = pop.lock()) {
            p->load_page();
        }
    });
}

// The kind goes through the JSON dump too, which adds its quotes and escapes.
std::string popup_state_json(const PopupState& s) {
    return "{\"kind\":" + base::dump_compact(base::Json(s.kind)) +
           ",\"payload\":" + base::dump_compact(s.payload) +
           ",\"activate\":" + (s.activate ? "true" : "false") +
           ",\"seq\":" + std::to_string(s.seq) + "}";
}

int32_t round_to_i32(double v) {
    if (std::isnan(v)) {
        return 0;
    }
    const double r = std::round(v);
    // The limits are tested before the cast, because converting an out-of-range double to an
    // integer is undefined; infinities end here as well.
    if (r >= static_cast<double>(std::numeric_limits<int32_t>::max())) {
        return std::numeric_limits<int32_t>::max();
    }
    if (r <= static_cast<double>(std::numeric_limits<int32_t>::min())) {
        return std::numeric_limits<int32_t>::min();
    }
    return static_cast<int32_t>(r);
}

// Offsets are scaled and rounded first, then added to the client corner. With client (100, 50),
// scale 1.5, x 10, y 20, h 200 and up set: x = 100 + 15 = 115, y = 50 + 30 = 80, bottom = 50 + 330
// = 380.
PopupPlacement popup_placement(fw::Point client, double scale, double x, double y, double h,
                               bool up) {
    const double s = usable_scale(scale);
    PopupPlacement p;
    const int32_t cx = round_to_i32(client.x), cy = round_to_i32(client.y);
    // 64-bit sums, saturated once: a window at the edge of the range cannot wrap.
    auto add = [](int32_t a, int32_t b) {
        return round_to_i32(static_cast<double>(static_cast<int64_t>(a) + b));
    };
    p.x = add(cx, round_to_i32(x * s));
    p.y = add(cy, round_to_i32(y * s));
    if (up) {
        p.bottom = add(cy, round_to_i32((y + h) * s));
    }
    return p;
}

base::Status pop_show(fw::App& app, const std::string& kind, double x, double y, double w, double h,
                      const base::Json& payload, bool activate) {
    auto main = app.window(std::string(k_main_window));
    if (!main || main->is_destroyed()) {
        return base::err("no window");
    }
    auto pop = popup_window(app);
    if (!pop || pop->is_destroyed()) {
        return base::err("no popup");
    }
    // Tested before anything changes, so a refused size leaves the current popup and its state as
    // they were.
    if (auto fits = app.check_window_size(w, h, false); !fits) {
        return base::err("The popup's size is refused: " + fits.error() + ".");
    }
    const fw::WindowState m = main->state();
    // A payload without "up", or with one that is not a boolean, means the popup grows downwards.
    const bool up = payload.is_object() && payload.contains("up") &&
                    payload.at("up").is_boolean() && payload.at("up").get<bool>();
    const PopupPlacement at =
        popup_placement(m.inner_position_physical, m.scale_factor, x, y, h, up);
    pop->set_size_logical(w, h);
    pop->set_position_physical(at.x, at.y);

    PopupState next;
    next.kind = kind;
    next.payload = payload;
    // fetch_add returns the old value, hence the + 1.
    next.seq = g_popup_seq.fetch_add(1) + 1;
    next.up = up;
    next.left = at.x;
    next.bottom = at.bottom.value_or(0);
    next.width = w;
    next.activate = activate;
    // The text is made here because next is moved into g_popup below.
    const std::string shown = popup_state_json(next);
    std::optional<std::string> replaced;
    {
        std::lock_guard g(g_popup_lock);
        // Only a change of kind is announced as a close; showing the same kind again replaces the
        // state silently.
        if (g_popup && g_popup->kind != kind) {
            replaced = g_popup->kind;
        }
        g_popup = std::move(next);
    }
    if (replaced) {
        emit_to_views(app, "pop://closed", base::Json{{"kind", *replaced}});
    }
    // Sent after the state is stored, so a reveal that answers it finds its sequence number in
    // place.
    pop->emit_json_text("pop://show", shown);
    // Asked for before its page was due: the page shows this popup once it has loaded.
    pop->load_page();
    return {};
}

// The sequence number stays the same, so a reveal still under way for this showing remains valid.
// The event is sent even when no popup is stored.
void pop_update(fw::App& app, const base::Json& payload) {
    {
        std::lock_guard g(g_popup_lock);
        if (g_popup) {
            g_popup->payload = payload;
        }
    }
    if (auto pop = popup_window(app)) {
        pop->emit("pop://update", payload);
    }
}

std::optional<PopupState> popup_state() {
    std::lock_guard g(g_popup_lock);
    return g_popup;
}

void pop_reveal(fw::App& app, uint64_t seq, std::optional<double> h) {
    // Works on a copy, so the lock is not held during the window calls below.
    const std::optional<PopupState> s = popup_state();
    if (!s || s->seq != seq) {
        return;
    }
    auto pop = popup_window(app);
    if (!pop) {
        return;
    }
    // Without a finite height the size and position set by pop_show stay.
    if (h && std::isfinite(*h)) {
        const double scale = usable_scale(pop->state().scale_factor);
        pop->set_size_logical(s->width, *h);
        // Keeps the bottom edge fixed while the height changes: with bottom 380, height 120 and
        // scale 1.5 the top goes to 380 - 180 = 200.
        if (s->up) {
            pop->set_position_physical(
                s->left, round_to_i32(static_cast<double>(s->bottom) - std::round(*h * scale)));
        }
    }
    if (s->activate) {
        pop->show();
        pop->set_focus();
    } else {
        // Visible without activation: the focus stays in the address field.
        (void)win::show_window(pop->native_handle(), win::k_sw_showna);
    }
}

// The choice goes to the main window only. Unless keep is set, the popup is then closed whatever
// its kind.
void pop_pick(fw::App& app, const std::string& kind, const base::Json& value, bool keep) {
    if (auto main = app.window(std::string(k_main_window))) {
        main->emit("pop://pick", base::Json{{"kind", kind}, {"value", value}});
    }
    if (!keep) {
        close_popup(app, std::nullopt);
    }
}

void hide_popup_window(fw::App& app) {
    auto pop = popup_window(app);
    if (!pop) {
        return;
    }
    pop->hide();
    (void)win::show_window(pop->native_handle(), win::k_sw_hide);
}

// The stored state is asked first, since a popup that pop_show has stored may still be waiting for
// its reveal and not be visible.
bool popup_open(fw::App& app) {
    {
        std::lock_guard g(g_popup_lock);
        if (g_popup) {
            return true;
        }
    }
    auto pop = popup_window(app);
    return pop && pop->state().visible;
}

// Taking the state under the lock lets just one of several callers announce the close. With
// nothing stored, the window is still hidden but no event goes out.
void close_popup(fw::App& app, const std::optional<std::string>& kind) {
    std::optional<PopupState> taken;
    {
        std::lock_guard g(g_popup_lock);
        if (kind && g_popup && g_popup->kind != *kind) {
            return;
        }
        taken = std::move(g_popup);
        // Moving from an optional leaves it engaged, so it must be emptied explicitly or the popup
        // would still count as open.
        g_popup.reset();
    }
    hide_popup_window(app);
    if (taken) {
        emit_to_views(app, "pop://closed", base::Json{{"kind", taken->kind}});
    }
}

void reset_popup() {
    std::lock_guard g(g_popup_lock);
    g_popup.reset();
    g_popup_seq = 0;
}

}  // namespace browser
