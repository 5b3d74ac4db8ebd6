/*
 * Installs a process-wide toolkit message handler that rewrites each message as "category: text"
 * and logs it under target "qt" at the mapped level; a fatal message ends the program instead of
 * being logged. Warnings from categories beginning "qt.qpa" are kept in a holder that lives until
 * the process ends. A later fatal message, which by itself only says no platform started, then
 * carries that remembered reason in parentheses. Fatal text about a missing platform plugin also
 * has the toolkit's reinstall advice swapped for advice about the display.
 */
#include "lib/toolkit_messages.hpp"

#include <QString>
#include <QtGlobal>

#include <mutex>
#include <string>
#include <string_view>

#include "base/fatal.hpp"
#include "log/library_messages.hpp"

namespace trelvo::lib {
namespace {

constexpr const char* kTarget = "qt";

log::Level level_of(QtMsgType type) {
    switch (type) {
        case QtDebugMsg: return log::Level::Debug;
        case QtInfoMsg: return log::Level::Info;
        case QtWarningMsg: return log::Level::Warn;
        // Critical and any other type map to Error; fatal messages never reach this mapping,
        // because handle ends the program before logging them.
        default: return log::Level::Error;
    }
}

std::string_view trim(std::string_view text) {
    constexpr std::string_view kSpace = " \t\r\n";
    const auto begin = text.find_first_not_of(kSpace);
    // Empty or all-blank text yields an empty view.
    if (begin == std::string_view::npos) return {};
    // Both ends come from the same text, so the last non-blank index is at least begin; e.g. "  ab
    // \n" gives begin 2 and last 3, so the length is 2 and the result is "ab".
    return text.substr(begin, text.find_last_not_of(kSpace) - begin + 1);
}

// "category: text"; the catch-all category "default" is left out.
std::string message_text(std::string_view category, const QString& text) {
    // body owns the converted text, because trim returns a view into it; body must live until that
    // view has been appended.
    const std::string body = text.toStdString();
    std::string out;
    if (!category.empty() && category != "default") {
        out.append(category);
        out.append(": ");
    }
    out.append(trim(body));
    return out;
}

// The display platform's last warning ("qt.qpa.xcb: could not connect to
// display"): the fatal message that follows says only that no platform started.
class PlatformComplaint {
public:
    void remember(std::string_view category, const std::string& message) {
        // Only display-platform categories count: "qt.qpa.xcb" is kept and "qt.core" is ignored.
        // Each kept warning overwrites the one before, so only the last survives.
        if (!category.starts_with("qt.qpa")) return;
        // The lock is needed because the toolkit may call the handler from several threads.
        std::lock_guard lock(mutex_);
        last_ = message;
    }
    std::string last() const {
        std::lock_guard lock(mutex_);
        return last_;
    }

private:
    mutable std::mutex mutex_;
    std::string last_;
};

PlatformComplaint& platform_complaint() {
    static auto* complaint = new PlatformComplaint;  // never destroyed: messages may come at exit
    return *complaint;
}

// The toolkit's advice when no display platform starts is to reinstall; what
// helps is a display to draw on.
constexpr std::string_view kNoPlatform = "no Qt platform plugin could be initialized";
constexpr std::string_view kToolkitAdvice = "Reinstalling the application may fix this problem.";
constexpr std::string_view kDisplayAdvice =
    "Set DISPLAY to an X display this user may open (for example DISPLAY=:0) and leave QT_QPA_PLATFORM unset, "
    "or start it with tools/run.sh, which starts a virtual display when there is none.";

std::string with_display_advice(std::string message) {
    // Messages without the no-platform phrase pass through unchanged.
    if (message.find(kNoPlatform) == std::string::npos) return message;
    // When the toolkit's advice sentence is present it is replaced in place; otherwise the display
    // advice is appended after a blank.
    if (const auto at = message.find(kToolkitAdvice); at != std::string::npos) {
        message.replace(at, kToolkitAdvice.size(), kDisplayAdvice);
    } else {
        message.append(" ").append(kDisplayAdvice);
    }
    return message;
}

[[noreturn]] void fatal_message(const std::string& message) {
    std::string text = "Error while running the app: " + with_display_advice(message);
    // The remembered warning is added only when the fatal message does not already contain it, so
    // it is never printed twice.
    if (const std::string complaint = platform_complaint().last();
        !complaint.empty() && message.find(complaint) == std::string::npos)
        text += " (" + complaint + ")";
    fatal(text);
}

void handle(QtMsgType type, const QMessageLogContext& context, const QString& text) {
    // A null category becomes empty, and message_text then leaves the prefix out.
    const std::string_view category = context.category ? context.category : "";
    const std::string message = message_text(category, text);
    // fatal_message does not return, so fatal messages are neither remembered nor logged.
    if (type == QtFatalMsg) fatal_message(message);
    // The warning is remembered before it is logged, so a fatal message that follows can cite it;
    // remember itself filters by category.
    if (type == QtWarningMsg) platform_complaint().remember(category, message);
    log::library_message(level_of(type), kTarget, context.file, context.line, message);
}

}  // namespace

// Replaces the handler for the whole process; the previous handler returned by the call is
// discarded.
void route_toolkit_messages() { qInstallMessageHandler(handle); }

}  // namespace trelvo::lib
