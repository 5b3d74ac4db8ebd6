#include "helpers/theme_detection.hpp"

#include <chrono>
#include <cstdint>
#include <string>
#include <string_view>

#include "base/utf8.hpp"
#include "log/log.hpp"
#include "platform/process.hpp"

namespace trelvo::helpers {
namespace {

constexpr const char* kTarget = "trelvo_lib::helpers::theme_detection";

// The query runs on the event loop's thread: a tool that hangs may hold the
// window and every page call up for this long, no longer.
constexpr std::chrono::seconds kDefaultsTimeout{3};

std::string_view trim(std::string_view text) {
    constexpr std::string_view kSpace = " \t\n\r\f\v";
    auto begin = text.find_first_not_of(kSpace);
    if (begin == std::string_view::npos) return {};
    auto end = text.find_last_not_of(kSpace);
    return text.substr(begin, end - begin + 1);
}

}  // namespace

bool is_dark_themed() {
    platform::ProcessOptions options;
    options.timeout = kDefaultsTimeout;
    auto result = platform::run_process("defaults", {"read", "-g", "AppleInterfaceStyle"}, options);
    if (!result) {
        TLOG_ERROR(kTarget, "Failed to execute defaults command: {}", result.error().display());
        return false;
    }
    if (result->timed_out) {
        TLOG_ERROR(kTarget, "Failed to execute defaults command: no answer within {} s, the command was ended",
                   kDefaultsTimeout.count());
        return false;
    }
    // Light appearance: the setting is absent and the tool says so with a failure status.
    if (!result->success()) return false;

    std::string text = utf8_lossy(result->out);
    std::string_view value = trim(text);
    if (value == "Dark") return true;
    TLOG_ERROR(kTarget, "Unexpected AppleInterfaceStyle value: {}", value);
    return false;
}

}  // namespace trelvo::helpers
