#pragma once
// Qt moves windows in whole logical pixels, logical = origin + (physical -
// origin) / ratio, with each screen's origin kept in device pixels. At a ratio
// other than 1 not every device pixel has a whole logical position; this says
// which logical position Qt gets and whether it lands exactly.

#include <cmath>
#include <cstdint>

#include "desktop/geometry.hpp"

namespace trelvo::desktop::qt {

struct LogicalMove {
    int32_t x = 0;
    int32_t y = 0;
    bool exact = true;  // the logical position maps back to the physical one
    bool operator==(const LogicalMove&) const = default;
};

inline int32_t nearest_logical(int32_t physical, int32_t origin, double ratio) {
    return static_cast<int32_t>(std::lround(origin + (physical - origin) / ratio));
}

inline int32_t physical_of(int32_t logical, int32_t origin, double ratio) {
    return static_cast<int32_t>(std::lround(origin + (logical - origin) * ratio));
}

inline LogicalMove logical_move(PhysicalPosition<int32_t> target, PhysicalPosition<int32_t> origin, double ratio) {
    if (!(ratio > 0)) ratio = 1.0;
    LogicalMove m{nearest_logical(target.x, origin.x, ratio), nearest_logical(target.y, origin.y, ratio), true};
    m.exact = physical_of(m.x, origin.x, ratio) == target.x && physical_of(m.y, origin.y, ratio) == target.y;
    return m;
}

}  // namespace trelvo::desktop::qt
