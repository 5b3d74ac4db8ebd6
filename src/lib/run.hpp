#pragma once

namespace trelvo::lib {

// The start-up routine: logging, the agent link's keep-alive task, the
// desktop application and its event loop. Never returns.
[[noreturn]] void run();

}  // namespace trelvo::lib
