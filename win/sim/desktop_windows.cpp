#include "win/sim/desktop_windows.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <optional>
#include <set>

#include "base/json.h"
#include "win/hooks.h"
#include "win/shell_items.h"
#include "win/sim/sim.h"
#include "win/sim/state.h"
#include "win/sim/window_table.h"
#include "win/sim/wm_sim.h"
#include "win/windows.h"
#include "win/wm_facts.h"

namespace win::sim::desktop {
namespace {

using base::Json;

constexpr int32_t k_caption_height = 30;
// paint() places the buttons with this width and handle() and release() test clicks with it, so a
// change here moves both together.
constexpr int32_t k_button_width = 46;
// Icons are asked for at this side length and drawn only when they come back at exactly this size.
constexpr int32_t k_icon_side = 16;
constexpr uint32_t k_event_system_movesizestart = 0x000A;

// These go to the server unchanged as pixel values, which suits a visual whose pixels are laid out
// as 0xRRGGBB.
constexpr uint32_t k_caption_active = 0x202020;
constexpr uint32_t k_caption_inactive = 0x2e2e2e;
constexpr uint32_t k_caption_text_active = 0xffffff;
constexpr uint32_t k_caption_text_inactive = 0x9a9a9a;
constexpr uint32_t k_client = 0xf3f3f3;
constexpr uint32_t k_client_text = 0x1b1b1b;

// The desktop's own windows, which vyre-desktop draws as the desktop and the taskbar.
bool desktop_part(const std::string& cls) {
    return cls == "Progman" || cls == "WorkerW" || cls == "Shell_TrayWnd" ||
           cls == "Shell_SecondaryTrayWnd";
}

// What is drawn of one window; a change of any of it paints the window again.
struct Look {
    // The outer size, with the one-pixel border and the caption included.
    int32_t width = 0;
    int32_t height = 0;
    std::string title;
    // True for the foreground window; it picks the caption's colours.
    bool active = false;
    uint32_t border = 0x3c3c3c;  // the frame's colour, 0xRRGGBB
    // Being defaulted, it takes in any field added later, so a new field triggers a repaint
    // without further work.
    bool operator==(const Look&) const = default;
};

// One row of the window table as follow() needs it. The shown flag stays outside the look, so
// hiding or showing a window maps or unmaps it without painting it again.
struct Wanted {
    Hwnd hwnd = 0;
    Rect rect;
    Look look;
    uint32_t pid = 0;
    bool shown = false;
};

// Empty when no process has the pid or its entry names no image; the callers treat both alike.
std::string image_of(const Json& machine, uint32_t pid) {
    for (const auto& p : machine.value("processes", Json::array())) {
        if (p.value("pid", uint32_t{0}) == pid) {
            return p.value("image", "");
        }
    }
    return {};
}

// Cuts after the last separator of either kind: "C:\Apps\edit.exe" gives "edit.exe", and a path
// with no separator comes back whole.
std::string file_name_of(const std::string& path) {
    const auto cut = path.find_last_of("\\/");
    return cut == std::string::npos ? path : path.substr(cut + 1);
}

// The program's own name: the start entry that runs its image, else the image's file name.
std::string program_name(const Json& machine, const std::string& image) {
    for (const auto& a : machine.value("start_apps", Json::array())) {
        // An entry without an "exe" reads as an empty string, so without the first test a process
        // of unknown image would take that entry's name.
        if (!image.empty() && a.value("exe", "") == image) {
            return a.value("name", "");
        }
    }
    return image.empty() ? std::string("a program") : file_name_of(image);
}

// The core font draws Latin-1; other characters are shown as a question mark.
std::string latin1(const std::string& utf8) {
    std::string out;
    // Each round adds one character, so the result stops at 250. That keeps the length within the
    // single byte that xcb_image_text_8 has for it.
    for (size_t i = 0; i < utf8.size() && out.size() < 250;) {
        const auto b = static_cast<unsigned char>(utf8[i]);
        if (b < 0x80) {
            out += static_cast<char>(b);
            ++i;
        } else if ((b & 0xe0) == 0xc0 && i + 1 < utf8.size()) {
            // Joins the low five bits of the lead byte with the low six of the next: 0xC3 0xA9
            // gives 0xC0 | 0x29 = 0xE9, which Latin-1 can show.
            const unsigned cp =
                ((b & 0x1f) << 6) | (static_cast<unsigned char>(utf8[i + 1]) & 0x3f);
            out += cp < 0x100 ? static_cast<char>(cp) : '?';
            i += 2;
        } else {
            out += '?';
            // A three- or four-byte character is stepped over whole and leaves one question mark.
            // A stray byte, or a two-byte lead at the very end, advances by one. The index may
            // pass the end of a cut-off string, which the loop condition catches.
            i += (b & 0xf0) == 0xe0 ? 3 : (b & 0xf8) == 0xf0 ? 4 : 1;
        }
    }
    return out;
}

// The windows to draw, top first.
std::vector<Wanted> wanted_windows() {
    // Keeps the order of the state's "windows" array, which follow() takes as the stacking order.
    // An empty result makes follow() destroy every X window it holds.
    std::vector<Wanted> out;
    const auto state = detail::windows_state();
    if (!state || !state->contains("windows")) {
        return out;
    }
    const Hwnd foreground = state->value("foreground", Hwnd{0});
    for (const auto& w : (*state)["windows"]) {
        if (w.value("own", false) || desktop_part(w.value("class", "")) ||
            !(w.value("style", int64_t{0}) & k_ws_caption)) {
            continue;
        }
        const auto& r = w.contains("rect") ? w["rect"] : Json();
        if (!r.is_array() || r.size() != 4) {
            continue;
        }
        Wanted d;
        d.hwnd = w.value("hwnd", Hwnd{0});
        // The array holds edges, not a size: left, top, right, bottom. So [100, 50, 900, 650] is a
        // window 800 wide and 600 high.
        d.rect = {r[0].get<int32_t>(), r[1].get<int32_t>(), r[2].get<int32_t>(),
                  r[3].get<int32_t>()};
        d.look = {d.rect.right - d.rect.left, d.rect.bottom - d.rect.top, w.value("title", ""),
                  d.hwnd == foreground};
        // A window that is not shown is still returned, so follow() keeps its X window and only
        // unmaps it. The size test matters for creation too, because X refuses a window with a
        // side of zero.
        d.shown = w.value("visible", false) && !w.value("minimized", false) &&
                  !w.value("cloaked", false) && d.look.width > 0 && d.look.height > 0;
        d.pid = w.value("pid", uint32_t{0});
        // The colour a program (the window manager's focus border) gave the window's border.
        if (auto bytes = dwm_attribute(d.hwnd, k_dwmwa_border_color); bytes && bytes->size() == 4) {
            // The attribute is a COLORREF, red in the lowest byte: bytes 0x33 0x66 0x99 0x00
            // become 0x336699. Windows' special values for the default colour and for no colour
            // have a non-zero top byte, and they leave the default border in place.
            const auto* b = reinterpret_cast<const unsigned char*>(bytes->data());
            if (b[3] == 0) {
                d.look.border = (uint32_t{b[0]} << 16) | (uint32_t{b[1]} << 8) | b[2];
            }
        }
        out.push_back(std::move(d));
    }
    return out;
}

// Negative sizes become zero before the cast. On a window one pixel wide the caption's width is 1
// - 2 = -1, which would otherwise turn into 65535.
void fill(xcb_connection_t* c, xcb_drawable_t d, xcb_gcontext_t gc, uint32_t colour, int32_t x,
          int32_t y, int32_t w, int32_t h) {
    xcb_change_gc(c, gc, XCB_GC_FOREGROUND, &colour);
    const xcb_rectangle_t r{static_cast<int16_t>(x), static_cast<int16_t>(y),
                            static_cast<uint16_t>(std::max(w, 0)),
                            static_cast<uint16_t>(std::max(h, 0))};
    xcb_poly_fill_rectangle(c, d, gc, 1, &r);
}

// The image text request also fills the box behind the letters, so the background has to match
// what lies under the text. The y value is the baseline, not the top.
void text(xcb_connection_t* c, xcb_drawable_t d, xcb_gcontext_t gc, uint32_t fg, uint32_t bg,
          int32_t x, int32_t y, const std::string& s) {
    const uint32_t colours[] = {fg, bg};
    xcb_change_gc(c, gc, XCB_GC_FOREGROUND | XCB_GC_BACKGROUND, colours);
    const std::string t = latin1(s);
    xcb_image_text_8(c, static_cast<uint8_t>(t.size()), d, gc, static_cast<int16_t>(x),
                     static_cast<int16_t>(y), t.data());
}

void line(xcb_connection_t* c, xcb_drawable_t d, xcb_gcontext_t gc, uint32_t colour, int32_t x1,
          int32_t y1, int32_t x2, int32_t y2) {
    xcb_change_gc(c, gc, XCB_GC_FOREGROUND, &colour);
    const xcb_segment_t s{static_cast<int16_t>(x1), static_cast<int16_t>(y1),
                          static_cast<int16_t>(x2), static_cast<int16_t>(y2)};
    xcb_poly_segment(c, d, gc, 1, &s);
}

}  // namespace

xcb_atom_t atom(xcb_connection_t* c, const char* name) {
    // Waits for the server's answer, so it costs a round trip. The zero asks the server to create
    // the atom if it does not exist yet, and the reply belongs to the caller, who frees it.
    auto cookie = xcb_intern_atom(c, 0, static_cast<uint16_t>(std::strlen(name)), name);
    xcb_intern_atom_reply_t* r = xcb_intern_atom_reply(c, cookie, nullptr);
    const xcb_atom_t a = r ? r->atom : xcb_atom_t{XCB_ATOM_NONE};
    std::free(r);
    return a;
}

// What the X server was last told about one emulated window. follow() compares it with the table
// to decide what to send.
struct ProgramWindows::Drawn {
    xcb_window_t window = 0;
    // The place last sent, in screen coordinates. handle() takes it as the starting point of a
    // drag.
    Rect rect;
    // Unset until the first paint, which forces the title and the picture to be sent once.
    std::optional<Look> painted;
    bool mapped = false;
    uint32_t pid = 0;
    // The pid, image and name are looked up when the X window is created and stay as they are for
    // its lifetime.
    std::string image;
    std::string name;
    std::optional<ItemBitmap> icon;
    // Set on the first paint whether or not an icon came back, so a program without one is not
    // looked up at every repaint.
    bool icon_asked = false;
};

// A press on a window: on its caption it moves the window, on a button it presses that button.
struct ProgramWindows::Drag {
    Hwnd hwnd = 0;
    enum class Part { caption, close, minimise, client } part = Part::client;
    // The press in root coordinates. Window coordinates would not do, since the window moves under
    // the pointer during the drag.
    int32_t from_x = 0;
    int32_t from_y = 0;
    // The window's rectangle at the press. Each move is worked out from it and not from the last
    // step, so the steps cannot add up to a drift.
    Rect start;
    // Set once the pointer has gone far enough to count as a drag; release() raises the end event
    // only when it is set.
    bool moving = false;
};

// The connection and screen are borrowed and must outlive this object. The font is opened once and
// used by the graphics context of each paint.
ProgramWindows::ProgramWindows(xcb_connection_t* c, xcb_screen_t* screen) : c_(c), screen_(screen) {
    font_ = xcb_generate_id(c_);
    static const char k_font[] = "fixed";
    xcb_open_font(c_, font_, sizeof k_font - 1, k_font);
}

// Defaulted here and not in the header, because unique_ptr needs the full Drawn and Drag to delete
// them. It sends no X requests, so the windows last until the connection closes.
ProgramWindows::~ProgramWindows() = default;

// Null means the X window is not one of these, which is how handle() tells its own events from
// others.
ProgramWindows::Drawn* ProgramWindows::drawn_at(xcb_window_t w) {
    for (auto& [hwnd, d] : drawn_) {
        if (d->window == w) {
            return d.get();
        }
    }
    return nullptr;
}

void ProgramWindows::follow() {
    const auto wanted = wanted_windows();
    const auto machine = detail::read_state(detail::k_machine_file);
    std::set<Hwnd> seen;
    std::vector<Hwnd> order;
    for (const auto& w : wanted) {
        // Noted before the visibility check, so a hidden window is spared by the removal loop
        // below.
        seen.insert(w.hwnd);
        // Looking up a new handle inserts an empty slot. It must be filled or erased before going
        // on, since the later loops follow the pointer unchecked. The reference is dead after the
        // erase, hence the continue.
        auto& slot = drawn_[w.hwnd];
        if (!slot) {
            if (!w.shown) {
                drawn_.erase(w.hwnd);
                continue;
            }
            slot = std::make_unique<Drawn>();
            slot->window = xcb_generate_id(c_);
            // The values follow the order of the mask's bits: background first, then events.
            // Button motion is reported only while a button is held, which is all a drag needs.
            const uint32_t values[] = {k_client, XCB_EVENT_MASK_BUTTON_PRESS |
                                                     XCB_EVENT_MASK_BUTTON_RELEASE |
                                                     XCB_EVENT_MASK_BUTTON_MOTION};
            xcb_create_window(c_, XCB_COPY_FROM_PARENT, slot->window, screen_->root,
                              static_cast<int16_t>(w.rect.left), static_cast<int16_t>(w.rect.top),
                              static_cast<uint16_t>(w.look.width),
                              static_cast<uint16_t>(w.look.height), 0,
                              XCB_WINDOW_CLASS_INPUT_OUTPUT, screen_->root_visual,
                              XCB_CW_BACK_PIXEL | XCB_CW_EVENT_MASK, values);
            // The frame is drawn here, so the window manager adds none; the place and size are
            // the stand-in's, for it to keep; a window that appears takes no focus by itself.
            const uint32_t motif[5] = {2, 0, 0, 0, 0};
            // In these hints the 2 says that the decorations field is set, and the zero in that
            // field asks for none.
            const xcb_atom_t motif_atom = atom(c_, "_MOTIF_WM_HINTS");
            xcb_change_property(c_, XCB_PROP_MODE_REPLACE, slot->window, motif_atom, motif_atom, 32,
                                5, motif);
            const uint32_t user_time = 0;
            xcb_change_property(c_, XCB_PROP_MODE_REPLACE, slot->window,
                                atom(c_, "_NET_WM_USER_TIME"), XCB_ATOM_CARDINAL, 32, 1,
                                &user_time);
            // WM_CLASS holds two strings, instance and class, each ending in a zero byte. sizeof
            // counts both the inner zero and the last one.
            const char cls[] = "vyre-window\0Vyre-window";
            xcb_change_property(c_, XCB_PROP_MODE_REPLACE, slot->window, XCB_ATOM_WM_CLASS,
                                XCB_ATOM_STRING, 8, sizeof cls, cls);
            // The first 1 marks the input field as valid and the second sets it, so the window
            // manager may give the window the keyboard focus.
            const uint32_t hints[9] = {1, 1, 0, 0, 0, 0, 0, 0, 0};
            xcb_change_property(c_, XCB_PROP_MODE_REPLACE, slot->window, XCB_ATOM_WM_HINTS,
                                XCB_ATOM_WM_HINTS, 32, 9, hints);
            // An empty rectangle differs from that of any shown window, so the block below sends
            // the hints and the place before the window is first mapped.
            slot->rect = Rect{};
            slot->pid = w.pid;
            slot->image = image_of(machine, slot->pid);
            slot->name = program_name(machine, slot->image);
        }
        Drawn& d = *slot;
        // A hidden window's table size may be zero or less, so the sides are raised to 1 to keep
        // the configure request valid.
        if (w.rect != d.rect) {
            const uint32_t place[] = {static_cast<uint32_t>(w.rect.left),
                                      static_cast<uint32_t>(w.rect.top),
                                      static_cast<uint32_t>(std::max(w.look.width, 1)),
                                      static_cast<uint32_t>(std::max(w.look.height, 1))};
            // The four flags mark position and size as chosen both by the user and by the program.
            // The place and size fill the next four fields, and the rest stay zero.
            uint32_t size_hints[18] = {1 | 2 | 4 | 8};
            std::copy(std::begin(place), std::end(place), size_hints + 1);
            xcb_change_property(c_, XCB_PROP_MODE_REPLACE, d.window, XCB_ATOM_WM_NORMAL_HINTS,
                                XCB_ATOM_WM_SIZE_HINTS, 32, 18, size_hints);
            xcb_configure_window(c_, d.window,
                                 XCB_CONFIG_WINDOW_X | XCB_CONFIG_WINDOW_Y |
                                     XCB_CONFIG_WINDOW_WIDTH | XCB_CONFIG_WINDOW_HEIGHT,
                                 place);
            d.rect = w.rect;
        }
        if (!d.painted || !(*d.painted == w.look)) {
            if (!d.painted || d.painted->title != w.look.title) {
                // Static, so the round trips for these two atoms are made once and not at each
                // change of title.
                static const xcb_atom_t utf8_name = atom(c_, "_NET_WM_NAME");
                static const xcb_atom_t utf8 = atom(c_, "UTF8_STRING");
                xcb_change_property(c_, XCB_PROP_MODE_REPLACE, d.window, utf8_name, utf8, 8,
                                    static_cast<uint32_t>(w.look.title.size()),
                                    w.look.title.data());
                xcb_change_property(c_, XCB_PROP_MODE_REPLACE, d.window, XCB_ATOM_WM_NAME,
                                    XCB_ATOM_STRING, 8, static_cast<uint32_t>(w.look.title.size()),
                                    w.look.title.data());
            }
            // Stored first, because paint() reads the look from here. Painting also comes before
            // mapping, so a new window appears with its picture already in place.
            d.painted = w.look;
            paint(d);
        }
        if (w.shown != d.mapped) {
            w.shown ? xcb_map_window(c_, d.window) : xcb_unmap_window(c_, d.window);
            d.mapped = w.shown;
        }
        // Hidden windows are left out, so showing or hiding one changes the order and causes a
        // restack.
        if (w.shown) {
            order.push_back(w.hwnd);
        }
    }
    for (auto it = drawn_.begin(); it != drawn_.end();) {
        // The window has left the table. A drag on it is dropped as well, so later motion does not
        // move a window that no longer exists.
        if (seen.count(it->first) == 0) {
            xcb_destroy_window(c_, it->second->window);
            if (drag_ && drag_->hwnd == it->first) {
                drag_.reset();
            }
            it = drawn_.erase(it);
        } else {
            ++it;
        }
    }
    // The stand-in's order among the drawn windows: each one under the one above it.
    if (order != order_) {
        // Chains the windows from the top: for A, B, C it puts B below A and then C below B. An
        // unchanged order sends nothing.
        for (size_t i = 1; i < order.size(); ++i) {
            const uint32_t values[] = {drawn_[order[i - 1]]->window, XCB_STACK_MODE_BELOW};
            xcb_configure_window(c_, drawn_[order[i]]->window,
                                 XCB_CONFIG_WINDOW_SIBLING | XCB_CONFIG_WINDOW_STACK_MODE, values);
        }
        // Only a new front window is raised above all other X windows. Going from A, B, C to A, C,
        // B leaves A where it stands.
        if (!order.empty() && (order_.empty() || order_.front() != order.front())) {
            const uint32_t above[] = {XCB_STACK_MODE_ABOVE};
            xcb_configure_window(c_, drawn_[order.front()]->window, XCB_CONFIG_WINDOW_STACK_MODE,
                                 above);
        }
        order_ = order;
    }
    // xcb holds requests back in a buffer; without this the changes could wait until something
    // else sends them.
    xcb_flush(c_);
}

// Draws the window into a pixmap and makes that its background, so the server restores uncovered
// parts by itself and no expose events are needed. d.painted must be set.
void ProgramWindows::paint(Drawn& d) {
    const Look& look = *d.painted;
    const int32_t w = std::max(look.width, 1);
    const int32_t h = std::max(look.height, 1);
    const xcb_pixmap_t pixmap = xcb_generate_id(c_);
    xcb_create_pixmap(c_, screen_->root_depth, pixmap, d.window, static_cast<uint16_t>(w),
                      static_cast<uint16_t>(h));
    const xcb_gcontext_t gc = xcb_generate_id(c_);
    const uint32_t font[] = {font_};
    xcb_create_gc(c_, gc, pixmap, XCB_GC_FONT, font);
    const uint32_t caption = look.active ? k_caption_active : k_caption_inactive;
    const uint32_t caption_text = look.active ? k_caption_text_active : k_caption_text_inactive;
    // The border is what the two smaller fills leave uncovered. At 800 by 600 the caption takes
    // rows 1 to 29 and the client area rows 30 to 598, each 798 wide, so one pixel remains on
    // every side.
    fill(c_, pixmap, gc, look.border, 0, 0, w, h);
    fill(c_, pixmap, gc, caption, 1, 1, w - 2, k_caption_height - 1);
    fill(c_, pixmap, gc, k_client, 1, k_caption_height, w - 2, h - k_caption_height - 1);
    // The program's icon, blended over the caption.
    if (!d.icon_asked) {
        d.icon_asked = true;
        if (!d.image.empty()) {
            d.icon = shell_item_image(d.image, k_icon_side, 0);
        }
    }
    int32_t title_x = 10;
    if (d.icon && d.icon->width == k_icon_side && d.icon->height == k_icon_side) {
        std::vector<uint8_t> px(d.icon->bgra.size());
        // The caption's colour split into blue, green and red, the order of the icon's bytes.
        const uint8_t bg[3] = {static_cast<uint8_t>(caption & 0xff),
                               static_cast<uint8_t>((caption >> 8) & 0xff),
                               static_cast<uint8_t>((caption >> 16) & 0xff)};
        for (size_t i = 0; i + 3 < px.size(); i += 4) {
            const unsigned a = d.icon->bgra[i + 3];
            for (int k = 0; k < 3; ++k) {
                // The icon's colours already carry their alpha, so only the caption is scaled.
                // With alpha 128, an icon value of 100 over 0x20 gives 100 + 32 * 127 / 255 = 115.
                px[i + k] = static_cast<uint8_t>(d.icon->bgra[i + k] + bg[k] * (255 - a) / 255);
            }
        }
        xcb_put_image(c_, XCB_IMAGE_FORMAT_Z_PIXMAP, pixmap, gc, k_icon_side, k_icon_side, 10,
                      (k_caption_height - k_icon_side) / 2, 0, screen_->root_depth,
                      static_cast<uint32_t>(px.size()), px.data());
        title_x = 10 + k_icon_side + 8;
    }
    text(c_, pixmap, gc, caption_text, caption, title_x, 19, look.title);
    // Minimise and close, at the caption's right end.
    const int32_t close_x = w - 1 - k_button_width;
    // In a window 800 wide, close starts at 800 - 1 - 46 = 753 and minimise at 707. The press test
    // in handle() arrives at the same two numbers.
    const int32_t min_x = close_x - k_button_width;
    const int32_t mid = k_caption_height / 2;
    line(c_, pixmap, gc, caption_text, min_x + 18, mid, min_x + 28, mid);
    line(c_, pixmap, gc, caption_text, close_x + 18, mid - 5, close_x + 28, mid + 5);
    line(c_, pixmap, gc, caption_text, close_x + 18, mid + 5, close_x + 28, mid - 5);
    text(c_, pixmap, gc, k_client_text, k_client, 16, k_caption_height + 24, d.name);
    text(c_, pixmap, gc, k_client_text, k_client, 16, k_caption_height + 42, file_name_of(d.image));
    // The background must be set before the clear, which paints the whole window with it; zero
    // width and height reach to the window's edges. The pixmap may be freed afterwards, as the
    // server keeps its contents for as long as the window uses them.
    xcb_change_window_attributes(c_, d.window, XCB_CW_BACK_PIXMAP, &pixmap);
    xcb_clear_area(c_, 0, d.window, 0, 0, 0, 0);
    xcb_free_gc(c_, gc);
    xcb_free_pixmap(c_, pixmap);
}

bool ProgramWindows::handle(const xcb_generic_event_t* event) {
    // The top bit only marks events sent by another client, so it is masked off before the type is
    // compared.
    const uint8_t type = event->response_type & 0x7f;
    if (type == XCB_BUTTON_PRESS) {
        const auto& e = *reinterpret_cast<const xcb_button_press_event_t*>(event);
        Drawn* d = drawn_at(e.event);
        // Other buttons on a drawn window do nothing, yet the event still counts as handled.
        if (!d || e.detail != 1) {
            return d != nullptr;
        }
        Hwnd hwnd = 0;
        for (const auto& [h, v] : drawn_) {
            if (v.get() == d) {
                hwnd = h;
            }
        }
        drag_ = std::make_unique<Drag>();
        drag_->hwnd = hwnd;
        drag_->from_x = e.root_x;
        drag_->from_y = e.root_y;
        drag_->start = d->rect;
        const int32_t width = d->rect.right - d->rect.left;
        // Event coordinates are relative to the window. A press below the caption keeps the
        // default part, client, so it activates the window and does nothing more.
        if (e.event_y < k_caption_height) {
            drag_->part = e.event_x >= width - 1 - k_button_width       ? Drag::Part::close
                          : e.event_x >= width - 1 - 2 * k_button_width ? Drag::Part::minimise
                                                                        : Drag::Part::caption;
        }
        // A click activates the window, as Windows does: on top of the others, the foreground.
        xcb_set_input_focus(c_, XCB_INPUT_FOCUS_PARENT, d->window, e.time);
        // The flags keep place and size, so the four zeros are ignored and only the stacking
        // changes.
        set_window_pos(hwnd, k_hwnd_top, 0, 0, 0, 0, k_swp_nomove | k_swp_nosize);
        set_foreground_window(hwnd);
        xcb_flush(c_);
        return true;
    }
    if (type == XCB_MOTION_NOTIFY) {
        const auto& e = *reinterpret_cast<const xcb_motion_notify_event_t*>(event);
        if (!drawn_at(e.event)) {
            return false;
        }
        if (drag_ && drag_->part == Drag::Part::caption) {
            const int32_t dx = e.root_x - drag_->from_x;
            const int32_t dy = e.root_y - drag_->from_y;
            // Small shakes of a click do not move the window: 2 across and 1 down is 3 and is
            // ignored, 2 and 2 starts the drag. Once it has started the test is skipped, so the
            // window can also be brought back to where it was.
            if (!drag_->moving && std::abs(dx) + std::abs(dy) < 4) {
                return true;
            }
            if (!drag_->moving) {
                drag_->moving = true;
                // Raised once, before the first move, and paired with the end event in release().
                raise_win_event(k_event_system_movesizestart, drag_->hwnd);
            }
            // A window whose left edge was at 100, pressed at 300 with the pointer now at 340,
            // goes to 140. The size is passed on unchanged.
            move_window(drag_->hwnd, drag_->start.left + dx, drag_->start.top + dy,
                        drag_->start.right - drag_->start.left,
                        drag_->start.bottom - drag_->start.top, true);
        }
        return true;
    }
    if (type == XCB_BUTTON_RELEASE) {
        const auto& e = *reinterpret_cast<const xcb_button_release_event_t*>(event);
        if (!drawn_at(e.event)) {
            return false;
        }
        release(e);
        return true;
    }
    return false;
}

void ProgramWindows::release(const xcb_button_release_event_t& e) {
    if (!drag_ || e.detail != 1) {
        return;
    }
    // Copied and cleared first, so the drag is over whichever branch runs and whatever the calls
    // below lead to.
    const Drag drag = *drag_;
    drag_.reset();
    const int32_t width = drag.start.right - drag.start.left;
    // Only checks for the caption's row and the right edge; the branches below check which button.
    // A button acts when press and release both fall on it, so sliding off before letting go
    // cancels it.
    const bool on_button = e.event_y >= 0 && e.event_y < k_caption_height && e.event_x < width;
    // A plain click on the caption never raised the start event, so it raises no end event either.
    if (drag.part == Drag::Part::caption && drag.moving) {
        raise_win_event(k_event_system_movesizeend, drag.hwnd);
    } else if (drag.part == Drag::Part::close && on_button &&
               e.event_x >= width - 1 - k_button_width) {
        // Only posts the request. The X window stays until the emulated window has left the table
        // and follow() notices.
        post_message(drag.hwnd, k_wm_close, 0, 0);
    } else if (drag.part == Drag::Part::minimise && on_button &&
               e.event_x >= width - 1 - 2 * k_button_width &&
               e.event_x < width - 1 - k_button_width) {
        // The minimised window stays in the table but no longer counts as shown, so follow()
        // unmaps it and keeps it for later.
        show_window(drag.hwnd, k_sw_minimize);
    }
}

}  // namespace win::sim::desktop
