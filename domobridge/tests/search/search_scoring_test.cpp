// Deep-search scoring: name tiers, bonuses and weighted ratios, configuration text in both modes.
#include "tools/search/search_scoring.hpp"

#include <string>
#include <vector>

#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

namespace domobridge::tools::search {
namespace {

using nlohmann::ordered_json;
using ::testing::ElementsAre;

struct NameCase {
  std::string entity_id;
  std::string name;
  std::string query;
  bool exact;
  std::uint32_t expected;
};

TEST(ScoreTextMatch, NameScoreWithoutConfiguration) {
  const std::vector<NameCase> cases = {
      // Exact: substring of the lower-cased id or name; the query itself is not lower-cased.
      {"automation.morning_lights", "Morning Lights", "", true, 100},
      {"automation.morning_lights", "Morning Lights", "morning", true, 100},
      {"automation.morning_lights", "Morning Lights", "Morning", true, 0},
      {"automation.morning_lights", "Morning Lights", "evening", true, 0},
      // Fuzzy: tier 90 (domain) + 85 (in id) + 0.6·100 + 0.7·100 + 0.8·0.
      {"automation.morning_lights", "", "automation", false, 305},
      {"automation.morning_lights", "Morning Lights", "automation", false, 331},
      // Tier 95 + 80 + trunc(0.6·62 + (0.7·90 + 0.8·100)) + 15 (salon) + 10 (light).
      {"light.salon", "Salon Light", "salon light", false, 380},
      // Two room words count separately.
      {"script.salle_salon", "Salle salon", "salle salon", false, 354},
      {"automation.x", "Kitchen Light", "kitchn lihgt", false, 92},
  };
  for (const auto& c : cases) {
    const auto s = score_text_match(c.entity_id, c.name, ordered_json::object(), c.query, c.exact);
    EXPECT_EQ(s.score, c.expected) << c.entity_id << " / " << c.query;
    EXPECT_EQ(s.match_in_name, c.expected >= 60) << c.query;
    EXPECT_FALSE(s.match_in_config);
  }
}

TEST(ScoreTextMatch, ConfigurationRaisesTheScoreOnlyWhenItIsANonEmptyObject) {
  const ordered_json config = {{"action", {{"service", "light.turn_on"}}}};
  auto s = score_text_match("automation.wake", "Wake", config, "turn_on", true);
  EXPECT_EQ(s.score, 100u);
  EXPECT_FALSE(s.match_in_name);
  EXPECT_TRUE(s.match_in_config);

  for (const ordered_json& other : {ordered_json::array({"turn_on"}), ordered_json(nullptr), ordered_json::object()}) {
    s = score_text_match("automation.wake", "Wake", other, "turn_on", true);
    EXPECT_EQ(s.score, 0u) << other;
    EXPECT_FALSE(s.match_in_config);
  }
  // The name score wins when it is higher than the configuration's.
  s = score_text_match("automation.wake", "Wake", config, "wake", false);
  EXPECT_TRUE(s.match_in_name);
  EXPECT_FALSE(s.match_in_config);
  EXPECT_GT(s.score, 100u);
}

TEST(ConfigContainsText, WalksKeysStringsNumbersAndBooleans) {
  const ordered_json config = ordered_json::parse(
      R"j({"Trigger": [{"platform": "State", "to": 21.5}], "enabled": true, "count": 3, "none": null})j");
  struct Case {
    std::string query;
    std::uint32_t expected;
  };
  const std::vector<Case> cases = {
      {"trigger", 100},  // keys are lower-cased
      {"state", 100},    // so are strings
      {"State", 0},      // the query is not
      {"21.5", 100},     {"3", 100}, {"true", 100}, {"false", 0}, {"null", 0}, {"absent", 0},
  };
  for (const auto& c : cases) EXPECT_EQ(config_contains_text(config, c.query), c.expected) << c.query;
  EXPECT_EQ(config_contains_text(ordered_json::array(), ""), 0u);
  EXPECT_EQ(config_contains_text(ordered_json::object(), ""), 0u);
}

TEST(CollectTextLeaves, KeysBeforeValuesInOrder) {
  std::vector<std::string> leaves;
  collect_text_leaves(ordered_json::parse(R"j({"b": [1, 2.5, false, null], "a": {"Key": "Value"}})j"), leaves);
  EXPECT_THAT(leaves, ElementsAre("b", "1", "2.5", "false", "a", "Key", "Value"));
}

TEST(ScoreConfigContent, FuzzyBm25OverOneDocument) {
  struct Case {
    ordered_json config;
    std::string query;
    std::uint32_t expected;
  };
  const std::vector<Case> cases = {
      {{{"service", "light.turn_on"}}, "service", 100},
      {{{"service", "light.turn_on"}}, "light missing", 50},
      {{{"service", "light.turn_on"}}, "light turn", 100},
      // A token that occurs twice weighs 137.5 / (number of query tokens).
      {{{"x", "a a"}}, "a b", 68},
      {{{"...", "--"}}, "anything", 0},
      {{{"service", "x"}}, "...", 0},
      {ordered_json::object(), "service", 0},
  };
  for (const auto& c : cases) EXPECT_EQ(score_config_content(c.config, c.query, false), c.expected) << c.config;
  EXPECT_EQ(score_config_content({{"service", "x"}}, "service", true), 100u);
}

}  // namespace
}  // namespace domobridge::tools::search
