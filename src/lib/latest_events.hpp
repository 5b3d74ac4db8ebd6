#pragma once
// What the agent link last sent the page, event by event, so that a page
// loaded anew (its renderer ended, or it was reloaded) is brought to the
// state the old one had: the latest batch, the latest of each command, the
// latest health. The forwarding runs on and is never started twice; the new
// page gets these when it says "frontend-ready" again. A batch that asked for
// a reminder asks again only while no reminder was shown since it was sent:
// a batch the window already popped up for must not pop it up again, one
// that came while the page was away still does. A notification the user has
// accepted is sent in progress, as the page that took the press showed it,
// so a page loaded anew never offers its button again; the agent's next batch
// decides again.

#include <cstdint>
#include <map>
#include <mutex>
#include <set>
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
    // The user pressed the button of notification `id`: its accept is on its way.
    void pressed(const std::string& id);
    // The accept of `id` failed, so no press stands for it. A page loaded
    // anew meanwhile, which was sent it in progress, is sent the latest
    // batch as it came, and offers the button again.
    Result<void> press_failed(const std::string& id, desktop::Emitter& to);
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
    std::set<std::string, std::less<>> pressed_;        // accepted since the latest batch
    std::set<std::string, std::less<>> sent_pressed_;   // of those, sent in progress to a page loaded anew
};

// The process-wide record, created on first use and never destroyed.
LatestEvents& latest_events();

}  // namespace trelvo::lib
