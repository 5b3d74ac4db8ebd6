/*
 * Parses property list bytes in binary, XML or the old text form into a libplist tree owned by a
 * Plist handle. parse_property_list chooses the reader by content. Binary bytes and XML text first
 * pass a structural check from property_list_limits, then go to libplist. Everything else goes to
 * TextPlistParser, a recursive descent over a string_view with a single cursor pos_. Each of its
 * parse methods starts on its construct's first character and leaves pos_ just past it. Depth is
 * passed down so that recursion stops at kMaxPlistDepth, and every failure carries the line and
 * column of pos_.
 */
#include "platform/property_list.hpp"

#include <cerrno>
#include <charconv>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <initializer_list>
#include <limits>
#include <string>

#include <fmt/format.h>

#include "base/utf8.hpp"
#include "platform/property_list_limits.hpp"

namespace trelvo::platform {
namespace {

// ---------------------------------------------------------------------------
// Old text form: { key = value; }, ( a, b ), "quoted" and unquoted strings,
// <hex data>, and the typed forms <*BY> <*BN> <*I12> <*R1.5> <*D...>.

class TextPlistParser {
public:
    explicit TextPlistParser(std::string_view text) : text_(text) {}

    // Reads exactly one value. Only white space or comments may follow it, so "a b" fails at the b
    // with a position that points there.
    Result<Plist> parse_document() {
        if (auto ok = skip_space(); !ok) return std::unexpected(ok.error());
        if (at_end()) return fail_here("no value in the property list");
        auto root = parse_value(0);
        if (!root) return root;
        if (auto ok = skip_space(); !ok) return std::unexpected(ok.error());
        if (!at_end()) return fail_here(fmt::format("unexpected '{}' after the top-level value", peek()));
        return root;
    }

private:
    // depth counts the containers already entered: the top value is 0, and a value at depth
    // kMaxPlistDepth fails before any further recursion. Anything not opened by '{', '(' or '<' is
    // read as a string, quoted or bare.
    Result<Plist> parse_value(std::size_t depth) {
        if (depth >= kMaxPlistDepth) return fail_here("property list nested too deeply");
        if (at_end()) return fail_here("unexpected end of the property list");
        const char c = peek();
        if (c == '{') return parse_dict(depth);
        if (c == '(') return parse_array(depth);
        if (c == '<') return parse_angle();
        auto text = parse_string();
        if (!text) return std::unexpected(text.error());
        return Plist(plist_new_string(text->c_str()));
    }

    // Until it is returned, the dictionary is owned by `dict`. An error part way through frees the
    // partial tree through PlistFree.
    Result<Plist> parse_dict(std::size_t depth) {
        ++pos_;  // '{'
        Plist dict(plist_new_dict());
        for (;;) {
            if (auto ok = skip_space(); !ok) return std::unexpected(ok.error());
            if (at_end()) return fail_here("unterminated dictionary");
            if (peek() == '}') break;
            // A key may be quoted or bare. Being a string is the only requirement, so "{1 = a;}"
            // has the key "1".
            auto key = parse_string();
            if (!key) return std::unexpected(key.error());
            if (auto ok = expect('='); !ok) return std::unexpected(ok.error());
            if (auto ok = skip_space(); !ok) return std::unexpected(ok.error());
            auto value = parse_value(depth + 1);
            if (!value) return value;
            // release() hands the child's ownership to the dictionary and empties the local Plist,
            // so the child is not freed twice.
            plist_dict_set_item(dict.get(), key->c_str(), value->release());
            // Every entry must end with ';', the last one included, so "{a = 1}" fails here at the
            // '}'.
            if (auto ok = expect(';'); !ok) return std::unexpected(ok.error());
        }
        ++pos_;  // '}'
        return dict;
    }

    Result<Plist> parse_array(std::size_t depth) {
        ++pos_;  // '('
        Plist array(plist_new_array());
        for (;;) {
            if (auto ok = skip_space(); !ok) return std::unexpected(ok.error());
            if (at_end()) return fail_here("unterminated array");
            if (peek() == ')') break;
            // A trailing comma is accepted, but two commas in a row are not: after "(a,," the
            // value parse meets ',' and fails as an unexpected character.
            auto value = parse_value(depth + 1);
            if (!value) return value;
            plist_array_append_item(array.get(), value->release());
            if (auto ok = skip_space(); !ok) return std::unexpected(ok.error());
            if (at_end()) return fail_here("unterminated array");
            if (peek() == ',') {
                ++pos_;  // a trailing comma before ')' is allowed
            } else if (peek() != ')') {
                return fail_here(fmt::format("expected ',' or ')' but found '{}'", peek()));
            }
        }
        ++pos_;  // ')'
        return array;
    }

    // A bare string is a run of letters, digits and _ $ / : . - characters. An empty run, such as
    // one starting at '=', is an error rather than an empty string. Digits stay text, so 12 is the
    // string "12" and only <*I12> makes an integer.
    Result<std::string> parse_string() {
        if (auto ok = skip_space(); !ok) return std::unexpected(ok.error());
        if (at_end()) return fail_here("expected a string but the property list ended");
        const char c = peek();
        if (c == '"' || c == '\'') return parse_quoted(c);
        if (!is_unquoted_char(c)) return fail_here(fmt::format("unexpected '{}'", c));
        const std::size_t start = pos_;
        while (!at_end() && is_unquoted_char(peek())) ++pos_;
        return std::string(text_.substr(start, pos_ - start));
    }

    // Either quote character may open a string, and the other may appear inside it unescaped.
    // Bytes other than escapes are copied as they are, so UTF-8 already in the text passes
    // through.
    Result<std::string> parse_quoted(char quote) {
        ++pos_;  // opening quote
        std::string out;
        for (;;) {
            if (at_end()) return fail_here("unterminated quoted string");
            const char c = text_[pos_++];
            if (c == quote) return out;
            if (c != '\\') {
                out += c;
                continue;
            }
            // A backslash as the last character of the text leaves nothing to escape.
            if (at_end()) return fail_here("unterminated quoted string");
            if (auto ok = parse_escape(out); !ok) return std::unexpected(ok.error());
        }
    }

    // The caller has checked that a character follows the backslash; pos_ sits on it.
    Result<void> parse_escape(std::string& out) {
        const char c = text_[pos_++];
        switch (c) {
            case 'a': out += '\a'; return {};
            case 'b': out += '\b'; return {};
            case 'f': out += '\f'; return {};
            case 'n': out += '\n'; return {};
            case 'r': out += '\r'; return {};
            case 't': out += '\t'; return {};
            case 'v': out += '\v'; return {};
            case 'U': return parse_unicode_escape(out);
            default: break;
        }
        if (c >= '0' && c <= '7') {
            // Up to three octal digits; the upper half read as Latin-1.
            std::uint32_t value = static_cast<std::uint32_t>(c - '0');
            // Reads at most two more digits, so \101 is read as 1, 0, 1 and makes 65 ('A'), while
            // the 4 in \1014 is left as an ordinary character.
            for (int i = 0; i < 2 && !at_end() && peek() >= '0' && peek() <= '7'; ++i)
                value = value * 8 + static_cast<std::uint32_t>(text_[pos_++] - '0');
            append_utf8(out, value);
            return {};
        }
        // For example, \q gives q.
        out += c;  // \" \' \\ and any other character stand for themselves
        return {};
    }

    // A high surrogate followed directly by \U and a low surrogate is joined into one code point.
    // For \UD83D\UDE00 that is 0x10000 + (0x3D << 10) + 0x200 = 0x1F600. If the second unit is not
    // a low surrogate, pos_ is rewound to its backslash so it is read as its own escape, and the
    // high surrogate is appended alone.
    Result<void> parse_unicode_escape(std::string& out) {
        std::uint32_t unit = read_hex_unit();
        if (unit >= 0xD800 && unit <= 0xDBFF && text_.substr(pos_, 2) == "\\U") {
            const std::size_t mark = pos_;
            pos_ += 2;
            const std::uint32_t low = read_hex_unit();
            if (low >= 0xDC00 && low <= 0xDFFF) {
                append_utf8(out, 0x10000 + ((unit - 0xD800) << 10) + (low - 0xDC00));
                return {};
            }
            pos_ = mark;
        }
        append_utf8(out, unit);
        return {};
    }

    // One UTF-16 unit of \U: up to four hex digits.
    std::uint32_t read_hex_unit() {
        std::uint32_t value = 0;
        // Stops at the first character that is not hex, so \U41 reads 0x41. No digits at all gives
        // 0 rather than an error.
        for (int i = 0; i < 4 && !at_end() && hex_value(peek()) >= 0; ++i)
            value = value * 16 + static_cast<std::uint32_t>(hex_value(text_[pos_++]));
        return value;
    }

    // "<*" starts a typed value; otherwise the contents are hex data. White space between digits
    // is skipped, so <48 65> and <4865> both give the two bytes 0x48 0x65.
    Result<Plist> parse_angle() {
        ++pos_;  // '<'
        if (!at_end() && peek() == '*') {
            ++pos_;
            return parse_typed();
        }
        std::string bytes;
        int high = -1;
        for (;;) {
            if (at_end()) return fail_here("unterminated data");
            const char c = text_[pos_++];
            if (c == '>') break;
            if (is_space(c)) continue;
            const int nibble = hex_value(c);
            if (nibble < 0) return fail_here(fmt::format("unexpected '{}' in data", c));
            if (high < 0) {
                high = nibble;
            } else {
                bytes += static_cast<char>(high * 16 + nibble);
                high = -1;
            }
        }
        // For example, <abc> ends with the c still waiting for a partner.
        if (high >= 0) return fail_here("data with an odd number of hex digits");
        return Plist(plist_new_data(bytes.data(), bytes.size()));
    }

    Result<Plist> parse_typed() {
        // The body runs to the first '>' after the type letter. close == pos_ is the case "<*>",
        // which has no type letter. A failure is reported just after "<*", and pos_ moves past '>'
        // only on success.
        const std::size_t close = text_.find('>', pos_);
        if (close == std::string_view::npos || close == pos_) return fail_here("unterminated typed value");
        const char type = text_[pos_];
        const std::string_view body = text_.substr(pos_ + 1, close - pos_ - 1);
        Plist node;
        // Only the bodies Y and N make a boolean; <*BX> falls through to the unknown-type error.
        if (type == 'B' && (body == "Y" || body == "N")) {
            node.reset(plist_new_bool(body == "Y" ? 1 : 0));
        } else if (type == 'I') {
            std::int64_t number = 0;
            // A value such as <*I9223372036854775808>, which is out of int64 range, fails rather
            // than wrapping.
            if (!parse_whole(body, number)) return fail_here(fmt::format("invalid integer '{}'", body));
            // libplist keeps integers as 64-bit patterns; the sign survives the cast.
            node.reset(plist_new_uint(static_cast<std::uint64_t>(number)));
        } else if (type == 'R') {
            double number = 0;
            if (!parse_whole(body, number)) return fail_here(fmt::format("invalid real '{}'", body));
            node.reset(plist_new_real(number));
        } else if (type == 'D') {
            auto date = parse_date(body);
            if (!date) return std::unexpected(date.error());
            node = std::move(*date);
        } else {
            return fail_here(fmt::format("unknown typed value '<*{}{}>'", type, body));
        }
        pos_ = close + 1;
        return node;
    }

    // "2024-05-01 12:00:00 +0000"; libplist counts from 2001-01-01 UTC.
    Result<Plist> parse_date(std::string_view body) {
        const std::string text(body);
        int year = 0, month = 0, day = 0, hour = 0, minute = 0, second = 0, zone_hours = 0, zone_minutes = 0;
        char sign = '+';
        int used = 0;
        // %n stores how many characters were consumed and is not counted in the return value. So 9
        // means every field matched, and used != size catches trailing text such as a second zone.
        const int fields = std::sscanf(text.c_str(), "%4d-%2d-%2d %2d:%2d:%2d %c%2d%2d%n", &year, &month, &day, &hour,
                                       &minute, &second, &sign, &zone_hours, &zone_minutes, &used);
        using namespace std::chrono;
        const year_month_day date{std::chrono::year(year), std::chrono::month(static_cast<unsigned>(month)),
                                  std::chrono::day(static_cast<unsigned>(day))};
        // year_month_day::ok() rejects dates such as 2023-02-30. A second of 60 is allowed.
        if (fields != 9 || static_cast<std::size_t>(used) != text.size() || !date.ok() ||
            (sign != '+' && sign != '-') || hour > 23 || minute > 59 || second > 60)
            return fail_here(fmt::format("invalid date '{}'", body));
        // The offset is subtracted to reach UTC, so "2001-01-01 01:00:00 +0100" gives 3600 - 3600
        // = 0 seconds.
        const std::int64_t zone = (sign == '-' ? -1 : 1) * (zone_hours * 3600LL + zone_minutes * 60LL);
        const auto since_2001 = sys_days(date) - sys_days(2001y / January / 1);
        const std::int64_t seconds = duration_cast<std::chrono::seconds>(since_2001).count() + hour * 3600LL +
                                     minute * 60LL + second - zone;
        // Kept to the int32 range the value is cast to, which is about 68 years on either side of
        // 2001.
        if (seconds < std::numeric_limits<std::int32_t>::min() || seconds > std::numeric_limits<std::int32_t>::max())
            return fail_here(fmt::format("date out of range '{}'", body));
        return Plist(plist_new_date(static_cast<std::int32_t>(seconds), 0));
    }

    template <class T>
    static bool parse_whole(std::string_view text, T& out) {
        // from_chars does not take a leading '+', so one is dropped first. The whole text must
        // then be consumed, so "12x" and "" fail, as does a value out of range for T.
        if (!text.empty() && text.front() == '+') text.remove_prefix(1);
        const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), out);
        return !text.empty() && ec == std::errc() && end == text.data() + text.size();
    }

    // White space and both comment forms.
    Result<void> skip_space() {
        while (!at_end()) {
            if (is_space(peek())) {
                ++pos_;
            } else if (text_.substr(pos_, 2) == "//") {
                const std::size_t end = text_.find('\n', pos_);
                pos_ = end == std::string_view::npos ? text_.size() : end + 1;
            } else if (text_.substr(pos_, 2) == "/*") {
                const std::size_t end = text_.find("*/", pos_ + 2);
                if (end == std::string_view::npos) return fail_here("unterminated comment");
                pos_ = end + 2;
            } else {
                break;
            }
        }
        return {};
    }

    Result<void> expect(char wanted) {
        if (auto ok = skip_space(); !ok) return ok;
        if (at_end()) return fail_here(fmt::format("expected '{}' but the property list ended", wanted));
        if (peek() != wanted) return fail_here(fmt::format("expected '{}' but found '{}'", wanted, peek()));
        ++pos_;
        return {};
    }

    std::unexpected<Error> fail_here(std::string what) const {
        std::size_t line = 1;
        std::size_t column = 1;
        for (std::size_t i = 0; i < pos_ && i < text_.size(); ++i) {
            if (text_[i] == '\n') {
                ++line;
                column = 1;
            } else {
                ++column;
            }
        }
        return fail(fmt::format("{} at line {}, column {}", what, line, column));
    }

    static bool is_space(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f' || c == '\v'; }

    static bool is_unquoted_char(char c) {
        return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_' || c == '$' ||
               c == '/' || c == ':' || c == '.' || c == '-';
    }

    static int hex_value(char c) {
        if (c >= '0' && c <= '9') return c - '0';
        if (c >= 'a' && c <= 'f') return c - 'a' + 10;
        if (c >= 'A' && c <= 'F') return c - 'A' + 10;
        return -1;
    }

    bool at_end() const { return pos_ >= text_.size(); }
    char peek() const { return text_[pos_]; }

    std::string_view text_;
    std::size_t pos_ = 0;
};

bool starts_with_any(std::string_view text, std::initializer_list<std::string_view> prefixes) {
    for (auto prefix : prefixes)
        if (text.starts_with(prefix)) return true;
    return false;
}

// Drops a UTF-8 byte order mark.
std::string_view without_bom(std::string_view text) {
    if (text.starts_with("\xEF\xBB\xBF")) text.remove_prefix(3);
    return text;
}

// Returns an empty view when the text is all space, which then matches no prefix and reaches the
// text parser as "no value".
std::string_view after_leading_space(std::string_view text) {
    const std::size_t first = text.find_first_not_of(" \t\r\n");
    return first == std::string_view::npos ? std::string_view{} : text.substr(first);
}

}  // namespace

// Tells the three forms apart by content and parses with the matching reader.
Result<Plist> parse_property_list(std::string_view bytes) {
    // The libplist readers take a uint32_t length, so larger input is refused before the cast.
    if (bytes.size() > std::numeric_limits<std::uint32_t>::max()) return fail("property list too large");
    plist_t root = nullptr;
    // The binary test looks at the raw bytes, with no BOM or space skipped. The nesting check must
    // pass before libplist sees them.
    if (bytes.starts_with("bplist")) {
        if (auto ok = check_binary_nesting(bytes); !ok) return std::unexpected(ok.error());
        plist_from_bin(bytes.data(), static_cast<std::uint32_t>(bytes.size()), &root);
        if (!root) return fail("invalid binary property list");
        return Plist(root);
    }
    const std::string_view text = without_bom(bytes);
    const std::string_view start = after_leading_space(text);
    if (starts_with_any(start, {"<?xml", "<!DOCTYPE", "<plist"})) {
        if (auto ok = check_xml_nesting(start); !ok) return std::unexpected(ok.error());
        // The XML reader gets the text from its first non-space character, so the prolog test and
        // the reader see the same start.
        plist_from_xml(start.data(), static_cast<std::uint32_t>(start.size()), &root);
        if (!root) return fail("invalid XML property list");
        return Plist(root);
    }
    // The whole text, so error positions count the leading lines too.
    return TextPlistParser(text).parse_document();
}

}  // namespace trelvo::platform
