// The built-in application context: identity, the one window and the package.

#include <gtest/gtest.h>

#include <cstdlib>

#include "config/app_context.hpp"

namespace trelvo::config {
namespace {

// The variables are set before the context is built, so the expectations below show that neither a
// different socket path nor the demo flag changes the identifier, package name, version, asset
// table or window icon.
TEST(AppContext, IdentityAndPackageAreFixedWhateverTheEnvironment) {
    ::setenv("TRELVO_SOCKET", "/tmp/elsewhere.sock", 1);
    ::setenv("BV_DEMO_MODE_ENABLED", "true", 1);
    auto context = build_app_context();
    EXPECT_EQ(context.config.identifier, "com.brevint.trelvo");
    EXPECT_FALSE(context.config.product_name.has_value());
    EXPECT_EQ(context.package.name, "trelvo");
    EXPECT_EQ(context.package.version, (desktop::Version{2, 6, 5}));
    EXPECT_EQ(context.package.version.text(), "2.6.5");
    // This compares addresses, so the context must point at the very table embedded_assets()
    // returns.
    EXPECT_EQ(context.assets, &desktop::embedded_assets());
    EXPECT_EQ(context.default_window_icon, "/assets/brevint-logo/bv-logo.png");
}

TEST(AppContext, TheOneWindowIsMainHiddenFramelessTransparentAndFixedInSize) {
    auto windows = build_app_context().config.windows;
    ASSERT_EQ(windows.size(), 1u);
    const auto& w = windows[0];
    EXPECT_EQ(w.label, "main");
    EXPECT_TRUE(w.create);
    EXPECT_EQ(w.url, "index.html");
    EXPECT_EQ(w.title, "trelvo");
    EXPECT_EQ(w.width, 340);
    EXPECT_EQ(w.height, 600);
    // Both coordinates are left unset here, so the window's placement is not fixed by this
    // configuration.
    EXPECT_FALSE(w.x.has_value());
    EXPECT_FALSE(w.y.has_value());
    EXPECT_FALSE(w.visible);
    EXPECT_FALSE(w.decorations);
    EXPECT_TRUE(w.transparent);
    EXPECT_FALSE(w.shadow);
    EXPECT_FALSE(w.resizable);
    EXPECT_FALSE(w.always_on_top);
    EXPECT_FALSE(w.skip_taskbar);
    EXPECT_TRUE(w.focus);
}

}  // namespace
}  // namespace trelvo::config
