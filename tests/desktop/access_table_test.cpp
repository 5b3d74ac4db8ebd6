// The page's grants as the application carries them: which framework commands
// the window `main` of the application's own page may call.

#include <gtest/gtest.h>

#include <algorithm>

#include "config/app_context.hpp"
#include "desktop/access_table.hpp"
#include "desktop/grants.hpp"

namespace trelvo::desktop {
namespace {

// The application context is built once, on first use, as a function-local static; every test
// shares the same access table.
const AccessTable& table() {
    static const AccessTable t = config::build_app_context().access;
    return t;
}

// The call as the application's own page makes it. The third field, not the origin text, decides
// locality: remote_claims_local_origin below keeps this origin but sets it to false and is
// refused.
const CallAccess kOwnPage{"main", "app://localhost", true};

// Every granted command has exactly one grant, which is local and limited to window main with no
// webviews. Only read_file carries a scope.
TEST(AccessTable, HoldsExactlyTheNinetyFiveGrantedCommands) {
    EXPECT_EQ(table().allowed.size(), 95u);
    EXPECT_TRUE(table().denied.empty());
    std::map<std::string, int> per_plugin;
    for (const auto& [name, grants] : table().allowed) {
        auto bar = name.find('|');
        // Names have the form plugin:<name>|<command>, and "plugin:" is 7 characters. For
        // "plugin:fs|read_file" the bar is at 9, so substr(7, 2) gives "fs".
        ++per_plugin[name.substr(7, bar - 7)];
        ASSERT_EQ(grants.size(), 1u) << name;
        EXPECT_TRUE(grants[0].local) << name;
        EXPECT_EQ(grants[0].windows, std::vector<std::string>{"main"}) << name;
        EXPECT_TRUE(grants[0].webviews.empty()) << name;
        EXPECT_EQ(grants[0].scope.has_value(), name == "plugin:fs|read_file") << name;
    }
    // The per-plugin counts add up to the 95 checked above: 5+4+5+22+8+1+12+4+32+1+1.
    EXPECT_EQ(per_plugin, (std::map<std::string, int>{{"app", 5}, {"event", 4}, {"image", 5}, {"menu", 22},
                                                       {"path", 8}, {"resources", 1}, {"tray", 12}, {"webview", 4},
                                                       {"window", 32}, {"shell", 1}, {"fs", 1}}));
}

TEST(AccessTable, ReadFileScopeIsTheIconsFolders) {
    // On success check yields one scope pointer per grant that matched. The single grant here
    // gives the two icon folders in the first list and an empty second list.
    auto scopes = table().check("plugin:fs|read_file", kOwnPage);
    ASSERT_TRUE(scopes.has_value());
    ASSERT_EQ(scopes->size(), 1u);
    EXPECT_EQ(*(*scopes)[0], (CommandScope{{{"/Library/Application Support/Brevint/icons/**"}, {"$RESOURCE/icons/**"}},
                                           {}}));
}

struct AccessCase {
    const char* name;
    const char* command;
    CallAccess access;
    bool allowed;
};

void PrintTo(const AccessCase& c, std::ostream* os) { *os << c.name; }

class AccessCheck : public testing::TestWithParam<AccessCase> {};

// The refusal text is checked only when a refusal was expected and actually came. A wrong
// allow/refuse outcome is already reported by the line before.
TEST_P(AccessCheck, AllowsOrRefusesWithTheFixedText) {
    const auto& c = GetParam();
    auto result = table().check(c.command, c.access);
    EXPECT_EQ(result.has_value(), c.allowed);
    if (!c.allowed && !result) {
        EXPECT_EQ(result.error().message, std::string("Command ") + c.command + " not allowed by ACL");
    }
}

// The same local origin, but from a window other than main.
const CallAccess kOtherWindow{"settings", "app://localhost", true};
// A non-local page, even in window main.
const CallAccess kRemotePage{"main", "https://example.com", false};

// Besides the granted commands, these cases check refusals: ungranted commands of granted plugins,
// an unknown plugin, a name that differs only in case, a command without the plugin: prefix, and
// calls from the wrong window or a non-local caller.
INSTANTIATE_TEST_SUITE_P(
    Grants, AccessCheck,
    testing::Values(
        AccessCase{"hide", "plugin:window|hide", kOwnPage, true},
        AccessCase{"show", "plugin:window|show", kOwnPage, true},
        AccessCase{"set_focus", "plugin:window|set_focus", kOwnPage, true},
        AccessCase{"minimize", "plugin:window|minimize", kOwnPage, true},
        AccessCase{"unminimize", "plugin:window|unminimize", kOwnPage, true},
        AccessCase{"start_dragging", "plugin:window|start_dragging", kOwnPage, true},
        AccessCase{"is_visible", "plugin:window|is_visible", kOwnPage, true},
        AccessCase{"listen", "plugin:event|listen", kOwnPage, true},
        AccessCase{"tray_new", "plugin:tray|new", kOwnPage, true},
        AccessCase{"tray_set_action", "plugin:tray|set_action", kOwnPage, true},
        AccessCase{"from_bytes", "plugin:image|from_bytes", kOwnPage, true},
        AccessCase{"shell_open", "plugin:shell|open", kOwnPage, true},
        AccessCase{"read_file", "plugin:fs|read_file", kOwnPage, true},
        AccessCase{"menu_new", "plugin:menu|new", kOwnPage, true},
        AccessCase{"close", "plugin:window|close", kOwnPage, false},
        AccessCase{"set_size", "plugin:window|set_size", kOwnPage, false},
        AccessCase{"set_position", "plugin:window|set_position", kOwnPage, false},
        AccessCase{"default_window_icon", "plugin:app|default_window_icon", kOwnPage, false},
        AccessCase{"create_webview_window", "plugin:webview|create_webview_window", kOwnPage, false},
        AccessCase{"shell_execute", "plugin:shell|execute", kOwnPage, false},
        AccessCase{"shell_spawn", "plugin:shell|spawn", kOwnPage, false},
        AccessCase{"shell_kill", "plugin:shell|kill", kOwnPage, false},
        AccessCase{"shell_stdin_write", "plugin:shell|stdin_write", kOwnPage, false},
        AccessCase{"write_file", "plugin:fs|write_file", kOwnPage, false},
        AccessCase{"unknown_plugin", "plugin:nothing|at_all", kOwnPage, false},
        AccessCase{"case_differs", "plugin:window|Hide", kOwnPage, false},
        AccessCase{"own_command_name", "resize_window", kOwnPage, false},
        AccessCase{"other_window_hide", "plugin:window|hide", kOtherWindow, false},
        AccessCase{"other_window_listen", "plugin:event|listen", kOtherWindow, false},
        AccessCase{"remote_page_hide", "plugin:window|hide", kRemotePage, false},
        AccessCase{"remote_page_read_file", "plugin:fs|read_file", kRemotePage, false},
        AccessCase{"remote_claims_local_origin", "plugin:window|hide",
                   CallAccess{"main", "app://localhost", false}, false}),
    [](const auto& info) { return std::string(info.param.name); });

// ---- resolution

TEST(ResolveGrants, FailsOnUnknownPermissionsAndSelfIncludingSets) {
    // A single manifest whose default set holds allow-a, and whose set "loop" names itself.
    std::vector<Manifest> catalogue{
        Manifest{"core:x", "x", command_permissions({"a"}), {{"loop", {"loop"}}}, {"allow-a"}},
    };
    struct Case {
        const char* id;
        bool ok;
    };
    // Ids take the form <manifest>:<permission>. Resolution must fail on an unknown permission, an
    // unknown manifest, an id with no manifest part, or a set that includes itself.
    for (const auto& c : {Case{"core:x:allow-a", true}, Case{"core:x:default", true}, Case{"core:x:allow-b", false},
                          Case{"core:y:allow-a", false}, Case{"nomanifest", false}, Case{"core:x:loop", false}}) {
        // One local capability for window main, granting only the id under test with no inline
        // scope.
        Capability cap{"c", {"main"}, {}, true, {}, {{c.id, std::nullopt}}};
        EXPECT_EQ(resolve_grants(catalogue, {cap}).has_value(), c.ok) << c.id;
    }
}

TEST(ResolveGrants, DenyPermissionsAndInlineScopesLandInTheirTables) {
    std::vector<Manifest> catalogue{Manifest{"fs", "fs", command_permissions({"read_file", "write_file"}), {}, {}}};
    CommandScope scope{{{"/a/**"}}, {{"/a/secret/**"}}};
    Capability cap{"c", {"main"}, {}, true, {},
                   {{"fs:allow-read-file", scope}, {"fs:deny-write-file", std::nullopt}}};
    // A deny permission goes into denied, and the inline scope is stored in the scope table.
    auto t = resolve_grants(catalogue, {cap});
    ASSERT_TRUE(t.has_value());
    EXPECT_EQ(t->allowed.size(), 1u);
    ASSERT_TRUE(t->denied.contains("plugin:fs|write_file"));
    ASSERT_EQ(t->scopes.size(), 1u);
    // The inline scope is stored under id 1, and the grant at the next line refers to it by that
    // id rather than holding it.
    EXPECT_EQ(t->scopes.at(1), scope);
    EXPECT_EQ(t->allowed.at("plugin:fs|read_file")[0].scope, 1u);
    // A denied command is refused even for the own page in window main.
    EXPECT_FALSE(t->check("plugin:fs|write_file", kOwnPage).has_value());
}

TEST(GlobMatch, MatchesStarsAndQuestionMarksOnly) {
    struct Case {
        const char* pattern;
        const char* text;
        bool match;
    };
    // A star matches any run of characters, including none, and a question mark matches exactly
    // one. The whole text must match, so "a*b*c" fails on text that does not end in c, and an
    // empty pattern matches only empty text.
    for (const auto& c : {Case{"main", "main", true}, Case{"main", "main2", false}, Case{"main", "mai", false},
                          Case{"m*", "main", true}, Case{"*", "", true}, Case{"m?in", "main", true},
                          Case{"m?in", "min", false}, Case{"*n", "main", true}, Case{"a*b*c", "aXbYbZc", true},
                          Case{"a*b*c", "aXbYbZ", false}, Case{"", "", true}, Case{"", "x", false}}) {
        EXPECT_EQ(glob_match(c.pattern, c.text), c.match) << c.pattern << " vs " << c.text;
    }
}

}  // namespace
}  // namespace trelvo::desktop
