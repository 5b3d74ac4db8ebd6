/*
 * Carries the page's calls in and the answers and callbacks out. A call's arguments may come first
 * in parts. part gathers them for one call id at a time, and call joins them with its own text,
 * checks the sizes and dispatches. Outgoing messages are JSON text held in an outbox. A short
 * message goes out whole, but a long one leaves in pieces, one per turn of the main loop, each cut
 * at a UTF-8 character boundary. forget_document drops the parts gathered, the queued messages and
 * the progress within one.
 */
#include "desktop/qt/transport.hpp"

#include <algorithm>
#include <cmath>
#include <exception>

#include "base/json_text.hpp"
#include "desktop/json_args.hpp"
#include "desktop/page_limits.hpp"
#include "desktop/qt/main_thread.hpp"

namespace trelvo::desktop::qt {
namespace {

// The page numbers its calls with whole numbers a double holds exactly.
std::optional<int64_t> call_id(double id) {
    // Infinite, NaN and too-large ids are dropped silently; the cast truncates fractions, so 3.7
    // becomes 3.
    if (!std::isfinite(id) || std::fabs(id) > 9007199254740992.0) return std::nullopt;
    return static_cast<int64_t>(id);
}

}  // namespace

void Transport::part(double id, const QString& text) {
    const auto which = call_id(id);
    if (!which) return;
    // Parts for a new id while another call's parts are still gathering end that earlier call with
    // an error.
    if (partial_ && partial_->id != *which) {
        answer(partial_->id, false, "the call ended before all its parts arrived");
        partial_.reset();
    }
    if (!partial_) {
        partial_.emplace();
        partial_->id = *which;
    }
    // Units keep counting after the limit is passed. The call adds them to its own count, so it
    // sees the full size even though the text was dropped.
    partial_->units += static_cast<std::size_t>(text.size());
    // Sizes in UTF-16 units, never more than the UTF-8 bytes they become.
    if (partial_->units > kMaxChannelMessageChars) {
        // Swapping with an empty string releases the buffer's memory, not just its contents.
        std::string().swap(partial_->text);
        return;
    }
    partial_->text += text.toStdString();
}

void Transport::call(double id, const QString& name, const QString& arguments) {
    // Emitted for every incoming call, including ones with invalid ids.
    Q_EMIT called();
    const auto which = call_id(id);
    if (!which) return;
    std::optional<Partial> parts;
    // Gathered parts are used only when their id matches this call; otherwise they stay for their
    // own call.
    if (partial_ && partial_->id == *which) parts.swap(partial_);
    try {
        // Only a bounded prefix of the name is kept for the size check and its error text, while
        // the full name length is passed alongside and the full name is dispatched.
        const auto command = name.left(static_cast<qsizetype>(kMaxCommandNameBytes)).toStdString();
        const std::size_t units = static_cast<std::size_t>(arguments.size()) + (parts ? parts->units : 0);
        if (auto size = check_call_size(command, static_cast<std::size_t>(name.size()), units); !size) {
            return answer(*which, false, size.error().message);
        }
        std::string text = parts ? std::move(parts->text) : std::string();
        text += arguments.toStdString();
        // Whatever dispatch_ throws is caught below and turned into a failed answer for this id.
        dispatch_(*which, name.toStdString(), std::move(text));
    } catch (const std::exception& e) {
        answer(*which, false, std::string("the call failed: ") + e.what());
    } catch (...) {
        answer(*which, false, "the call failed");
    }
}

void Transport::answer(int64_t id, bool ok, const std::string& text) {
    std::string out = R"({"kind":"answer","id":)" + std::to_string(id);
    // On success the text is inserted as it stands, so it must already be JSON; an error text is
    // quoted with json_string.
    out += ok ? R"(,"ok":true,"value":)" + text : R"(,"ok":false,"error":)" + json_string(text);
    out += "}";
    send(std::move(out));
}

void Transport::callback(int64_t handler, const std::string& payload_json) {
    Q_EMIT unasked();
    send(R"({"kind":"callback","handler":)" + std::to_string(handler) + R"(,"payload":)" + payload_json + "}");
}

void Transport::forget_document() {
    partial_.reset();
    outbox_.clear();
    sent_ = 0;
}

// While a flush is already posted the message only waits in the outbox; that flush will reach it.
void Transport::send(std::string message) {
    outbox_.push_back(std::move(message));
    if (!flushing_) flush();
}

void Transport::flush() {
    flushing_ = false;
    while (!outbox_.empty()) {
        const std::string& next = outbox_.front();
        // A message that fits in one piece, with no piece of it sent yet, goes out whole, and the
        // loop goes on to the next.
        if (sent_ == 0 && next.size() <= kChannelPieceChars) {
            Q_EMIT message(QString::fromStdString(next));
            outbox_.pop_front();
            continue;
        }
        // A piece ends on a whole UTF-8 character.
        std::size_t end = std::min(next.size(), sent_ + kChannelPieceChars);
        while (end < next.size() && (static_cast<unsigned char>(next[end]) & 0xC0) == 0x80) --end;
        const auto text = QString::fromUtf8(next.data() + sent_, static_cast<qsizetype>(end - sent_));
        // The last piece goes out as a message rather than a piece, which marks the end: with
        // pieces of 1000 bytes, a 2500-byte message leaves as two pieces and then a 500-byte
        // message.
        if (end == next.size()) {
            Q_EMIT message(text);
            outbox_.pop_front();
            sent_ = 0;
        } else {
            Q_EMIT piece(text);
            sent_ = end;
        }
        flushing_ = true;
        // After one piece the rest waits for the next turn of the main loop, so other events run
        // in between.
        post_to_main(this, [this] { flush(); });
        return;
    }
}

}  // namespace trelvo::desktop::qt
