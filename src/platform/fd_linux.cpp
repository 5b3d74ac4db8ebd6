// Which file a descriptor refers to, read where Linux keeps it.

#include <string>
#include <system_error>

#include "platform/fd.hpp"

namespace trelvo::platform {

Result<std::filesystem::path> opened_path(int fd) {
    std::error_code ec;
    auto target = std::filesystem::read_symlink("/proc/self/fd/" + std::to_string(fd), ec);
    if (ec) return fail("cannot tell which file was opened: " + ec.message());
    return target;
}

}  // namespace trelvo::platform
