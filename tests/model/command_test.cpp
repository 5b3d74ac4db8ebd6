/*
 * Checks that each of the three CommandEventNames values converts through to_string into its own
 * event name, by walking a table of value and name pairs.
 */
#include <gtest/gtest.h>

#include "event/objects/command.hpp"

namespace trelvo::event::objects {
namespace {

TEST(CommandEventNames, NamesTheThreeEvents) {
    const std::pair<CommandEventNames, const char*> cases[] = {
        {CommandEventNames::SetBrandingMessage, "set-branding-message"},
        {CommandEventNames::SetTrayTooltip, "set-tray-tooltip"},
        {CommandEventNames::SetTitlebarTitle, "set-titlebar-title"},
    };
    for (const auto& [value, name] : cases) EXPECT_EQ(to_string(value), name);
}

}  // namespace
}  // namespace trelvo::event::objects
