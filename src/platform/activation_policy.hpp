#pragma once
// The application's activation policy. On this desktop the accessory policy
// (no dock icon, no menu bar) becomes tool windows: no taskbar entry.

namespace trelvo::platform {

enum class ActivationPolicy {
    Regular,
    Accessory,
    Prohibited,
};

// Whether the application's windows get a taskbar entry under this policy.
constexpr bool has_taskbar_entry(ActivationPolicy policy) { return policy == ActivationPolicy::Regular; }

}  // namespace trelvo::platform
