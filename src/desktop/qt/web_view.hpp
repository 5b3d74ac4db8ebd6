#pragma once
// The window's widget: a web view that turns the toolkit's window events into
// ours, in device pixels.

#include <QWebEngineView>

#include <functional>

#include "desktop/geometry.hpp"
#include "desktop/window.hpp"

namespace trelvo::desktop::qt {

// The widget; reports its window events to `on_event`. A close request only
// hides it (the page lives on), and the page cannot be zoomed.
class WebView : public QWebEngineView {
    Q_OBJECT
public:
    using EventSink = std::function<void(const WindowEvent&)>;
    WebView(EventSink sink) : sink_(std::move(sink)) {}

protected:
    bool event(QEvent* e) override;
    bool eventFilter(QObject* watched, QEvent* e) override;

private:
    EventSink sink_;
};

// A widget's size and position in device pixels.
PhysicalSize<uint32_t> physical_size(const QSize& size, double ratio);
PhysicalPosition<int32_t> physical_position(const QPoint& logical);

}  // namespace trelvo::desktop::qt
