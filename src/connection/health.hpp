#pragma once
// The link's health as the last probe of the health task saw it.

#include <optional>
#include <string>

namespace trelvo::connection {

struct Health {
    bool healthy = false;
    std::string version = "Unknown";
    std::optional<std::string> error;

    bool operator==(const Health&) const = default;
};

// {"healthy":…,"version":"…","error":…}: compact, keys in this order, every
// key always present (error null when none).
std::string to_json(const Health& health);

}  // namespace trelvo::connection
