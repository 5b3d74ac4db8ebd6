#pragma once
// A window of the application: one frameless web view showing a page of the
// application's own origin, with its own web channel to the native side.

#include <atomic>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <vector>

#include "desktop/context.hpp"
#include "desktop/qt/transport.hpp"
#include "desktop/qt/web_page.hpp"
#include "desktop/qt/web_view.hpp"
#include "desktop/window.hpp"
#include "platform/activation_policy.hpp"

class QWebEngineProfile;

namespace trelvo::desktop::qt {

class QtRuntime;
class PaintWhenSized;
class PendingShrink;

class QtWindow final : public WindowBackend, public std::enable_shared_from_this<QtWindow> {
public:
    QtWindow(WindowConfig config, std::weak_ptr<QtRuntime> runtime);

    // Builds the widget, its page and channel, and starts loading the page. Main thread.
    void create(QWebEngineProfile* profile, const QIcon& icon, platform::ActivationPolicy policy);
    void apply_policy(platform::ActivationPolicy policy);

    std::string label() const override { return config_.label; }
    void on_window_event(WindowEventHandler handler) override;
    Result<void> show() override;
    Result<void> hide() override;
    Result<void> set_focus() override;
    Result<void> minimize() override;
    Result<void> unminimize() override;
    Result<void> set_size(LogicalSize size) override;
    Result<void> set_position(PhysicalPosition<int32_t> position) override;
    Result<PhysicalSize<uint32_t>> outer_size() override;
    Result<PhysicalPosition<int32_t>> outer_position() override;
    Result<double> scale_factor() override;
    Result<bool> is_visible() override;
    Result<bool> is_minimized() override;
    Result<bool> is_focused() override;
    Result<uint64_t> collection_behavior() override;
    Result<void> set_collection_behavior(uint64_t bits) override;

    // Main thread only.
    const WindowConfig& config() const { return config_; }
    WebView* view() const { return view_; }
    WebPage* page() const { return page_; }
    Transport* transport() const { return transport_; }
    uint64_t generation() const { return generation_.load(); }
    Result<PhysicalSize<uint32_t>> inner_size();
    Result<PhysicalPosition<int32_t>> inner_position();
    Result<void> toggle_maximize();
    Result<void> start_dragging();
    Result<void> toggle_devtools();

private:
    template <class F>
    auto on_view(F&& f) -> std::invoke_result_t<F>;
    void fire(const WindowEvent& event);
    void apply_flags();
    void apply_size(QSize size);
    void clear_exposed_parts();
    void surfaces_changed();
    void apply_position(PhysicalPosition<int32_t> position);

    WindowConfig config_;
    std::weak_ptr<QtRuntime> runtime_;
    WebView* view_ = nullptr;
    WebPage* page_ = nullptr;
    Transport* transport_ = nullptr;
    QWebEngineView* devtools_ = nullptr;
    PendingShrink* shrink_ = nullptr;               // owned by the widget
    PaintWhenSized* paint_when_sized_ = nullptr;    // owned by the widget
    std::atomic<uint64_t> generation_{0};
    std::atomic<uint64_t> behavior_bits_{0};
    platform::ActivationPolicy policy_ = platform::ActivationPolicy::Regular;
    std::optional<QSize> requested_size_;  // the last size asked for, applied again on show
    WId background_cleared_for_ = 0;  // the native window whose background is transparent
    std::optional<PhysicalPosition<int32_t>> requested_position_;  // the last position asked for, kept across resizes

    std::mutex handlers_mutex_;
    std::vector<WindowEventHandler> handlers_;
};

}  // namespace trelvo::desktop::qt
