/*
 * Reads the effective user's entry from the system user database with getpwuid_r and derives the
 * login name, the full name and the home directory from it. Each public look-up reads the entry
 * afresh, and nothing is cached. home_dir prefers a non-empty HOME and consults the database only
 * after that. It turns any database failure into nullopt rather than an error. Both names must be
 * valid UTF-8 or the look-up fails.
 */
#include "platform/user.hpp"

#include <pwd.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "base/utf8.hpp"

namespace trelvo::platform {
namespace {

// The strings in entry point into buffer, so the two travel together and the entry is usable only
// while this buffer lives.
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
        // ERANGE doubles the buffer up to 1 MiB. From 16384 bytes, six doublings reach 1048576,
        // after which a further ERANGE is returned as an error.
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
    // Without a comma, find gives npos and the whole field is kept.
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
