#pragma once
// The Qt application behind the application handle: windows, tray icons,
// listeners, the page bridge's dispatch and the framework's worker threads.
// Made by Builder::build on the main thread; lives for the rest of the process.

#include <QIcon>
#include <QImage>

#include <atomic>
#include <filesystem>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "desktop/app.hpp"
#include "desktop/task_pool.hpp"
#include "desktop/waiting_events.hpp"
#include "desktop/qt/heap_trim.hpp"
#include "desktop/qt/listeners.hpp"

namespace trelvo::desktop::qt {

class QtWindow;
class QtTray;

class QtRuntime final : public Runtime, public AppBackend, public std::enable_shared_from_this<QtRuntime> {
public:
    QtRuntime(AppContext context, std::vector<Plugin> plugins, CommandHandler handler);
    ~QtRuntime() override;

    // Creates every configured window with `create` set. Main thread.
    Result<void> create_windows();

    // Runtime
    EventId listen(std::string event, EventHandler handler) override;
    EventId listen_once(std::string event, EventHandler handler) override;
    void unlisten(EventId id) override;
    Result<void> emit(std::string_view event, std::string json_payload) override;
    void spawn(Task task) override;
    Result<void> run_task(Task task) override;
    std::optional<Window> get_window(std::string_view label) override;
    std::optional<Tray> get_tray_by_id(std::string_view id) override;
    Result<std::optional<Monitor>> primary_monitor() override;
    Result<std::vector<Monitor>> available_monitors() override;
    Result<std::optional<Monitor>> monitor_from_point(double x, double y) override;
    Result<PhysicalPosition<double>> cursor_position() override;
    Result<void> set_activation_policy(platform::ActivationPolicy policy) override;

    // AppBackend
    AppHandle handle() override;
    int run(RunCallback callback) override;

    // The page bridge, on the main thread.
    void dispatch(QtWindow& caller, int64_t call_id, std::string name, std::string arguments);
    void send_callback(const PageCallback& target, const std::string& payload_json);
    void page_reloaded(QtWindow& window);

    // What the framework's commands work with (main thread).
    const AppContext& context() const { return context_; }
    std::shared_ptr<QtWindow> window(std::string_view label) const;
    std::vector<std::shared_ptr<QtWindow>> windows() const;
    // Fails when the page load has as many listeners as it may.
    Result<EventId> listen_page(std::string event, PageCallback target);
    void unlisten_page(EventId id, const std::string& window) { listeners_.remove_page(id, window); }
    // Delivers on the main thread; `window` limits it to that window's page listeners.
    Result<void> emit_to(std::string_view event, std::string json_payload, std::optional<std::string> window);
    Result<std::shared_ptr<QtTray>> create_tray(std::string id, std::optional<PageCallback> handler);
    std::shared_ptr<QtTray> tray(std::string_view id) const;
    bool remove_tray(std::string_view id);
    // File reads and image work of the framework's commands, on a pool of
    // their own (any thread).
    Result<void> run_work(Task task) { return work_.submit(std::move(task)); }
    // An image belongs to the page load that made it and goes with it. Fails
    // when that load is gone or holds as many images, or bytes of them, as it
    // may; `more_bytes` asks whether one of that size would still fit.
    Result<uint32_t> add_image(QImage image, const PageCallback& owner);
    Result<void> image_room(const PageCallback& owner, std::size_t more_bytes) const;
    const QImage* image(uint32_t rid) const;
    // The image as an icon, made once: an icon's scaled pixmaps are cached
    // under the icon, so a new icon for every frame of an animation filled
    // the pixmap cache with copies.
    std::optional<QIcon> icon(uint32_t rid);
    bool close_resource(uint32_t rid);
    // A window showed, hid or changed size (main thread).
    void surfaces_changed() { heap_trim_.surfaces_changed(); }
    // "$RESOURCE": the folder of the program's own files.
    std::filesystem::path resource_dir() const;
    // The developer asked for the web inspector in the environment.
    bool inspector_enabled() const;
    platform::ActivationPolicy activation_policy() const { return policy_; }

private:
    void deliver(const std::string& event, const std::string& payload, const std::optional<std::string>& window);
    // Calls of each window's current page load that wait for their answer (main thread).
    struct WaitingCalls {
        uint64_t generation = 0;
        std::size_t calls = 0;
    };
    std::shared_ptr<ReplySlot> reply_slot(const PageCallback& reply_to, std::shared_ptr<bool> counted);
    // Whether the call may run at all: its document, its size, the calls already waiting.
    Result<void> admit(const QtWindow& caller, const CallAccess& access, const PageCallback& reply_to,
                       const std::string& name, std::size_t argument_bytes);
    void run_call(QtWindow& caller, const CallAccess& access, const PageCallback& reply_to,
                  const std::shared_ptr<ReplySlot>& slot, const std::string& name, const std::string& arguments);
    void foreign_call(const QtWindow& caller, const std::string& name);
    Result<void> call_waits(const PageCallback& call);
    void call_answered(const PageCallback& call);
    void answer_call(const PageCallback& call, bool ok, const std::string& text);

    AppContext context_;
    std::vector<Plugin> plugins_;
    CommandHandler handler_;
    platform::ActivationPolicy policy_ = platform::ActivationPolicy::Regular;

    std::map<std::string, std::shared_ptr<QtWindow>, std::less<>> windows_;  // fixed after create_windows
    mutable std::mutex trays_mutex_;
    std::map<std::string, std::shared_ptr<QtTray>, std::less<>> trays_;
    Listeners listeners_;
    WaitingEvents waiting_;  // emitted off the main thread, not delivered yet
    struct OwnedImage {
        QImage image;
        QIcon icon;  // made on first use
        std::string window;
        uint64_t generation;
    };
    std::map<uint32_t, OwnedImage> images_;  // main thread
    uint32_t next_rid_ = 0;
    std::map<std::string, WaitingCalls, std::less<>> waiting_calls_;
    std::map<std::string, uint64_t, std::less<>> foreign_logged_;  // window -> its load last logged (main thread)
    TaskPool tasks_;  // the program's task commands
    TaskPool work_;   // the framework's file reads and image work
    RunCallback run_callback_;
    HeapTrim heap_trim_{std::chrono::seconds(5), std::chrono::seconds(60)};
};

}  // namespace trelvo::desktop::qt
