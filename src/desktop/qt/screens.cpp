/*
 * Turns Qt screens into Monitor values and maps points between logical and physical pixels through
 * the screen that holds them. Positions stay as Qt reports them and sizes are multiplied by the
 * device pixel ratio. The native helpers work on X windows directly through the connection of Qt's
 * X11 native interface. Each helper returns false or none when there is no such connection or the
 * id is 0, so off X11 they do nothing. Replies from xcb are wrapped in Reply so they are freed
 * with std::free on every return path.
 */
#include "desktop/qt/screens.hpp"

#include <QGuiApplication>

#include <xcb/shape.h>
#include <xcb/xcb.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <memory>

namespace trelvo::desktop::qt {
namespace {

uint32_t scaled(int length, double ratio) { return static_cast<uint32_t>(std::lround(std::max(0, length) * ratio)); }

// The screen's available area (without panels and docks) in physical pixels.
PhysicalArea work_area(const QScreen* screen) {
    // The area's origin goes through physical_of together with the screen's own top-left corner
    // and the ratio, while its size is simply scaled.
    const QRect g = screen->geometry();
    const QRect a = screen->availableGeometry();
    const double ratio = screen->devicePixelRatio();
    return {{physical_of(a.x(), g.x(), ratio), physical_of(a.y(), g.y(), ratio)},
            {scaled(a.width(), ratio), scaled(a.height(), ratio)}};
}

xcb_connection_t* x11_connection() {
    // Null when no QGuiApplication exists or the platform is not X11, because the native interface
    // is then unavailable.
    auto* app = qGuiApp ? qGuiApp->nativeInterface<QNativeInterface::QX11Application>() : nullptr;
    return app ? app->connection() : nullptr;
}

// xcb allocates each reply with malloc, so the owning pointer frees it with std::free.
template <class T>
using Reply = std::unique_ptr<T, decltype(&std::free)>;

template <class T>
Reply<T> reply(T* raw) {
    return Reply<T>(raw, &std::free);
}

}  // namespace

Monitor to_monitor(const QScreen* screen) {
    const QRect g = screen->geometry();
    const double ratio = screen->devicePixelRatio();
    Monitor m;
    if (!screen->name().isEmpty()) m.name = screen->name().toStdString();
    // The top-left corner is copied unscaled and the size is scaled: a 1280x720 screen at ratio 2
    // reports position (0,0) and size 2560x1440.
    m.position = {g.x(), g.y()};
    m.size = {scaled(g.width(), ratio), scaled(g.height(), ratio)};
    m.scale_factor = ratio;
    m.work_area = work_area(screen);
    return m;
}

QScreen* screen_at_physical(double x, double y) {
    // Returns the first screen in Qt's order whose area holds the point. The right and bottom
    // edges are excluded, so a point on a shared border belongs to only one screen.
    for (QScreen* s : QGuiApplication::screens()) {
        Monitor m = to_monitor(s);
        if (x >= m.position.x && y >= m.position.y && x < m.position.x + static_cast<double>(m.size.width) &&
            y < m.position.y + static_cast<double>(m.size.height)) {
            return s;
        }
    }
    return nullptr;
}

QPointF to_logical(double x, double y) {
    QScreen* s = screen_at_physical(x, y);
    // Off every screen the primary screen's ratio is used; with no screens at all the point comes
    // back unchanged.
    if (s == nullptr) s = QGuiApplication::primaryScreen();
    if (s == nullptr) return {x, y};
    const QPointF origin = s->geometry().topLeft();
    const double ratio = s->devicePixelRatio();
    // Origin (1920,0) at ratio 2 maps physical (2920,100) to 1920 + 1000/2 = 2420 and 0 + 100/2 =
    // 50.
    return origin + (QPointF(x, y) - origin) / ratio;
}

PhysicalPosition<double> to_physical(QPointF logical) {
    // The screen is looked up by the logical point rounded to whole pixels, using Qt's own lookup
    // rather than screen_at_physical.
    QScreen* s = QGuiApplication::screenAt(logical.toPoint());
    if (s == nullptr) s = QGuiApplication::primaryScreen();
    if (s == nullptr) return {logical.x(), logical.y()};
    const QPointF origin = s->geometry().topLeft();
    const QPointF p = origin + (logical - origin) * s->devicePixelRatio();
    return {p.x(), p.y()};
}

LogicalMove logical_move_to(PhysicalPosition<int32_t> physical) {
    QScreen* s = screen_at_physical(physical.x, physical.y);
    if (s == nullptr) s = QGuiApplication::primaryScreen();
    // With no screen at all, the physical coordinates are handed on as they are.
    if (s == nullptr) return {physical.x, physical.y, true};
    const QPoint origin = s->geometry().topLeft();
    return logical_move(physical, {origin.x(), origin.y()}, s->devicePixelRatio());
}

std::optional<NativeWindow> native_window(WId id) {
    xcb_connection_t* c = x11_connection();
    if (c == nullptr || id == 0) return std::nullopt;
    const auto window = static_cast<xcb_window_t>(id);
    // All three requests go out before waiting on any reply, so their answers come back in one
    // round trip rather than three.
    auto tree_cookie = xcb_query_tree(c, window);
    auto geometry_cookie = xcb_get_geometry(c, window);
    auto attributes_cookie = xcb_get_window_attributes(c, window);
    auto tree = reply(xcb_query_tree_reply(c, tree_cookie, nullptr));
    auto geometry = reply(xcb_get_geometry_reply(c, geometry_cookie, nullptr));
    auto attributes = reply(xcb_get_window_attributes_reply(c, attributes_cookie, nullptr));
    if (!tree || !geometry || !attributes) return std::nullopt;
    // Translating the window's (0,0) into root coordinates gives its position relative to the
    // root, even for a window nested in another client's window.
    auto at = reply(xcb_translate_coordinates_reply(c, xcb_translate_coordinates(c, window, tree->root, 0, 0), nullptr));
    if (!at) return std::nullopt;
    NativeWindow out;
    out.area = {{at->dst_x, at->dst_y}, {geometry->width, geometry->height}};
    out.embedded = tree->parent != tree->root;
    out.viewable = attributes->map_state == XCB_MAP_STATE_VIEWABLE;
    return out;
}

bool move_native(WId id, PhysicalPosition<int32_t> position) {
    xcb_connection_t* c = x11_connection();
    if (c == nullptr || id == 0) return false;
    const uint32_t values[] = {static_cast<uint32_t>(position.x), static_cast<uint32_t>(position.y)};
    xcb_configure_window(c, static_cast<xcb_window_t>(id), XCB_CONFIG_WINDOW_X | XCB_CONFIG_WINDOW_Y, values);
    // xcb buffers requests; flushing sends the move now, since no reply follows that would push it
    // out.
    xcb_flush(c);
    return true;
}

// Qt creates its windows without a background, so the server fills a grown
// window from what lies behind it (opaque white or black here) until the
// toolkit and the web engine have drawn the new part. Pixel 0 of a window with
// an alpha channel is transparent.
bool clear_native_background(WId id) {
    xcb_connection_t* c = x11_connection();
    if (c == nullptr || id == 0) return false;
    const uint32_t transparent[] = {0};
    // Sets the background pixel to 0, which the file comment above this function says is
    // transparent for a window with an alpha channel.
    xcb_change_window_attributes(c, static_cast<xcb_window_t>(id), XCB_CW_BACK_PIXEL, transparent);
    xcb_flush(c);
    return true;
}

std::optional<bool> native_clear_below(WId id, int from) {
    xcb_connection_t* c = x11_connection();
    if (c == nullptr || id == 0) return std::nullopt;
    const auto window = static_cast<xcb_window_t>(id);
    auto geometry = reply(xcb_get_geometry_reply(c, xcb_get_geometry(c, window), nullptr));
    // Only depth-32 windows are read; others have no alpha channel to check.
    if (!geometry || geometry->depth != 32) return std::nullopt;
    const int top = std::max(0, from);
    // A start row at or past the bottom, or a zero-width window, leaves no pixels to inspect, so
    // the answer is true.
    if (top >= geometry->height || geometry->width == 0) return true;
    auto image = reply(xcb_get_image_reply(
        c,
        xcb_get_image(c, XCB_IMAGE_FORMAT_Z_PIXMAP, window, 0, static_cast<int16_t>(top), geometry->width,
                      static_cast<uint16_t>(geometry->height - top), ~0U),
        nullptr));
    if (!image || image->depth != 32) return std::nullopt;
    // 32 bits a pixel, alpha in the most significant byte.
    const int alpha = xcb_get_setup(c)->image_byte_order == XCB_IMAGE_ORDER_LSB_FIRST ? 3 : 0;
    const uint8_t* data = xcb_get_image_data(image.get());
    const int length = xcb_get_image_data_length(image.get());
    // Checks every fourth byte from the alpha offset; any nonzero alpha means something visible
    // below the row.
    for (int i = alpha; i < length; i += 4) {
        if (data[i] != 0) return false;
    }
    return true;
}

bool clip_native(WId id, std::optional<PhysicalSize<uint32_t>> size) {
    xcb_connection_t* c = x11_connection();
    if (c == nullptr || id == 0) return false;
    // Without the shape extension the bounding shape cannot be set.
    const xcb_query_extension_reply_t* shape = xcb_get_extension_data(c, &xcb_shape_id);
    if (shape == nullptr || !shape->present) return false;
    const auto window = static_cast<xcb_window_t>(id);
    if (size) {
        // Rectangle sides are 16-bit, so larger sizes are clamped to UINT16_MAX.
        const auto side = [](uint32_t length) { return static_cast<uint16_t>(std::min<uint32_t>(length, UINT16_MAX)); };
        const xcb_rectangle_t rect{0, 0, side(size->width), side(size->height)};
        xcb_shape_rectangles(c, XCB_SHAPE_SO_SET, XCB_SHAPE_SK_BOUNDING, XCB_CLIP_ORDERING_UNSORTED, window, 0, 0, 1,
                             &rect);
    } else {
        // Setting the mask to none removes the bounding shape, so the window shows whole again.
        xcb_shape_mask(c, XCB_SHAPE_SO_SET, XCB_SHAPE_SK_BOUNDING, window, 0, 0, XCB_NONE);
    }
    xcb_flush(c);
    return true;
}

}  // namespace trelvo::desktop::qt
