#pragma once
// Grants as written (a catalogue of permissions per manifest, and the
// application's capabilities) and their resolution into the access table the
// framework checks every page call against.
//
// A permission is named "<manifest>:<name>" ("core:window:allow-hide",
// "fs:allow-read-file"); "<manifest>:default" is the manifest's default set.
// Inside a manifest, set and default entries without a ":" are local names.

#include <optional>
#include <string>
#include <vector>

#include "base/error.hpp"
#include "desktop/access_table.hpp"

namespace trelvo::desktop {

struct Permission {
    std::string name;                   // e.g. "allow-hide"
    std::vector<std::string> commands;  // command names, e.g. "hide"
    bool deny = false;
    std::optional<CommandScope> scope;  // scope entries the permission carries
};

struct PermissionSet {
    std::string name;
    std::vector<std::string> permissions;
};

struct Manifest {
    std::string name;    // "core:window", "fs", "shell"
    std::string plugin;  // command prefix: "window" makes "plugin:window|<command>"
    std::vector<Permission> permissions;
    std::vector<PermissionSet> sets;
    std::vector<std::string> default_set;
};

struct CapabilityPermission {
    std::string id;                     // "core:default", "fs:allow-read-file"
    std::optional<CommandScope> scope;  // inline scope of this grant
};

struct Capability {
    std::string identifier;
    std::vector<std::string> windows;
    std::vector<std::string> webviews;
    bool local = true;
    std::vector<std::string> remote_urls;
    std::vector<CapabilityPermission> permissions;
};

// Expands every capability's permissions through the catalogue. Inline scopes
// become numbered command scopes (from 1) named only by the commands of their
// permission. Fails on a permission the catalogue lacks, or a set that
// includes itself.
Result<AccessTable> resolve_grants(const std::vector<Manifest>& catalogue, const std::vector<Capability>& capabilities);

// The "allow-"/"deny-" pair of permissions for each command ("set_focus"
// gives "allow-set-focus" and "deny-set-focus").
std::vector<Permission> command_permissions(const std::vector<std::string>& commands);

}  // namespace trelvo::desktop
