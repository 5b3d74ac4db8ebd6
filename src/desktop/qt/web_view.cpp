/*
 * Turns the widget's activation, move, resize and close events into window events for the sink,
 * with sizes and positions in device pixels. It also filters the engine's child widgets so zoom
 * input never reaches the page. Each widget child the engine adds gets this view as its filter
 * when it arrives.
 */
#include "desktop/qt/web_view.hpp"

#include <QChildEvent>
#include <QKeyEvent>
#include <QMoveEvent>
#include <QNativeGestureEvent>
#include <QResizeEvent>
#include <QWheelEvent>

#include <algorithm>
#include <cmath>

#include "desktop/qt/screens.hpp"
#include "log/log.hpp"

namespace trelvo::desktop::qt {

PhysicalSize<uint32_t> physical_size(const QSize& size, double ratio) {
    // Negative sides count as 0, and each side is rounded after scaling: 101 logical pixels at
    // ratio 1.5 give 151.5, rounded to 152.
    return {static_cast<uint32_t>(std::lround(std::max(0, size.width()) * ratio)),
            static_cast<uint32_t>(std::lround(std::max(0, size.height()) * ratio))};
}

PhysicalPosition<int32_t> physical_position(const QPoint& logical) {
    auto p = to_physical(QPointF(logical));
    return {static_cast<int32_t>(std::lround(p.x)), static_cast<int32_t>(std::lround(p.y))};
}

bool WebView::event(QEvent* e) {
    switch (e->type()) {
        case QEvent::WindowActivate:
            sink_({WindowEventKind::FocusGained});
            break;
        case QEvent::WindowDeactivate:
            sink_({WindowEventKind::FocusLost});
            break;
        case QEvent::Move: {
            WindowEvent ev{WindowEventKind::Moved};
            ev.position = physical_position(static_cast<QMoveEvent*>(e)->pos());
            sink_(ev);
            break;
        }
        case QEvent::Resize: {
            WindowEvent ev{WindowEventKind::Resized};
            ev.size = physical_size(static_cast<QResizeEvent*>(e)->size(), devicePixelRatioF());
            sink_(ev);
            break;
        }
        case QEvent::Close:
            // The web view's own handling would discard the page for good.
            sink_({WindowEventKind::CloseRequested});
            // Returning here keeps the base class from seeing the event at all; the sink has
            // already been told of the request.
            e->ignore();
            hide();
            TLOG_DEBUG("trelvo_desktop::window", "A close request hid the window; its page stays");
            return true;
        case QEvent::ChildAdded:
            // The engine draws and takes input in a child widget, made anew with each renderer.
            if (auto* child = static_cast<QChildEvent*>(e)->child(); child->isWidgetType()) {
                // The filter goes on every widget child, so the new child of each renderer gets
                // the zoom filtering below.
                child->installEventFilter(this);
            }
            break;
        default:
            break;
    }
    return QWebEngineView::event(e);
}

// Zoom gestures never reach the engine: the layout is made for a zoom of 1.
bool WebView::eventFilter(QObject* watched, QEvent* e) {
    switch (e->type()) {
        case QEvent::Wheel:
            // Returning true swallows the event: Ctrl with the wheel neither zooms nor scrolls,
            // while a plain wheel passes on.
            if (static_cast<QWheelEvent*>(e)->modifiers() & Qt::ControlModifier) return true;
            break;
        case QEvent::NativeGesture:
            if (static_cast<QNativeGestureEvent*>(e)->gestureType() == Qt::ZoomNativeGesture) return true;
            break;
        case QEvent::KeyPress:
        // ShortcutOverride is filtered as well, so Ctrl with plus, minus, equal or 0 is stopped
        // both as a shortcut and as a key press.
        case QEvent::ShortcutOverride: {
            auto* key = static_cast<QKeyEvent*>(e);
            const bool zoom_key = key->key() == Qt::Key_Plus || key->key() == Qt::Key_Minus ||
                                  key->key() == Qt::Key_Equal || key->key() == Qt::Key_0;
            if (zoom_key && (key->modifiers() & Qt::ControlModifier)) return true;
            break;
        }
        default:
            break;
    }
    return QWebEngineView::eventFilter(watched, e);
}

}  // namespace trelvo::desktop::qt
