#pragma once
// Checks made on a property list's bytes before libplist reads them. libplist
// walks and frees its trees by recursion and copies a binary list's shared
// values once per reference, so a hostile file could overflow the stack or
// exhaust memory; these checks bound both without building anything.

#include <cstddef>
#include <string_view>

#include "base/error.hpp"

namespace trelvo::platform {

// Far deeper than any real preferences file.
inline constexpr std::size_t kMaxPlistDepth = 256;
// Values a binary list may expand to once shared values are copied.
inline constexpr std::size_t kMaxPlistValues = std::size_t{1} << 20;

// Element nesting of an XML property list, counted the way libplist finds
// its tags. Text it cannot make sense of passes: libplist then rejects it.
Result<void> check_xml_nesting(std::string_view xml);

// Nesting, self-reference and expanded size of a binary property list
// ("bplist00"), walked without recursion. Fails on any structure it cannot
// follow safely.
Result<void> check_binary_nesting(std::string_view bytes);

}  // namespace trelvo::platform
