/*
 * Turns filter text into rules and uses them to judge each record. Filter::parse splits the text
 * on commas and passes each non-empty item to parse_filter_rule, which splits on the first '=' and
 * looks up the level name. add keeps one rule per exact target, and the last one added wins.
 * for_output builds the filter of one output. allows picks the rule whose target is the longest
 * prefix of the record's target.
 */
#include "log/filter.hpp"

#include <algorithm>
#include <array>
#include <cctype>
#include <utility>

#include <fmt/format.h>

namespace trelvo::log {
namespace {

constexpr std::string_view own_prefix = "trelvo";

std::string_view trim(std::string_view text) {
    auto blank = [](char c) { return std::isspace(static_cast<unsigned char>(c)) != 0; };
    while (!text.empty() && blank(text.front())) text.remove_prefix(1);
    while (!text.empty() && blank(text.back())) text.remove_suffix(1);
    return text;
}

bool equals_ignoring_case(std::string_view a, std::string_view b) {
    return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
               return std::tolower(static_cast<unsigned char>(x)) == std::tolower(static_cast<unsigned char>(y));
           });
}

// nullopt inside: "off"; nullopt outside: not a level name. The names are
// the facility's own, so a value that works for other programs works here;
// nothing here is logged as severely as "critical", so it passes nothing.
std::optional<std::optional<Level>> parse_level(std::string_view name) {
    // Nine names: "warning" and "err" are aliases for Warn and Error, and both "critical" and
    // "off" map to the inner nullopt.
    static constexpr std::array<std::pair<std::string_view, std::optional<Level>>, 9> names{{
        {"trace", Level::Trace},
        {"debug", Level::Debug},
        {"info", Level::Info},
        {"warn", Level::Warn},
        {"warning", Level::Warn},
        {"err", Level::Error},
        {"error", Level::Error},
        {"critical", std::nullopt},
        {"off", std::nullopt},
    }};
    // Names match in any case, so "DEBUG" and "Warn" are both accepted.
    for (const auto& [text, level] : names)
        if (equals_ignoring_case(text, name)) return level;
    // The outer nullopt means the text is not a level name at all.
    return std::nullopt;
}

}  // namespace

Result<FilterRule> parse_filter_rule(std::string_view directive) {
    auto invalid = [&](std::string why) {
        return fail(fmt::format("invalid filter directive \"{}\": {}", directive, why));
    };
    std::string_view target;
    std::string_view level_text = trim(directive);
    // Only the first '=' splits the directive, so "a=b=c" gives target "a" and level text "b=c",
    // which fails as an unknown level. Without '=', the whole trimmed directive is the level and
    // the empty target covers every target.
    if (auto eq = directive.find('='); eq != std::string_view::npos) {
        target = trim(directive.substr(0, eq));
        level_text = trim(directive.substr(eq + 1));
        // "=info" is rejected, while a bare "info" is accepted.
        if (target.empty()) return invalid("empty target");
    }
    auto level = parse_level(level_text);
    if (!level) return invalid(fmt::format("unknown level \"{}\"", level_text));
    return FilterRule{std::string(target), *level};
}

Result<Filter> Filter::parse(std::string_view text) {
    Filter filter;
    while (!text.empty()) {
        auto comma = text.find(',');
        std::string_view item = text.substr(0, comma);
        // Moves past the comma; the last item leaves the text empty, which ends the loop. For
        // example, "info,,trelvo=off" yields two rules because the empty middle item is skipped.
        text = comma == std::string_view::npos ? std::string_view() : text.substr(comma + 1);
        if (trim(item).empty()) continue;
        auto rule = parse_filter_rule(item);
        // The first bad item fails the whole parse; no partial filter is returned.
        if (!rule) return std::unexpected(rule.error());
        filter.add(std::move(*rule));
    }
    return filter;
}

Result<Filter> Filter::for_output(std::optional<std::string_view> variable) {
    auto parsed = Filter::parse(variable.value_or(""));
    if (!parsed) return parsed;
    Filter filter;
    // The Info default is added only when the variable gives no rule at all. "" and " , " both
    // give [""=Info, trelvo=Debug], while "warn" gives [""=Warn, trelvo=Debug].
    if (parsed->rules().empty()) filter.add({"", Level::Info});
    for (const auto& rule : parsed->rules()) filter.add(rule);
    auto own = parse_filter_rule(fmt::format("{}=DEBUG", own_prefix));
    if (!own) return std::unexpected(own.error());
    // This rule is added last through add, so it replaces any rule the variable gave for exactly
    // "trelvo": "trelvo=off" becomes Debug. Longer targets such as "trelvo_lib=off" remain and
    // still win for their own targets.
    filter.add(std::move(*own));
    return filter;
}

void Filter::add(FilterRule rule) {
    // Targets are compared exactly, and a replaced rule keeps its position in the list.
    auto same = std::find_if(rules_.begin(), rules_.end(),
                             [&](const FilterRule& r) { return r.target == rule.target; });
    if (same != rules_.end())
        *same = std::move(rule);
    else
        rules_.push_back(std::move(rule));
}

bool Filter::allows(std::string_view target, Level level) const {
    const FilterRule* best = nullptr;
    for (const auto& rule : rules_) {
        // Matching is by plain string prefix, not by path segment: rule "trelvo" also covers
        // "trelvo_lib". An empty target matches every target.
        if (!target.starts_with(rule.target)) continue;
        // Only a strictly longer target replaces the current best.
        if (best == nullptr || rule.target.size() > best->target.size()) best = &rule;
    }
    // A record is rejected when no rule covers it or the best rule is "off". Otherwise enum order
    // decides: with an Info rule, Warn passes (3 >= 2) and Debug does not (1 < 2).
    return best != nullptr && best->level.has_value() && level >= *best->level;
}

}  // namespace trelvo::log
