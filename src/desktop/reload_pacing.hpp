#pragma once
// How soon a page whose renderer process ended is loaded again. One end is
// answered at once (a short pause lets the engine clean up); ends that
// follow each other form a run, and each one in the run waits twice as long
// as the one before, up to a ceiling, so a renderer that dies on every load
// costs a load every `longest` and never a busy loop. A page that stayed up
// `settled` after its last load ends the run. Records go to the log at the
// 1st, 2nd, 4th, 8th... end of a run, each saying how many came so far.

#include <chrono>
#include <cstddef>
#include <functional>
#include <optional>

#include "base/repeat_run.hpp"

namespace trelvo::desktop {

struct ReloadLimits {
    std::chrono::milliseconds first{250};
    std::chrono::milliseconds longest{30'000};
    std::chrono::milliseconds settled{60'000};
};

class ReloadPacing {
public:
    using Clock = std::function<std::chrono::steady_clock::time_point()>;
    using Limits = ReloadLimits;

    struct Decision {
        std::chrono::milliseconds delay;  // before the page is loaded again
        std::size_t in_a_row;             // ends in this run, this one included
        bool write;                       // whether this end gets a record
    };

    explicit ReloadPacing(Limits limits = {}, Clock clock = nullptr);

    // The renderer ended now.
    Decision renderer_ended();
    // The page was loaded again now.
    void reloaded();

private:
    Limits limits_;
    RepeatRun run_;
    std::optional<std::chrono::steady_clock::time_point> loaded_at_;
};

}  // namespace trelvo::desktop
