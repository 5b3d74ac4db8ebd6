// Coordinates as the window gets them: whole logical pixels against device
// pixels, positions rounded and clamped, and floats as the log texts show them.

#include <gtest/gtest.h>

#include <cstdint>
#include <limits>
#include <ostream>
#include <string>

#include "base/float_text.hpp"
#include "desktop/geometry.hpp"
#include "desktop/qt/device_pixels.hpp"
#include "helpers/window_positioner.hpp"

namespace {

using trelvo::desktop::PhysicalPosition;

// One placement case: ratio is device pixels per logical pixel, origin is the screen's
// device-pixel origin, target is the wanted device position, and move is the expected logical
// position plus whether it lands exactly on target.
struct DevicePixelCase {
    const char* label;
    double ratio;
    PhysicalPosition<int32_t> origin, target;
    trelvo::desktop::qt::LogicalMove move;
};

// Lets gtest print a failing case by its label instead of a byte dump of the struct.
void PrintTo(const DevicePixelCase& c, std::ostream* os) { *os << c.label; }

class DevicePixels : public ::testing::TestWithParam<DevicePixelCase> {};

// Whole logical pixels reach every device pixel only at scale 1; where they
// cannot, the window is moved natively.
TEST_P(DevicePixels, SaysWhetherAWholeLogicalPositionLandsExactly) {
    const auto& c = GetParam();
    EXPECT_EQ(trelvo::desktop::qt::logical_move(c.target, c.origin, c.ratio), c.move);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, DevicePixels,
    ::testing::Values(DevicePixelCase{"scale_1_is_always_exact", 1.0, {0, 0}, {1157, 23}, {1157, 23, true}},
                      DevicePixelCase{"scale_2_odd_pixel_misses", 2.0, {0, 0}, {1157, 23}, {579, 12, false}},
                      DevicePixelCase{"scale_2_even_pixel_lands", 2.0, {0, 0}, {1156, 24}, {578, 12, true}},
                      DevicePixelCase{"scale_2_second_screen_counts_from_its_origin", 2.0, {1920, 0}, {2001, 100},
                                      {1961, 50, false}},
                      DevicePixelCase{"scale_2_second_screen_even_offset", 2.0, {1920, 0}, {2000, 100}, {1960, 50, true}},
                      DevicePixelCase{"scale_2_negative", 2.0, {0, 0}, {-3, -2}, {-2, -1, false}},
                      DevicePixelCase{"scale_1_5_lands_on_thirds", 1.5, {0, 0}, {3, 3}, {2, 2, true}},
                      DevicePixelCase{"scale_1_5_misses_between", 1.5, {0, 0}, {4, 4}, {3, 3, false}},
                      DevicePixelCase{"no_scale_counts_as_1", 0.0, {0, 0}, {7, 9}, {7, 9, true}}),
    [](const auto& info) { return std::string(info.param.label); });

// One input double and the int32 coordinate it must convert to.
struct Conversion {
    double value;
    int32_t position;
};

void PrintTo(const Conversion& c, std::ostream* os) { *os << c.value; }

class PositionConversion : public ::testing::TestWithParam<Conversion> {};

// Halves go away from zero, so 2.5 gives 3 and -2.5 gives -3; results beyond the int32 range are
// clamped to its ends.
TEST_P(PositionConversion, RoundsHalvesAwayFromZeroAndClamps) {
    EXPECT_EQ(trelvo::helpers::to_position_coordinate(GetParam().value), GetParam().position)
        << GetParam().value;
}

// NaN has no position, and the cases expect 0 for it whatever its sign bit.
constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();
constexpr double kInf = std::numeric_limits<double>::infinity();
constexpr int32_t kMax = std::numeric_limits<int32_t>::max();
constexpr int32_t kMin = std::numeric_limits<int32_t>::min();

// 2147483646.5 rounds up to 2147483647, exactly kMax, while 2147483648.0 and anything larger,
// infinity included, clamps to kMax.
INSTANTIATE_TEST_SUITE_P(
    Values, PositionConversion,
    ::testing::Values(Conversion{2.5, 3}, Conversion{-2.5, -3}, Conversion{2.4999, 2}, Conversion{-2.4999, -2},
                      Conversion{0.49999999999999994, 0}, Conversion{-0.0, 0}, Conversion{2147483646.5, kMax},
                      Conversion{2147483647.4, kMax}, Conversion{2147483648.0, kMax}, Conversion{-2147483648.4, kMin},
                      Conversion{-2147483649.0, kMin}, Conversion{1e300, kMax}, Conversion{-1e300, kMin},
                      Conversion{kInf, kMax}, Conversion{-kInf, kMin}, Conversion{kNaN, 0}, Conversion{-kNaN, 0}));

}  // namespace

namespace {

// A double and the exact text float_text must produce for it.
struct FloatCase {
    double value;
    const char* text;
};

void PrintTo(const FloatCase& c, std::ostream* os) { *os << c.value; }

class FloatText : public ::testing::TestWithParam<FloatCase> {};

// Log texts show floats in their shortest decimal form, never with an exponent.
TEST_P(FloatText, IsTheShortestPlainDecimal) { EXPECT_EQ(trelvo::float_text(GetParam().value), GetParam().text); }

// 1e20 is written out as all twenty-one digits and 1e-7 as a plain decimal. Negative zero keeps
// its sign as "-0", and 0.1 + 0.2 shows every digit needed to tell it from 0.3.
INSTANTIATE_TEST_SUITE_P(Values, FloatText,
                         ::testing::Values(FloatCase{340.0, "340"}, FloatCase{512.4, "512.4"}, FloatCase{-3.0, "-3"},
                                           FloatCase{0.1 + 0.2, "0.30000000000000004"},
                                           FloatCase{1e20, "100000000000000000000"}, FloatCase{1e-7, "0.0000001"},
                                           FloatCase{2500.5, "2500.5"}, FloatCase{-0.0, "-0"},
                                           FloatCase{std::numeric_limits<double>::quiet_NaN(), "NaN"},
                                           FloatCase{-std::numeric_limits<double>::infinity(), "-inf"}));

}  // namespace
