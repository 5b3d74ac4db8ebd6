#pragma once
// Which records an output writes: a list of rules, each a level for every
// target or for the targets that begin with a prefix. The most specific rule
// (longest matching prefix; a bare level is the least specific) decides; a
// target no rule covers is not written.

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/error.hpp"
#include "log/log.hpp"

namespace trelvo::log {

struct FilterRule {
    std::string target;          // empty: every target
    std::optional<Level> level;  // nullopt: nothing ("off")

    bool operator==(const FilterRule&) const = default;
};

class Filter {
public:
    // Parses a comma-separated list of rules, each "level" or "target=level";
    // empty items are skipped. Level names: trace, debug, info, warn (or
    // warning), error (or err), critical, off, in any case.
    static Result<Filter> parse(std::string_view text);

    // The filter of one output: INFO for every target when the variable gives
    // no rule, the variable's rules, then "trelvo=DEBUG".
    static Result<Filter> for_output(std::optional<std::string_view> variable);

    // Adds a rule, replacing one with the same target.
    void add(FilterRule rule);

    bool allows(std::string_view target, Level level) const;
    const std::vector<FilterRule>& rules() const { return rules_; }

private:
    std::vector<FilterRule> rules_;
};

// One rule, "level" or "target=level".
Result<FilterRule> parse_filter_rule(std::string_view directive);

}  // namespace trelvo::log
