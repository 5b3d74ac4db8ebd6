/*
 * Turns the bounds of page_limits.hpp into checks that return either nothing or a worded error.
 * Each check takes its current counts from the caller and keeps no state of its own. Count checks
 * compare what already exists, before the new item is added. Byte checks add the new amount to
 * what is held and allow reaching the bound exactly.
 */
#include "desktop/page_limits.hpp"

#include <fmt/format.h>

namespace trelvo::desktop {

std::string size_text(std::size_t bytes) {
    // Only exact multiples get a unit: 1048576 gives "1 MiB", 1572864 gives "1536 KiB", and 1000
    // and 0 stay in bytes.
    if (bytes >= kMiB && bytes % kMiB == 0) return fmt::format("{} MiB", bytes / kMiB);
    if (bytes >= kKiB && bytes % kKiB == 0) return fmt::format("{} KiB", bytes / kKiB);
    return fmt::format("{} bytes", bytes);
}

std::size_t argument_limit(std::string_view command) {
    // Only these two image commands get the larger bound: 6 MiB / 3 * 4 + 64 KiB = 8454144 bytes,
    // printed as "8256 KiB". Every other command gets 1 MiB.
    if (command == "plugin:image|from_bytes" || command == "plugin:image|new") return kMaxImageArgumentBytes;
    return kMaxArgumentBytes;
}

Result<void> check_call_size(std::string_view command, std::size_t name_bytes, std::size_t argument_bytes) {
    // The name is checked first, so a call with both parts too long reports only the name. Its
    // bound prints as a plain number.
    if (name_bytes > kMaxCommandNameBytes) {
        return fail(fmt::format("the command name is too long: {} bytes, at most {}", name_bytes, kMaxCommandNameBytes));
    }
    const std::size_t limit = argument_limit(command);
    if (argument_bytes > limit) {
        return fail(fmt::format("the arguments of {} are too large: {} bytes, at most {}", command, argument_bytes,
                                size_text(limit)));
    }
    return {};
}

Result<void> check_event_payload(std::string_view event, std::size_t bytes) {
    if (bytes <= kMaxEventPayloadBytes) return {};
    return fail(fmt::format("the payload of event {} is too large: {} bytes, at most {}", event, bytes,
                            size_text(kMaxEventPayloadBytes)));
}

Result<void> check_waiting_calls(std::size_t waiting) {
    // `waiting` counts calls already waiting: 127 lets a 128th in, while 128 refuses it.
    if (waiting < kMaxWaitingCalls) return {};
    return fail(fmt::format("too many calls are waiting for an answer: {} already; try again later", waiting));
}

Result<void> check_waiting_bytes(std::size_t held, std::size_t more) {
    // The bound is inclusive: held + more may reach 32 MiB exactly.
    if (held + more <= kMaxWaitingBytes) return {};
    return fail(fmt::format("too much data waits for an answer: this window's calls hold {} bytes and this one "
                            "needs {}, at most {}; try again later",
                            held, more, size_text(kMaxWaitingBytes)));
}

Result<void> check_listener_room(std::size_t listeners) {
    // With 32 listeners already present, the 33rd is refused; trays follow the same pattern at 16.
    if (listeners < kMaxPageListeners) return {};
    return fail(fmt::format("too many event listeners: this page has {} already, at most {}", listeners,
                            kMaxPageListeners));
}

Result<void> check_tray_room(std::size_t trays) {
    if (trays < kMaxTrayIcons) return {};
    return fail(fmt::format("too many tray icons: {} exist already, at most {}", trays, kMaxTrayIcons));
}

Result<void> check_image_size(int64_t width, int64_t height) {
    // Both sides must lie in 1..1024. So 1024x1024 passes, while 0x44 (empty) and 1025x1 fail with
    // the same message.
    if (width >= 1 && height >= 1 && width <= kMaxImageSide && height <= kMaxImageSide) return {};
    return fail(fmt::format("the image is too large or empty: {}x{} pixels, at most {}x{}", width, height,
                            kMaxImageSide, kMaxImageSide));
}

Result<void> check_image_room(std::size_t images, std::size_t bytes, std::size_t more_bytes) {
    // The count is checked before the bytes, so a page at 64 images hears about the count even
    // when its bytes are over too.
    if (images >= kMaxLiveImages) {
        return fail(fmt::format("too many images: this page holds {} already, at most {}; close some first", images,
                                kMaxLiveImages));
    }
    // Example: 30 MiB held plus a 1024x1024 image needing 4 MiB makes 34 MiB, over the 32 MiB
    // bound.
    if (bytes + more_bytes > kMaxLiveImageBytes) {
        return fail(fmt::format("too much image data: this page holds {} bytes of images and the next needs {}, "
                                "at most {} in all; close some first",
                                bytes, more_bytes, size_text(kMaxLiveImageBytes)));
    }
    return {};
}

}  // namespace trelvo::desktop
