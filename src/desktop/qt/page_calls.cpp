/*
 * Sees each call a page sends through to exactly one answer on the main thread. dispatch records
 * who called (window label, call id, page generation) and what the document may do, admits the
 * call against the document's locality, its size and the window's waiting budget, then sends plain
 * names to the program's handler and "plugin:" names through the grants, the registered plugins
 * and argument parsing, off the main thread when the arguments are long. Every Answer from
 * answer_for brings its result back to delivered on the main thread, which releases the call's
 * waiting share and answers the transport only if the same page load is still there.
 */
#include "desktop/qt/page_calls.hpp"

#include <algorithm>
#include <exception>

#include "desktop/page_limits.hpp"
#include "desktop/qt/command_table.hpp"
#include "desktop/qt/main_thread.hpp"
#include "desktop/qt/runtime.hpp"
#include "desktop/qt/window.hpp"
#include "log/log.hpp"

namespace trelvo::desktop::qt {
namespace {

constexpr const char* kTarget = "trelvo_desktop";

// Other "plugin:" names give none and so skip the registered-plugin check in run_framework.
std::optional<Plugin> plugin_of(std::string_view command) {
    if (command.starts_with("plugin:shell|")) return Plugin::Shell;
    if (command.starts_with("plugin:fs|")) return Plugin::FileSystem;
    return std::nullopt;
}

// Only the application's page is local: not an engine error page, which
// carries the failed address, nor a document a script made in its place, nor
// the old document while a new one loads.
CallAccess access_of(const QtWindow& window) {
    const QUrl url = window.page()->url();
    CallAccess access;
    access.window_label = window.label();
    access.local = window.page()->shows_application_page();
    access.origin = url.adjusted(QUrl::RemovePath | QUrl::RemoveQuery | QUrl::RemoveFragment | QUrl::RemoveUserInfo)
                        .toString()
                        .toStdString();
    return access;
}

// Logs the exception and turns it into the text the page is rejected with.
std::string failure(const std::string& name, const std::exception& e) {
    TLOG_ERROR(kTarget, "Command {} failed: {}", name, e.what());
    return "command " + name + " failed: " + e.what();
}

}  // namespace

PageCalls::PageCalls(QtRuntime& runtime, CommandHandler handler, std::vector<Plugin> plugins)
    : runtime_(runtime), handler_(std::move(handler)), plugins_(std::move(plugins)) {}

void PageCalls::dispatch(QtWindow& caller, int64_t call_id, std::string name, std::string arguments) {
    const CallAccess access = access_of(caller);
    // The generation ties the answer to this page load, so it is dropped once the window has
    // loaded another document.
    const PageCallback reply_to{caller.label(), call_id, caller.generation()};
    // Shared by the answer, the admit check and the hold function of framework calls, so all of
    // them count against the same waiting entry.
    auto share = std::make_shared<WaitingCalls::Share>(WaitingCalls::Share{.window = caller.label()});
    // Made before admit, so a refused call is rejected through the same delivery as any other and
    // still releases its share there.
    Answer answer = answer_for(reply_to, share);
    // The size counted is the name plus its arguments.
    if (auto admitted = admit(caller, access, name, *share, name.size() + arguments.size()); !admitted) {
        return answer.reject(admitted.error().message);
    }
    if (!name.starts_with("plugin:")) return run_own(access, std::move(name), std::move(arguments), std::move(answer));
    run_framework(caller, access, reply_to, std::move(name), std::move(arguments), std::move(answer), std::move(share));
}

Answer PageCalls::answer_for(const PageCallback& reply_to, Share share) {
    std::weak_ptr<QtRuntime> weak = runtime_.weak_from_this();
    return Answer([weak, reply_to, share = std::move(share)](bool ok, std::string text) {
        // An answer that claims success but is not valid JSON becomes a rejection before it
        // leaves.
        if (ok && !Json::accept(text)) {
            ok = false;
            text = "the command answered with invalid JSON";
        }
        auto deliver = [weak, reply_to, share, ok, text = std::move(text)] {
            // If the runtime is gone by the time this runs, the answer is dropped.
            if (auto self = weak.lock()) self->calls().delivered(reply_to, *share, ok, text);
        };
        // One made on the main thread goes at once, so nothing piles up
        // behind a page that calls faster than it is answered.
        if (on_main_thread()) deliver();
        else post_to_main(std::move(deliver));
    });
}

void PageCalls::delivered(const PageCallback& reply_to, WaitingCalls::Share& share, bool ok, const std::string& text) {
    // Released before the window checks, so the share's count drops even when no one is left to
    // hear the answer.
    waiting_.answered(share);
    auto w = runtime_.window(reply_to.window);
    // Nothing is sent when the window is closed, has loaded another document, or has no transport.
    if (!w || w->generation() != reply_to.generation || w->transport() == nullptr) return;
    w->transport()->answer(reply_to.handler, ok, text);
}

Result<void> PageCalls::admit(const QtWindow& caller, const CallAccess& access, const std::string& name,
                              WaitingCalls::Share& share, std::size_t bytes) {
    // A document that is not the application's page gets no command at all, the program's own included.
    if (!access.local) {
        foreign_call(caller, name);
        return fail("command " + name + " is not available to a page that is not the application's own");
    }
    // The name's length and the arguments' length (bytes minus the name) are checked separately.
    if (auto size = check_call_size(name, name.size(), bytes - name.size()); !size) return size;
    // The waiting budget is charged only once the other checks pass.
    return waiting_.admit(share, bytes);
}

void PageCalls::run_own(const CallAccess& access, std::string name, std::string arguments, Answer answer) {
    // Empty argument text becomes an empty JSON object, so a handler always gets an object.
    if (arguments.empty()) arguments = "{}";
    CommandCall call{name, std::move(arguments), std::move(answer), access};
    try {
        // A missing handler, or one that returns false for the name, means the command is unknown.
        if (!handler_ || !handler_(call)) call.answer.reject(command_not_found(name));
    } catch (const std::exception& e) {
        // Whatever a command throws is its caller's error, never the program's end.
        call.answer.reject(failure(name, e));
    }
}

void PageCalls::run_framework(QtWindow& caller, const CallAccess& access, const PageCallback& reply_to, std::string name,
                              std::string arguments, Answer answer, Share share) {
    Scopes scopes;
    // Only commands whose access is Granted pass the grant check; the scopes it returns go with
    // the call, others run with no scopes.
    if (framework_access(name) == Access::Granted) {
        auto granted = runtime_.context().access.check(name, access);
        if (!granted) return answer.reject(granted.error().message);
        scopes = std::move(*granted);
    }
    // Refused when the command's plugin was not registered with this runtime.
    if (auto plugin = plugin_of(name); plugin && std::ranges::find(plugins_, *plugin) == plugins_.end()) {
        return answer.reject("plugin of " + name + " is not registered");
    }
    // Arguments longer than kMaxArgumentBytesParsedOnMain are parsed off the main thread so they
    // do not hold it up.
    if (arguments.size() <= kMaxArgumentBytesParsedOnMain) {
        auto args = Args::parse(name, arguments);
        return run_parsed(caller, reply_to, std::move(scopes), name, std::move(args), std::move(answer), std::move(share));
    }
    // The command runs on the main thread once its arguments are parsed; if
    // its page load is gone by then, the answer goes unheard.
    runtime_.run_work(std::move(answer), [weak = runtime_.weak_from_this(), reply_to, scopes = std::move(scopes), name,
                                          arguments = std::move(arguments), share](Answer answer) mutable {
        auto args = Args::parse(name, arguments);
        // Frees the raw text right after parsing, so it is not kept alongside its parsed form
        // until the command runs.
        std::string().swap(arguments);
        post_to_main([weak, reply_to, scopes = std::move(scopes), name = std::move(name), args = std::move(args),
                      answer = std::move(answer), share]() mutable {
            auto self = weak.lock();
            if (!self) return;
            auto caller = self->window(reply_to.window);
            // The same window and page load must still be there, as with any delivered answer.
            if (!caller || caller->generation() != reply_to.generation) return;
            self->calls().run_parsed(*caller, reply_to, std::move(scopes), name, std::move(args), std::move(answer),
                                     share);
        });
    });
}

void PageCalls::run_parsed(QtWindow& caller, const PageCallback& reply_to, Scopes scopes, const std::string& name,
                           Result<Args> args, Answer answer, Share share) {
    if (!args) return answer.reject(args.error().message);
    // The hold function lets the command charge further bytes to this call's waiting share.
    FrameworkCall call{runtime_, caller, reply_to, std::move(scopes), std::move(answer),
                       [this, share](std::size_t bytes) { return waiting_.hold(*share, bytes); }};
    try {
        // An error rejects and a value resolves; an empty result leaves the answer to the command
        // itself.
        auto result = run_framework_command(name, *args, call);
        if (!result) call.answer.reject(result.error().message);
        else if (*result) call.answer.resolve(std::move(**result));
    } catch (const std::exception& e) {
        call.answer.reject(failure(name, e));
    }
}

// Logged once for each document: it may call in a loop until it is replaced.
void PageCalls::foreign_call(const QtWindow& caller, const std::string& name) {
    // For example, generation 3 logs its first refused call and none after; once the window
    // reaches generation 4, the next refusal logs again.
    auto [it, first] = foreign_logged_.try_emplace(caller.label(), caller.generation());
    if (!first && it->second == caller.generation()) return;
    it->second = caller.generation();
    TLOG_WARN(kTarget, "Refused command {} of window {}: its document {} is not the application's page", name,
              caller.label(), caller.page()->committed_url().toString().toStdString());
}

}  // namespace trelvo::desktop::qt
