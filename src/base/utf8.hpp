#pragma once
// UTF-8 read leniently: each ill-formed sequence (its maximal ill-formed part,
// as Unicode recommends) counts as one U+FFFD, so text from outside (a tool's
// output, a user database field, an agent's message) can always be shown.

#include <unicode/utf8.h>

#include <cstdint>
#include <string>
#include <string_view>

namespace trelvo {

inline constexpr char32_t kReplacementCharacter = 0xFFFD;

// Calls `each(char32_t)` for every code point of `bytes`, in order.
template <class Each>
void for_each_code_point(std::string_view bytes, Each&& each) {
    const auto* data = reinterpret_cast<const std::uint8_t*>(bytes.data());
    const auto length = static_cast<std::int32_t>(bytes.size());
    for (std::int32_t i = 0; i < length;) {
        UChar32 c = 0;
        U8_NEXT(data, i, length, c);
        each(c < 0 ? kReplacementCharacter : static_cast<char32_t>(c));
    }
}

// Appends a code point; surrogates and values past U+10FFFF become U+FFFD.
inline void append_utf8(std::string& out, char32_t c) {
    if (c > 0x10FFFF || (c >= 0xD800 && c <= 0xDFFF)) c = kReplacementCharacter;
    char buffer[U8_MAX_LENGTH];
    std::int32_t length = 0;
    U8_APPEND_UNSAFE(buffer, length, static_cast<UChar32>(c));
    out.append(buffer, static_cast<std::size_t>(length));
}

inline std::string utf8_lossy(std::string_view bytes) {
    std::string out;
    out.reserve(bytes.size());
    for_each_code_point(bytes, [&](char32_t c) { append_utf8(out, c); });
    return out;
}

inline bool is_valid_utf8(std::string_view bytes) {
    const auto* data = reinterpret_cast<const std::uint8_t*>(bytes.data());
    const auto length = static_cast<std::int32_t>(bytes.size());
    for (std::int32_t i = 0; i < length;) {
        UChar32 c = 0;
        U8_NEXT(data, i, length, c);
        if (c < 0) return false;
    }
    return true;
}

}  // namespace trelvo
