// What the user sees of a program's start, from the X server: `window_probe WIDTHxHEIGHT RRGGBB X
// Y LIMIT_MS` watches the screen's top-level windows, prints "ready" once it does, "mapped MS"
// when a window of that size is mapped and "shown MS" when that window's pixel at (X, Y) has the
// colour (each channel within 8), then ends; "timeout" and exit code 1 when LIMIT_MS pass first.
// MS is the wall clock in milliseconds, as a script's Date.now() reads it. The pixel is read from
// the screen itself, so it is what the window has drawn there, not what a page has rendered.
#include <xcb/xcb.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <thread>

namespace {

double now_ms() {
    const auto t = std::chrono::duration_cast<std::chrono::microseconds>(
        std::chrono::system_clock::now().time_since_epoch());
    return static_cast<double>(t.count()) / 1000.0;
}

struct Free {
    void operator()(void* p) const { std::free(p); }
};
template <class T>
using Reply = std::unique_ptr<T, Free>;

bool near(unsigned a, unsigned b) {
    return (a > b ? a - b : b - a) <= 8;
}

}  // namespace

int main(int argc, char** argv) {
    int width = 0;
    int height = 0;
    unsigned rgb = 0;
    if (argc != 6 || std::sscanf(argv[1], "%dx%d", &width, &height) != 2 ||
        std::sscanf(argv[2], "%6x", &rgb) != 1) {
        std::fprintf(stderr, "usage: window_probe WIDTHxHEIGHT RRGGBB X Y LIMIT_MS\n");
        return 2;
    }
    const int x = std::atoi(argv[3]);
    const int y = std::atoi(argv[4]);
    const double limit = now_ms() + std::atof(argv[5]);
    xcb_connection_t* c = xcb_connect(nullptr, nullptr);
    if (xcb_connection_has_error(c)) {
        std::fprintf(stderr, "window_probe: no X display\n");
        return 2;
    }
    const xcb_setup_t* setup = xcb_get_setup(c);
    const xcb_window_t root = xcb_setup_roots_iterator(setup).data->root;
    // Where red, green and blue sit in a 32-bit pixel as the server sends it.
    const bool lsb = setup->image_byte_order == XCB_IMAGE_ORDER_LSB_FIRST;
    const int r_at = lsb ? 2 : 1;
    const int g_at = lsb ? 1 : 2;
    const int b_at = lsb ? 0 : 3;
    const uint32_t mask = XCB_EVENT_MASK_SUBSTRUCTURE_NOTIFY;
    xcb_change_window_attributes(c, root, XCB_CW_EVENT_MASK, &mask);
    Reply<xcb_get_input_focus_reply_t>(
        xcb_get_input_focus_reply(c, xcb_get_input_focus(c), nullptr));  // the mask is in place
    std::printf("ready\n");
    std::fflush(stdout);

    xcb_window_t window = 0;
    while (window == 0 && now_ms() < limit) {
        Reply<xcb_generic_event_t> e(xcb_poll_for_event(c));
        if (!e) {
            if (xcb_connection_has_error(c)) {
                return 2;
            }
            std::this_thread::sleep_for(std::chrono::microseconds(250));
            continue;
        }
        if ((e->response_type & 0x7f) != XCB_MAP_NOTIFY) {
            continue;
        }
        const double at = now_ms();
        const xcb_window_t mapped = reinterpret_cast<xcb_map_notify_event_t*>(e.get())->window;
        Reply<xcb_get_geometry_reply_t> g(
            xcb_get_geometry_reply(c, xcb_get_geometry(c, mapped), nullptr));
        if (g && g->width == width && g->height == height) {
            window = mapped;
            std::printf("mapped %.1f\n", at);
            std::fflush(stdout);
        }
    }
    while (window != 0 && now_ms() < limit) {
        Reply<xcb_get_image_reply_t> image(xcb_get_image_reply(
            c,
            xcb_get_image(c, XCB_IMAGE_FORMAT_Z_PIXMAP, window, static_cast<int16_t>(x),
                          static_cast<int16_t>(y), 1, 1, ~0u),
            nullptr));
        if (image && xcb_get_image_data_length(image.get()) >= 4) {
            const uint8_t* p = xcb_get_image_data(image.get());
            if (near(p[r_at], (rgb >> 16) & 0xff) && near(p[g_at], (rgb >> 8) & 0xff) &&
                near(p[b_at], rgb & 0xff)) {
                std::printf("shown %.1f\n", now_ms());
                return 0;
            }
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    std::printf("timeout\n");
    return 1;
}
