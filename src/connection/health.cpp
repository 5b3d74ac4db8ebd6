/*
 * Serialises a Health value as compact JSON, keys in insertion order, with error written as null
 * when absent.
 */
#include "connection/health.hpp"
#include "base/json_text.hpp"

#include <nlohmann/json.hpp>

namespace trelvo::connection {

std::string to_json(const Health& health) {
    nlohmann::ordered_json json;
    json["healthy"] = health.healthy;
    json["version"] = health.version;
    json["error"] = health.error ? nlohmann::ordered_json(*health.error) : nlohmann::ordered_json(nullptr);
    return json_text(json);
}

}  // namespace trelvo::connection
