/*
 * Looks up, decompresses and types the embedded page files. Lookup is a binary search over the
 * path-sorted table; decompression streams a stored Brotli stream into a string; the MIME type
 * comes from the path's extension alone.
 */
#include "desktop/asset_table.hpp"

#include <brotli/decode.h>

#include <algorithm>
#include <array>
#include <utility>

namespace trelvo::desktop {

std::optional<Asset> AssetTable::find(std::string_view path) const {
    // Binary search by path, so it relies on the table being sorted by path. It returns a copy of
    // the views, not of the bytes.
    auto it = std::ranges::lower_bound(assets_, path, {}, &Asset::path);
    if (it == assets_.end() || it->path != path) return std::nullopt;
    return *it;
}

Result<std::string> decompress(const Asset& asset) {
    // Each call gets its own decoder, so calls share no state.
    auto* state = BrotliDecoderCreateInstance(nullptr, nullptr, nullptr);
    if (state == nullptr) return fail("cannot create a Brotli decoder");

    std::string out;
    const auto* next_in = reinterpret_cast<const uint8_t*>(asset.compressed.data());
    size_t avail_in = asset.compressed.size();
    std::array<uint8_t, 16384> chunk{};
    BrotliDecoderResult rc;
    // Each round fills at most one 16 KiB chunk and appends what was written. The loop repeats
    // only while the decoder says its output space ran out.
    do {
        uint8_t* next_out = chunk.data();
        size_t avail_out = chunk.size();
        rc = BrotliDecoderDecompressStream(state, &avail_in, &next_in, &avail_out, &next_out, nullptr);
        out.append(reinterpret_cast<const char*>(chunk.data()), chunk.size() - avail_out);
    } while (rc == BROTLI_DECODER_RESULT_NEEDS_MORE_OUTPUT);
    BrotliDecoderDestroyInstance(state);

    // A truncated stream ends with a needs-more-input result. Bytes left after a complete stream
    // leave avail_in above zero. Both count as corrupt.
    if (rc != BROTLI_DECODER_RESULT_SUCCESS || avail_in != 0) {
        return fail("asset " + std::string(asset.path) + " does not decompress");
    }
    return out;
}

std::string_view mime_type(std::string_view path) {
    static constexpr std::array<std::pair<std::string_view, std::string_view>, 17> kTypes{{
        {".html", "text/html"},
        {".htm", "text/html"},
        {".js", "text/javascript"},
        {".mjs", "text/javascript"},
        {".css", "text/css"},
        {".json", "application/json"},
        {".map", "application/json"},
        {".png", "image/png"},
        {".ico", "image/vnd.microsoft.icon"},
        {".svg", "image/svg+xml"},
        {".jpg", "image/jpeg"},
        {".jpeg", "image/jpeg"},
        {".gif", "image/gif"},
        {".webp", "image/webp"},
        {".woff", "font/woff"},
        {".woff2", "font/woff2"},
        {".txt", "text/plain"},
    }};
    // The extension is taken from the last path segment only. For "/v1.2/readme", the name is
    // "readme", which has no dot, so the type is octet-stream.
    auto slash = path.rfind('/');
    auto name = slash == std::string_view::npos ? path : path.substr(slash + 1);
    auto dot = name.rfind('.');
    if (dot != std::string_view::npos) {
        auto ext = name.substr(dot);
        for (const auto& [e, type] : kTypes) {
            // Setting bit 0x20 lowers ASCII capitals and leaves digits and "." unchanged. So
            // "/img/Logo.PNG" matches ".png", and ".woff2" matches itself. The length must match
            // too, so ".js" never matches ".json".
            if (std::ranges::equal(ext, e, [](char a, char b) { return (a | 0x20) == b; })) return type;
        }
    }
    return "application/octet-stream";
}

}  // namespace trelvo::desktop
