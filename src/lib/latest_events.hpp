#pragma once
// What the agent link last sent the page, event by event, so that a page
// loaded anew (its renderer ended, or it was reloaded) is brought to the
// state the old one had: the latest batch, the latest of each command, the
// latest health. The forwarding runs on and is never started twice; the new
// page gets these when it says "frontend-ready" again. A batch that asked for
// a reminder asks again only while no reminder was shown since it was sent:
// a batch the window already popped up for must not pop it up again, one
// that came while the page was away still does.

#include <cstdint>
#include <map>
#include <mutex>
#include <string>
#include <string_view>

#include "base/error.hpp"
#include "desktop/emitter.hpp"

namespace trelvo::lib {

class LatestEvents {
public:
    // Passes each event on to `to` and keeps it as the latest of its name.
    class Recorder final : public desktop::Emitter {
    public:
        Recorder(LatestEvents& latest, desktop::Emitter& to) : latest_(latest), to_(to) {}
        Result<void> emit(std::string_view event, std::string json_payload) override;

    private:
        LatestEvents& latest_;
        desktop::Emitter& to_;
    };

    // The window popped up for the latest batch.
    void reminder_shown();
    // Sends the latest of every event to `to`, in the order they were last
    // sent; how many it sent. Events recorded meanwhile wait, so none is
    // overtaken by an older one.
    Result<std::size_t> replay(desktop::Emitter& to);

private:
    struct Latest {
        std::string payload;
        uint64_t sequence = 0;
    };

    std::mutex mutex_;
    std::map<std::string, Latest, std::less<>> latest_;
    uint64_t sequence_ = 0;
    bool reminder_pending_ = false;
};

// The process-wide record, created on first use and never destroyed.
LatestEvents& latest_events();

}  // namespace trelvo::lib
