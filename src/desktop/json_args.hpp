#pragma once
// Reading the arguments of a framework command (a JSON object) with errors
// that name the command, the key and what was wrong.

#include <nlohmann/json.hpp>

#include <optional>
#include <string>
#include <string_view>

#include "base/error.hpp"

namespace trelvo::desktop {

using Json = nlohmann::ordered_json;

class Args {
public:
    Args(std::string_view command, Json object) : command_(command), object_(std::move(object)) {}

    // Parses the call's argument text; anything but an object (or nothing) is
    // an error, and so is nesting deeper than the page ever needs.
    static Result<Args> parse(std::string_view command, std::string_view text);

    Result<std::string> text(std::string_view key) const;
    Result<double> number(std::string_view key) const;
    Result<int64_t> integer(std::string_view key) const;
    Result<bool> flag(std::string_view key) const;
    // Absent or null gives nullopt; a value of another type is an error.
    Result<std::optional<std::string>> optional_text(std::string_view key) const;
    Result<std::optional<int64_t>> optional_integer(std::string_view key) const;
    Result<std::optional<bool>> optional_flag(std::string_view key) const;
    const Json* find(std::string_view key) const;
    const Json& object() const { return object_; }

private:
    Error missing(std::string_view key) const;
    Error wrong_type(std::string_view key, std::string_view expected) const;
    std::string command_;
    Json object_;
};

// JSON text of a value, never throwing: invalid UTF-8 is replaced.
std::string dump(const Json& value);
// A JSON string literal of a text.
std::string quote(std::string_view text);

}  // namespace trelvo::desktop
