#include "platform/user.hpp"

#include <pwd.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <vector>

namespace trelvo::platform {
namespace {

struct PasswdEntry {
    passwd entry{};
    std::vector<char> buffer;
};

Result<PasswdEntry> effective_user_entry() {
    PasswdEntry out;
    long size = sysconf(_SC_GETPW_R_SIZE_MAX);
    out.buffer.resize(size > 0 ? static_cast<size_t>(size) : 16384);
    for (;;) {
        passwd* found = nullptr;
        int rc = getpwuid_r(geteuid(), &out.entry, out.buffer.data(), out.buffer.size(), &found);
        if (rc == ERANGE && out.buffer.size() < (1u << 20)) {
            out.buffer.resize(out.buffer.size() * 2);
            continue;
        }
        if (rc != 0) return fail(std::string("cannot read the user database: ") + std::strerror(rc));
        if (found == nullptr) return fail("no user database entry for uid " + std::to_string(geteuid()));
        return out;
    }
}

}  // namespace

std::optional<std::string> env(const char* name) {
    const char* value = std::getenv(name);
    if (value == nullptr) return std::nullopt;
    return std::string(value);
}

bool is_valid_utf8(std::string_view text) {
    size_t i = 0;
    while (i < text.size()) {
        auto c = static_cast<unsigned char>(text[i]);
        size_t len = c < 0x80 ? 1 : (c >> 5) == 0x6 ? 2 : (c >> 4) == 0xE ? 3 : (c >> 3) == 0x1E ? 4 : 0;
        if (len == 0 || i + len > text.size()) return false;
        uint32_t cp = len == 1 ? c : len == 2 ? (c & 0x1F) : len == 3 ? (c & 0x0F) : (c & 0x07);
        for (size_t k = 1; k < len; ++k) {
            auto cc = static_cast<unsigned char>(text[i + k]);
            if ((cc >> 6) != 0x2) return false;
            cp = (cp << 6) | (cc & 0x3F);
        }
        static constexpr uint32_t min_for_len[] = {0, 0, 0x80, 0x800, 0x10000};
        if (cp < min_for_len[len] || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) return false;
        i += len;
    }
    return true;
}

Result<std::string> login_name() {
    auto entry = effective_user_entry();
    if (!entry) return std::unexpected(entry.error());
    const char* name = entry->entry.pw_name;
    if (name == nullptr || *name == '\0') return fail("the user database entry has no login name");
    std::string out(name);
    if (!is_valid_utf8(out)) return fail("the login name is not valid UTF-8");
    return out;
}

Result<std::string> full_name() {
    auto entry = effective_user_entry();
    if (!entry) return std::unexpected(entry.error());
    const char* gecos = entry->entry.pw_gecos;
    std::string field = gecos ? gecos : "";
    std::string name = field.substr(0, field.find(','));
    if (name.empty()) return fail("the user database entry has no full name");
    if (!is_valid_utf8(name)) return fail("the full name is not valid UTF-8");
    return name;
}

std::optional<std::filesystem::path> home_dir() {
    if (auto home = env("HOME"); home && !home->empty()) return std::filesystem::path(*home);
    auto entry = effective_user_entry();
    if (!entry || entry->entry.pw_dir == nullptr || *entry->entry.pw_dir == '\0') return std::nullopt;
    return std::filesystem::path(entry->entry.pw_dir);
}

}  // namespace trelvo::platform
