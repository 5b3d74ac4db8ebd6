#pragma once
// Reads a property list in any of its three encodings (binary, XML and the
// old text form), told apart by content. Binary and XML go to libplist; the
// old text form, which libplist 2.2 cannot read, to a small parser of ours that
// builds the same nodes, so callers read all three alike.

#include <plist/plist.h>

#include <memory>
#include <string_view>

#include "base/error.hpp"

namespace trelvo::platform {

struct PlistFree {
    void operator()(plist_t node) const { plist_free(node); }
};
using Plist = std::unique_ptr<void, PlistFree>;

// Fails with the reader's message (for the text form with line and column).
Result<Plist> parse_property_list(std::string_view bytes);

}  // namespace trelvo::platform
