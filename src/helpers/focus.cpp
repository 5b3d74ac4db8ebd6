// Focus-mode detection from the Control Center preferences.

#include "helpers/focus.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <string>
#include <system_error>

#include <fmt/format.h>

#include "log/log.hpp"
#include "platform/fd.hpp"
#include "platform/property_list.hpp"
#include "platform/user.hpp"

namespace trelvo::helpers {

namespace {

constexpr const char* kTarget = "trelvo_lib::helpers::focus";
// The two keys flag_from_root looks for; a file that has both is rejected as ambiguous.
constexpr const char* kVisibleCcKey = "NSStatusItem VisibleCC FocusModes";
constexpr const char* kVisibleKey = "NSStatusItem Visible FocusModes";

using platform::Plist;

// Far above any real preferences file; a bound on what a hostile or broken
// file (a device, a huge file) can make us read.
constexpr off_t kMaxFileSize = 1024 * 1024;

Result<void> check_regular(const struct stat& status) {
    // Folders get their own message; anything else that is not a regular file, such as a FIFO or
    // device, is refused next.
    if (S_ISDIR(status.st_mode)) return fail("it is a folder");
    if (!S_ISREG(status.st_mode)) return fail("it is not a regular file");
    // Checked before reading, so an oversized file fails without being read; a 2 MiB file reports
    // 2097152 bytes against the limit of 1048576.
    if (status.st_size > kMaxFileSize)
        return fail(fmt::format("the file holds {} bytes, more than the limit of {}", status.st_size, kMaxFileSize));
    return {};
}

// Regular files only, opened without blocking (a FIFO or device at the path
// must not hold the caller up), and never more than the size limit.
Result<std::string> read_whole_file(const std::filesystem::path& path, const struct stat& status) {
    if (auto ok = check_regular(status); !ok) return std::unexpected(ok.error());
    // O_NONBLOCK keeps open from waiting on a FIFO, O_CLOEXEC keeps the descriptor out of child
    // processes, and O_NOCTTY stops a terminal from becoming the controlling one.
    const platform::UniqueFd fd(::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY));
    // errno is read at once, before any other call can change it.
    if (fd.get() < 0) return fail(std::system_category().message(errno));
    // The path may have been replaced since it was looked at.
    struct stat opened {};
    if (::fstat(fd.get(), &opened) != 0) return fail(std::system_category().message(errno));
    if (auto ok = check_regular(opened); !ok) return std::unexpected(ok.error());

    std::string bytes;
    char buffer[16384];
    for (;;) {
        const ssize_t got = ::read(fd.get(), buffer, sizeof buffer);
        // A read interrupted by a signal is retried rather than treated as a failure.
        if (got < 0 && errno == EINTR) continue;
        if (got < 0) return fail(std::system_category().message(errno));
        // A zero-byte read marks the end of the file.
        if (got == 0) break;
        bytes.append(buffer, static_cast<std::size_t>(got));
        // A file that grows while it is read.
        if (bytes.size() > static_cast<std::size_t>(kMaxFileSize))
            return fail(fmt::format("the file holds more than the limit of {} bytes", kMaxFileSize));
    }
    return bytes;
}

Result<bool> flag_from_root(plist_t root) {
    // Only a dictionary root can hold the keys.
    if (plist_get_node_type(root) != PLIST_DICT) return fail("Expected a dictionary in the plist");
    plist_t visible_cc = plist_dict_get_item(root, kVisibleCcKey);
    plist_t visible = plist_dict_get_item(root, kVisibleKey);
    plist_t chosen = nullptr;
    // Exactly one key must be present: both is an error and neither means focus mode off.
    if (visible_cc && visible) {
        return fail(
            "Both NSStatusItem VisibleCC Focus and NSStatusItem Visible FocusModes keys found in Control Center "
            "plist. This is unexpected.");
    } else if (visible_cc) {
        TLOG_INFO(kTarget,
                  "Only NSStatusItem VisibleCC Focus key found in Control Center plist. This is only expected on MacOS "
                  "Tahoe and above. Using it.");
        chosen = visible_cc;
    } else if (visible) {
        TLOG_INFO(kTarget, "Only NSStatusItem Visible FocusModes key found in Control Center plist. Using it.");
        chosen = visible;
    } else {
        TLOG_INFO(kTarget,
                  "Neither NSStatusItem VisibleCC Focus nor NSStatusItem Visible FocusModes keys found in Control "
                  "Center plist. Assuming Focus Mode is off.");
        // Missing keys are not an error; the answer is simply false.
        return false;
    }
    // A key that is present but not a boolean is an error, not a false.
    if (plist_get_node_type(chosen) != PLIST_BOOLEAN)
        return fail("Expected a boolean for NSStatusItem Visible FocusModes. This can happen when DnD is disabled.");
    std::uint8_t flag = 0;
    // libplist hands the boolean back as a byte; any non-zero value means focus mode is on.
    plist_get_bool_val(chosen, &flag);
    return flag != 0;
}

}  // namespace

Result<bool> focus_mode_from_plist(std::string_view bytes) {
    auto root = platform::parse_property_list(bytes);
    // The parse error is passed on as the cause behind this message.
    if (!root) return fail("Failed to parse plist data to a plist Value struct", root.error());
    return flag_from_root(root->get());
}

// Only the home folder is supplied here; every check lives in the overload below.
Result<bool> is_in_dnd_mode() { return is_in_dnd_mode(platform::home_dir()); }

Result<bool> is_in_dnd_mode(const std::optional<std::filesystem::path>& home) {
    if (!home) return fail("Could not determine home directory");
    // Example: home /Users/example gives
    // /Users/example/Library/Preferences/com.apple.controlcenter.plist.
    const auto path = *home / "Library" / "Preferences" / "com.apple.controlcenter.plist";
    struct stat status {};
    // stat follows symbolic links, and any stat failure is reported with this not-found message.
    if (::stat(path.c_str(), &status) != 0)
        return fail(fmt::format("Control Center plist file not found at {}", path.string()));
    // The stat result is passed on so the file type and size are checked before the file is
    // opened.
    auto bytes = read_whole_file(path, status);
    if (!bytes) return fail(fmt::format("Failed to read plist file at {}", path.string()), bytes.error());
    return focus_mode_from_plist(*bytes);
}

}  // namespace trelvo::helpers
