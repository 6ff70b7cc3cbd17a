// The window-preview popup beside the dock: showing it for a dock item's windows, the live
// thumbnails in its cards, and holding and hiding it with a delay.
#include <algorithm>
#include <array>
#include <atomic>
#include <cmath>
#include <limits>
#include <mutex>
#include <optional>

#include "base/json.h"
#include "base/threads.h"
#include "framework/app.h"
#include "framework/window.h"
#include "shell/settings/store.h"
#include "shell/wm/internal.h"
#include "win/windows.h"
#include "win/wm_facts.h"

namespace shell::wm {
namespace {

// One card is 228 x 172 CSS pixels, 10 apart, with 10 around them: the popup page uses the same.
constexpr double k_card_w = 228;
constexpr double k_card_h = 172;
constexpr double k_gap = 10;
// This is the 10 on both sides added together, so a size formula adds it once per axis.
constexpr double k_pad = 20;
// Only live windows count towards this limit; peek_show drops the ones after the sixth.
constexpr size_t k_max_windows = 6;
constexpr int64_t k_idle_destroy_ms = 180000;
constexpr uint32_t k_thumbnail_flags = 0x1D;

// Every show, hold and hide request bumps this. A delayed task keeps the value it started with and
// does nothing if the number has moved on, which cancels it without a timer handle.
std::atomic<uint64_t> g_generation{0};
std::atomic<bool> g_shown{false};
std::mutex g_shown_lock;
// The windows of the last show, in card order. peek_show compares against it to decide whether the
// thumbnails can stay.
std::vector<Hwnd> g_shown_windows;
std::mutex g_thumbs_lock;
// Pairs of source window and thumbnail, at most one per source. Both the list and the iterators
// into it need g_thumbs_lock.
std::vector<std::pair<Hwnd, win::HThumbnail>> g_thumbs;

// The last show the popup's page has not heard yet: a page still loading gets it once it
// listens, and a later show or a hide replaces or drops it.
std::mutex g_pending_lock;
std::optional<std::string> g_pending_show;

base::Given<PrimaryMonitorSource>& given_source() {
    static base::Given<PrimaryMonitorSource>& given = *new base::Given<PrimaryMonitorSource>();
    return given;
}

double scale() {
    auto f = given_source().get().scale;
    return f ? f() : 1.0;
}

win::Rect primary_rect() {
    auto f = given_source().get().rect;
    return f ? f() : win::Rect{0, 0, 800, 600};
}

// A 64-bit float to a signed 32-bit value, saturating; not-a-number is 0.
int32_t to_i32(double v) {
    // Casting not-a-number or an out-of-range double to an integer is undefined in C++, so these
    // cases are settled before the cast below.
    if (std::isnan(v)) {
        return 0;
    }
    if (v >= 2147483647.0) {
        return std::numeric_limits<int32_t>::max();
    }
    if (v <= -2147483648.0) {
        return std::numeric_limits<int32_t>::min();
    }
    return static_cast<int32_t>(v);
}

// A clamp whose range may be empty: a popup larger than the monitor keeps to its lower bound.
int32_t clamp_low(int32_t v, int32_t lo, int32_t hi) {
    // std::clamp is undefined when the upper bound is below the lower one, so that case is
    // answered first.
    return hi < lo ? lo : std::clamp(v, lo, hi);
}

// Quotes and escapes the text as a JSON string. Invalid UTF-8 becomes a replacement character; the
// library's default handler would throw on it.
std::string json_text(const std::string& s) {
    return base::Json(s).dump(-1, ' ', false, base::Json::error_handler_t::replace);
}

fw::WindowOptions popup_options() {
    fw::WindowOptions o;
    o.label = "peek";
    o.page = "index.html";
    o.title = "Vyreshell window previews";
    // The size for a single card: 228 + 20 by 172 + 20. peek_show sets the real size before it
    // shows the window.
    o.inner_size = {248, 192};
    o.resizable = false;
    o.visible = false;
    o.transparent = true;
    o.decorations = false;
    o.always_on_top = true;
    o.focused = false;
    return o;
}

// Destroys the hidden popup after three minutes unless a show, hold or hide request has come in
// between. The next peek_show builds a new window if this one is gone.
void start_idle_destroy(fw::App& app) {
    const uint64_t g = g_generation.load();
    fw::App* a = &app;
    base::run_after(k_idle_destroy_ms, [a, g] {
        if (g_generation.load() != g || g_shown.load()) {
            return;
        }
        if (auto w = a->window("peek")) {
            w->destroy();
        }
    });
}

// Parks the payload and lets the callback fetch it. If two shows come before the page listens, the
// second overwrites the first, the first callback to run sends the newer text and the other finds
// nothing.
void send_show(fw::App& app, fw::Window& popup, std::string payload) {
    {
        std::lock_guard g(g_pending_lock);
        g_pending_show = std::move(payload);
    }
    fw::App* a = &app;
    popup.when_listening("peek://show", [a] {
        std::optional<std::string> held;
        {
            // The payload is taken under the lock but emitted after it is released, so the lock is
            // not held while the app delivers the event.
            std::lock_guard g(g_pending_lock);
            held.swap(g_pending_show);
        }
        if (held) {
            a->emit_to_json_text("peek", "peek://show", std::move(*held));
        }
    });
}

void drop_pending_show() {
    std::lock_guard g(g_pending_lock);
    g_pending_show.reset();
}

// The first pair of a source, or none.
std::vector<std::pair<Hwnd, win::HThumbnail>>::iterator thumb_of(Hwnd source) {
    return std::find_if(g_thumbs.begin(), g_thumbs.end(),
                        [&](const auto& p) { return p.first == source; });
}

}  // namespace

base::Lease give_primary_monitor_source(PrimaryMonitorSource source) {
    return given_source().give(source);
}

bool peek_shown() {
    return g_shown.load();
}

uint64_t peek_generation() {
    return g_generation.load();
}

void release_peek_thumbnails() {
    std::vector<std::pair<Hwnd, win::HThumbnail>> taken;
    {
        // Swapping the list out keeps the lock short: the system calls below run without it, and a
        // concurrent caller finds an empty list, so no thumbnail is unregistered twice.
        std::lock_guard g(g_thumbs_lock);
        taken.swap(g_thumbs);
    }
    for (const auto& [source, thumb] : taken) {
        (void)win::dwm_unregister_thumbnail(thumb);
    }
}

void hide_peek(fw::App& app) {
    // This and the two clean-ups after it come before the shown check, so they also happen when
    // the popup is already hidden.
    drop_pending_show();
    release_peek_thumbnails();
    {
        std::lock_guard g(g_shown_lock);
        g_shown_windows.clear();
    }
    // The exchange lets one caller through per show. A repeated hide sends no second event and
    // starts no second destroy timer.
    if (!g_shown.exchange(false)) {
        return;
    }
    if (auto w = app.window("peek")) {
        (void)win::show_window(w->native_handle(), win::k_sw_hide);
    }
    app.emit_json_text("peek://hide", "null");
    start_idle_destroy(app);
}

base::Status peek_show(fw::App& app, const std::vector<PeekWin>& wins, const std::string& name,
                       double x, double y, double w, double h) {
    // Bumped before anything can return, so a hide already waiting can't close the new popup: a
    // hide that captured 7 finds 8 when its timer fires and does nothing.
    ++g_generation;
    std::vector<PeekWin> taken;
    for (const auto& pw : wins) {
        if (taken.size() == k_max_windows) {
            break;
        }
        // A window may have closed since the caller made its list. Closed ones are skipped without
        // using up one of the six places.
        if (win::is_window(pw.hwnd)) {
            taken.push_back(pw);
        }
    }
    // With no live window left, an earlier popup is hidden and the call still succeeds.
    if (taken.empty()) {
        hide_peek(app);
        return {};
    }
    auto dock = app.window("dock");
    if (!dock) {
        return base::err("no dock");
    }
    auto popup = app.window("peek");
    if (!popup) {
        auto built = app.build_window(popup_options());
        if (!built) {
            return base::err("the preview window couldn't open");
        }
        popup = *built;
    }
    const double s = scale();
    const win::Rect r = primary_rect();
    const auto dock_rect = dock->state().outer_physical;
    const int32_t dx = dock_rect.x;
    const int32_t dy = dock_rect.y;
    const std::string position = settings::load_settings().dock.position;
    // Any position other than left or right is treated as bottom.
    const std::string side = position == "left" ? "left" : position == "right" ? "right" : "bottom";
    const auto n = static_cast<double>(taken.size());
    // Cards form a row above a bottom dock and a column beside a side dock. Three windows give 228
    // * 3 + 10 * 2 + 20 = 724 by 192 at the bottom, or 248 by 172 * 3 + 20 + 20 = 556 at a side.
    const double width = side == "bottom" ? k_card_w * n + k_gap * (n - 1) + k_pad : 248;
    const double height = side == "bottom" ? 192 : k_card_h * n + k_gap * (n - 1) + k_pad;
    const int32_t pw = to_i32(std::round(width * s));
    const int32_t ph = to_i32(std::round(height * s));
    const int32_t m = to_i32(std::trunc(6 * s));
    // The centre of the dock item in physical pixels, relative to the dock window; the dock's own
    // position is added below.
    const int32_t ax = to_i32(std::trunc((x + w / 2) * s));
    const int32_t ay = to_i32(std::trunc((y + h / 2) * s));
    int32_t px = 0;
    int32_t py = 0;
    // The popup sits a margin away from the dock and is centred on the item along the other axis.
    // At scale 1, with the dock's top at 1000, one card's top lands at 1000 - 6 - 192 = 802.
    if (side == "bottom") {
        px = dx + ax - pw / 2;
        py = dy - m - ph;
    } else if (side == "left") {
        px = dx + m + static_cast<int32_t>(dock_rect.width);
        py = dy + ay - ph / 2;
    } else {
        px = dx - m - pw;
        py = dy + ay - ph / 2;
    }
    // Keeps the popup a margin inside the monitor. On an 800-wide monitor at scale 1, a 724-wide
    // popup may start from 6 to 70; six cards are 1438 wide, the range is empty and the popup
    // starts at 6.
    px = clamp_low(px, r.left + m, std::max(r.left, r.right - pw - m));
    py = clamp_low(py, r.top + m, std::max(r.top, r.bottom - ph - m));
    popup->set_size_physical(pw, ph);
    popup->set_position_physical(px, py);

    std::vector<Hwnd> handles;
    for (const auto& t : taken) {
        handles.push_back(t.hwnd);
    }
    bool changed = false;
    {
        std::lock_guard g(g_shown_lock);
        changed = g_shown_windows != handles;
    }
    // The same windows in the same order keep their thumbnails. Any difference, even in order
    // alone, releases them, and the next peek_layout registers new ones.
    if (changed) {
        release_peek_thumbnails();
        std::lock_guard g(g_shown_lock);
        g_shown_windows = handles;
    }
    std::string payload = "{\"wins\":[";
    for (size_t i = 0; i < taken.size(); ++i) {
        payload += (i ? ",{\"hwnd\":" : "{\"hwnd\":") + std::to_string(taken[i].hwnd) +
                   ",\"title\":" + json_text(taken[i].title) + "}";
    }
    payload += "],\"name\":" + json_text(name) + ",\"side\":" + json_text(side) + "}";
    send_show(app, *popup, std::move(payload));
    (void)win::show_window(popup->native_handle(), win::k_sw_showna);
    g_shown = true;
    return {};
}

// Takes the card slots in CSS pixels inside the popup and makes the thumbnails match: it drops
// those without a slot, reuses or registers the rest, then places each one.
void peek_layout(fw::App& app, const std::vector<PeekSlot>& slots) {
    auto popup = app.window("peek");
    if (!popup) {
        return;
    }
    const Hwnd dest = popup->native_handle();
    const double s = scale();
    std::lock_guard g(g_thumbs_lock);
    std::erase_if(g_thumbs, [&](const auto& p) {
        const bool stale = std::none_of(slots.begin(), slots.end(),
                                        [&](const PeekSlot& sl) { return sl.hwnd == p.first; });
        if (stale) {
            (void)win::dwm_unregister_thumbnail(p.second);
        }
        return stale;
    });
    for (const auto& slot : slots) {
        auto it = thumb_of(slot.hwnd);
        win::HThumbnail thumb = 0;
        if (it != g_thumbs.end()) {
            thumb = it->second;
        } else if (auto made = win::dwm_register_thumbnail(dest, slot.hwnd)) {
            thumb = *made;
            g_thumbs.emplace_back(slot.hwnd, thumb);
        } else {
            continue;
        }
        double cx = 16;
        double cy = 10;
        if (auto size = win::dwm_thumbnail_source_size(thumb)) {
            // At least 1, because the scale factor below divides by both sizes.
            cx = std::max(size->first, 1);
            cy = std::max(size->second, 1);
        }
        const double bx = slot.x * s;
        const double by = slot.y * s;
        const double bw = slot.w * s;
        const double bh = slot.h * s;
        // The largest factor that fits the slot without enlarging the source. A 1920 by 1080
        // window in a 208 by 130 slot gets min(0.108, 0.120, 1), so it is drawn 208 by 117 and
        // centred with 6.5 above and below.
        const double k = std::min({bw / cx, bh / cy, 1.0});
        const double tw = cx * k;
        const double th = cy * k;
        const double l = bx + (bw - tw) / 2;
        const double t = by + (bh - th) / 2;
        win::ThumbnailProperties p;
        p.flags = k_thumbnail_flags;
        p.destination = {to_i32(std::round(l)), to_i32(std::round(t)), to_i32(std::round(l + tw)),
                         to_i32(std::round(t + th))};
        p.opacity = 255;
        p.visible = true;
        p.source_client_area_only = false;
        (void)win::dwm_update_thumbnail_properties(thumb, p);
    }
}

// Cancels a waiting hide, since its captured number no longer matches. It doesn't show or hide
// anything itself.
void peek_hold() {
    ++g_generation;
}

void peek_hide(fw::App& app, uint64_t ms) {
    const uint64_t g = ++g_generation;
    if (ms == 0) {
        hide_peek(app);
        return;
    }
    // The timer service holds a deadline past its clock's range at its end.
    const auto delay = static_cast<int64_t>(
        std::min<uint64_t>(ms, static_cast<uint64_t>(std::numeric_limits<int64_t>::max())));
    fw::App* a = &app;
    // Hides only if no show, hold or newer hide request came during the delay.
    base::run_after(delay, [a, g] {
        if (g_generation.load() == g) {
            hide_peek(*a);
        }
    });
}

void reset_peek_state() {
    drop_pending_show();
    g_generation = 0;
    g_shown = false;
    {
        std::lock_guard g(g_shown_lock);
        g_shown_windows.clear();
    }
    std::lock_guard g(g_thumbs_lock);
    g_thumbs.clear();
}

}  // namespace shell::wm
