#include "event/objects/debug_text.hpp"

#include <cstdint>

#include <fmt/format.h>

#include "base/utf8.hpp"

namespace trelvo::event::objects {
namespace {

void append_escaped_char(std::string& out, char32_t c) {
    switch (c) {
        case '"': out += "\\\""; return;
        case '\\': out += "\\\\"; return;
        case '\n': out += "\\n"; return;
        case '\r': out += "\\r"; return;
        case '\t': out += "\\t"; return;
        case '\0': out += "\\0"; return;
        default: break;
    }
    // C0 and C1 controls and DEL would garble a log line; show them by number.
    if (c < 0x20 || (c >= 0x7f && c <= 0x9f)) {
        out += fmt::format("\\u{{{:x}}}", static_cast<std::uint32_t>(c));
        return;
    }
    append_utf8(out, c);
}

}  // namespace

std::string debug_quoted(std::string_view text) {
    std::string out = "\"";
    // Invalid bytes show as U+FFFD.
    for_each_code_point(text, [&](char32_t c) { append_escaped_char(out, c); });
    out += '"';
    return out;
}

}  // namespace trelvo::event::objects
