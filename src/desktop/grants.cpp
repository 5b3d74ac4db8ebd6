/*
 * Turns granted permission names into access-table entries. A Resolver expands one name, recursing
 * through default and named sets, into the concrete permissions it stands for, each paired with
 * its manifest. resolve_grants then files one GrantRecord per command of each such permission
 * under the allowed or denied map, keyed by the command's full plugin name. Scope ids come from
 * one counter that runs across all capabilities, so no two scopes in the table share an id.
 */
#include "desktop/grants.hpp"

#include <algorithm>
#include <set>

namespace trelvo::desktop {
namespace {

struct Resolved {
    const Manifest* manifest;
    const Permission* permission;
};

// active_ holds the names on the current recursion path. It catches a set that reaches itself, but
// a permission reached twice through different sets is added to the output twice.
class Resolver {
public:
    explicit Resolver(const std::vector<Manifest>& catalogue) : catalogue_(catalogue) {}

    Result<std::vector<Resolved>> expand(const std::string& id) {
        std::vector<Resolved> out;
        if (auto r = expand_into(id, out); !r) return std::unexpected(r.error());
        return out;
    }

private:
    const Manifest* manifest(std::string_view name) const {
        for (const auto& m : catalogue_) {
            if (m.name == name) return &m;
        }
        return nullptr;
    }

    Result<void> expand_into(const std::string& id, std::vector<Resolved>& out) {
        // Splits at the last colon, so "core:window:allow-hide" names manifest "core:window" and
        // entry "allow-hide".
        auto colon = id.rfind(':');
        if (colon == std::string::npos) return fail("permission " + id + " names no manifest");
        const Manifest* m = manifest(std::string_view(id).substr(0, colon));
        if (m == nullptr) return fail("permission " + id + ": unknown manifest");
        std::string name = id.substr(colon + 1);

        if (!active_.insert(id).second) return fail("permission set " + id + " includes itself");
        // Every path below ends through done(), so the name leaves active_ whether expansion
        // succeeded or failed, and a sibling set may include it again.
        auto done = [&] { active_.erase(id); };

        auto expand_list = [&](const std::vector<std::string>& entries) -> Result<void> {
            for (const auto& e : entries) {
                // An entry without a colon is local to this manifest: inside "fs",
                // "allow-read-file" becomes "fs:allow-read-file".
                std::string full = e.find(':') == std::string::npos ? m->name + ":" + e : e;
                if (auto r = expand_into(full, out); !r) return r;
            }
            return {};
        };

        // This error stands unless a branch matches. "default" is tested before permissions and
        // sets, so it always means the default set.
        Result<void> result = fail("permission " + id + " not found");
        if (name == "default") {
            result = expand_list(m->default_set);
        } else if (auto p = std::ranges::find(m->permissions, name, &Permission::name); p != m->permissions.end()) {
            out.push_back({m, &*p});
            result = {};
        } else if (auto s = std::ranges::find(m->sets, name, &PermissionSet::name); s != m->sets.end()) {
            result = expand_list(s->permissions);
        }
        done();
        return result;
    }

    const std::vector<Manifest>& catalogue_;
    std::set<std::string> active_;
};

std::string full_name(const Manifest& m, const std::string& command) { return "plugin:" + m.plugin + "|" + command; }

// Copies where the capability applies; scope stays unset for the caller to fill in.
GrantRecord record_of(const Capability& c) {
    GrantRecord g;
    g.local = c.local;
    g.remote_urls = c.remote_urls;
    g.windows = c.windows;
    g.webviews = c.webviews;
    return g;
}

}  // namespace

std::vector<Permission> command_permissions(const std::vector<std::string>& commands) {
    std::vector<Permission> out;
    for (const auto& c : commands) {
        std::string dashed = c;
        // Only the permission's name is dashed; the command it covers keeps its underscores.
        std::ranges::replace(dashed, '_', '-');
        out.push_back(Permission{"allow-" + dashed, {c}, false, std::nullopt});
        out.push_back(Permission{"deny-" + dashed, {c}, true, std::nullopt});
    }
    return out;
}

Result<AccessTable> resolve_grants(const std::vector<Manifest>& catalogue,
                                   const std::vector<Capability>& capabilities) {
    AccessTable table;
    Resolver resolver(catalogue);
    // Ids start at 1 and keep counting across every capability.
    uint32_t next_scope = 1;
    for (const auto& cap : capabilities) {
        for (const auto& granted : cap.permissions) {
            auto resolved = resolver.expand(granted.id);
            if (!resolved) return fail("capability " + cap.identifier + ": cannot resolve grants", resolved.error());

            std::optional<uint32_t> scope_id;
            // An inline scope gets one id shared by every permission the grant expands to. It is
            // stored even when the grant expands to nothing.
            if (granted.scope) {
                scope_id = next_scope++;
                table.scopes[*scope_id] = *granted.scope;
            }
            for (const auto& [manifest, permission] : resolved.value()) {
                GrantRecord record = record_of(cap);
                // Without an inline scope, a permission's own scope gets a fresh id each time it
                // is resolved. Example: grant A with an inline scope takes 1; grant B, expanding
                // to two scoped permissions, takes 2 and 3.
                if (permission->scope && !granted.scope) {
                    uint32_t id = next_scope++;
                    table.scopes[id] = *permission->scope;
                    record.scope = id;
                }
                // An inline scope replaces whatever scope the permission carries.
                if (scope_id) record.scope = scope_id;
                auto& target = permission->deny ? table.denied : table.allowed;
                // Keys join plugin and command: plugin "window" with command "hide" gives
                // "plugin:window|hide". Records accumulate, one per grant and command.
                for (const auto& command : permission->commands) target[full_name(*manifest, command)].push_back(record);
            }
        }
    }
    return table;
}

}  // namespace trelvo::desktop
