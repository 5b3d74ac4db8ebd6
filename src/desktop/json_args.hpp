#pragma once
// Reading the arguments of a command (a JSON object) with errors that name the
// command, the key and what was wrong. The framework's commands and the
// page's own commands word those errors differently (the page has come to
// rely on each form), so the decoder takes the wording; the decoding is one.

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

    // A framework command's arguments: anything but an object (or nothing) is
    // an error, and so is nesting deeper than the page ever needs.
    static Result<Args> parse(std::string_view command, std::string_view text);
    // One of the page's own commands: never fails here; text that is not a
    // JSON object, or holds more values than any of them takes, makes every
    // key fail with the reason, and errors name what was found ("invalid
    // argument `k` of command `c`: ...").
    static Args for_page_command(std::string_view command, std::string_view text);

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

    // The value of a required key, or the error for a missing one.
    Result<const Json*> value(std::string_view key) const;
    // The error for `key` with a reason of the caller's own.
    std::unexpected<Error> invalid(std::string_view key, std::string_view reason) const;
    // The error for a value of the wrong type.
    std::unexpected<Error> wrong_type(std::string_view key, std::string_view expected, const Json& found) const;

private:
    enum class Wording { Framework, PageCommand };

    std::string command_;
    Json object_;
    Wording wording_ = Wording::Framework;
    std::optional<std::string> unreadable_;  // why the text gave no object (page commands only)
};

// "a string", "a number", ... as errors name a value's type.
std::string_view type_name(const Json& value);

}  // namespace trelvo::desktop
