#pragma once
// The popup window "pop": menus, suggestions and small panels drawn in their own window over the
// tab views. The native side places and shows it; the popup view draws and measures it; the two
// halves of one showing are tied together by its sequence number only.
#include <cstdint>
#include <optional>
#include <string>

#include "base/json.h"
#include "base/result.h"
#include "framework/app.h"
#include "framework/window.h"

namespace browser {

// The one popup the browser knows of.
struct PopupState {
    std::string kind;
    base::Json payload;
    uint64_t seq = 0;
    bool up = false;     // grows upwards from its anchor, keeping `bottom`
    int32_t left = 0;    // physical screen pixels
    int32_t bottom = 0;  // physical screen pixels, used when up
    // Logical pixels as asked: the window's own size lags behind while the resize is on its way,
    // so the reveal must not read it back.
    double width = 0;
    bool activate = true;
};

// Loads the popup's page half a second after the main window's first paint, when the start has
// drawn what it shows; a popup asked for sooner has its page loaded then.
void load_popup_page_after_first_paint(fw::App& app);

// {kind, payload, activate, seq}, in that order.
std::string popup_state_json(const PopupState& state);

// Nearest whole number, halves away from zero, saturating at the 32-bit limits; NaN gives 0.
int32_t round_to_i32(double v);

// Where a popup of the page's rectangle (logical pixels of "ui") goes on screen: its top-left
// corner, and its bottom edge when it grows upwards.
struct PopupPlacement {
    int32_t x = 0;
    int32_t y = 0;
    std::optional<int32_t> bottom;
};
PopupPlacement popup_placement(fw::Point client, double scale, double x, double y, double h,
                               bool up);

// Stores and places a new popup (not shown yet) and hands its content to the popup view.
base::Status pop_show(fw::App& app, const std::string& kind, double x, double y, double w, double h,
                      const base::Json& payload, bool activate);
void pop_update(fw::App& app, const base::Json& payload);
std::optional<PopupState> popup_state();
// The popup view measured the showing `seq`: fit the height (growing upwards when asked) and show
// the window, taking the focus only for an activating popup. A stale showing does nothing.
void pop_reveal(fw::App& app, uint64_t seq, std::optional<double> h);
void pop_pick(fw::App& app, const std::string& kind, const base::Json& value, bool keep);

// Hides the popup and tells both views which kind went away. With a kind, a popup of another
// kind (one that already replaced it) stays.
void close_popup(fw::App& app, const std::optional<std::string>& kind);
// Hides the popup window, through the framework and natively, keeping the popup state.
void hide_popup_window(fw::App& app);
// A popup is stored or its window is on the screen.
bool popup_open(fw::App& app);

// No popup stored and the sequence back at 0 (a fresh start in tests).
void reset_popup();

}  // namespace browser
