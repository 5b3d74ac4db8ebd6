#pragma once
// How much one page may make the native side hold or do. The page itself
// uses a small part of each bound; they are there so that a faulty or hostile
// page gets a clear error instead of the program's memory, threads or main
// thread. "Per page load": a reload of the page starts afresh.

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "base/error.hpp"

namespace trelvo::desktop {

inline constexpr std::size_t kKiB = 1024;
inline constexpr std::size_t kMiB = 1024 * kKiB;

// Largest file the file-read plug-in hands to the page: a custom tray logo,
// whose PNG is some 4.2 MB at most for the largest image a page may decode
// (1024 x 1024 pixels of four bytes that do not compress).
inline constexpr std::size_t kMaxReadBytes = 6 * kMiB;

// One call, checked before its arguments are parsed. The commands that carry
// image bytes get room for the largest file read, in Base64, with the rest of
// the call; every other command's arguments are a few hundred bytes, a
// console line of the page some kilobytes.
inline constexpr std::size_t kMaxCommandNameBytes = 256;
inline constexpr std::size_t kMaxArgumentBytes = 1 * kMiB;
inline constexpr std::size_t kMaxImageArgumentBytes = kMaxReadBytes / 3 * 4 + 64 * kKiB;
// A call longer than this never leaves the page.
inline constexpr std::size_t kMaxChannelMessageChars = kMaxImageArgumentBytes + 64 * kKiB;
// The web channel reads each of its messages whole on the main thread
// before the program sees it, so a call goes over it in pieces of at most
// this many characters; the page's bridge, in a script world of its own out
// of the page scripts' reach, sends a piece only while fewer than these many
// messages, and characters of them, wait for the main thread to take them.
inline constexpr std::size_t kChannelPieceChars = 256 * kKiB;
inline constexpr std::size_t kMaxCallsOnTheirWay = 256;
inline constexpr std::size_t kMaxCharsOnTheirWay = 2 * kMiB;
// Calls the page's scripts have handed to the bridge's world that wait there
// for their turn: the page's own bridge hands over a few dozen at a time;
// past these the bridge refuses the call.
inline constexpr std::size_t kMaxCallsHeldInPage = 1024;
inline constexpr std::size_t kMaxCharsHeldInPage = 64 * kMiB;
// Arguments longer than this (a call that carries an image) are parsed on a
// worker, so that no text the page may send holds the main thread. The
// program's own commands, which parse theirs on the main thread, take a few
// values each (resize_window three): their parse stops at this many.
inline constexpr std::size_t kMaxArgumentBytesParsedOnMain = 64 * kKiB;
inline constexpr std::size_t kMaxOwnCommandValues = 1024;

// The payload of an event the page emits: it is copied to every listener.
inline constexpr std::size_t kMaxEventPayloadBytes = 64 * kKiB;

// Calls of one window that wait for their answer (on a worker, or for the
// main thread), whichever of its page loads made them: the page has a few
// dozen at most, while its tray animation loads. And the bytes they hold
// meanwhile: their arguments until they ran, the answers owed to them (a
// file read, an image's pixels) until delivered. The page's largest needs:
// its two custom logos read at once, then decoded.
inline constexpr std::size_t kMaxWaitingCalls = 128;
inline constexpr std::size_t kMaxWaitingBytes = 32 * kMiB;

// Event listeners of one page load (the page has three) and tray icons at a
// time (the page makes one).
inline constexpr std::size_t kMaxPageListeners = 32;
inline constexpr std::size_t kMaxTrayIcons = 16;

// Images: each side at most this many pixels, checked from the image's
// header before it is decoded (tray images are 44 x 44).
inline constexpr int64_t kMaxImageSide = 1024;
// Images of one page load, those still being decoded included: the page
// keeps 16 and briefly decodes a dozen more while the appearance turns.
inline constexpr std::size_t kMaxLiveImages = 64;
inline constexpr std::size_t kMaxLiveImageBytes = 32 * kMiB;

// Threads: the program's task commands (which may wait up to 30 s for the
// agent) and the file reads and image work of the framework's commands run
// on pools of their own, so neither can starve the other. Every call a
// window may have waiting finds room in the task queue: a press of the
// user's waits its turn behind accepts the agent holds, never refused for
// want of a worker.
inline constexpr std::size_t kTaskWorkers = 4;
inline constexpr std::size_t kTaskQueue = kMaxWaitingCalls;
inline constexpr std::size_t kFrameworkWorkers = 2;
inline constexpr std::size_t kFrameworkQueue = kMaxWaitingCalls;

// "16 MiB", "64 KiB", "1000 bytes".
std::string size_text(std::size_t bytes);

// The name and the argument text of one call.
std::size_t argument_limit(std::string_view command);
Result<void> check_call_size(std::string_view command, std::size_t name_bytes, std::size_t argument_bytes);

Result<void> check_event_payload(std::string_view event, std::size_t bytes);
Result<void> check_waiting_calls(std::size_t waiting);
// What the waiting calls of a window hold, and the bytes one more would.
Result<void> check_waiting_bytes(std::size_t held, std::size_t more);
Result<void> check_listener_room(std::size_t listeners);
Result<void> check_tray_room(std::size_t trays);
// Sides as the image's header gives them.
Result<void> check_image_size(int64_t width, int64_t height);
// What the page load holds now, and the decoded size of one more image.
Result<void> check_image_room(std::size_t images, std::size_t bytes, std::size_t more_bytes);
// The decoded size of an image: four bytes a pixel.
inline std::size_t image_bytes(int64_t width, int64_t height) {
    return static_cast<std::size_t>(width) * static_cast<std::size_t>(height) * 4;
}

}  // namespace trelvo::desktop
