/*
 * Renders one record as a header line (timestamp, level label and target), a location line, one
 * line per span and a closing blank line. With colour on, styled wraps each part in its escape
 * sequence followed by a reset; with colour off, the same text is produced without them.
 */
#include "log/record.hpp"

#include <fmt/format.h>

namespace trelvo::log {
namespace {

constexpr std::string_view reset = "\x1b[0m";
constexpr std::string_view dim = "\x1b[2m";

std::string_view level_style(Level level) {
    switch (level) {
        case Level::Trace: return "\x1b[35m";  // magenta
        case Level::Debug: return "\x1b[34m";  // blue
        case Level::Info: return "\x1b[32m";   // green
        case Level::Warn: return "\x1b[33m";   // yellow
        case Level::Error: return "\x1b[31m";  // red
    }
    // Reached only for a value outside the enum's named values.
    return "";
}

// Appends text wrapped in a style when colour is on.
void styled(std::string& out, bool colour, std::string_view style, std::string_view text) {
    if (colour) out += style;
    out += text;
    // The reset after each styled part keeps its style from running into the text that follows.
    if (colour) out += reset;
}

}  // namespace

std::string_view level_label(Level level) {
    switch (level) {
        case Level::Trace: return "TRACE";
        case Level::Debug: return "DEBUG";
        // Every label is five characters wide, so the targets after them line up.
        case Level::Info: return " INFO";
        case Level::Warn: return " WARN";
        case Level::Error: return "ERROR";
    }
    // Reached only for a value outside the enum's named values.
    return "?????";
}

std::string format_utc_timestamp(std::chrono::system_clock::time_point time) {
    using namespace std::chrono;
    // floor always rounds toward earlier times, so times before the epoch still get the right day
    // and a non-negative time of day. For example, 09.1234567 seconds becomes 09.123456.
    auto micros = floor<microseconds>(time);
    auto day = floor<days>(micros);
    year_month_day date{day};
    // Splits the microsecond remainder of the day, so subseconds counts microseconds and prints as
    // six digits.
    hh_mm_ss clock{micros - day};
    return fmt::format("{:04}-{:02}-{:02}T{:02}:{:02}:{:02}.{:06}Z", static_cast<int>(date.year()),
                       static_cast<unsigned>(date.month()), static_cast<unsigned>(date.day()), clock.hours().count(),
                       clock.minutes().count(), clock.seconds().count(), clock.subseconds().count());
}

std::string format_record(const RecordFields& r) {
    std::string out;
    // This reservation is only an estimate; the string still grows if the record is longer.
    out.reserve(128 + r.message.size() + r.file.size() + r.target.size());
    out += "  ";
    styled(out, r.colour, dim, format_utc_timestamp(r.time));
    out += ' ';
    styled(out, r.colour, level_style(r.level), level_label(r.level));
    out += ' ';
    out += r.target;
    out += ": ";
    out += r.message;
    out += '\n';

    std::string location = fmt::format("    at {}:{} on ", r.file, r.line);
    // An unnamed thread drops both the name and its blank, giving "    at src/x.cpp:12 on
    // ThreadId(7)".
    if (!r.thread_name.empty()) {
        location += r.thread_name;
        location += ' ';
    }
    location += fmt::format("ThreadId({})", r.thread_id);
    styled(out, r.colour, dim, location);
    out += '\n';

    for (const auto& span : r.spans) {
        styled(out, r.colour, dim, fmt::format("    in {}::{}", span.target, span.name));
        out += '\n';
    }
    // A blank line ends each record.
    out += '\n';
    return out;
}

}  // namespace trelvo::log
