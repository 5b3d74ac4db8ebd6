/*
 * Decides which files a command may read and reads them. A scope is built once from allow and deny
 * entries, each turned into an absolute folder that matches either one exact path or everything
 * strictly below it. A path is allowed when some allow folder holds it and no deny folder does.
 * read_file checks the canonical path before opening and checks again on the opened descriptor. It
 * then enforces a byte limit while reading.
 */
#include "desktop/file_scope.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <string_view>

#include "platform/fd.hpp"

namespace trelvo::desktop {
namespace fs = std::filesystem;
namespace {

constexpr std::string_view kResource = "$RESOURCE";

// A path that does not exist cannot be canonicalized. Its lexically normalized form still lets the
// rule match by text.
fs::path canonical_or_normal(const fs::path& path) {
    std::error_code ec;
    auto canonical = fs::canonical(path, ec);
    return ec ? path.lexically_normal() : canonical;
}

std::string errno_text(int err) { return std::strerror(err); }

}  // namespace

FileScope::FileScope(const std::vector<const CommandScope*>& scopes, const fs::path& resource_dir) {
    for (const auto* scope : scopes) {
        for (const auto& e : scope->allow) add(e.path, resource_dir, false);
        for (const auto& e : scope->deny) add(e.path, resource_dir, true);
    }
}

FileScope::FileScope(std::vector<fs::path> allow, std::vector<fs::path> deny) {
    // No resource folder is given here, so "$RESOURCE" entries can never become absolute and are
    // dropped.
    for (auto& p : allow) add(p.string(), {}, false);
    for (auto& p : deny) add(p.string(), {}, true);
}

void FileScope::add(const std::string& entry, const fs::path& resource_dir, bool deny) {
    auto folder = folder_of(entry, resource_dir);
    if (!deny) {
        // An allow entry that names no usable folder is skipped, so it grants nothing.
        if (folder) allow_.push_back(std::move(*folder));
        return;
    }
    // A denial that names no folder denies everything rather than nothing.
    deny_.push_back(folder ? std::move(*folder) : Folder{"/", true});
}

std::optional<FileScope::Folder> FileScope::folder_of(std::string entry, const fs::path& resource_dir) {
    if (entry == kResource || entry.starts_with(std::string(kResource) + "/")) {
        if (!resource_dir.is_absolute()) return std::nullopt;
        entry = resource_dir.string() + entry.substr(kResource.size());
    }
    bool recursive = false;
    if (entry.ends_with("/**")) {
        entry.resize(entry.size() - 3);
        if (entry.empty()) entry = "/";
        recursive = true;
    }
    // Relative entries give no folder. For a denial, that widens to everything.
    if (!fs::path(entry).is_absolute()) return std::nullopt;
    return Folder{canonical_or_normal(entry), recursive};
}

bool FileScope::inside(const Folder& folder, const fs::path& canonical) {
    // A non-recursive entry matches only that exact path, for example a single file.
    if (!folder.recursive) return canonical == folder.path;
    // For the folder "/data/icons": "/data/icons/a.png" matches. "/data/icons-old/x" differs at
    // the component "icons", and "/data/icons" itself leaves no component below, so neither
    // matches.
    auto [f, c] = std::ranges::mismatch(folder.path, canonical);
    // Component by component, and strictly below: "icons-old" is not "icons".
    return f == folder.path.end() && c != canonical.end();
}

bool FileScope::allows(const fs::path& canonical) const {
    auto in = [&](const Folder& f) { return inside(f, canonical); };
    // With no allow folders, nothing is allowed. A denial always wins over an allowance.
    return std::ranges::any_of(allow_, in) && std::ranges::none_of(deny_, in);
}

Result<std::string> FileScope::read_file(const fs::path& path, std::size_t max_bytes) const {
    if (!path.is_absolute()) return fail("path must be absolute: " + path.string());
    std::error_code ec;
    // Canonicalizing resolves symlinks and "..", so the scope check sees the real location. It
    // fails for a missing file.
    auto canonical = fs::canonical(path, ec);
    if (ec) return fail("cannot read " + path.string() + ": " + ec.message());
    if (!allows(canonical)) return fail("forbidden path: " + path.string());

    // Non-blocking, so a FIFO cannot stall the caller; no symlink at the end.
    const platform::UniqueFd file(::open(canonical.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY | O_NOFOLLOW));
    if (!file) return fail("cannot open " + path.string() + ": " + errno_text(errno));
    // The file at the canonical path can change between the check and the open. So the path the
    // descriptor actually refers to is checked against the scope again.
    auto opened = platform::opened_path(file.get());
    if (!opened) return std::unexpected(opened.error());
    if (!allows(*opened)) return fail("forbidden path: " + path.string());

    struct stat info{};
    if (::fstat(file.get(), &info) != 0) return fail("cannot stat " + path.string() + ": " + errno_text(errno));
    // Directories, devices and FIFOs are refused before any read.
    if (!S_ISREG(info.st_mode)) return fail("not a regular file: " + path.string());
    if (static_cast<std::size_t>(info.st_size) > max_bytes) {
        return fail("file too large: " + path.string() + " (" + std::to_string(info.st_size) + " bytes, at most " +
                    std::to_string(max_bytes) + ")");
    }

    std::string out;
    char buffer[65536];
    for (;;) {
        ssize_t n = ::read(file.get(), buffer, sizeof buffer);
        // A read interrupted by a signal is retried, not reported.
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) return fail("cannot read " + path.string() + ": " + errno_text(errno));
        if (n == 0) break;
        out.append(buffer, static_cast<std::size_t>(n));
        // The file can grow after fstat, so the limit is checked again as bytes arrive.
        if (out.size() > max_bytes) return fail("file too large: " + path.string());
    }
    return out;
}

}  // namespace trelvo::desktop
