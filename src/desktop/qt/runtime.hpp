#pragma once
// The Qt application behind the application handle: windows, tray icons,
// listeners, images, the framework's worker threads; the page's calls are
// PageCalls'.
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
#include "desktop/qt/page_calls.hpp"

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
    PageCalls& calls() { return calls_; }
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
    // their own (any thread): `work` gets the call's answer; a pool that
    // takes no more work rejects the call with its reason.
    void run_work(Answer answer, std::move_only_function<void(Answer)> work);
    // An image belongs to the page load that made it and goes with it. Its
    // place is kept, with the bytes it will take, before a worker makes it,
    // so what is being made counts against the load's bounds too. Keeping
    // fails when that load is gone or holds as many images, or bytes of them,
    // as it may; filling fails (and frees the place) when the load is gone
    // or the image is larger than its place.
    Result<uint32_t> keep_image_place(const PageCallback& owner, std::size_t bytes);
    Result<uint32_t> fill_image_place(uint32_t rid, QImage image);
    void free_image_place(uint32_t rid);
    // A made image; none for a place still being filled.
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
    Result<void> image_room(const PageCallback& owner, std::size_t more_bytes) const;

    AppContext context_;
    PageCalls calls_;
    platform::ActivationPolicy policy_ = platform::ActivationPolicy::Regular;

    std::map<std::string, std::shared_ptr<QtWindow>, std::less<>> windows_;  // fixed after create_windows
    mutable std::mutex trays_mutex_;
    std::map<std::string, std::shared_ptr<QtTray>, std::less<>> trays_;
    Listeners listeners_;
    WaitingEvents waiting_;  // emitted off the main thread, not delivered yet
    struct OwnedImage {
        QImage image;  // none while its place is being filled
        std::size_t place_bytes;
        QIcon icon;  // made on first use
        std::string window;
        uint64_t generation;
        std::size_t bytes() const { return image.isNull() ? place_bytes : static_cast<std::size_t>(image.sizeInBytes()); }
    };
    std::map<uint32_t, OwnedImage> images_;  // main thread
    uint32_t next_rid_ = 0;
    TaskPool tasks_;  // the program's task commands
    TaskPool work_;   // the framework's file reads and image work
    RunCallback run_callback_;
    HeapTrim heap_trim_{std::chrono::seconds(5), std::chrono::seconds(60)};
};

}  // namespace trelvo::desktop::qt
