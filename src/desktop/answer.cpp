#include "desktop/answer.hpp"

#include <utility>

namespace trelvo::desktop {

Answer::Answer(Answer&& other) noexcept : sink_(std::exchange(other.sink_, nullptr)) {}

Answer& Answer::operator=(Answer&& other) noexcept {
    if (this != &other) {
        drop();
        sink_ = std::exchange(other.sink_, nullptr);
    }
    return *this;
}

Answer::~Answer() { drop(); }

void Answer::resolve(std::string json) { send(true, std::move(json)); }

void Answer::reject(std::string error) { send(false, std::move(error)); }

void Answer::settle(Result<std::string> result) {
    if (result) send(true, std::move(*result));
    else send(false, std::move(result.error().message));
}

void Answer::send(bool ok, std::string text) {
    // Taken out first: whatever the sink does, it is told once.
    if (auto sink = std::exchange(sink_, nullptr)) sink(ok, std::move(text));
}

void Answer::drop() noexcept {
    try {
        send(false, kAnswerDropped);
    } catch (...) {
        // Nothing is left to tell: the sink could not take the answer.
    }
}

}  // namespace trelvo::desktop
