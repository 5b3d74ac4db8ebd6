#include "desktop/bounded_json.hpp"

#include <string>

namespace trelvo::desktop {
namespace {

// The library's own tree builder, with a depth and a value count in front of it.
template <class Json>
class BoundedSax {
public:
    using number_integer_t = typename Json::number_integer_t;
    using number_unsigned_t = typename Json::number_unsigned_t;
    using number_float_t = typename Json::number_float_t;
    using string_t = typename Json::string_t;
    using binary_t = typename Json::binary_t;

    BoundedSax(Json& out, std::size_t max_depth, std::size_t max_values)
        : dom_(out, /*allow_exceptions=*/false), max_depth_(max_depth), max_values_(max_values) {}

    bool null() { return count() && dom_.null(); }
    bool boolean(bool v) { return count() && dom_.boolean(v); }
    bool number_integer(number_integer_t v) { return count() && dom_.number_integer(v); }
    bool number_unsigned(number_unsigned_t v) { return count() && dom_.number_unsigned(v); }
    bool number_float(number_float_t v, const string_t& s) { return count() && dom_.number_float(v, s); }
    bool string(string_t& v) { return count() && dom_.string(v); }
    bool binary(binary_t& v) { return count() && dom_.binary(v); }
    bool key(string_t& v) { return dom_.key(v); }
    bool start_object(std::size_t n) { return count() && enter() && dom_.start_object(n); }
    bool start_array(std::size_t n) { return count() && enter() && dom_.start_array(n); }
    bool end_object() { return leave() && dom_.end_object(); }
    bool end_array() { return leave() && dom_.end_array(); }

    bool parse_error(std::size_t, const std::string&, const nlohmann::detail::exception& e) {
        error_ = without_tag(e.what());
        return false;
    }

    const std::string& error() const { return error_; }

private:
    bool count() {
        if (++values_ <= max_values_) return true;
        error_ = "more than " + std::to_string(max_values_) + " values";
        return false;
    }
    bool enter() {
        if (++depth_ <= max_depth_) return true;
        error_ = "nested deeper than " + std::to_string(max_depth_) + " levels";
        return false;
    }
    bool leave() {
        --depth_;
        return true;
    }
    // "[json.exception.parse_error.101] parse error at ..." -> "parse error at ..."
    static std::string without_tag(std::string text) {
        if (text.starts_with("[json.exception.")) {
            if (auto end = text.find("] "); end != std::string::npos) text.erase(0, end + 2);
        }
        return text;
    }

    nlohmann::detail::json_sax_dom_parser<Json> dom_;
    std::size_t max_depth_;
    std::size_t max_values_;
    std::size_t depth_ = 0;
    std::size_t values_ = 0;
    std::string error_;
};

}  // namespace

template <class Json>
Result<Json> parse_bounded_json(std::string_view text, std::size_t max_depth, std::size_t max_values) {
    Json out;
    BoundedSax<Json> sax(out, max_depth, max_values);
    if (!Json::sax_parse(text, &sax)) {
        return fail(sax.error().empty() ? std::string("not JSON") : sax.error());
    }
    return out;
}

template Result<nlohmann::json> parse_bounded_json<nlohmann::json>(std::string_view, std::size_t, std::size_t);
template Result<nlohmann::ordered_json> parse_bounded_json<nlohmann::ordered_json>(std::string_view, std::size_t,
                                                                                   std::size_t);

}  // namespace trelvo::desktop
