#pragma once
// Who listens to which named event: native handlers and page callbacks.
// Thread-safe; the runtime delivers on the main thread.

#include <cstdint>
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "desktop/events.hpp"

namespace trelvo::desktop::qt {

// A callback registered by a page: which window's page, which of its
// callbacks, and which load of that page (a reload forgets the old ones).
struct PageCallback {
    std::string window;
    int64_t handler = 0;
    uint64_t generation = 0;
};

class Listeners {
public:
    struct Entry {
        std::string event;
        bool once = false;
        EventHandler native;
        std::optional<PageCallback> page;
    };

    EventId add_native(std::string event, EventHandler handler, bool once);
    EventId add_page(std::string event, PageCallback page);
    void remove(EventId id);
    // Removes a page listener only when it belongs to `window`'s page, so a
    // page can never take away a native listener or another window's.
    void remove_page(EventId id, const std::string& window);
    // Whether `take` would find any listener of `event`.
    bool any(const std::string& event, const std::optional<std::string>& window);
    // The listeners of `event` (only the page listeners of `window` when given);
    // one-shot listeners are removed as they are taken.
    std::vector<std::pair<EventId, Entry>> take(const std::string& event, const std::optional<std::string>& window);
    // How many listeners the page load `generation` of `window` has.
    std::size_t page_count(const std::string& window, uint64_t generation);
    // Forgets every page listener of `window` made before `generation`.
    void drop_page(const std::string& window, uint64_t generation);

private:
    std::mutex mutex_;
    std::map<EventId, Entry> entries_;
    EventId next_ = 0;
};

}  // namespace trelvo::desktop::qt
