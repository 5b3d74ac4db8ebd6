// Package order: first-party first, then by name with the Unicode default
// lower-casing of the whole text (not ASCII only), compared byte by byte.

#include <unicode/locid.h>
#include <unicode/unistr.h>

#include "event/objects/filters.hpp"

namespace trelvo::event::objects {

namespace {

std::string lower_case(const std::string& text) {
    std::string out;
    // The root locale gives the language-neutral mapping (no Turkish dotless i).
    icu::UnicodeString::fromUTF8(text).toLower(icu::Locale::getRoot()).toUTF8String(out);
    return out;
}

}  // namespace

bool sort_packages(const PackageInfo& a, const PackageInfo& b) {
    if (a.is_first_party != b.is_first_party) return a.is_first_party;
    // std::string compares as unsigned bytes, so UTF-8 orders by code point.
    return lower_case(a.name) < lower_case(b.name);
}

}  // namespace trelvo::event::objects
