/*
 * Keeps test records in one shared store guarded by a mutex, with an atomic count of live Capture
 * objects acting as the on switch. dispatch calls capture_record only while capture_active reports
 * a live capture. capture_record checks the count again under the lock, so a record racing with
 * the last destructor is dropped. Every Capture reads and clears the same store.
 */
#include "log/capture.hpp"

#include <algorithm>
#include <atomic>
#include <mutex>

#include "log/dispatch.hpp"
#include "log/thread_context.hpp"

namespace trelvo::log {
namespace {

struct CaptureStore {
    std::mutex mutex;
    std::vector<CapturedRecord> records;
};

// Never destroyed: a thread may still log while statics are torn down.
CaptureStore& store() {
    static auto* s = new CaptureStore;
    return *s;
}

std::atomic<int> live_captures{0};

}  // namespace

bool capture_active() { return live_captures.load(std::memory_order_acquire) > 0; }

void capture_record(Level level, std::string_view target, std::string_view message) {
    CapturedRecord record{level, std::string(target), std::string(message), {}};
    // Spans are copied as "target::name" strings in the order current_spans gives them, and this
    // is done before the lock is taken.
    for (const auto& span : current_spans()) record.spans.push_back(span.target + "::" + span.name);
    auto& s = store();
    std::lock_guard lock(s.mutex);
    // The destructor lowers the count and then clears under this same lock, so a record arriving
    // after that clear sees a zero count and is not left behind.
    if (live_captures.load(std::memory_order_relaxed) > 0) s.records.push_back(std::move(record));
}

Capture::Capture() {
    // Clearing first means records left over from an earlier capture are never seen.
    clear();
    live_captures.fetch_add(1, std::memory_order_acq_rel);
}

Capture::~Capture() {
    live_captures.fetch_sub(1, std::memory_order_acq_rel);
    clear();
}

std::vector<CapturedRecord> Capture::records() const {
    auto& s = store();
    std::lock_guard lock(s.mutex);
    return s.records;
}

std::vector<std::string> Capture::messages(Level level) const {
    std::vector<std::string> out;
    // records() returns a copy, so moving messages out of it leaves the store untouched.
    for (auto& record : records())
        if (record.level == level) out.push_back(std::move(record.message));
    return out;
}

bool Capture::contains(Level level, std::string_view message) const {
    auto all = records();
    return std::any_of(all.begin(), all.end(),
                       [&](const CapturedRecord& r) { return r.level == level && r.message == message; });
}

void Capture::clear() {
    auto& s = store();
    std::lock_guard lock(s.mutex);
    s.records.clear();
}

}  // namespace trelvo::log
