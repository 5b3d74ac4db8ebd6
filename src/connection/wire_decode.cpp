/*
 * Validates a message's raw encoding against its descriptor before the library parses it. check
 * walks the tags with a CodedInputStream and recurses into nested messages under pushed limits.
 * decode_strict calls ParseFromArray only after the whole walk succeeds, so the input is read
 * twice: once to check it and once to fill out.
 */
#include "connection/wire_decode.hpp"

#include <google/protobuf/descriptor.h>
#include <google/protobuf/io/coded_stream.h>
#include <google/protobuf/wire_format_lite.h>

#include <fmt/format.h>

#include "base/utf8.hpp"
#include "platform/user.hpp"

namespace trelvo::connection {

namespace {

using google::protobuf::Descriptor;
using google::protobuf::FieldDescriptor;
using google::protobuf::io::CodedInputStream;
using google::protobuf::internal::WireFormatLite;

// Caps the nesting of messages; anything deeper than 64 levels fails instead of recursing further.
constexpr int max_depth = 64;

WireFormatLite::WireType expected_wire_type(const FieldDescriptor& field) {
    return WireFormatLite::WireTypeForFieldType(static_cast<WireFormatLite::FieldType>(field.type()));
}

// Only repeated scalars may arrive packed, as one length-delimited run; strings and messages are
// length-delimited in any case.
bool packable(const FieldDescriptor& field) {
    return field.is_repeated() && field.cpp_type() != FieldDescriptor::CPPTYPE_STRING &&
           field.cpp_type() != FieldDescriptor::CPPTYPE_MESSAGE;
}

// Walks one encoded message of type `type`: every known field must come
// with its own wire type, texts must be UTF-8, nested messages are walked
// too, and nothing may be cut short. Unknown fields are skipped.
Result<void> check(CodedInputStream& in, const Descriptor& type, int depth) {
    if (depth > max_depth) return fail(fmt::format("{} is nested too deeply", type.full_name()));
    for (;;) {
        const auto tag = in.ReadTag();
        // ReadTag gives 0 both at the end of the current limit and on a bad key. A clean end
        // leaves no bytes before the limit, which tells the two apart.
        if (tag == 0) {
            if (in.BytesUntilLimit() != 0) return fail(fmt::format("{}: invalid field key", type.full_name()));
            return {};
        }
        const int number = WireFormatLite::GetTagFieldNumber(tag);
        const auto wire = WireFormatLite::GetTagWireType(tag);
        const FieldDescriptor* field = type.FindFieldByNumber(number);
        if (field == nullptr) {
            // Unknown fields are skipped according to their own wire type; this fails only when
            // their bytes run out.
            if (!WireFormatLite::SkipField(&in, tag))
                return fail(fmt::format("{}: unknown field {} is cut short", type.full_name(), number));
            continue;
        }
        const auto expected = expected_wire_type(*field);
        // A repeated int32 may come as a varint or, packed, as length-delimited, and both pass. A
        // string field that arrives as a varint fails.
        const bool packed = packable(*field) && wire == WireFormatLite::WIRETYPE_LENGTH_DELIMITED;
        if (wire != expected && !packed)
            return fail(fmt::format("{} has wire type {}, not {}", field->full_name(), static_cast<int>(wire),
                                    static_cast<int>(expected)));
        // Varint and fixed-width values hold no text or nested message, so skipping them only
        // checks that their bytes are present.
        if (wire != WireFormatLite::WIRETYPE_LENGTH_DELIMITED) {
            if (!WireFormatLite::SkipField(&in, tag)) return fail(fmt::format("{} is cut short", field->full_name()));
            continue;
        }
        std::uint32_t length = 0;
        // The length is checked against the bytes left before PushLimit or ReadString, so an
        // oversized length fails as cut short, and the casts to int below stay within the
        // remaining size.
        if (!in.ReadVarint32(&length) || static_cast<std::uint64_t>(in.BytesUntilLimit()) < length)
            return fail(fmt::format("{} is cut short", field->full_name()));
        if (field->type() == FieldDescriptor::TYPE_MESSAGE) {
            // The nested length becomes the limit, so the nested walk's end-of-tags check stops
            // exactly at the nested message's end.
            const auto limit = in.PushLimit(static_cast<int>(length));
            if (auto nested = check(in, *field->message_type(), depth + 1); !nested) return nested;
            in.PopLimit(limit);
            continue;
        }
        // What remains is strings, bytes and packed scalars. Each is read whole, and only
        // TYPE_STRING must be UTF-8.
        std::string text;
        if (!in.ReadString(&text, static_cast<int>(length)))
            return fail(fmt::format("{} is cut short", field->full_name()));
        if (field->type() == FieldDescriptor::TYPE_STRING && !is_valid_utf8(text))
            return fail(fmt::format("{} is not valid UTF-8", field->full_name()));
    }
}

}  // namespace

Result<void> decode_strict(std::string_view bytes, google::protobuf::Message& out) {
    const auto* type = out.GetDescriptor();
    CodedInputStream in(reinterpret_cast<const std::uint8_t*>(bytes.data()), static_cast<int>(bytes.size()));
    // The limit over the whole input gives the top-level walk a BytesUntilLimit to compare with 0
    // at its end.
    const auto whole = in.PushLimit(static_cast<int>(bytes.size()));
    if (auto checked = check(in, *type, 0); !checked)
        return fail(fmt::format("cannot decode {}: {}", type->full_name(), checked.error().message));
    in.PopLimit(whole);
    if (!out.ParseFromArray(bytes.data(), static_cast<int>(bytes.size())))
        return fail(fmt::format("cannot decode {}", type->full_name()));
    return {};
}

}  // namespace trelvo::connection
