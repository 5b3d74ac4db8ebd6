/*
 * Decides whether a page call may use a framework command. check first looks for a matching deny
 * grant, then requires at least one matching allow grant, and collects the scopes that the
 * matching allow grants name. A grant matches when both its origin rule and one of its window or
 * web-view label patterns match.
 */
#include "desktop/access_table.hpp"

#include <algorithm>

namespace trelvo::desktop {
namespace {

bool origin_matches(const GrantRecord& grant, const CallAccess& access) {
    // Local grants match only local calls. Remote grants never match local calls, and match a
    // remote call when any URL pattern globs its origin.
    if (grant.local) return access.local;
    if (access.local) return false;
    return std::ranges::any_of(grant.remote_urls,
                               [&](const std::string& url) { return glob_match(url, access.origin); });
}

bool label_matches(const GrantRecord& grant, const CallAccess& access) {
    auto matches = [&](const std::string& pattern) { return glob_match(pattern, access.window_label); };
    // A grant with no window and no web-view patterns never matches.
    return std::ranges::any_of(grant.windows, matches) || std::ranges::any_of(grant.webviews, matches);
}

const std::vector<GrantRecord>* grants_of(const std::map<std::string, std::vector<GrantRecord>>& table,
                                          std::string_view command) {
    auto it = table.find(std::string(command));
    return it == table.end() ? nullptr : &it->second;
}

}  // namespace

std::string not_allowed_text(std::string_view command) {
    return "Command " + std::string(command) + " not allowed by ACL";
}

bool glob_match(std::string_view pattern, std::string_view text) {
    // Iterative matcher with one back-tracking point for the last "*".
    std::size_t p = 0, t = 0, star = std::string_view::npos, mark = 0;
    while (t < text.size()) {
        if (p < pattern.size() && (pattern[p] == '?' || pattern[p] == text[t])) {
            ++p;
            ++t;
        } else if (p < pattern.size() && pattern[p] == '*') {
            star = p++;
            mark = t;
        } else if (star != std::string_view::npos) {
            // Backtracks so that the last star takes one more text character. For "a*c" against
            // "abc", 'c' fails against 'b', the star takes "b", and then 'c' matches.
            p = star + 1;
            t = ++mark;
        } else {
            return false;
        }
    }
    while (p < pattern.size() && pattern[p] == '*') ++p;
    return p == pattern.size();
}

Result<std::vector<const CommandScope*>> AccessTable::check(std::string_view command,
                                                            const CallAccess& access) const {
    auto counts = [&](const GrantRecord& g) { return origin_matches(g, access) && label_matches(g, access); };
    // A matching deny refuses the call whatever the allow grants say.
    if (const auto* deny = grants_of(denied, command); deny && std::ranges::any_of(*deny, counts)) {
        return fail(not_allowed_text(command));
    }
    const auto* allow = grants_of(allowed, command);
    if (allow == nullptr) return fail(not_allowed_text(command));

    bool any = false;
    std::vector<const CommandScope*> granted;
    for (const auto& g : *allow) {
        if (!counts(g)) continue;
        any = true;
        // A matching grant without a scope still permits the call but adds no scope; a scope id
        // that is not in scopes also adds nothing.
        if (!g.scope) continue;
        if (auto s = scopes.find(*g.scope); s != scopes.end()) granted.push_back(&s->second);
    }
    if (!any) return fail(not_allowed_text(command));
    return granted;
}

}  // namespace trelvo::desktop
