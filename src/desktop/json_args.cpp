/*
 * Parses a command's argument text into a JSON object and reads typed values from it, with errors
 * in one of two wordings. Framework commands go through parse, which fails at once on bad text.
 * The page's own commands go through for_page_command, which never fails; on bad text it stores a
 * reason in unreadable_, and value() returns that reason for any key. The typed readers all go
 * through value() and then check the type. The optional readers wrap them: absent and null keys
 * give nullopt, while present values get the same checks and errors.
 */
#include "desktop/json_args.hpp"

#include <cmath>
#include <fmt/format.h>

#include "desktop/bounded_json.hpp"
#include "desktop/page_limits.hpp"

namespace trelvo::desktop {

Result<Args> Args::parse(std::string_view command, std::string_view text) {
    // No text means no arguments: an empty object, so only missing-key errors can follow.
    if (text.empty()) return Args(command, Json::object());
    auto parsed = parse_bounded_json<Json>(text);
    if (!parsed) return fail("invalid args for command " + std::string(command) + ": " + parsed.error().message);
    Json value = std::move(*parsed);
    // A literal null is also taken as no arguments. for_page_command does not do this and reports
    // null as not an object.
    if (value.is_null()) value = Json::object();
    if (!value.is_object()) {
        return fail("invalid args for command " + std::string(command) + ": expected a JSON object");
    }
    return Args(command, std::move(value));
}

Args Args::for_page_command(std::string_view command, std::string_view text) {
    Args args(command, Json::object());
    args.wording_ = Wording::PageCommand;
    // Bounds both nesting and the number of values, so parsing stops after kMaxOwnCommandValues
    // values instead of walking a huge text.
    auto parsed = parse_bounded_json<Json>(text, kMaxJsonDepth, kMaxOwnCommandValues);
    // A limit error is recognised by its opening words and quoted into the reason, e.g. "the
    // arguments hold more than ...". Any other parse error is reported as invalid JSON.
    if (!parsed && parsed.error().message.starts_with("more than ")) {
        args.unreadable_ = "the arguments hold " + parsed.error().message;
    } else if (!parsed) {
        args.unreadable_ = "the arguments are not valid JSON: " + parsed.error().message;
    } else if (!parsed->is_object()) {
        args.unreadable_ = "the arguments are not a JSON object";
    } else {
        // Whenever a reason is set, object_ keeps the empty object from above, so find() sees no
        // keys.
        args.object_ = std::move(*parsed);
    }
    return args;
}

// All three numeric kinds read as "a number"; remaining kinds, such as binary, fall to the
// default.
std::string_view type_name(const Json& value) {
    switch (value.type()) {
        case Json::value_t::null: return "null";
        case Json::value_t::boolean: return "a boolean";
        case Json::value_t::string: return "a string";
        case Json::value_t::array: return "an array";
        case Json::value_t::object: return "an object";
        case Json::value_t::number_integer:
        case Json::value_t::number_unsigned:
        case Json::value_t::number_float: return "a number";
        default: return "an unknown value";
    }
}

const Json* Args::find(std::string_view key) const {
    auto it = object_.find(key);
    return it == object_.end() ? nullptr : &*it;
}

// Page wording: "invalid argument `k` of command `c`: reason". Framework wording: "invalid args
// `k` for command `c`: reason".
std::unexpected<Error> Args::invalid(std::string_view key, std::string_view reason) const {
    if (wording_ == Wording::PageCommand)
        return fail(fmt::format("invalid argument `{}` of command `{}`: {}", key, command_, reason));
    return fail(fmt::format("invalid args `{}` for command `{}`: {}", key, command_, reason));
}

std::unexpected<Error> Args::wrong_type(std::string_view key, std::string_view expected, const Json& found) const {
    // Only the page wording says what was found, e.g. "expected a string, found a number"; the
    // framework wording stops after the expected type.
    if (wording_ == Wording::PageCommand)
        return invalid(key, fmt::format("expected {}, found {}", expected, type_name(found)));
    return invalid(key, fmt::format("expected {}", expected));
}

Result<const Json*> Args::value(std::string_view key) const {
    // An unreadable page command fails here before any lookup, so every required key reports the
    // same reason.
    if (unreadable_) return invalid(key, *unreadable_);
    const Json* v = find(key);
    if (v != nullptr) return v;
    if (wording_ == Wording::PageCommand) return invalid(key, fmt::format("missing required key {}", key));
    return invalid(key, "missing required key");
}

Result<std::string> Args::text(std::string_view key) const {
    auto v = value(key);
    if (!v) return std::unexpected(v.error());
    if (!(*v)->is_string()) return wrong_type(key, "a string", **v);
    return (*v)->get<std::string>();
}

Result<double> Args::number(std::string_view key) const {
    auto v = value(key);
    if (!v) return std::unexpected(v.error());
    if (!(*v)->is_number()) return wrong_type(key, "a number", **v);
    // Integer values convert to double, so 3 reads as 3.0.
    return (*v)->get<double>();
}

Result<int64_t> Args::integer(std::string_view key) const {
    auto v = value(key);
    if (!v) return std::unexpected(v.error());
    if ((*v)->is_number_integer()) return (*v)->get<int64_t>();
    // A whole float is accepted: 3.0 gives 3, while 3.5 and 1e16 fail. The bound stays below 2^53,
    // where a double still holds every integer exactly, so the cast cannot round.
    if ((*v)->is_number_float()) {
        double d = (*v)->get<double>();
        if (std::trunc(d) == d && std::abs(d) < 9.0e15) return static_cast<int64_t>(d);
    }
    return wrong_type(key, "an integer", **v);
}

Result<bool> Args::flag(std::string_view key) const {
    auto v = value(key);
    if (!v) return std::unexpected(v.error());
    if (!(*v)->is_boolean()) return wrong_type(key, "a boolean", **v);
    return (*v)->get<bool>();
}

namespace {

// Absent or null is nullopt; anything else goes through the required read.
template <class T>
Result<std::optional<T>> optional(const Args& args, std::string_view key, Result<T> (Args::*read)(std::string_view) const) {
    // Presence is checked with find() first, so a present value of the wrong type still gets the
    // required reader's error and wording.
    const Json* v = args.find(key);
    if (v == nullptr || v->is_null()) return std::optional<T>{};
    auto r = (args.*read)(key);
    if (!r) return std::unexpected(r.error());
    return std::optional<T>(std::move(*r));
}

}  // namespace

Result<std::optional<std::string>> Args::optional_text(std::string_view key) const {
    return optional(*this, key, &Args::text);
}

Result<std::optional<int64_t>> Args::optional_integer(std::string_view key) const {
    return optional(*this, key, &Args::integer);
}

Result<std::optional<bool>> Args::optional_flag(std::string_view key) const {
    return optional(*this, key, &Args::flag);
}

}  // namespace trelvo::desktop
