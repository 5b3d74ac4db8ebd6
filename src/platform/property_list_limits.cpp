/*
 * Bounds the structure of XML and binary property lists without building a tree, failing when
 * nesting passes kMaxPlistDepth or when a binary list expands past kMaxPlistValues.
 * check_xml_nesting scans for tags and counts open minus closed elements, stepping over comments,
 * CDATA, processing instructions and doctypes with skip_special. check_binary_nesting reads the
 * trailer, then BinaryWalk follows object references depth first on an explicit stack of Frames.
 * Per-object states catch an object that refers back to one still open. Each finished object's
 * expanded count is stored, so a shared object is added again for every reference without being
 * walked again.
 */
#include "platform/property_list_limits.hpp"

#include <cstdint>
#include <optional>
#include <vector>

#include <fmt/format.h>

namespace trelvo::platform {
namespace {

std::unexpected<Error> too_deep() {
    return fail(fmt::format("property list nested deeper than {} levels", kMaxPlistDepth));
}

// ---------------------------------------------------------------------------
// XML

// Where the construct that begins at `pos` (a '<') ends, one past its last
// character; nullopt when it does not end.
std::optional<std::size_t> skip_special(std::string_view xml, std::size_t pos) {
    // Returns one past the first `closing` found at or after `from`.
    const auto after = [&](std::string_view closing, std::size_t from) -> std::optional<std::size_t> {
        const std::size_t end = xml.find(closing, from);
        if (end == std::string_view::npos) return std::nullopt;
        return end + closing.size();
    };
    const std::string_view rest = xml.substr(pos);
    // The searches start after the opener, so the dashes of "<!--" cannot close it: "<!-->" is not
    // a complete comment.
    if (rest.starts_with("<!--")) return after("-->", pos + 4);
    if (rest.starts_with("<![CDATA[")) return after("]]>", pos + 9);
    if (rest.starts_with("<?")) return after("?>", pos + 2);
    // A DOCTYPE, with or without an inner subset.
    const std::size_t close = xml.find_first_of("[>", pos);
    if (close == std::string_view::npos) return std::nullopt;
    return xml[close] == '[' ? after("]>", close) : std::optional(close + 1);
}

// ---------------------------------------------------------------------------
// Binary: "bplist00", the objects, a table of their offsets and a 32-byte
// trailer (offset size, reference size, object count, root, table offset).

constexpr std::size_t kHeaderSize = 8;
constexpr std::size_t kTrailerSize = 32;

std::unexpected<Error> invalid(std::string_view why) {
    return fail(fmt::format("invalid binary property list: {}", why));
}

// Reads `size` bytes starting at `at`, most significant first; for example 01 02 with size 2 gives
// 258. The caller keeps the range inside the bytes.
std::uint64_t big_endian(std::string_view bytes, std::size_t at, std::size_t size) {
    std::uint64_t value = 0;
    for (std::size_t i = 0; i < size; ++i) value = (value << 8) | static_cast<unsigned char>(bytes[at + i]);
    return value;
}

class BinaryWalk {
public:
    explicit BinaryWalk(std::string_view bytes) : bytes_(bytes) {}

    // The trailer must be read first: the vectors are sized by count_, which read_trailer bounds
    // by the size of the offset table.
    Result<void> run() {
        if (auto ok = read_trailer(); !ok) return ok;
        state_.assign(count_, State::Unseen);
        values_.assign(count_, 0);
        return walk(root_);
    }

private:
    // Unseen has not been reached yet. Open is on the current path, so a reference to it is a
    // cycle. Done is finished, and values_ holds its expanded count.
    enum class State : std::uint8_t { Unseen, Open, Done };

    // One container being walked: its references and the next one to follow.
    struct Frame {
        std::uint64_t object;
        // Offset of the first reference. refs is twice the entry count for a dictionary, whose key
        // references precede its value references.
        std::size_t refs_at;
        std::uint64_t refs;
        std::uint64_t next = 0;
        std::uint64_t values = 1;  // itself and what its children expand to
    };

    // The trailer holds the offset size at byte 6 and the reference size at byte 7, followed by
    // the count, root and table offset, each 8 bytes big endian. With table_ 100, the trailer at
    // 140 and offset_size_ 2, at most 20 objects fit.
    Result<void> read_trailer() {
        if (bytes_.size() < kHeaderSize + kTrailerSize) return invalid("too short");
        const std::size_t trailer = bytes_.size() - kTrailerSize;
        offset_size_ = static_cast<unsigned char>(bytes_[trailer + 6]);
        ref_size_ = static_cast<unsigned char>(bytes_[trailer + 7]);
        count_ = big_endian(bytes_, trailer + 8, 8);
        root_ = big_endian(bytes_, trailer + 16, 8);
        table_ = big_endian(bytes_, trailer + 24, 8);
        if (offset_size_ < 1 || offset_size_ > 8 || ref_size_ < 1 || ref_size_ > 8) return invalid("bad field sizes");
        if (table_ < kHeaderSize || table_ > trailer) return invalid("offset table out of range");
        // The division bounds count_ without computing count_ * offset_size_, which could
        // overflow.
        if (count_ == 0 || count_ > (trailer - table_) / offset_size_) return invalid("object count out of range");
        if (root_ >= count_) return invalid("root object out of range");
        return {};
    }

    // The top frame hands out one reference at a time. When its references run out, the object is
    // marked Done with its total, and that total is added to its parent. For example, an array
    // referring twice to one array of three leaves counts 1 + 4 + 4 = 9.
    Result<void> walk(std::uint64_t root) {
        std::vector<Frame> path;
        if (auto ok = enter(root, path); !ok) return ok;
        while (!path.empty()) {
            Frame& top = path.back();
            if (top.next < top.refs) {
                const std::uint64_t child = big_endian(bytes_, top.refs_at + top.next * ref_size_, ref_size_);
                ++top.next;
                if (auto ok = enter(child, path); !ok) return ok;
                continue;
            }
            state_[top.object] = State::Done;
            values_[top.object] = top.values;
            const std::uint64_t done = top.values;
            path.pop_back();
            if (!path.empty() && (path.back().values += done) > kMaxPlistValues) return too_many();
        }
        return {};
    }

    // Follows one reference: a leaf or a value seen before adds to the
    // parent's count, a container not seen yet is pushed.
    Result<void> enter(std::uint64_t object, std::vector<Frame>& path) {
        if (object >= count_) return invalid("reference out of range");
        if (state_[object] == State::Open) return fail("binary property list refers to itself");
        std::uint64_t values = 1;
        if (state_[object] == State::Done) {
            values = values_[object];
        } else {
            auto frame = container_at(object);
            if (!frame) return std::unexpected(frame.error());
            // A container's own count reaches its parent only when walk pops it, once its children
            // are summed.
            if (*frame) {
                // path.size() is the number of open containers, so the depth limit counts
                // containers only; leaves do not add to it.
                if (path.size() >= kMaxPlistDepth) return too_deep();
                state_[object] = State::Open;
                path.push_back(**frame);
                return {};
            }
            state_[object] = State::Done;
            values_[object] = 1;
        }
        if (!path.empty() && (path.back().values += values) > kMaxPlistValues) return too_many();
        return {};
    }

    // The object's references when it is an array, set or dictionary.
    Result<std::optional<Frame>> container_at(std::uint64_t object) {
        // The offset must fall between the header and the offset table. The marker's high nibble
        // selects the type: 0xA, 0xB and 0xC take one reference per entry, 0xD takes a key and a
        // value per entry, and every other type counts as a leaf. A low nibble of 0xF means the
        // count follows as an integer object.
        const std::uint64_t at = big_endian(bytes_, table_ + object * offset_size_, offset_size_);
        if (at < kHeaderSize || at >= table_) return invalid("object offset out of range");
        const auto marker = static_cast<unsigned char>(bytes_[at]);
        const unsigned type = marker >> 4;
        const bool array_like = type == 0xA || type == 0xB || type == 0xC;
        if (!array_like && type != 0xD) return std::optional<Frame>();
        std::size_t refs_at = at + 1;
        std::uint64_t entries = marker & 0x0F;
        if (entries == 0x0F) {
            auto length = read_length(refs_at);
            if (!length) return std::unexpected(length.error());
            entries = *length;
        }
        const std::uint64_t refs = type == 0xD ? entries * 2 : entries;
        // The entries > table_ test keeps entries * 2 from overflowing. The references must then
        // fit before the table: with refs_at 50, table_ 60 and ref_size_ 2, at most 5 fit.
        if (entries > table_ || refs > (table_ - refs_at) / ref_size_) return invalid("object runs past its end");
        return std::optional(Frame{object, refs_at, refs});
    }

    // A count too large for the marker: an integer object follows it.
    Result<std::uint64_t> read_length(std::size_t& at) {
        // The length is an integer object with marker 0x1N and 2^N bytes, N being at most 3. For
        // example, 11 00 20 gives 32. `at` moves past it, so the references begin right after.
        if (at >= table_) return invalid("object runs past its end");
        const auto marker = static_cast<unsigned char>(bytes_[at]);
        if ((marker >> 4) != 0x1 || (marker & 0x0F) > 3) return invalid("bad length of a container");
        const std::size_t size = std::size_t{1} << (marker & 0x0F);
        if (size > table_ - at - 1) return invalid("object runs past its end");
        const std::uint64_t length = big_endian(bytes_, at + 1, size);
        at += 1 + size;
        return length;
    }

    static std::unexpected<Error> too_many() {
        return fail(fmt::format("binary property list expands to more than {} values", kMaxPlistValues));
    }

    std::string_view bytes_;
    std::size_t offset_size_ = 0;
    std::size_t ref_size_ = 0;
    std::uint64_t count_ = 0;
    std::uint64_t root_ = 0;
    std::uint64_t table_ = 0;
    std::vector<State> state_;
    std::vector<std::uint64_t> values_;
};

}  // namespace

// Stops with success at text it cannot follow, such as an unclosed construct, a '<' at the very
// end or a tag without its '>'. A closing tag lowers the depth but never below zero, and an empty
// tag like <true/> leaves it alone, so "<plist><dict><key>" reaches depth 3.
Result<void> check_xml_nesting(std::string_view xml) {
    std::size_t depth = 0;
    std::size_t pos = 0;
    while ((pos = xml.find('<', pos)) != std::string_view::npos) {
        if (pos + 1 >= xml.size()) return {};
        const char kind = xml[pos + 1];
        if (kind == '!' || kind == '?') {
            auto end = skip_special(xml, pos);
            if (!end) return {};
            pos = *end;
            continue;
        }
        // Like libplist: the tag ends at the next '<' or '>', and a '/' just
        // before the '>' makes it empty.
        const std::size_t end = xml.find_first_of("<>", pos + 1);
        if (end == std::string_view::npos || xml[end] != '>') return {};
        if (kind == '/') {
            if (depth > 0) --depth;
        } else if (xml[end - 1] != '/' && ++depth > kMaxPlistDepth) {
            return too_deep();
        }
        pos = end + 1;
    }
    return {};
}

// Each call uses a fresh walker, so no state carries over between lists.
Result<void> check_binary_nesting(std::string_view bytes) { return BinaryWalk(bytes).run(); }

}  // namespace trelvo::platform
