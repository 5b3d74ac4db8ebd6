#pragma once
// Decoding the arguments of one page command from its JSON object. A missing
// key or a value of the wrong JSON type is an error whose text names the
// command, the key and the reason; text that is not JSON, or is nested
// deeper than any command needs, fails every key with the parser's reason.

#include <optional>
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

#include "helpers/tray_icon.hpp"
#include "base/error.hpp"

namespace trelvo {

class CommandArgs {
public:
    // `json_text` should hold an object; anything else makes every key fail.
    CommandArgs(std::string_view command, std::string_view json_text);

    // Any JSON number, integer or not.
    Result<double> number(std::string_view key) const;
    // A JSON string.
    Result<std::string> text(std::string_view key) const;
    // "Light" or "Dark", or the object form {"Light": null} / {"Dark": null}.
    Result<helpers::tray_icon::TrayIconType> icon_type(std::string_view key) const;

private:
    Result<const nlohmann::json*> value(std::string_view key) const;
    std::unexpected<Error> invalid(std::string_view key, std::string_view reason) const;

    std::string command_;
    nlohmann::json object_;
    std::optional<std::string> parse_error_;
};

}  // namespace trelvo
