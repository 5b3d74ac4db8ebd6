#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "event/objects/filters.hpp"

namespace trelvo::event::objects {
namespace {

struct PackageCase {
    const char* name;
    std::vector<PackageInfo> packages;
    std::vector<std::string> expected_versions;  // versions tell equal names apart
};

void PrintTo(const PackageCase& c, std::ostream* os) { *os << c.name; }

class PackageOrder : public testing::TestWithParam<PackageCase> {};

TEST_P(PackageOrder, FirstPartyFirstThenByLowerCasedName) {
    auto packages = GetParam().packages;
    std::stable_sort(packages.begin(), packages.end(), sort_packages);
    std::vector<std::string> versions;
    for (const auto& p : packages) versions.push_back(p.version);
    EXPECT_EQ(versions, GetParam().expected_versions);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, PackageOrder,
    testing::Values(
        PackageCase{"first_party_first_equal_names_keep_order",
                    {{"b", "b", false}, {"A", "A", true}, {"a", "a", true}, {"B", "B", false}},
                    {"A", "a", "b", "B"}},
        PackageCase{"prefix_sorts_first", {{"abc", "abc", false}, {"ab", "ab", false}}, {"ab", "abc"}},
        // Upper-case ASCII sorts before lower-case bytewise; lower-casing must win.
        PackageCase{"ascii_case_ignored",
                    {{"Zoom", "Zoom", false}, {"apple", "apple", false}, {"Mango", "Mango", false}},
                    {"apple", "Mango", "Zoom"}},
        // "Ä" lower-cases to "ä": compared as "ärger" against "äb".
        PackageCase{"non_ascii_letters_lower_cased", {{"Ärger", "Ärger", false}, {"äb", "äb", false}},
                    {"äb", "Ärger"}},
        // Full mapping: "İ" becomes "i" plus a combining dot (U+0307), which
        // sorts after "c"; a single-letter mapping would give "ib" < "ic".
        PackageCase{"full_lower_case_mapping", {{"İb", "İb", false}, {"ic", "ic", false}}, {"ic", "İb"}},
        // Bytes of UTF-8 order by code point: "é" (U+00E9) after "z".
        PackageCase{"compared_as_utf8_bytes", {{"Éclair", "Éclair", true}, {"zebra", "zebra", true}},
                    {"zebra", "Éclair"}},
        PackageCase{"first_party_beats_name", {{"aaa", "aaa", false}, {"zzz", "zzz", true}}, {"zzz", "aaa"}}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace trelvo::event::objects
