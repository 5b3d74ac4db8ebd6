// The page as the program carries it: every entry decompresses, paths are
// matched exactly, and each path is served with its MIME type.

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <optional>
#include <string_view>

#include "desktop/asset_table.hpp"

namespace trelvo::desktop {
namespace {

TEST(EmbeddedAssets, EveryEntryDecompressesAndIsSortedByPath) {
    const auto& table = embedded_assets();
    ASSERT_GT(table.size(), 0u);
    for (const auto& a : table.entries()) {
        EXPECT_TRUE(a.path.starts_with("/")) << a.path;
        auto plain = decompress(a);
        EXPECT_TRUE(plain.has_value()) << a.path;
        if (plain) {
            EXPECT_FALSE(plain->empty()) << a.path;
        }
    }
    // The order is checked by the path member through the projection, using the default less-than
    // on paths.
    EXPECT_TRUE(std::ranges::is_sorted(table.entries(), {}, &Asset::path));
}

TEST(EmbeddedAssets, IndexIsAnHtmlDocumentThatNamesItsScriptAndStyles) {
    auto index = embedded_assets().find("/index.html");
    ASSERT_TRUE(index.has_value());
    auto html = decompress(*index);
    ASSERT_TRUE(html.has_value());
    std::string lower = *html;
    // Each byte goes through unsigned char before std::tolower, so bytes above 127 never reach it
    // as negative values; the doctype check is then case-insensitive.
    std::ranges::transform(lower, lower.begin(), [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    EXPECT_TRUE(lower.starts_with("<!doctype html>")) << html->substr(0, 40);
    // Every script and style sheet the document loads is in the table.
    for (const auto& a : embedded_assets().entries()) {
        if (a.path.ends_with(".js") || a.path.ends_with(".css")) {
            // This is a plain substring search for the full absolute path, such as
            // "/assets/index-X.js", so a script referenced only by a relative path would fail
            // here.
            EXPECT_NE(html->find(std::string(a.path)), std::string::npos) << a.path << " is not loaded by /index.html";
        }
    }
}

// Filled from the IHDR header by png_info below.
struct PngInfo {
    uint32_t width = 0;
    uint32_t height = 0;
    bool transparency = false;  // an alpha channel or a transparency chunk
};

// What the header chunks of a PNG file say; none when it is not a PNG.
std::optional<PngInfo> png_info(std::string_view png) {
    constexpr std::string_view kSignature("\x89PNG\r\n\x1a\n", 8);
    auto be32 = [&](std::size_t at) {
        uint32_t v = 0;
        for (std::size_t i = 0; i < 4; ++i) v = v << 8 | static_cast<uint8_t>(png[at + i]);
        return v;
    };
    // 33 bytes is the smallest file with a full IHDR chunk: an 8-byte signature, a 4-byte length,
    // a 4-byte type, 13 bytes of data and a 4-byte CRC, so every read up to byte 32 is in range.
    if (png.size() < 33 || !png.starts_with(kSignature) || png.substr(12, 4) != "IHDR") return std::nullopt;
    const uint8_t colour = static_cast<uint8_t>(png[25]);
    // Width and height sit at offsets 16 and 20 as big-endian integers; colour types 4 (grey with
    // alpha) and 6 (RGBA) carry an alpha channel.
    PngInfo info{be32(16), be32(20), colour == 4 || colour == 6};
    // A transparency chunk, if any, comes before the image data.
    for (std::size_t at = 8; at + 8 <= png.size();) {
        auto type = png.substr(at + 4, 4);
        if (type == "IDAT") break;
        if (type == "tRNS") info.transparency = true;
        // A chunk spans its 4-byte length, 4-byte type, data and 4-byte CRC, so IHDR (length 13)
        // moves `at` from 8 to 33.
        at += 12 + static_cast<std::size_t>(be32(at));
    }
    return info;
}

TEST(EmbeddedAssets, TrayImagesAre44PixelPngsWithTransparencyAndTheLogoIs275) {
    const auto& table = embedded_assets();
    // 34 entries, 28 of them tray images per the count checked below, leaves 6 others, among them
    // /index.html and the logo.
    EXPECT_EQ(table.size(), 34u);
    int tray_images = 0;
    for (const auto& a : table.entries()) {
        const bool tray = a.path.ends_with(".png") &&
                          (a.path.starts_with("/assets/brevint-logo/light-mode/") ||
                           a.path.starts_with("/assets/brevint-logo/dark-mode/"));
        if (!tray) continue;
        ++tray_images;
        auto plain = decompress(a);
        ASSERT_TRUE(plain.has_value()) << a.path;
        auto info = png_info(*plain);
        ASSERT_TRUE(info.has_value()) << a.path << " is not a PNG";
        EXPECT_EQ(info->width, 44u) << a.path;
        EXPECT_EQ(info->height, 44u) << a.path;
        EXPECT_TRUE(info->transparency) << a.path;
    }
    EXPECT_EQ(tray_images, 28);

    auto logo = table.find("/assets/brevint-logo/bv-logo.png");
    ASSERT_TRUE(logo.has_value());
    // value_or("") turns a failed decompression into empty input, which png_info rejects for being
    // under 33 bytes, so the ASSERT below catches it.
    auto info = png_info(decompress(*logo).value_or(""));
    ASSERT_TRUE(info.has_value());
    EXPECT_EQ(info->width, 275u);
    EXPECT_EQ(info->height, 275u);
}

TEST(EmbeddedAssets, LooksUpExactPathsOnly) {
    const auto& table = embedded_assets();
    struct Case {
        const char* path;
        bool found;
    };
    // No path is normalised: a missing leading slash, a changed case, a trailing slash, the root
    // and a ".." segment all miss.
    for (const auto& c : {Case{"/index.html", true}, Case{"index.html", false}, Case{"/index.htm", false},
                          Case{"/INDEX.HTML", false}, Case{"/index.html/", false}, Case{"/", false},
                          Case{"", false}, Case{"/missing.png", false}, Case{"/assets/../index.html", false}}) {
        EXPECT_EQ(table.find(c.path).has_value(), c.found) << c.path;
    }
}

TEST(AssetTable, CorruptStreamFailsToDecompress) {
    const Asset broken{"/broken.js", std::string_view("\x1b\xff\xff\xff not brotli", 15)};
    // An empty stream counts as a failure, not as an empty file.
    const Asset truncated{"/empty.js", std::string_view()};
    EXPECT_FALSE(decompress(broken).has_value());
    EXPECT_FALSE(decompress(truncated).has_value());
}

TEST(AssetTable, MimeTypeFollowsTheExtension) {
    struct Case {
        const char* path;
        const char* type;
    };
    for (const auto& c : {Case{"/index.html", "text/html"}, Case{"/assets/index-X.js", "text/javascript"},
                          Case{"/assets/index-X.css", "text/css"}, Case{"/a/bv-logo.png", "image/png"},
                          Case{"/a/icon.ico", "image/vnd.microsoft.icon"}, Case{"/a/LOGO.PNG", "image/png"},
                          Case{"/a/font.woff2", "font/woff2"}, Case{"/a/file", "application/octet-stream"},
                          Case{"/a.dir/file", "application/octet-stream"}, Case{"/a/data.json", "application/json"}}) {
        EXPECT_EQ(mime_type(c.path), c.type) << c.path;
    }
}

}  // namespace
}  // namespace trelvo::desktop
