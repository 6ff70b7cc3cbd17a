#pragma once
// The stand-in's controls for what a window manager sees: window facts that other programs and
// the user change, window events, and the keyboard as the user types on it.
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "win/types.h"

namespace win::sim {

// ---- Window facts ----------------------------------------------------------------------

void set_window_owner(Hwnd hwnd, Hwnd owner);
// Cloaks or uncloaks a window (another virtual desktop, a suspended Store frame), with its
// window event.
void set_window_cloaked(Hwnd hwnd, bool cloaked);
// The invisible resize borders: the visible frame is the window rectangle shrunk by them.
void set_frame_inset(Hwnd hwnd, const Rect& inset);
// The rectangle a minimised window comes back to.
void set_restored_rect(Hwnd hwnd, const Rect& rect);
// What the window's program does to its title, with the window event.
void set_window_title(Hwnd hwnd, const std::string& title);
// The AUMID a window declares in its property store (empty: none).
void set_window_aumid(Hwnd hwnd, const std::string& aumid);
// A child window inside a top-level one (a Store app's content window in its frame).
Hwnd add_child_window(Hwnd parent, const std::string& class_name, uint32_t pid);
void remove_child_window(Hwnd child);
// The AUMID of a packaged process (empty: none).
void set_process_app_id(uint32_t pid, const std::string& app_id);
// A window of an elevated program: moving, sizing and hiding it fail silently.
void set_window_elevated(Hwnd hwnd, bool elevated);
// A window event as Windows raises it (the drag end, for instance), to the hooks of every process.
void raise_win_event(uint32_t event, Hwnd hwnd, int32_t id_object = 0, int32_t id_child = 0);

// The thumbnails registered now, in every process: their destination, source and properties.
struct SimThumbnail {
    int64_t id = 0;
    Hwnd destination = 0;
    Hwnd source = 0;
    bool updated = false;
    Rect rect;  // the destination rectangle last set
    bool visible = false;
    uint32_t opacity = 0;
    bool client_area_only = false;
};
std::vector<SimThumbnail> thumbnails();

// ---- Keyboard and buttons ----------------------------------------------------------------

// A key pressed or released by the user: it passes the low-level hooks (each on its own thread,
// newest first, waited for), then reaches the system unless a hook swallowed it. time 0 takes the
// timer service's clock.
void press_key(uint32_t vk, bool down, uint32_t time = 0);
// A mouse button held or let go.
void set_mouse_button(uint32_t vk, bool down);

// A key event the system saw (after the hooks).
struct SeenKey {
    uint32_t vk = 0;
    bool down = false;
    bool injected = false;
    bool operator==(const SeenKey&) const = default;
};
std::vector<SeenKey> keys_seen();
void clear_keys_seen();

// The Windows Start menu: it opens on a lone Windows-key press and release (no key between),
// and closes on Escape. While open it is a window of "StartMenuExperienceHost.exe" in the
// foreground.
bool start_menu_open();

}  // namespace win::sim
