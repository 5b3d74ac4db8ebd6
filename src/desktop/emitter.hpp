#pragma once
// The narrow door through which native code sends named events to the page.

#include <string>
#include <string_view>

#include "base/error.hpp"

namespace trelvo::desktop {

class Emitter {
public:
    virtual ~Emitter() = default;
    // Sends `event` with a JSON payload (its text) to every listener. Callable
    // from any thread; fails when the event cannot be delivered.
    virtual Result<void> emit(std::string_view event, std::string json_payload) = 0;
};

}  // namespace trelvo::desktop
