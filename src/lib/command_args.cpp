/*
 * Decodes one page command's arguments from JSON text. The constructor parses once and keeps
 * either the value or the parser's error. Every accessor goes through value(), which reports that
 * error, a non-object or a missing key for the key asked for, then checks the JSON type itself.
 * All failures are built by invalid(), so each message names the key and the command.
 */
#include "lib/command_args.hpp"

#include <fmt/format.h>

#include "desktop/bounded_json.hpp"

namespace trelvo {
namespace {

using helpers::tray_icon::TrayIconType;

// Names a JSON type, with its article, for error texts. The integer, unsigned and float kinds all
// read "a number".
std::string type_name(const nlohmann::json& value) {
    switch (value.type()) {
        case nlohmann::json::value_t::null: return "null";
        case nlohmann::json::value_t::boolean: return "a boolean";
        case nlohmann::json::value_t::string: return "a string";
        case nlohmann::json::value_t::array: return "an array";
        case nlohmann::json::value_t::object: return "an object";
        case nlohmann::json::value_t::number_integer:
        case nlohmann::json::value_t::number_unsigned:
        case nlohmann::json::value_t::number_float: return "a number";
        default: return "an unknown value";
    }
}

// Exact, case-sensitive match: "light" gives none, which callers report as an unknown variant.
std::optional<TrayIconType> icon_type_named(std::string_view name) {
    if (name == "Light") return TrayIconType::Light;
    if (name == "Dark") return TrayIconType::Dark;
    return std::nullopt;
}

constexpr const char* kIconTypeVariants = "expected one of \"Light\", \"Dark\"";

}  // namespace

CommandArgs::CommandArgs(std::string_view command, std::string_view json_text) : command_(command) {
    auto parsed = desktop::parse_bounded_json<nlohmann::json>(json_text);
    if (parsed) object_ = std::move(*parsed);
    else parse_error_ = "the arguments are not valid JSON: " + parsed.error().message;
}

// For example, key "width" of command "resize_window" with the reason "expected a number, found a
// string" gives "invalid argument `width` of command `resize_window`: expected a number, found a
// string".
std::unexpected<Error> CommandArgs::invalid(std::string_view key, std::string_view reason) const {
    return fail(fmt::format("invalid argument `{}` of command `{}`: {}", key, command_, reason));
}

// The parse error is checked first, so bad text reports the parser's reason under every key rather
// than a missing key. The pointer points into object_ and lives as long as this object.
Result<const nlohmann::json*> CommandArgs::value(std::string_view key) const {
    if (parse_error_) return invalid(key, *parse_error_);
    if (!object_.is_object()) return invalid(key, "the arguments are not a JSON object");
    auto it = object_.find(key);
    if (it == object_.end()) return invalid(key, fmt::format("missing required key {}", key));
    return &*it;
}

Result<double> CommandArgs::number(std::string_view key) const {
    auto found = value(key);
    if (!found) return std::unexpected(found.error());
    const auto& v = **found;
    if (!v.is_number()) return invalid(key, fmt::format("expected a number, found {}", type_name(v)));
    // An integer such as 300 comes back as 300.0.
    return v.get<double>();
}

Result<std::string> CommandArgs::text(std::string_view key) const {
    auto found = value(key);
    if (!found) return std::unexpected(found.error());
    const auto& v = **found;
    if (!v.is_string()) return invalid(key, fmt::format("expected a string, found {}", type_name(v)));
    return v.get<std::string>();
}

Result<TrayIconType> CommandArgs::icon_type(std::string_view key) const {
    auto found = value(key);
    if (!found) return std::unexpected(found.error());
    const auto& v = **found;
    if (v.is_string()) {
        const auto& name = v.get_ref<const std::string&>();
        if (auto type = icon_type_named(name)) return *type;
        return invalid(key, fmt::format("unknown variant \"{}\", {}", name, kIconTypeVariants));
    }
    // Exactly one key: {} or an object with both variants falls through to the final error.
    if (v.is_object() && v.size() == 1) {
        auto only = v.begin();
        const std::string& name = only.key();
        const auto& content = only.value();
        auto type = icon_type_named(name);
        if (!type) return invalid(key, fmt::format("unknown variant \"{}\", {}", name, kIconTypeVariants));
        // {"Dark": 1} is refused here with "variant \"Dark\" takes no value, found a number".
        if (!content.is_null())
            return invalid(key, fmt::format("variant \"{}\" takes no value, found {}", name, type_name(content)));
        return *type;
    }
    return invalid(key, fmt::format("expected the text \"Light\" or \"Dark\", found {}", type_name(v)));
}

}  // namespace trelvo
