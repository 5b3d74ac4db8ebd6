// What one page may make the native side hold: each bound lets its last
// allowed value through and refuses the next with a text that names the
// bound, and the largest legitimate call of the page fits well inside.

#include <gtest/gtest.h>

#include <functional>
#include <string>

#include "desktop/page_limits.hpp"

namespace trelvo::desktop {
namespace {

// Checks every bound on what one page may make the native side hold, each through a single check
// function from page_limits. Each parameterized case calls its check once and either expects it to
// pass or expects the exact refusal text, which names the bound, the value given and the limit in
// readable units. Cases come in pairs: the last allowed value, then the first value past it. Two
// cases check that the largest legitimate calls fit. A separate test pins how size_text writes
// sizes. No case shares state with another, so the order they run in does not matter.
struct BoundCase {
    const char* name;
    std::function<Result<void>()> check;
    const char* error;  // nullptr: allowed
};

// Lets gtest print a failing parameter by its case name rather than by the raw bytes of the
// struct, which holds a std::function.
void PrintTo(const BoundCase& c, std::ostream* os) { *os << c.name; }

class PageBounds : public ::testing::TestWithParam<BoundCase> {};

// The test is the same for every case; only the check and the expected text differ.
TEST_P(PageBounds, AllowTheLastValueAndRefuseTheNext) {
    const BoundCase& c = GetParam();
    auto result = c.check();
    if (c.error == nullptr) {
        // gtest evaluates the streamed message only when the expectation fails, so error() is read
        // only when the result holds no value.
        EXPECT_TRUE(result.has_value()) << result.error().message;
    } else {
        // ASSERT ends the test here, so the next line never reads error() from a result that holds
        // a value.
        ASSERT_FALSE(result.has_value());
        EXPECT_EQ(result.error().message, c.error);
    }
}

// The base64 length of the largest file read: bytes are rounded up to whole 3-byte groups, and
// each group becomes 4 characters. For example, 1 byte gives (1+2)/3*4 = 4, and 4 bytes give
// (4+2)/3*4 = 8.
constexpr std::size_t kBase64OfLargestRead = (kMaxReadBytes + 2) / 3 * 4;

// The expected texts follow from the limits. 32 MiB is 33554432 bytes, so kMaxWaitingBytes - 10 is
// 33554422, and adding 11 overshoots by exactly 1. 8256 KiB is 8454144 bytes, so the image call's
// 8454145 is the first byte past it. The read_file case shows that this command is held to the 1
// MiB argument limit, not the image limit.
INSTANTIATE_TEST_SUITE_P(
    Cases, PageBounds,
    ::testing::Values(
        BoundCase{"name_at_the_limit", [] { return check_call_size("x", kMaxCommandNameBytes, 2); }, nullptr},
        BoundCase{"name_past_the_limit", [] { return check_call_size("x", kMaxCommandNameBytes + 1, 2); },
                  "the command name is too long: 257 bytes, at most 256"},
        BoundCase{"arguments_at_the_limit", [] { return check_call_size("resize_window", 13, kMaxArgumentBytes); }, nullptr},
        BoundCase{"arguments_past_the_limit",
                  [] { return check_call_size("resize_window", 13, kMaxArgumentBytes + 1); },
                  "the arguments of resize_window are too large: 1048577 bytes, at most 1 MiB"},
        BoundCase{"image_bytes_of_the_largest_file_read",
                  [] { return check_call_size("plugin:image|from_bytes", 23, kBase64OfLargestRead + 64); }, nullptr},
        BoundCase{"image_bytes_past_the_limit",
                  [] { return check_call_size("plugin:image|new", 16, kMaxImageArgumentBytes + 1); },
                  "the arguments of plugin:image|new are too large: 8454145 bytes, at most 8256 KiB"},
        BoundCase{"file_read_gets_the_small_limit",
                  [] { return check_call_size("plugin:fs|read_file", 19, kMaxArgumentBytes + 1); },
                  "the arguments of plugin:fs|read_file are too large: 1048577 bytes, at most 1 MiB"},
        BoundCase{"payload_at_the_limit", [] { return check_event_payload("e", kMaxEventPayloadBytes); }, nullptr},
        BoundCase{"payload_past_the_limit", [] { return check_event_payload("big", kMaxEventPayloadBytes + 1); },
                  "the payload of event big is too large: 65537 bytes, at most 64 KiB"},
        BoundCase{"last_waiting_call", [] { return check_waiting_calls(kMaxWaitingCalls - 1); }, nullptr},
        BoundCase{"one_call_too_many", [] { return check_waiting_calls(kMaxWaitingCalls); },
                  "too many calls are waiting for an answer: 128 already; try again later"},
        BoundCase{"waiting_bytes_filled_exactly", [] { return check_waiting_bytes(kMaxWaitingBytes - 10, 10); }, nullptr},
        BoundCase{"waiting_bytes_one_past", [] { return check_waiting_bytes(kMaxWaitingBytes - 10, 11); },
                  "too much data waits for an answer: this window's calls hold 33554422 bytes and this one needs 11, "
                  "at most 32 MiB; try again later"},
        BoundCase{"the_largest_call_waits_beside_two_file_reads",
                  [] { return check_waiting_bytes(2 * (kBase64OfLargestRead + 2), kMaxImageArgumentBytes); }, nullptr},
        BoundCase{"last_listener", [] { return check_listener_room(kMaxPageListeners - 1); }, nullptr},
        BoundCase{"one_listener_too_many", [] { return check_listener_room(kMaxPageListeners); },
                  "too many event listeners: this page has 32 already, at most 32"},
        BoundCase{"last_tray_icon", [] { return check_tray_room(kMaxTrayIcons - 1); }, nullptr},
        BoundCase{"one_tray_icon_too_many", [] { return check_tray_room(kMaxTrayIcons); },
                  "too many tray icons: 16 exist already, at most 16"},
        BoundCase{"tray_image", [] { return check_image_size(44, 44); }, nullptr},
        BoundCase{"largest_image", [] { return check_image_size(kMaxImageSide, kMaxImageSide); }, nullptr},
        BoundCase{"too_wide", [] { return check_image_size(kMaxImageSide + 1, 1); },
                  "the image is too large or empty: 1025x1 pixels, at most 1024x1024"},
        BoundCase{"too_tall", [] { return check_image_size(1, 100000); },
                  "the image is too large or empty: 1x100000 pixels, at most 1024x1024"},
        BoundCase{"empty", [] { return check_image_size(0, 5); },
                  "the image is too large or empty: 0x5 pixels, at most 1024x1024"},
        BoundCase{"last_image", [] { return check_image_room(kMaxLiveImages - 1, 0, image_bytes(44, 44)); }, nullptr},
        BoundCase{"one_image_too_many", [] { return check_image_room(kMaxLiveImages, 0, 0); },
                  "too many images: this page holds 64 already, at most 64; close some first"},
        BoundCase{"image_bytes_filled_exactly",
                  [] { return check_image_room(7, kMaxLiveImageBytes - image_bytes(1024, 1024), image_bytes(1024, 1024)); },
                  nullptr},
        BoundCase{"image_bytes_one_past",
                  [] { return check_image_room(8, kMaxLiveImageBytes, 4); },
                  "too much image data: this page holds 33554432 bytes of images and the next needs 4, at most 32 MiB "
                  "in all; close some first"}),
    [](const auto& info) { return std::string(info.param.name); });

// Per these expectations, a size gets a unit only when it is an exact multiple of it. kMiB + 1
// falls back to plain bytes, and zero is written as "0 bytes".
TEST(PageBounds, SizesReadAsPeopleWriteThem) {
    EXPECT_EQ(size_text(16 * kMiB), "16 MiB");
    EXPECT_EQ(size_text(64 * kKiB), "64 KiB");
    EXPECT_EQ(size_text(kMiB + 1), "1048577 bytes");
    EXPECT_EQ(size_text(0), "0 bytes");
}

}  // namespace
}  // namespace trelvo::desktop
