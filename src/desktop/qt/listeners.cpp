/*
 * Keeps every listener in one id-ordered map guarded by one mutex, and each method holds the lock
 * for its whole body. take hands back copies, so the runtime can deliver them after the lock is
 * released.
 */
#include "desktop/qt/listeners.hpp"

#include <algorithm>

namespace trelvo::desktop::qt {

EventId Listeners::add_native(std::string event, EventHandler handler, bool once) {
    std::lock_guard lock(mutex_);
    // Ids start at 1 and only grow, so 0 is never a listener's id and a removed id is not handed
    // out again.
    EventId id = ++next_;
    entries_[id] = Entry{std::move(event), once, std::move(handler), std::nullopt};
    return id;
}

EventId Listeners::add_page(std::string event, PageCallback page) {
    std::lock_guard lock(mutex_);
    EventId id = ++next_;
    entries_[id] = Entry{std::move(event), false, nullptr, std::move(page)};
    return id;
}

void Listeners::remove(EventId id) {
    std::lock_guard lock(mutex_);
    entries_.erase(id);
}

void Listeners::remove_page(EventId id, const std::string& window) {
    std::lock_guard lock(mutex_);
    auto it = entries_.find(id);
    // A native entry has no page, so it never matches here.
    if (it != entries_.end() && it->second.page && it->second.page->window == window) entries_.erase(it);
}

namespace {

bool wanted(const Listeners::Entry& e, const std::string& event, const std::optional<std::string>& window) {
    // Without a window, every listener of the event matches, native ones included; with a window,
    // only that window's page listeners do.
    return e.event == event && (!window || (e.page && e.page->window == *window));
}

}  // namespace

bool Listeners::any(const std::string& event, const std::optional<std::string>& window) {
    std::lock_guard lock(mutex_);
    return std::ranges::any_of(entries_, [&](const auto& item) { return wanted(item.second, event, window); });
}

std::vector<std::pair<EventId, Listeners::Entry>> Listeners::take(const std::string& event,
                                                                  const std::optional<std::string>& window) {
    std::lock_guard lock(mutex_);
    std::vector<std::pair<EventId, Entry>> out;
    for (auto it = entries_.begin(); it != entries_.end();) {
        const Entry& e = it->second;
        if (!wanted(e, event, window)) {
            ++it;
            continue;
        }
        // The entry is copied out before a one-shot one is erased, so its handler outlives the
        // erase.
        out.emplace_back(it->first, e);
        it = e.once ? entries_.erase(it) : std::next(it);
    }
    return out;
}

std::size_t Listeners::page_count(const std::string& window, uint64_t generation) {
    std::lock_guard lock(mutex_);
    return static_cast<std::size_t>(std::ranges::count_if(entries_, [&](const auto& item) {
        const auto& page = item.second.page;
        return page && page->window == window && page->generation == generation;
    }));
}

// Only strictly older loads are dropped; listeners of the given generation itself stay.
void Listeners::drop_page(const std::string& window, uint64_t generation) {
    std::lock_guard lock(mutex_);
    std::erase_if(entries_, [&](const auto& item) {
        const auto& page = item.second.page;
        return page && page->window == window && page->generation < generation;
    });
}

}  // namespace trelvo::desktop::qt
