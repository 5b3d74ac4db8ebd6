#pragma once
// Which framework commands the page may call, resolved from the grants when
// the application context is made. The program's own commands never come here.

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/error.hpp"
#include "desktop/command.hpp"

namespace trelvo::desktop {

struct ScopeEntry {
    std::string path;  // may begin with "$RESOURCE"; "/**" at the end matches everything below
    bool operator==(const ScopeEntry&) const = default;
};

struct CommandScope {
    std::vector<ScopeEntry> allow;
    std::vector<ScopeEntry> deny;
    bool operator==(const CommandScope&) const = default;
};

// One grant of one command.
struct GrantRecord {
    bool local = true;                    // for the application's own page only
    std::vector<std::string> remote_urls; // URL patterns, when not local
    std::vector<std::string> windows;     // window label patterns ("*" and "?" globs)
    std::vector<std::string> webviews;    // web-view label patterns
    std::optional<uint32_t> scope;        // command scope id
};

class AccessTable {
public:
    std::map<std::string, std::vector<GrantRecord>> allowed;  // full name -> grants
    std::map<std::string, std::vector<GrantRecord>> denied;
    std::map<uint32_t, CommandScope> scopes;

    // The scopes the call receives (empty when the grants carry none), or
    // "Command {} not allowed by ACL".
    Result<std::vector<const CommandScope*>> check(std::string_view command, const CallAccess& access) const;
};

// The text of a refusal.
std::string not_allowed_text(std::string_view command);

// "*" matches any run of characters, "?" any one.
bool glob_match(std::string_view pattern, std::string_view text);

}  // namespace trelvo::desktop
