// The agent client's forwarding of batches and commands: what the stream
// forwarders queue goes to the page as events, the latest state at a pace.

#include <algorithm>
#include <chrono>
#include <mutex>
#include <optional>

#include "base/json_text.hpp"
#include "connection/agent.hpp"
#include "event/objects/command.hpp"
#include "log/log.hpp"

namespace trelvo::connection {

namespace objects = event::objects;

namespace {

constexpr const char* target = "trelvo_lib::connection::agent";

void sort_all_packages(objects::EmitNotifications& emit) {
    for (auto& n : emit.notifications) std::stable_sort(n.packages.begin(), n.packages.end(), objects::sort_packages);
}

}  // namespace

// Hands what arrives to `handle` until handling fails (returned) or the link
// quits; a failed receive is logged and tried again after a pause. The page
// is given the latest state, at most once per pace: what arrives sooner, or
// waits in the queue, is merged into what waits for the page.
template <class Entry, class Pending, class Merge, class Handle>
Result<void> Client::drain(const Receiver<Entry>& receiver, std::string_view stream, Merge&& merge, Handle&& handle) {
    using Clock = std::chrono::steady_clock;
    std::optional<Pending> pending;
    auto due = Clock::time_point{};
    for (;;) {
        Result<std::optional<Entry>> received = pending ? receiver.receive_until(due) : [&] {
            auto one = receiver.receive();
            return one ? Result<std::optional<Entry>>(std::move(*one))
                       : Result<std::optional<Entry>>(std::unexpected(one.error()));
        }();
        if (!received) {
            if (quitting()) return {};
            TLOG_ERROR(target, "Unable to get events from forward {} receiver: {}", stream, received.error().display());
            if (grpc_manager_->quit_tx->sleep_for(timing_.receive_failure_pause)) return {};
            continue;
        }
        if (*received) {
            merge(pending, std::move(**received));
            // A backlog goes to the page as one.
            while (auto more = receiver.receive_until(Clock::now())) {
                if (!*more) break;
                merge(pending, std::move(**more));
            }
        }
        if (!pending || Clock::now() < due) continue;
        auto handled = handle(*pending);
        pending.reset();
        if (!handled) return handled;
        due = Clock::now() + timing_.page_pace;
    }
}

Result<void> Client::forward_notifications(desktop::Emitter& emitter) {
    TLOG_DEBUG(target, "Forwarding notifications");
    const auto receiver = grpc_manager_->notification_stream.receiver;
    // A newer batch replaces the one before: it is the agent's whole state.
    auto latest = [](std::optional<NotificationList>& pending, NotificationList received) {
        pending = std::move(received);
    };
    return drain<NotificationList, NotificationList>(
        receiver, "notifications", latest, [&](NotificationList& received) -> Result<void> {
            auto emit = filter_.filter_notifications(received);
            sort_all_packages(emit);
            // Written after the emit so the page does not wait for the record.
            auto sent = emitter.emit("notification", objects::to_json(emit));
            if (const auto take = emit_records_.take(); take.write) {
                if (take.left_out > 0)
                    TLOG_INFO(target, "{} batches went to the page unlogged: they came too fast", take.left_out);
                TLOG_INFO(target, "Emitting notifications: {}", objects::debug(emit));
            }
            if (!sent) return sent;
            std::lock_guard lock(notifications_mutex_);
            notifications_cache_ = std::move(received);
            return {};
        });
}

Result<void> Client::emit_command(desktop::Emitter& emitter, const agent::v1::Command& command) {
    const bool write = emit_records_.take().write;
    switch (command.command_case()) {
        case agent::v1::Command::kSetBrandingMessage: {
            const auto& text = command.set_branding_message().branding_message();
            if (write) TLOG_INFO(target, "Emitting branding command: {}", text);
            return emitter.emit(objects::to_string(objects::CommandEventNames::SetBrandingMessage), json_string(text));
        }
        case agent::v1::Command::kSetTrayTooltip: {
            const auto& text = command.set_tray_tooltip().tooltip_text();
            if (write) TLOG_INFO(target, "Emitting tooltip command: {}", text);
            return emitter.emit(objects::to_string(objects::CommandEventNames::SetTrayTooltip), json_string(text));
        }
        case agent::v1::Command::kSetTitlebarTitle: {
            const auto& text = command.set_titlebar_title().titlebar_title();
            if (write) TLOG_INFO(target, "Emitting titlebar title command: {}", text);
            return emitter.emit(objects::to_string(objects::CommandEventNames::SetTitlebarTitle), json_string(text));
        }
        default:
            if (write) TLOG_ERROR(target, "Received empty command from commands stream. (Error converting type)");
            return {};
    }
}

Result<void> Client::forward_commands(desktop::Emitter& emitter) {
    TLOG_DEBUG(target, "Forwarding commands");
    const auto receiver = grpc_manager_->command_stream.receiver;
    using Commands = std::vector<agent::v1::Command>;
    // Each kind of command sets its own part of the page: the latest of a
    // kind replaces the one before, and goes after the others.
    auto latest_of_each_kind = [](std::optional<Commands>& pending, agent::v1::Command received) {
        if (!pending) pending.emplace();
        std::erase_if(*pending, [&](const auto& c) { return c.command_case() == received.command_case(); });
        pending->push_back(std::move(received));
    };
    return drain<agent::v1::Command, Commands>(receiver, "commands", latest_of_each_kind,
                                               [&](const Commands& commands) -> Result<void> {
                                                   for (const auto& command : commands)
                                                       if (auto sent = emit_command(emitter, command); !sent)
                                                           return sent;
                                                   return {};
                                               });
}

}  // namespace trelvo::connection
