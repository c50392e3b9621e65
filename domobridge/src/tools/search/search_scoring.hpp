#pragma once
// Scoring of deep-search candidates: an automation, script or helper by its entity id, display name
// and configuration; a dashboard by its configuration alone. Exact mode tests plain substrings and
// yields 0 or 100; fuzzy mode adds equality tiers, substring bonuses, weighted similarity ratios,
// room and device keyword bonuses, and a BM25 score of the configuration's text. Pure functions.
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json_fwd.hpp>

namespace domobridge::tools::search {

struct TextMatchScore {
  std::uint32_t score = 0;
  bool match_in_name = false;
  bool match_in_config = false;
};

// `query` is passed already lower-cased. In fuzzy mode the name score is not capped at 100.
TextMatchScore score_text_match(std::string_view entity_id, std::string_view name, const nlohmann::ordered_json& config,
                                std::string_view query, bool exact);

// 0-100: in exact mode whether the query occurs in the configuration's text, in fuzzy mode a BM25
// score of the query against the configuration's text leaves.
std::uint32_t score_config_content(const nlohmann::ordered_json& config, std::string_view query, bool exact);

// 100 when the query occurs in the value's text (keys and strings lower-cased, numbers and booleans
// as their JSON text), else 0.
std::uint32_t config_contains_text(const nlohmann::ordered_json& value, std::string_view query);

// Appends the texts of a JSON value: each key before its value, numbers and booleans as JSON text.
void collect_text_leaves(const nlohmann::ordered_json& value, std::vector<std::string>& leaves);

}  // namespace domobridge::tools::search
