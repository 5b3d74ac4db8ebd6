#pragma once
// JSON text as the program writes it: compact, and never throwing on invalid
// UTF-8 (each ill-formed sequence is replaced), since the text often comes
// from outside.

#include <nlohmann/json.hpp>

#include <string>
#include <string_view>

namespace trelvo {

// Json is nlohmann::json or nlohmann::ordered_json.
template <class Json>
std::string json_text(const Json& value) {
    return value.dump(-1, ' ', false, Json::error_handler_t::replace);
}

// A JSON string literal of a text.
inline std::string json_string(std::string_view text) { return json_text(nlohmann::json(text)); }

}  // namespace trelvo
