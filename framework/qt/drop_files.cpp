// Drops files onto the window under a point of the X display, the way a file manager does (the
// XDND protocol, version 5), for page tests: fw_drop_files X Y PATH...
// Exit 0 once the window took the drop, 2 when it refused it, 1 on any other failure.
#include <poll.h>
#include <xcb/xcb.h>

#include <cctype>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <optional>
#include <string>
#include <vector>

namespace {

// Sent in the top byte of the enter message's second value: 5 << 24 is 0x05000000.
constexpr uint32_t k_xdnd_version = 5;

struct Atoms {
    xcb_atom_t aware, selection, enter, position, status, leave, drop, finished, copy, uri_list,
        targets;
};

// The 0 asks the server to create the name if it does not exist yet; a failed request gives
// XCB_ATOM_NONE.
xcb_atom_t atom(xcb_connection_t* c, const char* name) {
    auto cookie = xcb_intern_atom(c, 0, static_cast<uint16_t>(std::strlen(name)), name);
    xcb_intern_atom_reply_t* r = xcb_intern_atom_reply(c, cookie, nullptr);
    const xcb_atom_t a = r ? r->atom : xcb_atom_t{XCB_ATOM_NONE};
    std::free(r);
    return a;
}

// A window that takes drops carries its protocol version in the XdndAware property. One 32-bit
// value is fetched, and the type and length are tested before it is read, since a window without
// the property returns an empty reply. Versions below 3 are not accepted.
bool is_aware(xcb_connection_t* c, xcb_window_t w, const Atoms& a) {
    auto* r =
        xcb_get_property_reply(c, xcb_get_property(c, 0, w, a.aware, XCB_ATOM_ATOM, 0, 1), nullptr);
    const bool aware = r && r->type == XCB_ATOM_ATOM && xcb_get_property_value_length(r) >= 4 &&
                       *static_cast<uint32_t*>(xcb_get_property_value(r)) >= 3;
    std::free(r);
    return aware;
}

// The topmost mapped window under the point that takes drops, searched from the root down.
std::optional<xcb_window_t> target_at(xcb_connection_t* c, xcb_window_t parent, int x, int y,
                                      const Atoms& a) {
    auto* tree = xcb_query_tree_reply(c, xcb_query_tree(c, parent), nullptr);
    if (!tree) {
        return std::nullopt;
    }
    const xcb_window_t* kids = xcb_query_tree_children(tree);
    std::optional<xcb_window_t> found;
    // The server lists children from bottom to top, so counting down meets the topmost first. The
    // loop goes on to lower siblings when a window under the point neither takes drops nor holds
    // one that does.
    for (int i = xcb_query_tree_children_length(tree) - 1; i >= 0 && !found; --i) {
        auto* attr =
            xcb_get_window_attributes_reply(c, xcb_get_window_attributes(c, kids[i]), nullptr);
        auto* geo = xcb_get_geometry_reply(c, xcb_get_geometry(c, kids[i]), nullptr);
        const bool viewable = attr && attr->map_state == XCB_MAP_STATE_VIEWABLE;
        const bool inside = geo && x >= geo->x && y >= geo->y && x < geo->x + geo->width &&
                            y < geo->y + geo->height;
        if (viewable && inside) {
            // Geometry is relative to the parent, so the point is shifted for the next level:
            // 500,300 inside a child at 100,50 becomes 400,250. An aware window is taken as it is,
            // without looking at its children.
            found = is_aware(c, kids[i], a) ? std::optional(kids[i])
                                            : target_at(c, kids[i], x - geo->x, y - geo->y, a);
        }
        std::free(attr);
        std::free(geo);
    }
    std::free(tree);
    return found;
}

// data may hold at most five values, the size of data32; those left out stay zero. With an empty
// event mask the server delivers the event to the client that created the window. The flush is
// needed because xcb otherwise keeps requests in its buffer.
void send_message(xcb_connection_t* c, xcb_window_t to, xcb_atom_t type,
                  std::initializer_list<uint32_t> data) {
    xcb_client_message_event_t e{};
    e.response_type = XCB_CLIENT_MESSAGE;
    e.format = 32;
    e.window = to;
    e.type = type;
    int i = 0;
    for (uint32_t d : data) {
        e.data.data32[i++] = d;
    }
    xcb_send_event(c, 0, to, XCB_EVENT_MASK_NO_EVENT, reinterpret_cast<const char*>(&e));
    xcb_flush(c);
}

std::string uri_list(const std::vector<std::string>& paths) {
    static const char* k_hex = "0123456789ABCDEF";
    std::string out;
    for (const auto& p : paths) {
        out += "file://";
        // Works on bytes, so a UTF-8 "é" becomes "%C3%A9". The unsigned type matters: isalnum must
        // not get a negative value, and the shift has to give an index from 0 to 15.
        for (unsigned char ch : p) {
            if (std::isalnum(ch) || std::strchr("/-._~", ch)) {
                out += static_cast<char>(ch);
            } else {
                out += '%';
                out += k_hex[ch >> 4];
                out += k_hex[ch & 15];
            }
        }
        out += "\r\n";
    }
    return out;
}

// Answers the window's request for the dragged data: the list of files, or the list of forms.
void answer_request(xcb_connection_t* c, const xcb_selection_request_event_t& req, const Atoms& a,
                    const std::string& files) {
    // Older clients may name no property; the target's atom then serves as its name.
    xcb_atom_t property = req.property == XCB_ATOM_NONE ? req.target : req.property;
    if (req.target == a.uri_list) {
        xcb_change_property(c, XCB_PROP_MODE_REPLACE, req.requestor, property, a.uri_list, 8,
                            static_cast<uint32_t>(files.size()), files.data());
    } else if (req.target == a.targets) {
        const xcb_atom_t forms[] = {a.targets, a.uri_list};
        xcb_change_property(c, XCB_PROP_MODE_REPLACE, req.requestor, property, XCB_ATOM_ATOM, 32, 2,
                            forms);
    } else {
        // Tells the window that this form is not on offer.
        property = XCB_ATOM_NONE;
    }
    // Sent after the property is written, since the window reads the property when this event
    // arrives. The other fields repeat the request so that the window can match the answer to it.
    xcb_selection_notify_event_t n{};
    n.response_type = XCB_SELECTION_NOTIFY;
    n.time = req.time;
    n.requestor = req.requestor;
    n.selection = req.selection;
    n.target = req.target;
    n.property = property;
    xcb_send_event(c, 0, req.requestor, XCB_EVENT_MASK_NO_EVENT, reinterpret_cast<const char*>(&n));
    xcb_flush(c);
}

}  // namespace

int main(int argc, char** argv) {
    if (argc < 4) {
        std::fprintf(stderr, "usage: fw_drop_files X Y PATH...\n");
        return 1;
    }
    const int x = std::atoi(argv[1]);
    const int y = std::atoi(argv[2]);
    const std::string files = uri_list(std::vector<std::string>(argv + 3, argv + argc));

    int screen_number = 0;
    xcb_connection_t* c = xcb_connect(nullptr, &screen_number);
    if (xcb_connection_has_error(c)) {
        std::fprintf(stderr, "fw_drop_files: cannot open the display\n");
        return 1;
    }
    xcb_screen_iterator_t it = xcb_setup_roots_iterator(xcb_get_setup(c));
    // Steps to the screen named by the display setting, whose root window is where the search
    // begins.
    for (int i = 0; i < screen_number; ++i) {
        xcb_screen_next(&it);
    }
    const xcb_window_t root = it.data->root;
    const Atoms a{atom(c, "XdndAware"),     atom(c, "XdndSelection"), atom(c, "XdndEnter"),
                  atom(c, "XdndPosition"),  atom(c, "XdndStatus"),    atom(c, "XdndLeave"),
                  atom(c, "XdndDrop"),      atom(c, "XdndFinished"),  atom(c, "XdndActionCopy"),
                  atom(c, "text/uri-list"), atom(c, "TARGETS")};

    const auto target = target_at(c, root, x, y, a);
    if (!target) {
        std::fprintf(stderr, "fw_drop_files: no window takes drops at %d,%d\n", x, y);
        return 1;
    }
    // Never mapped, so nothing shows on the screen. It is the owner of the selection and the
    // address to which the target sends its replies.
    const xcb_window_t source = xcb_generate_id(c);
    xcb_create_window(c, XCB_COPY_FROM_PARENT, source, root, -10, -10, 1, 1, 0,
                      XCB_WINDOW_CLASS_INPUT_ONLY, XCB_COPY_FROM_PARENT, 0, nullptr);
    // Ownership is taken before the target hears of the drag, as it may ask for the data from then
    // on.
    xcb_set_selection_owner(c, source, a.selection, XCB_CURRENT_TIME);

    // The low bit of the second value is clear, which says that all offered types, here just one,
    // are in the message itself.
    send_message(c, *target, a.enter, {source, k_xdnd_version << 24, a.uri_list, 0, 0});
    // The point is packed in root coordinates with x in the upper half: 300,200 gives 300 * 65536
    // + 200 = 19661000.
    send_message(c, *target, a.position,
                 {source, 0, static_cast<uint32_t>(x << 16 | y), XCB_CURRENT_TIME, a.copy});

    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    bool dropped = false;
    pollfd fd{xcb_get_file_descriptor(c), POLLIN, 0};
    while (std::chrono::steady_clock::now() < until) {
        xcb_generic_event_t* e = xcb_poll_for_event(c);
        // No event is waiting, or the connection broke. Otherwise the wait is cut to 100 ms at a
        // time, so the deadline is noticed even if the window stays silent.
        if (!e) {
            if (xcb_connection_has_error(c)) {
                break;
            }
            ::poll(&fd, 1, 100);
            continue;
        }
        // The top bit marks events that another client sent, as the target's replies are: 0xa1
        // becomes 0x21, the number of a client message.
        const uint8_t type = e->response_type & 0x7f;
        if (type == XCB_SELECTION_REQUEST) {
            // Can come before or after the drop, so requests are answered until the window reports
            // that it has finished.
            answer_request(c, *reinterpret_cast<xcb_selection_request_event_t*>(e), a, files);
        } else if (type == XCB_CLIENT_MESSAGE) {
            const auto* m = reinterpret_cast<xcb_client_message_event_t*>(e);
            // Bit 0 of the second value says whether the window would accept a drop at this point.
            // Status messages can repeat; dropped makes sure that only one drop is sent.
            if (m->type == a.status && !dropped) {
                if (!(m->data.data32[1] & 1)) {
                    // Ends the drag on the window's side as well; send_message has flushed it by
                    // the time the process exits.
                    send_message(c, *target, a.leave, {source, 0, 0, 0, 0});
                    std::fprintf(stderr, "fw_drop_files: the window refused the drop\n");
                    std::free(e);
                    return 2;
                }
                send_message(c, *target, a.drop, {source, 0, XCB_CURRENT_TIME, 0, 0});
                dropped = true;
            } else if (m->type == a.finished) {
                std::free(e);
                xcb_disconnect(c);
                return 0;
            }
        }
        std::free(e);
    }
    // Reached when the deadline passes or the connection breaks, whether or not the drop was
    // already sent.
    std::fprintf(stderr, "fw_drop_files: no answer from the window\n");
    return 1;
}
