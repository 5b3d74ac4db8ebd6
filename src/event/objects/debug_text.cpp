#include "event/objects/debug_text.hpp"

#include <unicode/utf8.h>

#include <cstdint>

#include <fmt/format.h>

namespace trelvo::event::objects {
namespace {

void append_escaped_char(std::string& out, UChar32 c) {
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
    char buffer[U8_MAX_LENGTH];
    std::int32_t length = 0;
    U8_APPEND_UNSAFE(buffer, length, c);
    out.append(buffer, static_cast<std::size_t>(length));
}

}  // namespace

std::string debug_quoted(std::string_view text) {
    std::string out = "\"";
    const auto* bytes = reinterpret_cast<const std::uint8_t*>(text.data());
    const auto length = static_cast<std::int32_t>(text.size());
    for (std::int32_t i = 0; i < length;) {
        UChar32 c = 0;
        U8_NEXT(bytes, i, length, c);
        append_escaped_char(out, c < 0 ? 0xFFFD : c);  // invalid bytes as U+FFFD
    }
    out += '"';
    return out;
}

}  // namespace trelvo::event::objects
