// The canonical text and hash of a dashboard configuration, and the card search: pure functions.
#include <limits>
#include <string>
#include <vector>

#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "tools/automation/dashboards.hpp"
#include "vexa/json_text.hpp"

namespace domobridge::tools::dashboards {
namespace {

// Dereferences the parse result directly; it is only used on texts written in this file.
Json parse(const std::string& text) { return *vexa::json::parse_ordered(text); }

// One case: the input configuration, its expected canonical text and its expected hash.
struct CanonicalCase {
  const char* name;
  Json config;
  const char* canonical;
  const char* hash;  // the first 16 hex digits of SHA-256 of `canonical`, computed with another tool
};

TEST(ConfigHash, CanonicalTextAndHash) {
  const std::vector<CanonicalCase> cases = {
      {"member order", parse(R"j({"b":1,"a":{"d":[true,null],"c":"x"}})j"), R"j({"a":{"c":"x","d":[true,null]},"b":1})j",
       "2cc66f1d4babf5f6"},
      {"e acute", parse(R"j({"name":"café"})j"), R"j({"name":"caf\u00e9"})j", "9db11f5f5dc2b389"},
      {"integer 2", parse(R"j({"v":2})j"), R"j({"v":2})j", "2b5442799fccc3af"},
      {"float 2.0", parse(R"j({"v":2.0})j"), R"j({"v":2.0})j", "f95fac45000f8025"},
      {"1e20", parse(R"j({"v":1e20})j"), R"j({"v":100000000000000000000.0})j", "e40072361327e7f2"},
      {"1e-7", parse(R"j({"v":1e-7})j"), R"j({"v":0.0000001})j", "6215423515026215"},
      {"negative zero", parse(R"j({"v":-0.0})j"), R"j({"v":-0.0})j", "3804efdcecdab4b0"},
      {"64-bit integers", parse(R"j({"low":-9223372036854775808,"big":18446744073709551615})j"),
       R"j({"big":18446744073709551615,"low":-9223372036854775808})j", "6deccb36eeefba0b"},
      {"escapes", Json{{"s", "\xF0\x9F\x98\x80 a\"b\\c\n\r\t\b\f\x01\x7F"}},
       "{\"s\":\"\\ud83d\\ude00 a\\\"b\\\\c\\n\\r\\t\\b\\f\\u0001\x7F\"}", "573336606e22c9bb"},
      {"keys by bytes", parse(R"j({"é":5,"z":4,"ab":1,"a":2,"B":3})j"), R"j({"B":3,"a":2,"ab":1,"z":4,"\u00e9":5})j",
       "f7616d81696ce4cc"},
      {"shortest fractions", parse(R"j({"v":[0.1,123.456,1.5]})j"), R"j({"v":[0.1,123.456,1.5]})j", "747fba1bef87bef3"},
      {"empty object", Json::object(), "{}", "44136fa355b3678a"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(canonical_json(c.config), c.canonical) << c.name;
    // The hash is checked on its own, so a matching canonical text alone does not pass a case.
    EXPECT_EQ(compute_config_hash(c.config), c.hash) << c.name;
  }
}

TEST(ConfigHash, OnlyObjectsHaveAHash) {
  // Arrays, strings, null and numbers all give nullopt; only an object is hashed.
  for (const char* text : {"[]", "\"views\"", "null", "3"}) EXPECT_EQ(compute_config_hash(parse(text)), std::nullopt) << text;
  // Numbers that JSON cannot hold are written null; a whole float of any size keeps all its digits.
  Json odd = Json::array({std::numeric_limits<double>::infinity(), 1e23, -1.5e-3});
  // 1e23 has no exact double, so the digits written are those of the nearest double. -1.5e-3 is
  // written as -0.0015, with no exponent.
  EXPECT_EQ(canonical_json(odd), "[null,99999999999999991611392.0,-0.0015]");
}

TEST(Wildcards, PiecesInOrderTheFirstAtTheStart) {
  struct Case {
    const char* pattern;
    const char* text;
    bool match;
  };
  // The pattern splits at each "*". The piece before the first star must start the text, and later
  // pieces are found left to right after it, so "sensor.*_temp" need not end at the text's end.
  // "a*a" fails on "a" because the second piece must follow the first. Empty pieces, as in "**x",
  // match anywhere.
  const std::vector<Case> cases = {
      {"sensor.*_temp", "sensor.room_temperature", true},
      {"light.*", "light.kitchen", true},
      {"light.*", "switch.light.kitchen", false},
      {"*kitchen*", "light.kitchen_island", true},
      {"a*b*c", "axxbyyc", true},
      {"a*b*c", "acb", false},
      {"a*a", "a", false},
      {"*", "", true},
      {"**x", "yx", true},
  };
  for (const auto& c : cases) EXPECT_EQ(wildcard_match(c.pattern, c.text), c.match) << c.pattern << " " << c.text;
}

// The dashboard mixes in entries that are not objects ("not a card", "not a view", "x", ""), a
// badge whose entity is a number, and a sections view that also has top-level cards.
const char* const kDashboard = R"j({"views":[
  {"title":"Home","badges":["person.anna",{"entity":"sun.sun"},{"entity":5},""],
   "header":{"card":{"type":"markdown","title":"Lights overview"}},
   "cards":[{"type":"tile","entity":"light.kitchen"},
            {"type":"entities","title":"Living room lights","entities":["light.hall",{"entity":"light.sofa"},{"name":"x"}]},
            "not a card",
            {"type":"heading","heading":"Kitchen","title":"Lights"}]},
  "not a view",
  {"type":"sections","cards":[{"type":"tile","entity":"light.kitchen"}],
   "sections":[{"cards":[{"type":"tile","entity":"light.kitchen_island"}]},"x",
               {"cards":[{"type":"button","entity":"switch.fan","heading":5,"title":"Kitchen fan"}]}]}]})j";

// Keeps only each match's jq_path, so a case compares both which places matched and their order.
std::vector<std::string> paths(const Json& matches) {
  std::vector<std::string> out;
  for (const Json& m : matches) out.push_back(m["jq_path"].get<std::string>());
  return out;
}

TEST(FindCards, FiltersAndPlaces) {
  using Opt = std::optional<std::string>;
  struct Case {
    Opt entity_id, card_type, heading;
    std::vector<std::string> found;
  };
  // In a sections view only the sections' cards are searched: view 2's top-level light.kitchen
  // tile never appears. The entity filter also looks inside an entities list ("light.sofa").
  // Badges match only with no card type or card type "badge", and any heading filter, even an
  // empty one, excludes them. Heading matching ignores case and finds substrings.
  const std::vector<Case> cases = {
      {"light.*", {}, {}, {".views[0].cards[0]", ".views[0].cards[1]", ".views[2].sections[0].cards[0]"}},
      {"light.kitchen", {}, {}, {".views[0].cards[0]"}},
      {"*kitchen*", {}, {}, {".views[0].cards[0]", ".views[2].sections[0].cards[0]"}},
      {"light.sofa", {}, {}, {".views[0].cards[1]"}},
      {"person.anna", {}, {}, {".views[0].badges[0]"}},
      {"sun.*", {}, {}, {".views[0].badges[1]"}},
      {"person.anna", "badge", {}, {".views[0].badges[0]"}},
      {"person.anna", "tile", {}, {}},
      {"person.anna", {}, "", {}},
      {{}, "tile", {}, {".views[0].cards[0]", ".views[2].sections[0].cards[0]"}},
      // A card with `heading` is judged by it alone; a heading that is not a text reads as empty.
      {{}, {}, "LIGHTS", {".views[0].header.card", ".views[0].cards[1]"}},
      {{}, {}, "kitchen", {".views[0].cards[3]"}},
      {{}, {}, "",
       {".views[0].header.card", ".views[0].cards[0]", ".views[0].cards[1]", ".views[0].cards[3]",
        ".views[2].sections[0].cards[0]", ".views[2].sections[2].cards[0]"}},
      {"light.*", "tile", "", {".views[0].cards[0]", ".views[2].sections[0].cards[0]"}},
  };
  const Json config = parse(kDashboard);
  for (const auto& c : cases) {
    // ElementsAreArray also checks order: a view's header card comes before its cards, and views
    // and sections come in index order.
    EXPECT_THAT(paths(find_cards(config, c.entity_id, c.card_type, c.heading)), ::testing::ElementsAreArray(c.found))
        << c.entity_id.value_or("-") << " " << c.card_type.value_or("-") << " " << c.heading.value_or("-");
  }
}

TEST(FindCards, RecordsInTheirMemberOrder) {
  const Json config = parse(kDashboard);
  // A record lists view_index, section_index, card_index, badge_index (for badges only), jq_path,
  // card_type and card_config, and unused indices are null. A string badge's config is shown as
  // {"entity":...}, a false fifth argument drops card_config, and a card without a type gets a
  // null card_type.
  EXPECT_EQ(vexa::json::dump(find_cards(config, "person.*", std::nullopt, std::nullopt)),
            R"j([{"view_index":0,"section_index":null,"card_index":null,"badge_index":0,"jq_path":".views[0].badges[0]",)j"
            R"j("card_type":"badge","card_config":{"entity":"person.anna"}}])j");
  EXPECT_EQ(vexa::json::dump(find_cards(config, "sun.sun", std::nullopt, std::nullopt, false)),
            R"j([{"view_index":0,"section_index":null,"card_index":null,"badge_index":1,"jq_path":".views[0].badges[1]",)j"
            R"j("card_type":"badge"}])j");
  EXPECT_EQ(vexa::json::dump(find_cards(config, std::nullopt, std::nullopt, "overview")),
            R"j([{"view_index":0,"section_index":null,"card_index":null,"jq_path":".views[0].header.card",)j"
            R"j("card_type":"markdown","card_config":{"type":"markdown","title":"Lights overview"}}])j");
  EXPECT_EQ(vexa::json::dump(find_cards(config, "*island", std::nullopt, std::nullopt)),
            R"j([{"view_index":2,"section_index":0,"card_index":0,"jq_path":".views[2].sections[0].cards[0]",)j"
            R"j("card_type":"tile","card_config":{"type":"tile","entity":"light.kitchen_island"}}])j");
  EXPECT_EQ(vexa::json::dump(find_cards(parse(R"j({"views":[{"cards":[{"entity":"a.b"}]}]})j"), "a.b", std::nullopt,
                                        std::nullopt)),
            R"j([{"view_index":0,"section_index":null,"card_index":0,"jq_path":".views[0].cards[0]","card_type":null,)j"
            R"j("card_config":{"entity":"a.b"}}])j");
}

TEST(FindCards, NothingToSearch) {
  // No results come from a dashboard with a strategy (even when it has views), from views that are
  // not an array, from a top level that is not an object, or from a configuration without views.
  for (const char* text : {R"j({"strategy":{"type":"original-states"},"views":[{"cards":[{"type":"tile"}]}]})j",
                           R"j({"views":{"cards":[]}})j", "[]", R"j({"title":"x"})j"})
    EXPECT_EQ(find_cards(parse(text), std::nullopt, "tile", std::nullopt), Json::array()) << text;
}

TEST(CardMatches, EntityCandidates) {
  // The card's own entity is a number, and its entities list mixes an object, a string and a
  // number.
  const Json card = parse(R"j({"type":"entities","entity":7,"entities":[{"entity":"light.a"},"light.b",3]})j");
  EXPECT_TRUE(card_matches(card, "light.b", std::nullopt, std::nullopt));
  EXPECT_TRUE(card_matches(card, "light.*", "entities", std::nullopt));
  // The card type is compared case-sensitively.
  EXPECT_FALSE(card_matches(card, "light.*", "Entities", std::nullopt));
  // Without a star, the pattern must equal the whole entity id.
  EXPECT_FALSE(card_matches(card, "light", std::nullopt, std::nullopt));
  // The card's own entity, when it is not a text, is an empty candidate: an exact empty filter finds
  // it, a wildcard never matches it.
  EXPECT_TRUE(card_matches(card, "", std::nullopt, std::nullopt));
  // A card with no entity candidates at all fails any entity filter, even "*", although "*"
  // matches empty text.
  EXPECT_FALSE(card_matches(parse(R"j({"entities":[]})j"), "*", std::nullopt, std::nullopt));
  // Heading and title matching folds case beyond ASCII, so "Ü" and "ü" compare equal.
  EXPECT_TRUE(card_matches(parse(R"j({"title":"Ünterwegs"})j"), std::nullopt, std::nullopt, "üNTER"));
}

}  // namespace
}  // namespace domobridge::tools::dashboards
