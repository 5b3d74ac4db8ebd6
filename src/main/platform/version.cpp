/*
 * Recognises the version switches, prints the version line to standard output and exits with
 * status 0.
 */
#include "main/platform/version.hpp"

#include <cstdio>
#include <cstdlib>

#include "base/version.hpp"

namespace trelvo::platform::version {

bool is_version_switch(std::string_view first_argument) {
    // The match is exact, so "-V" or "--version=x" is not a switch.
    return first_argument == "-v" || first_argument == "version" || first_argument == "--version";
}

void try_version_print() {
    std::fputs("Agent tray version: ", stdout);
    std::fwrite(kVersion.data(), 1, kVersion.size(), stdout);
    std::fputc('\n', stdout);
    std::fflush(stdout);
    std::exit(0);
}

}  // namespace trelvo::platform::version
