#pragma once
// The page's files, embedded at build time, each Brotli-compressed, looked up
// by exact path ("/index.html").

#include <cstddef>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "base/error.hpp"

namespace trelvo::desktop {

struct Asset {
    std::string_view path;        // begins with "/"
    std::string_view compressed;  // Brotli stream
};

class AssetTable {
public:
    // `sorted` must be ordered by path (the generator writes it so).
    constexpr AssetTable(std::span<const Asset> sorted, std::string_view script_hash)
        : assets_(sorted), script_hash_(script_hash) {}

    std::optional<Asset> find(std::string_view path) const;
    std::span<const Asset> entries() const { return assets_; }
    std::size_t size() const { return assets_.size(); }
    // A content-security-policy hash of the page script ("'sha256-...'").
    std::string_view script_hash() const { return script_hash_; }

private:
    std::span<const Asset> assets_;
    std::string_view script_hash_;
};

// The stored bytes, decompressed; fails on a corrupt stream.
Result<std::string> decompress(const Asset& asset);

// The MIME type served for a path, chosen by its extension.
std::string_view mime_type(std::string_view path);

// The table generated from the page's build output (target trelvo_assets).
const AssetTable& embedded_assets();

}  // namespace trelvo::desktop
