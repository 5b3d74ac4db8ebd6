/*
 * Decodes the tray icon type argument. It accepts a bare string naming the variant, or a one-key
 * object whose key names it and whose value is null. Every other shape is rejected through
 * args.invalid, with a message that names the key and what was found.
 */
#include "lib/icon_type_arg.hpp"

#include <optional>
#include <string>

#include <fmt/format.h>

namespace trelvo::lib {
namespace {

using helpers::TrayIconType;

// Matching is case-sensitive: "light" is an unknown variant.
std::optional<TrayIconType> icon_type_named(std::string_view name) {
    if (name == "Light") return TrayIconType::Light;
    if (name == "Dark") return TrayIconType::Dark;
    return std::nullopt;
}

constexpr const char* kIconTypeVariants = "expected one of \"Light\", \"Dark\"";

}  // namespace

Result<TrayIconType> icon_type_arg(const desktop::Args& args, std::string_view key) {
    auto found = args.value(key);
    // A missing or unreadable argument passes on the error from Args unchanged.
    if (!found) return std::unexpected(found.error());
    const auto& v = **found;
    if (v.is_string()) {
        const auto& name = v.get_ref<const std::string&>();
        if (auto type = icon_type_named(name)) return *type;
        return args.invalid(key, fmt::format("unknown variant \"{}\", {}", name, kIconTypeVariants));
    }
    // An object with two keys, such as {"Light": null, "Dark": null}, is not taken here and fails
    // with the last message.
    if (v.is_object() && v.size() == 1) {
        auto only = v.begin();
        const std::string& name = only.key();
        const auto& content = only.value();
        auto type = icon_type_named(name);
        if (!type) return args.invalid(key, fmt::format("unknown variant \"{}\", {}", name, kIconTypeVariants));
        // {"Dark": 1} is rejected, and the message names the type of 1.
        if (!content.is_null())
            return args.invalid(key, fmt::format("variant \"{}\" takes no value, found {}", name,
                                                 desktop::type_name(content)));
        return *type;
    }
    return args.invalid(key, fmt::format("expected the text \"Light\" or \"Dark\", found {}", desktop::type_name(v)));
}

}  // namespace trelvo::lib
