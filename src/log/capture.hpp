#pragma once
// Keeps every record written while it lives, for tests that check what the
// code logged. No filter and no level cap apply; it works whether or not the
// process-wide outputs are installed.

#include <string>
#include <string_view>
#include <vector>

#include "log/log.hpp"

namespace trelvo::log {

struct CapturedRecord {
    Level level;
    std::string target;
    std::string message;
    std::vector<std::string> spans;  // "target::name" of each enclosing span, innermost first
};

// While alive, every record of every level and target is also kept here,
// whether or not setup_logging has run; enabled() is true while a capture is
// alive. Thread-safe. One at a time.
class Capture {
public:
    Capture();
    ~Capture();
    Capture(const Capture&) = delete;
    Capture& operator=(const Capture&) = delete;

    std::vector<CapturedRecord> records() const;
    std::vector<std::string> messages(Level level) const;  // messages of that level, in order
    bool contains(Level level, std::string_view message) const;
    void clear();
};

}  // namespace trelvo::log
