#pragma once
// Parsing JSON text that comes from the page, in time linear in the text.
// Containers nested deeper than a fixed limit are refused while parsing, so
// no later walk over the value (copying, writing it out) can run out of stack
// on a hostile text; so is a text of more values than a limit, whose tree
// would take many times the text's own size (an array of one-digit numbers:
// some 8 bytes of tree for every 2 of text). An object keeps its keys in the
// order of the text, a repeated key its first place and its last value; a
// large object is checked for repeats once, when it closes, so that no key
// is compared with all those before it. A text that does not parse is
// refused with the parser's own reason.

#include <nlohmann/json.hpp>

#include <cstddef>
#include <string_view>

#include "base/error.hpp"

namespace trelvo::desktop {

// Far more than any command or event of the page needs.
inline constexpr std::size_t kMaxJsonDepth = 256;
// Scalars, arrays and objects together: room for a megabyte as an array of bytes.
inline constexpr std::size_t kMaxJsonValues = std::size_t{1} << 20;

// Json is nlohmann::json or nlohmann::ordered_json.
template <class Json>
Result<Json> parse_bounded_json(std::string_view text, std::size_t max_depth = kMaxJsonDepth,
                                std::size_t max_values = kMaxJsonValues);

}  // namespace trelvo::desktop
