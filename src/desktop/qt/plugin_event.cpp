/*
 * Lets the page listen for, stop listening for and send named events through the runtime. A
 * listener is tied to the calling page and its handler number, and a payload is turned into JSON
 * text once and checked against its event's size limit before it is sent.
 */
#include "desktop/qt/command_handlers.hpp"

#include "base/json_text.hpp"
#include "desktop/qt/runtime.hpp"
#include "desktop/qt/window.hpp"

namespace trelvo::desktop::qt {
namespace commands {

Result<Json> event_listen(const Args& args, FrameworkCall& c) {
    TRY(event, args.text("event"));
    TRY(handler, args.integer("handler"));
    // The copy keeps the caller's window and page-load fields and swaps in only the handler number
    // the page registered.
    PageCallback target = c.page;
    target.handler = handler;
    TRY(id, c.runtime.listen_page(std::move(event), target));
    return Json(id);
}

Result<Json> event_unlisten(const Args& args, FrameworkCall& c) {
    TRY(id, args.integer("eventId"));
    // An id outside 1..UINT32_MAX cannot name a listener, so it is dropped, and the call still
    // answers null rather than failing.
    if (id > 0 && id <= UINT32_MAX) c.runtime.unlisten_page(static_cast<EventId>(id), c.page.window);
    return Json(nullptr);
}

// Every listener gets a copy, so the page's payloads are kept small.
Result<std::string> payload_of(const Args& args, const std::string& event) {
    const Json* p = args.find("payload");
    // A missing payload is sent as the JSON text null, which still goes through the size check.
    std::string text = p == nullptr ? "null" : json_text(*p);
    if (auto size = check_event_payload(event, text.size()); !size) return std::unexpected(size.error());
    return text;
}

Result<Json> event_emit(const Args& args, FrameworkCall& c) {
    TRY(event, args.text("event"));
    TRY(payload, payload_of(args, event));
    return done(c.runtime.emit(event, std::move(payload)));
}

Result<Json> event_emit_to(const Args& args, FrameworkCall& c) {
    TRY(event, args.text("event"));
    TRY(payload, payload_of(args, event));
    const Json* target = args.find("target");
    std::optional<std::string> label;
    // A target given as plain text is the label itself, and an object gives it under "label"; any
    // other shape leaves no label, so the event goes through plain emit.
    if (target != nullptr && target->is_string()) label = target->get<std::string>();
    if (target != nullptr && target->is_object() && target->contains("label") && (*target)["label"].is_string()) {
        label = (*target)["label"].get<std::string>();
    }
    if (!label) return done(c.runtime.emit(event, std::move(payload)));
    return done(c.runtime.emit_to(event, std::move(payload), label));
}

}  // namespace commands

}  // namespace trelvo::desktop::qt
