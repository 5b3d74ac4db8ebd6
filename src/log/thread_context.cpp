#include "log/thread_context.hpp"

#include <pthread.h>

#include <atomic>
#include <optional>
#include <string_view>

#include "log/log.hpp"
#include "platform/thread.hpp"

namespace trelvo::log {
namespace {

struct ThreadState {
    std::optional<std::string> name;
    std::uint64_t id = 0;
    std::vector<SpanEntry> spans;  // outermost first
};

ThreadState& state() {
    thread_local ThreadState s;
    return s;
}

std::atomic<std::uint64_t> next_thread_id{1};

std::string os_thread_name() {
    char buffer[64] = {};
    if (pthread_getname_np(pthread_self(), buffer, sizeof buffer) != 0) return {};
    return buffer;
}

// New threads inherit the OS name of the thread that started them, which at
// first is the program's name; such a name says nothing about the thread.
std::string process_name() {
    static const std::string name = [] {
        char buffer[64] = {};
        if (pthread_getname_np(pthread_self(), buffer, sizeof buffer) != 0) return std::string();
        return std::string(buffer);
    }();
    return name;
}

// Gives the main thread the first id and records the program's name before
// any other thread exists.
const bool main_thread_registered = [] {
    (void)process_name();
    return current_thread_id() != 0;
}();

}  // namespace

void set_thread_name(std::string name) { state().name = std::move(name); }

std::string current_thread_name() {
    auto& s = state();
    if (s.name) return *s.name;
    if (platform::is_main_thread()) return "main";
    std::string os = os_thread_name();
    return os == process_name() ? std::string() : os;
}

std::uint64_t current_thread_id() {
    auto& s = state();
    if (s.id == 0) s.id = next_thread_id.fetch_add(1, std::memory_order_relaxed);
    return s.id;
}

std::vector<SpanEntry> current_spans() {
    const auto& spans = state().spans;
    return {spans.rbegin(), spans.rend()};
}

Span::Span(std::string_view target, std::string_view name) {
    state().spans.push_back({std::string(target), std::string(name)});
}

Span::~Span() {
    auto& spans = state().spans;
    if (!spans.empty()) spans.pop_back();
}

CarriedSpans::CarriedSpans(const std::vector<SpanEntry>& innermost_first) : count_(innermost_first.size()) {
    auto& spans = state().spans;
    spans.insert(spans.end(), innermost_first.rbegin(), innermost_first.rend());
}

CarriedSpans::~CarriedSpans() {
    auto& spans = state().spans;
    spans.resize(spans.size() >= count_ ? spans.size() - count_ : 0);
}

}  // namespace trelvo::log
