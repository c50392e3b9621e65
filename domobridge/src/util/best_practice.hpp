#pragma once
// Automation and script configurations: normalisation to the older key style that the configuration
// tools send and show, and the best-practice review whose advisory warnings the set tools attach to
// their results.
//
// Normalisation edits a value in place. Objects keep insertion order; removing a member moves the
// object's last member into its place (vexa::json::erase_member), so a re-keyed member always ends
// up last. The review only reads. Nothing here calls Home Assistant.
#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json_fwd.hpp>

namespace domobridge::util::best_practice {

using Json = nlohmann::ordered_json;
using Warnings = std::vector<std::string>;

// ---- Normalisation ----------------------------------------------------------------------------

// Moves plural section keys to singular ones: "triggers" and "actions" only at top level,
// "sequences" everywhere, "conditions" except in the options of "if"/"choose" lists and in logical
// conditions ("and", "or", "not"). Where both keys exist the plural member is dropped. Recurses into
// every member after the moves. The tools call it on a whole configuration with the defaults.
void normalize_section_keys(Json& value, std::optional<std::string_view> parent_key = std::nullopt,
                            bool inside_branch = false, bool top_level = true);

// A trigger (or a list of them) that names its type under "trigger" and has no "platform" gets the
// type under "platform" instead.
void add_trigger_platform(Json& value);

// In a configuration with "use_blueprint": drops the section keys whose value is an empty list.
void strip_empty_blueprint_sections(Json& config);

// ---- Review -----------------------------------------------------------------------------------

// The list a section holds: nothing or null gives none, a list its elements, anything else itself.
std::vector<const Json*> as_list(const Json* section);

// Checks one template text against the patterns and appends the matching warnings.
void check_template(std::string_view text, Warnings& warnings);
// Walks a condition section (nested "conditions" included).
void check_conditions(const Json* section, Warnings& warnings);
// Walks an action section through choose/if/then/else/default/repeat.
void check_actions(const Json* section, Warnings& warnings);
// Whether an action section delays or waits anywhere in its branches.
bool has_delay_or_wait(const Json* section);

// The warnings of an automation configuration (none for blueprint-based ones), repeats removed.
Warnings best_practice_warnings(const Json& config);
// The warnings of a script configuration, from its "sequence" only.
Warnings script_best_practice_warnings(const Json& config);

// The list without repeats; first occurrences keep their order.
Warnings dedupe_warnings(Warnings warnings);

// ---- Patterns ---------------------------------------------------------------------------------

// The patterns the review uses, compiled once per process and shared by all calls.
enum class Pattern { FloatIntCompare, IsState, NowHourMinute, Weekday, SunSun, StatesIn, StatesDirect, Motion };

// The longest text the patterns search. The match limits bound the work at one start position,
// not the number of positions, and some patterns take time quadratic in the length of a hostile
// text: a longer text is not searched (no warning comes from it).
inline constexpr std::size_t kMaxCheckedText = 16 * 1024;

// Whether the pattern matches anywhere in the text. A text that is too long or too costly to search
// (a match limit is reached) counts as no match.
bool pattern_matches(Pattern pattern, std::string_view text);

}  // namespace domobridge::util::best_practice
