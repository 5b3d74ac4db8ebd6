#pragma once
// What a record knows about the thread that writes it: its name, a short id
// and the spans it lies in. Records are written on the logging thread, so the
// outputs read these directly.

#include <cstdint>
#include <string>
#include <vector>

namespace trelvo::log {

struct SpanEntry {
    std::string target;
    std::string name;
};

// The name given by set_thread_name, else the OS thread name; "main" for the
// process's main thread; empty when the thread has no name of its own.
std::string current_thread_name();

// A small number, unique per thread and stable for its life; the main thread
// gets 1 when it is the first to ask (it is, through static initialisation).
std::uint64_t current_thread_id();

// Enclosing spans of the calling thread, innermost first.
std::vector<SpanEntry> current_spans();

}  // namespace trelvo::log
