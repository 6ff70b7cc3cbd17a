#pragma once
// The stand-in's programs' windows on a real X display, as Windows draws them: each visible
// top-level emulated window with a caption gets an X window where the stand-in keeps it, in its
// stacking order, with a frame, the program's icon and title, minimise and close buttons and a
// client area naming the program. Clicks and caption drags go back through the stand-in's window
// calls, so the shell hears the window events Windows sends.
#include <xcb/xcb.h>

#include <map>
#include <memory>
#include <string>
#include <vector>

#include "win/types.h"

namespace win::sim::desktop {

// The X atom of the name; none when the server does not answer.
xcb_atom_t atom(xcb_connection_t* c, const char* name);

class ProgramWindows {
  public:
    ProgramWindows(xcb_connection_t* c, xcb_screen_t* screen);
    ~ProgramWindows();
    ProgramWindows(const ProgramWindows&) = delete;
    ProgramWindows& operator=(const ProgramWindows&) = delete;

    // Brings the X windows in line with the stand-in's window table; call after it changed.
    void follow();
    // A pointer event on one of the drawn windows; false for any other event.
    bool handle(const xcb_generic_event_t* event);

  private:
    struct Drawn;
    struct Drag;
    Drawn* drawn_at(xcb_window_t w);
    void paint(Drawn& d);
    void release(const xcb_button_release_event_t& e);

    xcb_connection_t* c_;
    xcb_screen_t* screen_;
    uint32_t font_ = 0;
    std::map<Hwnd, std::unique_ptr<Drawn>> drawn_;
    std::vector<Hwnd> order_;  // the drawn windows' stacking order as last applied, top first
    std::unique_ptr<Drag> drag_;
};

}  // namespace win::sim::desktop
