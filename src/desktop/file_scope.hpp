#pragma once
// The file-read plug-in's scope: a path is read only when, made canonical
// (symlinks and ".." resolved), it lies below an allowed folder and below no
// denied one. The file is opened first and the opened file's own path is
// checked, so a path swapped for a symlink between check and read gains nothing.

#include <cstddef>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "base/error.hpp"
#include "desktop/access_table.hpp"

namespace trelvo::desktop {

class FileScope {
public:
    // Entries as the grants give them; "$RESOURCE" becomes `resource_dir`.
    FileScope(const std::vector<const CommandScope*>& scopes, const std::filesystem::path& resource_dir);
    FileScope(std::vector<std::filesystem::path> allow, std::vector<std::filesystem::path> deny);

    // True when the canonical path lies inside the scope.
    bool allows(const std::filesystem::path& canonical) const;

    // Reads the whole file if the scope allows it and it is a regular file of
    // at most `max_bytes`.
    Result<std::string> read_file(const std::filesystem::path& path, std::size_t max_bytes) const;

    static constexpr std::size_t kDefaultMaxBytes = 16u << 20;

private:
    struct Folder {
        std::filesystem::path path;  // canonical when it exists
        bool recursive;
    };
    // None when the entry does not name an absolute folder (say "$RESOURCE"
    // with no resource folder known), which must not widen the scope.
    static std::optional<Folder> folder_of(std::string entry, const std::filesystem::path& resource_dir);
    void add(const std::string& entry, const std::filesystem::path& resource_dir, bool deny);
    static bool inside(const Folder& folder, const std::filesystem::path& canonical);
    std::vector<Folder> allow_;
    std::vector<Folder> deny_;
};

}  // namespace trelvo::desktop
