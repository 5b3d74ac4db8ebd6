#include "desktop/page_document.hpp"

namespace trelvo::desktop {

void PageDocument::renderer_ended() {
    if (state_ != State::Unloaded) state_ = State::Lost;
}

PageDocument::Verdict PageDocument::presented(bool at_page) {
    if ((state_ == State::Awaited || state_ == State::Lost) && at_page) {
        state_ = State::Page;
        return Verdict::Keep;
    }
    return refuse();
}

void PageDocument::leaving() {
    if (state_ == State::Page) state_ = State::Left;
}

PageDocument::Verdict PageDocument::replaced() { return refuse(); }

PageDocument::Verdict PageDocument::load_ended() {
    // A load that ends after its document presented itself, or one that was
    // refused while the page stays, changes nothing.
    return state_ == State::Awaited || state_ == State::Left ? refuse() : Verdict::Keep;
}

// Once per document: whatever else it does until the page is back is already refused.
PageDocument::Verdict PageDocument::refuse() {
    if (state_ == State::Unloaded || state_ == State::Refused) return Verdict::Keep;
    state_ = State::Refused;
    return Verdict::Refuse;
}

}  // namespace trelvo::desktop
