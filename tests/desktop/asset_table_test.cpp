// The page as the program carries it: every entry decompresses, paths are
// matched exactly, and each path is served with its MIME type.

#include <gtest/gtest.h>

#include <algorithm>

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
    EXPECT_TRUE(std::ranges::is_sorted(table.entries(), {}, &Asset::path));
}

TEST(EmbeddedAssets, IndexIsAnHtmlDocumentThatNamesItsScriptAndStyles) {
    auto index = embedded_assets().find("/index.html");
    ASSERT_TRUE(index.has_value());
    auto html = decompress(*index);
    ASSERT_TRUE(html.has_value());
    std::string lower = *html;
    std::ranges::transform(lower, lower.begin(), [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    EXPECT_TRUE(lower.starts_with("<!doctype html>")) << html->substr(0, 40);
    // Every script and style sheet the document loads is in the table.
    for (const auto& a : embedded_assets().entries()) {
        if (a.path.ends_with(".js") || a.path.ends_with(".css")) {
            EXPECT_NE(html->find(std::string(a.path)), std::string::npos) << a.path << " is not loaded by /index.html";
        }
    }
}

TEST(EmbeddedAssets, LooksUpExactPathsOnly) {
    const auto& table = embedded_assets();
    struct Case {
        const char* path;
        bool found;
    };
    for (const auto& c : {Case{"/index.html", true}, Case{"index.html", false}, Case{"/index.htm", false},
                          Case{"/INDEX.HTML", false}, Case{"/index.html/", false}, Case{"/", false},
                          Case{"", false}, Case{"/missing.png", false}, Case{"/assets/../index.html", false}}) {
        EXPECT_EQ(table.find(c.path).has_value(), c.found) << c.path;
    }
}

TEST(AssetTable, CorruptStreamFailsToDecompress) {
    const Asset broken{"/broken.js", std::string_view("\x1b\xff\xff\xff not brotli", 15)};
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
