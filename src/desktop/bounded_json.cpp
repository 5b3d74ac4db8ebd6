#include "desktop/bounded_json.hpp"

#include <algorithm>
#include <cstdint>
#include <numeric>
#include <string>
#include <type_traits>
#include <utility>
#include <vector>

namespace trelvo::desktop {
namespace {

// An object type that keeps its keys in order is a vector searched from the
// front on every insert: quadratic in its keys.
template <class Object>
constexpr bool kKeepsOrder = requires(Object& o) { o.emplace_back(std::declval<typename Object::key_type>(), std::declval<typename Object::mapped_type>()); };

// Up to this many keys an object's inserts search it; a larger one is
// appended to and checked for repeats when it closes.
constexpr std::size_t kSearchedKeys = 16;

// Gives a large ordered object the keys-once form: each repeated key keeps its
// first place and takes its last value. Sorting the places by key puts the
// repeats of a key next to each other, in the order they came.
template <class Object>
void merge_repeated_keys(Object& map) {
    // Its places, as the vector it is.
    auto& object = static_cast<typename Object::Container&>(map);
    const std::size_t n = object.size();
    std::vector<std::uint32_t> by_key(n);
    std::iota(by_key.begin(), by_key.end(), 0u);
    std::stable_sort(by_key.begin(), by_key.end(),
                     [&](std::uint32_t a, std::uint32_t b) { return object[a].first < object[b].first; });
    std::vector<std::uint32_t> value_from(n);
    std::iota(value_from.begin(), value_from.end(), 0u);
    std::vector<bool> dropped(n, false);
    bool any = false;
    for (std::size_t i = 0; i < n;) {
        std::size_t j = i + 1;
        while (j < n && object[by_key[j]].first == object[by_key[i]].first) ++j;
        if (j - i > 1) {
            any = true;
            value_from[by_key[i]] = by_key[j - 1];
            for (std::size_t k = i + 1; k < j; ++k) dropped[by_key[k]] = true;
        }
        i = j;
    }
    if (!any) return;
    Object merged;
    merged.reserve(n);
    for (std::size_t i = 0; i < n; ++i) {
        if (!dropped[i]) merged.emplace_back(object[i].first, std::move(object[value_from[i]].second));
    }
    map = std::move(merged);
}

// Builds the tree from the parser's events, with a depth and a value count.
template <class Json>
class TreeBuilder {
public:
    using number_integer_t = typename Json::number_integer_t;
    using number_unsigned_t = typename Json::number_unsigned_t;
    using number_float_t = typename Json::number_float_t;
    using string_t = typename Json::string_t;
    using binary_t = typename Json::binary_t;
    using object_t = typename Json::object_t;
    using array_t = typename Json::array_t;

    TreeBuilder(Json& root, std::size_t max_depth, std::size_t max_values)
        : root_(root), max_depth_(max_depth), max_values_(max_values) {}

    bool null() { return put(Json(nullptr)); }
    bool boolean(bool v) { return put(Json(v)); }
    bool number_integer(number_integer_t v) { return put(Json(v)); }
    bool number_unsigned(number_unsigned_t v) { return put(Json(v)); }
    bool number_float(number_float_t v, const string_t&) { return put(Json(v)); }
    bool string(string_t& v) { return put(Json(std::move(v))); }
    bool binary(binary_t& v) { return put(Json::binary(std::move(v))); }
    bool start_object(std::size_t) { return open(Json::object()); }
    bool start_array(std::size_t) { return open(Json::array()); }
    bool end_object() {
        Frame& top = open_.back();
        if constexpr (kKeepsOrder<object_t>) {
            if (top.appended) merge_repeated_keys(top.value->template get_ref<object_t&>());
        }
        open_.pop_back();
        return true;
    }
    bool end_array() {
        open_.pop_back();
        return true;
    }

    bool key(string_t& k) {
        Frame& top = open_.back();
        auto& object = top.value->template get_ref<object_t&>();
        if constexpr (kKeepsOrder<object_t>) {
            if (object.size() >= kSearchedKeys) {
                top.appended = true;
                object.emplace_back(std::move(k), Json());
                slot_ = &object.back().second;
                return true;
            }
        }
        slot_ = &object[std::move(k)];
        return true;
    }

    bool parse_error(std::size_t, const std::string&, const typename Json::exception& e) {
        error_ = without_tag(e.what());
        return false;
    }

    const std::string& error() const { return error_; }

private:
    struct Frame {
        Json* value;
        bool appended = false;  // keys went in unsearched
    };

    // Where the next value goes: the root, the end of the open array, or the
    // slot of the key just read.
    Json* place(Json&& v) {
        if (open_.empty()) {
            root_ = std::move(v);
            return &root_;
        }
        Json& parent = *open_.back().value;
        if (parent.is_array()) {
            auto& items = parent.template get_ref<array_t&>();
            items.push_back(std::move(v));
            return &items.back();
        }
        *slot_ = std::move(v);
        return slot_;
    }
    bool put(Json&& v) {
        if (!count()) return false;
        place(std::move(v));
        return true;
    }
    bool open(Json&& container) {
        if (!count()) return false;
        if (open_.size() >= max_depth_) {
            error_ = "nested deeper than " + std::to_string(max_depth_) + " levels";
            return false;
        }
        open_.push_back(Frame{place(std::move(container))});
        return true;
    }
    bool count() {
        if (++values_ <= max_values_) return true;
        error_ = "more than " + std::to_string(max_values_) + " values";
        return false;
    }
    // "[json.exception.parse_error.101] parse error at ..." -> "parse error at ..."
    static std::string without_tag(std::string text) {
        if (text.starts_with("[json.exception.")) {
            if (auto end = text.find("] "); end != std::string::npos) text.erase(0, end + 2);
        }
        return text;
    }

    Json& root_;
    std::vector<Frame> open_;  // the containers being filled, innermost last
    Json* slot_ = nullptr;
    std::size_t max_depth_;
    std::size_t max_values_;
    std::size_t values_ = 0;
    std::string error_;
};

}  // namespace

template <class Json>
Result<Json> parse_bounded_json(std::string_view text, std::size_t max_depth, std::size_t max_values) {
    Json out;
    TreeBuilder<Json> builder(out, max_depth, max_values);
    if (!Json::sax_parse(text, &builder)) {
        return fail(builder.error().empty() ? std::string("not JSON") : builder.error());
    }
    return out;
}

template Result<nlohmann::json> parse_bounded_json<nlohmann::json>(std::string_view, std::size_t, std::size_t);
template Result<nlohmann::ordered_json> parse_bounded_json<nlohmann::ordered_json>(std::string_view, std::size_t,
                                                                                   std::size_t);

}  // namespace trelvo::desktop
