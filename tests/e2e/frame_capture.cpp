// e2e-frames: what the screen shows of one window, frame after frame, for an
// end-to-end test to look at.
//
//   e2e-frames --window ID [--interval-ms N] [--height H]
//       Until its standard input ends, every N ms (default 16): the window's
//       place, size and map state, and the screen's pixels from the window's
//       top-left corner, as wide as the window and H rows tall (default 900,
//       cut at the screen's edge). The screen is what the compositor drew, so
//       transparent parts show the desktop. Each frame goes to standard output
//       as a 56-byte header (little-endian: "TFRM", sequence number u32, time
//       f64 in ms since the Unix epoch, window x i32, y i32, width u32,
//       height u32, viewable u32, captured x i32, y i32, width u32, height u32,
//       bytes per row u32) and then the rows, 4 bytes a pixel (blue, green,
//       red, unused).
//
//   e2e-frames --desktop RRGGBB
//       Paints the desktop behind all windows in one colour (the compositor's
//       root tile) and exits; the colour stays after the tool has gone.

#include <poll.h>
#include <unistd.h>
#include <xcb/xcb.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

namespace {

struct Options {
    std::optional<xcb_window_t> window;
    std::optional<std::uint32_t> desktop;
    int interval_ms = 16;
    int height = 900;
};

struct Geometry {
    std::int32_t x = 0;
    std::int32_t y = 0;
    std::uint32_t width = 0;
    std::uint32_t height = 0;
    bool viewable = false;
};

template <class T>
using Reply = std::unique_ptr<T, decltype(&std::free)>;

template <class T>
Reply<T> reply(T* raw) {
    return Reply<T>(raw, &std::free);
}

[[noreturn]] void usage(const char* why) {
    std::fprintf(stderr, "e2e-frames: %s\nusage: e2e-frames --window ID [--interval-ms N] [--height H]\n"
                         "       e2e-frames --desktop RRGGBB\n", why);
    std::exit(2);
}

Options parse(int argc, char** argv) {
    Options o;
    for (int i = 1; i < argc; ++i) {
        const std::string_view arg = argv[i];
        if (i + 1 >= argc) usage("every option takes a value");
        const char* value = argv[++i];
        if (arg == "--window") {
            o.window = static_cast<xcb_window_t>(std::strtoul(value, nullptr, 0));
        } else if (arg == "--desktop") {
            o.desktop = static_cast<std::uint32_t>(std::strtoul(value, nullptr, 16));
        } else if (arg == "--interval-ms") {
            o.interval_ms = std::atoi(value);
        } else if (arg == "--height") {
            o.height = std::atoi(value);
        } else {
            usage("unknown option");
        }
    }
    if (o.window.has_value() == o.desktop.has_value()) usage("give --window or --desktop");
    if (o.interval_ms < 1 || o.height < 1) usage("interval and height must be positive");
    return o;
}

xcb_atom_t atom(xcb_connection_t* c, const char* name) {
    auto r = reply(xcb_intern_atom_reply(c, xcb_intern_atom(c, 0, static_cast<std::uint16_t>(std::strlen(name)), name), nullptr));
    return r ? r->atom : xcb_atom_t{XCB_ATOM_NONE};
}

// A one-pixel pixmap as the desktop's background, named where compositors
// look for it, kept after this client has gone.
int paint_desktop(xcb_connection_t* c, xcb_screen_t* screen, std::uint32_t rgb) {
    xcb_set_close_down_mode(c, XCB_CLOSE_DOWN_RETAIN_PERMANENT);
    const xcb_pixmap_t pixmap = xcb_generate_id(c);
    xcb_create_pixmap(c, screen->root_depth, pixmap, screen->root, 1, 1);
    const xcb_gcontext_t gc = xcb_generate_id(c);
    const std::uint32_t foreground = rgb;
    xcb_create_gc(c, gc, pixmap, XCB_GC_FOREGROUND, &foreground);
    const xcb_rectangle_t all{0, 0, 1, 1};
    xcb_poly_fill_rectangle(c, pixmap, gc, 1, &all);
    xcb_free_gc(c, gc);
    for (const char* name : {"_XROOTPMAP_ID", "ESETROOT_PMAP_ID", "_XSETROOT_ID"}) {
        xcb_change_property(c, XCB_PROP_MODE_REPLACE, screen->root, atom(c, name), XCB_ATOM_PIXMAP, 32, 1, &pixmap);
    }
    xcb_change_window_attributes(c, screen->root, XCB_CW_BACK_PIXMAP, &pixmap);
    xcb_clear_area(c, 1, screen->root, 0, 0, 0, 0);
    auto sync = reply(xcb_get_input_focus_reply(c, xcb_get_input_focus(c), nullptr));
    return sync ? 0 : 1;
}

std::optional<Geometry> geometry(xcb_connection_t* c, xcb_window_t root, xcb_window_t window) {
    auto attrs_cookie = xcb_get_window_attributes(c, window);
    auto geo_cookie = xcb_get_geometry(c, window);
    auto where_cookie = xcb_translate_coordinates(c, window, root, 0, 0);
    auto attrs = reply(xcb_get_window_attributes_reply(c, attrs_cookie, nullptr));
    auto geo = reply(xcb_get_geometry_reply(c, geo_cookie, nullptr));
    auto where = reply(xcb_translate_coordinates_reply(c, where_cookie, nullptr));
    if (!attrs || !geo || !where) return std::nullopt;
    return Geometry{where->dst_x, where->dst_y, geo->width, geo->height, attrs->map_state == XCB_MAP_STATE_VIEWABLE};
}

void put(std::vector<std::uint8_t>& out, const void* value, std::size_t size) {
    const auto* bytes = static_cast<const std::uint8_t*>(value);
    out.insert(out.end(), bytes, bytes + size);
}

bool write_all(const std::uint8_t* data, std::size_t size) {
    while (size > 0) {
        const ssize_t n = ::write(STDOUT_FILENO, data, size);
        if (n <= 0) return false;
        data += n;
        size -= static_cast<std::size_t>(n);
    }
    return true;
}

// One frame: header and pixels. False once the reader has gone.
bool capture(xcb_connection_t* c, xcb_screen_t* screen, xcb_window_t window, int max_height, std::uint32_t seq) {
    const double now = std::chrono::duration<double, std::milli>(std::chrono::system_clock::now().time_since_epoch()).count();
    const Geometry g = geometry(c, screen->root, window).value_or(Geometry{});
    const std::int32_t cx = std::max(0, g.x);
    const std::int32_t cy = std::max(0, g.y);
    const auto cw = static_cast<std::uint32_t>(std::max(0, std::min<int>(static_cast<int>(g.width), screen->width_in_pixels - cx)));
    const auto ch = static_cast<std::uint32_t>(std::max(0, std::min(max_height, screen->height_in_pixels - cy)));

    Reply<xcb_get_image_reply_t> image(nullptr, &std::free);
    if (cw > 0 && ch > 0) {
        image = reply(xcb_get_image_reply(
            c, xcb_get_image(c, XCB_IMAGE_FORMAT_Z_PIXMAP, screen->root, static_cast<std::int16_t>(cx),
                             static_cast<std::int16_t>(cy), static_cast<std::uint16_t>(cw), static_cast<std::uint16_t>(ch), ~0U),
            nullptr));
    }
    const std::uint32_t rows = image ? ch : 0;
    const std::uint32_t stride = rows ? static_cast<std::uint32_t>(xcb_get_image_data_length(image.get())) / rows : 0;

    std::vector<std::uint8_t> header;
    header.reserve(56);
    const std::uint32_t viewable = g.viewable ? 1 : 0;
    const std::uint32_t width = image ? cw : 0;
    put(header, "TFRM", 4);
    put(header, &seq, 4);
    put(header, &now, 8);
    put(header, &g.x, 4);
    put(header, &g.y, 4);
    put(header, &g.width, 4);
    put(header, &g.height, 4);
    put(header, &viewable, 4);
    put(header, &cx, 4);
    put(header, &cy, 4);
    put(header, &width, 4);
    put(header, &rows, 4);
    put(header, &stride, 4);
    if (!write_all(header.data(), header.size())) return false;
    return rows == 0 || write_all(xcb_get_image_data(image.get()), static_cast<std::size_t>(stride) * rows);
}

// True once standard input has ended (or said anything), waiting at most `ms`.
bool told_to_stop(int ms) {
    pollfd in{STDIN_FILENO, POLLIN, 0};
    return ::poll(&in, 1, ms) > 0;
}

}  // namespace

int main(int argc, char** argv) {
    const Options options = parse(argc, argv);
    int screen_number = 0;
    // Disconnected on every way out: xcb gives a connection to free even when it failed.
    const std::unique_ptr<xcb_connection_t, decltype(&xcb_disconnect)> connection(xcb_connect(nullptr, &screen_number),
                                                                                 &xcb_disconnect);
    xcb_connection_t* c = connection.get();
    if (xcb_connection_has_error(c)) {
        std::fprintf(stderr, "e2e-frames: cannot connect to the display\n");
        return 1;
    }
    xcb_screen_iterator_t it = xcb_setup_roots_iterator(xcb_get_setup(c));
    for (int i = 0; i < screen_number; ++i) xcb_screen_next(&it);
    xcb_screen_t* screen = it.data;

    if (options.desktop) return paint_desktop(c, screen, *options.desktop);

    using Clock = std::chrono::steady_clock;
    const auto interval = std::chrono::milliseconds(options.interval_ms);
    auto next = Clock::now();
    for (std::uint32_t seq = 0;; ++seq) {
        if (!capture(c, screen, *options.window, options.height, seq)) break;
        next += interval;
        const auto now = Clock::now();
        if (next < now) next = now;  // a slow frame delays the rest; none are made up
        const auto wait = std::chrono::duration_cast<std::chrono::milliseconds>(next - now).count();
        if (told_to_stop(static_cast<int>(wait))) break;
    }
    return 0;
}
