#include "desktop/json_args.hpp"

#include <cmath>

#include "desktop/bounded_json.hpp"

namespace trelvo::desktop {

Result<Args> Args::parse(std::string_view command, std::string_view text) {
    if (text.empty()) return Args(command, Json::object());
    auto parsed = parse_bounded_json<Json>(text);
    if (!parsed) return fail("invalid args for command " + std::string(command) + ": " + parsed.error().message);
    Json value = std::move(*parsed);
    if (value.is_null()) value = Json::object();
    if (!value.is_object()) {
        return fail("invalid args for command " + std::string(command) + ": expected a JSON object");
    }
    return Args(command, std::move(value));
}

const Json* Args::find(std::string_view key) const {
    auto it = object_.find(key);
    return it == object_.end() ? nullptr : &*it;
}

Error Args::missing(std::string_view key) const {
    return Error("invalid args `" + std::string(key) + "` for command `" + command_ + "`: missing required key");
}

Error Args::wrong_type(std::string_view key, std::string_view expected) const {
    return Error("invalid args `" + std::string(key) + "` for command `" + command_ + "`: expected " +
                 std::string(expected));
}

Result<std::string> Args::text(std::string_view key) const {
    const Json* v = find(key);
    if (v == nullptr) return std::unexpected(missing(key));
    if (!v->is_string()) return std::unexpected(wrong_type(key, "a string"));
    return v->get<std::string>();
}

Result<double> Args::number(std::string_view key) const {
    const Json* v = find(key);
    if (v == nullptr) return std::unexpected(missing(key));
    if (!v->is_number()) return std::unexpected(wrong_type(key, "a number"));
    return v->get<double>();
}

Result<int64_t> Args::integer(std::string_view key) const {
    const Json* v = find(key);
    if (v == nullptr) return std::unexpected(missing(key));
    if (v->is_number_integer()) return v->get<int64_t>();
    if (v->is_number_float()) {
        double d = v->get<double>();
        if (std::trunc(d) == d && std::abs(d) < 9.0e15) return static_cast<int64_t>(d);
    }
    return std::unexpected(wrong_type(key, "an integer"));
}

Result<bool> Args::flag(std::string_view key) const {
    const Json* v = find(key);
    if (v == nullptr) return std::unexpected(missing(key));
    if (!v->is_boolean()) return std::unexpected(wrong_type(key, "a boolean"));
    return v->get<bool>();
}

Result<std::optional<std::string>> Args::optional_text(std::string_view key) const {
    const Json* v = find(key);
    if (v == nullptr || v->is_null()) return std::optional<std::string>{};
    auto r = text(key);
    if (!r) return std::unexpected(r.error());
    return std::optional<std::string>(std::move(*r));
}

Result<std::optional<int64_t>> Args::optional_integer(std::string_view key) const {
    const Json* v = find(key);
    if (v == nullptr || v->is_null()) return std::optional<int64_t>{};
    auto r = integer(key);
    if (!r) return std::unexpected(r.error());
    return std::optional<int64_t>(std::move(*r));
}

Result<std::optional<bool>> Args::optional_flag(std::string_view key) const {
    const Json* v = find(key);
    if (v == nullptr || v->is_null()) return std::optional<bool>{};
    auto r = flag(key);
    if (!r) return std::unexpected(r.error());
    return std::optional<bool>(std::move(*r));
}

std::string dump(const Json& value) { return value.dump(-1, ' ', false, Json::error_handler_t::replace); }

std::string quote(std::string_view text) { return dump(Json(std::string(text))); }

}  // namespace trelvo::desktop
