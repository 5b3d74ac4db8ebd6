#include "helpers/theme_detection.hpp"

#include <string>
#include <string_view>

#include "log/log.hpp"
#include "platform/process.hpp"

namespace trelvo::helpers::theme_detection {
namespace {

constexpr const char* kTarget = "trelvo_lib::helpers::theme_detection";

// Invalid sequences become U+FFFD, so whatever the tool prints can be logged.
std::string utf8_lossy(std::string_view bytes) {
    static constexpr std::string_view kReplacement = "\xEF\xBF\xBD";
    std::string out;
    size_t i = 0;
    while (i < bytes.size()) {
        auto c = static_cast<unsigned char>(bytes[i]);
        size_t len = c < 0x80 ? 1 : (c >> 5) == 0x6 ? 2 : (c >> 4) == 0xE ? 3 : (c >> 3) == 0x1E ? 4 : 0;
        bool ok = len != 0 && i + len <= bytes.size();
        uint32_t cp = len == 1 ? c : len == 2 ? (c & 0x1Fu) : len == 3 ? (c & 0x0Fu) : (c & 0x07u);
        for (size_t k = 1; ok && k < len; ++k) {
            auto cc = static_cast<unsigned char>(bytes[i + k]);
            ok = (cc >> 6) == 0x2;
            cp = (cp << 6) | (cc & 0x3Fu);
        }
        static constexpr uint32_t kMin[] = {0, 0, 0x80, 0x800, 0x10000};
        ok = ok && cp >= kMin[len] && cp <= 0x10FFFF && !(cp >= 0xD800 && cp <= 0xDFFF);
        if (ok) {
            out.append(bytes.substr(i, len));
            i += len;
        } else {
            out.append(kReplacement);
            i += 1;
        }
    }
    return out;
}

std::string_view trim(std::string_view text) {
    constexpr std::string_view kSpace = " \t\n\r\f\v";
    auto begin = text.find_first_not_of(kSpace);
    if (begin == std::string_view::npos) return {};
    auto end = text.find_last_not_of(kSpace);
    return text.substr(begin, end - begin + 1);
}

}  // namespace

bool is_dark_themed() {
    auto result = platform::run_process("defaults", {"read", "-g", "AppleInterfaceStyle"});
    if (!result) {
        TLOG_ERROR(kTarget, "Failed to execute defaults command: {}", result.error().display());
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

}  // namespace trelvo::helpers::theme_detection
