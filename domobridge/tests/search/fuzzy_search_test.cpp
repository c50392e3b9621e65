// Text similarity, tokenizer, BM25 and fuzzy entity matching: the exact scores callers compare
// against their thresholds.
#include "util/fuzzy_search.hpp"

#include <cmath>
#include <map>
#include <string>
#include <vector>

#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

namespace domobridge::util {
namespace {

using nlohmann::ordered_json;
using ::testing::ElementsAre;
using ::testing::IsEmpty;
using ::testing::UnorderedElementsAre;

// One tokenizer input with the exact tokens tokenize_text must return for it; an empty list means
// the input holds only separators or nothing.
struct TextCase {
  std::string text;
  std::vector<std::string> tokens;
};

TEST(Tokenize, SplitsAtSeparatorsAfterLowerCasing) {
  // The cases show that '.', '_', '-' and spaces split, ':' and '/' stay inside a token, digits
  // are kept, and runs of separators or trailing ones never yield empty tokens.
  const std::vector<TextCase> cases = {
      {"light.living_room", {"light", "living", "room"}},
      {"Salle de Bain", {"salle", "de", "bain"}},
      {"Sensor.CPU_Temp", {"sensor", "cpu", "temp"}},
      {"..--__  ", {}},
      {"", {}},
      {"a:b/c 12", {"a:b/c", "12"}},
      // No-break space and ideographic space separate; full lower-casing may lengthen a character.
      {"ÉTÉ\u00A0Salon\u3000X", {"été", "salon", "x"}},
      {"\u0130stanbul", {"i\u0307stanbul"}},
  };
  for (const auto& c : cases) EXPECT_EQ(tokenize_text(c.text), c.tokens) << c.text;
}

// Trimming strips Unicode White_Space from both ends only, so tab, em space, no-break space and
// line separator go while the inner space of "kitchen light" stays.
TEST(TextHelpers, TrimAndLowerUseUnicodeDefinitions) {
  EXPECT_EQ(trim_white_space("\u2003 kitchen light\t\u00A0"), "kitchen light");
  EXPECT_EQ(trim_white_space(" \u2028 "), "");
  EXPECT_EQ(to_lower("SALON Éclairage"), "salon éclairage");
  EXPECT_TRUE(is_white_space(U'\u0085'));
  EXPECT_FALSE(is_white_space(U'\u200B'));  // zero width space is not White_Space
  // ':' staying inside tokens is why "a:b/c" came out whole in the tokenizer cases.
  EXPECT_FALSE(is_token_separator(U':'));
  EXPECT_TRUE(is_token_separator(U'_'));
}

// Two inputs and the integer score expected from them, between 0 and 100.
struct RatioCase {
  std::string a, b;
  std::uint32_t expected;
};

// Every expected value fits 200·M / (length a + length b), truncated, where M counts characters in
// matching blocks: the longest common block first, then the same search left and right of it. For
// "lihgt" and "light": "li", then "gt" on the right, then "h" between, so M = 4 and 8·100/10 = 80.
// Both empty scores 100; one empty scores 0.
TEST(SimilarityRatio, MatchesBlockArithmetic) {
  const std::vector<RatioCase> cases = {
      {"", "", 100},
      {"", "abc", 0},
      {"abc", "", 0},
      {"kitchen", "kitchen", 100},
      {"abc", "xyz", 0},
      {"lamp", "lmap", 75},
      {"café", "cafe", 75},  // characters, not bytes
      // 29 matched characters over 2 × 100: 28.999… truncates to 28.
      {std::string(29, 'a') + std::string(71, 'b'), std::string(29, 'a') + std::string(71, 'c'), 28},
      {"abcd", "bcda", 75},
      {"living room", "room living", 54},
      {"aaab", "abaa", 50},  // longest block "aa" found at the earliest position of the first text
      {"kitchen light", "kitchen_light", 92},
      {"xyabxyab", "abxy", 66},
      {"sensor.temp", "temperature", 36},
      {"été", "ete", 33},
      {"abcabcabc", "cba", 16},
      {"lihgt", "light", 80},
  };
  // Both inputs are streamed on failure so the failing pair is named.
  for (const auto& c : cases) EXPECT_EQ(similarity_ratio(c.a, c.b), c.expected) << c.a << " / " << c.b;
}

// Containment in either direction gives 100, but only byte for byte, so "Kitchen" falls back to
// the plain ratio 85. The other values fit the best ratio of the shorter text against a window of
// its length in the longer: "kitchn" against "kitche" matches 5 of 6, 2·5/12 → 83.
TEST(PartialRatio, ContainmentOrBestWindow) {
  const std::vector<RatioCase> cases = {
      {"living", "living room", 100},
      {"living room", "living", 100},
      {"", "anything", 0},
      {"anything", "", 0},
      {"Kitchen", "kitchen", 85},  // byte-exact containment only
      {"kitchn", "the kitchen lights", 83},
      {"bdroom", "bedroom", 83},
  };
  for (const auto& c : cases) EXPECT_EQ(partial_ratio(c.a, c.b), c.expected) << c.a << " / " << c.b;
}

// Tokens are split on spaces and sorted before the plain ratio, so word order and extra spaces
// vanish.
TEST(TokenSortRatio, IgnoresWordOrderButNotSeparatorsOrCase) {
  EXPECT_EQ(token_sort_ratio("room living", "living room"), 100u);
  EXPECT_EQ(token_sort_ratio("  room   living ", "living room"), 100u);
  // "living_room" stays one token and "Room" keeps its capital, so both compare exactly as the
  // unsorted texts would.
  EXPECT_EQ(token_sort_ratio("living_room", "room living"), similarity_ratio("living_room", "living room"));
  EXPECT_EQ(token_sort_ratio("Room living", "living room"), similarity_ratio("Room living", "living room"));
}

TEST(ScoreCandidates, KeepsThreeBestSkippingEmpty) {
  // The empty candidate is dropped before scoring; "sensor" is fourth and cut by the limit of
  // three. "climate" reaches 50 by matching "li" and "t": 2·3/12.
  const auto scored = score_candidates("lihgt", {"", "light", "switch", "sensor", "climate"});
  ASSERT_EQ(scored.size(), 3u);
  EXPECT_EQ(scored[0].text, "light");
  EXPECT_EQ(scored[0].ratio, 80u);
  EXPECT_EQ(scored[1].text, "climate");
  EXPECT_EQ(scored[1].ratio, 50u);
  EXPECT_EQ(scored[2].text, "switch");
  EXPECT_EQ(scored[2].ratio, 36u);
}

TEST(ScoreCandidates, EqualRatiosKeepInputOrder) {
  // All four candidates score 50 against "ab"; the sort keeps input order among equals, so "aw" is
  // the one left out.
  const auto scored = score_candidates("ab", {"ax", "ay", "az", "aw"});
  ASSERT_EQ(scored.size(), 3u);
  EXPECT_EQ(scored[0].text, "ax");
  EXPECT_EQ(scored[1].text, "ay");
  EXPECT_EQ(scored[2].text, "az");
}

TEST(Bm25, IdfAndScoresFollowTheFormula) {
  Bm25Index index;
  // Three documents of lengths 2, 3 and 1 give the average 6 / 3 = 2.
  build_bm25_index(index, {{"light", "kitchen"}, {"light", "light", "hall"}, {"sensor"}});
  EXPECT_DOUBLE_EQ(index.average_document_length, 2.0);
  EXPECT_THAT(index.document_lengths, ElementsAre(2u, 3u, 1u));
  // N = 3: light in 2 documents, the others in 1.
  EXPECT_DOUBLE_EQ(index.idf.at("light"), std::log((1.0 + 0.5) / 2.5 + 1.0));
  // idf is ln((N − n + 0.5)/(n + 0.5) + 1) with N documents and n of them holding the term.
  EXPECT_DOUBLE_EQ(index.idf.at("hall"), std::log((2.0 + 0.5) / 1.5 + 1.0));

  const double idf = index.idf.at("light");
  // k1 is 1.2 and the length weight is 0.5 here: document 1 has length 3 against the average 2, so
  // the norm is 1.2·(0.5 + 0.75) = 1.5.
  const double norm1 = 1.2 * (0.5 + (0.5 * 3.0) / 2.0);
  // Term frequency 2 times k1 + 1 = 2.2, over frequency plus norm: idf·4.4/3.5.
  const double expected = (idf * (2.0 * 2.2)) / (2.0 + norm1);
  EXPECT_DOUBLE_EQ(bm25_score(index, {"light"}, 1), expected);
  // A repeated query token counts twice; an unknown token and a document past the end add nothing.
  EXPECT_DOUBLE_EQ(bm25_score(index, {"light", "light", "nothing"}, 1), expected + expected);
  // Document 3 does not exist, and document 2 holds only "sensor"; both score exactly 0.
  EXPECT_EQ(bm25_score(index, {"light"}, 3), 0.0);
  EXPECT_EQ(bm25_score(index, {"light"}, 2), 0.0);
}

TEST(Bm25, RebuildingForgetsTheOldCorpus) {
  Bm25Index index;
  build_bm25_index(index, {{"old"}});
  // Two empty documents leave an average length of 1.0, not 0, and no idf entry, so the token of
  // the earlier corpus scores nothing.
  build_bm25_index(index, {{}, {}});
  EXPECT_DOUBLE_EQ(index.average_document_length, 1.0);
  EXPECT_TRUE(index.idf.empty());
  EXPECT_EQ(bm25_score(index, {"old"}, 0), 0.0);
}

// ---- fuzzy_search_entities ----

ordered_json entity(const std::string& id, const char* name = nullptr, const char* state = "on") {
  // The attributes member is always an object; friendly_name is set only when a name is passed.
  ordered_json e = {{"entity_id", id}, {"state", state}, {"attributes", ordered_json::object()}};
  if (name) e["attributes"]["friendly_name"] = name;
  return e;
}

std::vector<std::string> ids_of(const FuzzyPage& page) {
  std::vector<std::string> ids;
  for (const auto& hit : page.hits) ids.push_back(hit["entity_id"].get<std::string>());
  return ids;
}

TEST(FuzzySearch, RepeatedTokensCapTheScoreAt100) {
  const ordered_json states = ordered_json::array({entity("light.kitchen_light")});
  // "Kitchen Light " tokenizes to kitchen and light; the entity has no name, so its id tokens
  // count twice and its raw score exceeds the sum of the query idfs, which the 100 cap absorbs.
  // The hit gains friendly_name from the id, domain from the id prefix, score and match_type, in
  // that member order.
  const auto page = fuzzy_search_entities(states, "Kitchen Light ", 60, 10, 0);
  ASSERT_EQ(page.total, 1u);
  EXPECT_EQ(page.hits[0].dump(),
            R"j({"entity_id":"light.kitchen_light","friendly_name":"light.kitchen_light","domain":"light",)j"
            R"j("state":"on","attributes":{},"score":100,"match_type":"fuzzy_match"})j");
}

TEST(FuzzySearch, MatchTypes) {
  struct Case {
    std::string query;
    std::string match_type;
  };
  const ordered_json states = ordered_json::array({entity("light.kitchen", "Cuisine Plafond")});
  const std::vector<Case> cases = {
      {"light.kitchen", "exact_id"},
      {"LIGHT", "exact_domain"},
      {"cuisine plafond", "exact_name"},
      {"kitchen", "partial_id"},
      {"plafond", "partial_name"},
      {"plafond kitchen", "fuzzy_match"},
  };
  for (const auto& c : cases) {
    // Threshold 0 keeps every hit, so only the match kind differs between queries.
    const auto page = fuzzy_search_entities(states, c.query, 0, 10, 0);
    ASSERT_EQ(page.total, 1u) << c.query;
    EXPECT_EQ(page.hits[0]["match_type"], c.match_type) << c.query;
  }
}

TEST(FuzzySearch, ScoresAreRatiosOfTheReferenceScoreRoundedHalfAway) {
  // Two documents; the query word "lamp" is in one, "nothing" in none, which halves every score
  // against the reference (idf of the unknown word is the largest idf).
  const ordered_json states = ordered_json::array({entity("light.lamp"), entity("switch.fan")});
  Bm25Index index;
  // No friendly names, so each document is the id tokens twice, as the search builds them.
  build_bm25_index(index, {{"light", "lamp", "light", "lamp"}, {"switch", "fan", "switch", "fan"}});
  const double raw = bm25_score(index, {"lamp", "nothing"}, 0);
  const double reference = index.idf.at("lamp") * 2;
  // std::round rounds halves away from zero, as the test name requires.
  const auto expected = static_cast<std::uint32_t>(std::round(raw / reference * 100.0));
  const auto page = fuzzy_search_entities(states, "lamp nothing", 0, 10, 0);
  ASSERT_EQ(page.total, 1u);
  EXPECT_EQ(page.hits[0]["score"], expected);
}

// The ranking computes BM25 over its own token numbering; its scores must equal the documented
// formula applied through the public index, for ASCII and non-ASCII names alike.
TEST(FuzzySearch, ScoresEqualThePublicBm25Formula) {
  const std::vector<std::pair<std::string, const char*>> rows = {
      {"light.salon_lampe", "Lampe du Salon"},   {"light.chambre", "Lumière Chambre"},
      {"sensor.salon_temp", "Température Salon"}, {"switch.salon_salon", nullptr},
      {"light.ÉTÉ_salon", "ÉTÉ salon salon"},     {"cover.volet", "Volet Cuisine"},
      // Every ASCII separator, capitals inside and at the start of tokens, and a name whose only
      // non-ASCII character comes after ASCII tokens.
      {"light.desk_LAMP", "Desk\tLamp\nOffice\rRoom\vTop\fEnd"}, {"switch.A-B_C.D", "MiXeD-CaSe_Name.X  salon"},
      {"light.kitchen_lampe", "Kitchen LAMPÉ Salon"},
  };
  ordered_json states = ordered_json::array();
  std::vector<TokenList> documents;
  for (const auto& [id, name] : rows) {
    states.push_back(entity(id, name));
    // A document is the id tokens followed by the name tokens, or the id tokens again without a
    // name. Scores can match only if the search builds the same documents.
    TokenList doc = tokenize_text(id);
    for (auto& t : tokenize_text(name ? name : id)) doc.push_back(t);
    documents.push_back(doc);
  }
  Bm25Index index;
  build_bm25_index(index, documents);
  for (const std::string query : {"salon", "Salon lampe", "été salon", "salon salon inconnu", "lamp office", "mixed case",
                                   "lampé kitchen", "top end b"}) {
    const TokenList q = tokenize_text(query);
    double max_idf = 0;
    // The largest idf of the corpus weighs any query token absent from it, such as "inconnu".
    for (const auto& [t, v] : index.idf) max_idf = std::max(max_idf, v);
    double reference = 0;
    for (const auto& t : q) reference += index.idf.count(t) ? index.idf.at(t) : max_idf;
    // Threshold 0 and limit 100 return every hit, so each entity's score can be checked.
    const auto page = fuzzy_search_entities(states, query, 0, 100, 0);
    std::map<std::string, std::uint32_t> got;
    for (const auto& hit : page.hits) got[hit["entity_id"].get<std::string>()] = hit["score"].get<std::uint32_t>();
    for (std::size_t d = 0; d < rows.size(); ++d) {
      const double raw = bm25_score(index, q, d);
      // An entity with no positive BM25 score must not appear at all.
      if (raw <= 0) {
        EXPECT_EQ(got.count(rows[d].first), 0u) << query << " " << rows[d].first;
        continue;
      }
      // Documents like "switch.salon_salon" repeat tokens, which can push raw past the reference,
      // hence the cap at 100.
      const auto expected = static_cast<std::uint32_t>(std::min(std::round(raw / reference * 100.0), 100.0));
      EXPECT_EQ(got[rows[d].first], expected) << query << " " << rows[d].first;
    }
  }
}

TEST(FuzzySearch, TypoFallbackOnlyWhenBm25FindsNothing) {
  const ordered_json states =
      ordered_json::array({entity("light.desk"), entity("switch.heater"), ordered_json("not an object")});
  // No BM25 hit: the typo match finds "light" at 80, whatever the threshold.
  auto page = fuzzy_search_entities(states, "lihgt", 90, 10, 0);
  ASSERT_EQ(ids_of(page), std::vector<std::string>{"light.desk"});
  EXPECT_EQ(page.hits[0]["score"], 80);
  EXPECT_EQ(page.hits[0]["match_type"], "typo_fallback");
  // BM25 hits that all fall below the threshold give nothing, and no typo fallback.
  page = fuzzy_search_entities(states, "desk", 101, 10, 0);
  EXPECT_EQ(page.total, 0u);
}

TEST(FuzzySearch, EqualScoresKeepStateOrderAndPaging) {
  const ordered_json states = ordered_json::array(
      {entity("sensor.b_temp"), entity("sensor.a_temp"), entity("switch.x"), entity("sensor.c_temp")});
  // The three sensors share the same document shape and score equally; they come back in state
  // order, not by id.
  auto page = fuzzy_search_entities(states, "temp", 0, 10, 0);
  EXPECT_THAT(ids_of(page), ElementsAre("sensor.b_temp", "sensor.a_temp", "sensor.c_temp"));
  page = fuzzy_search_entities(states, "temp", 0, 1, 1);
  // total counts every hit whatever the page; limit 1 at offset 1 returns only the second hit.
  EXPECT_EQ(page.total, 3u);
  EXPECT_THAT(ids_of(page), ElementsAre("sensor.a_temp"));
  page = fuzzy_search_entities(states, "temp", 0, 0, 0);
  EXPECT_EQ(page.total, 3u);
  EXPECT_THAT(page.hits, IsEmpty());
  // An offset equal to total gives an empty page.
  page = fuzzy_search_entities(states, "temp", 0, 10, 3);
  EXPECT_THAT(page.hits, IsEmpty());
}

TEST(FuzzySearch, NoHitsForEmptyInputs) {
  const ordered_json states = ordered_json::array({entity("light.x")});
  // "..." has no tokens, and a states value that is an object rather than an array yields no hits.
  EXPECT_EQ(fuzzy_search_entities(states, "...", 0, 10, 0).total, 0u);
  EXPECT_EQ(fuzzy_search_entities(states, "", 0, 10, 0).total, 0u);
  EXPECT_EQ(fuzzy_search_entities(ordered_json::array(), "light", 0, 10, 0).total, 0u);
  EXPECT_EQ(fuzzy_search_entities(ordered_json::object(), "light", 0, 10, 0).total, 0u);
}

TEST(FuzzySearch, MalformedEntitiesReadLeniently) {
  // The entity with a numeric entity_id is skipped. The other lacks state and attributes, which
  // come out as "unknown" and null; "light" equals its domain, so the hit is an exact_domain match
  // at 100.
  const ordered_json states = ordered_json::array({ordered_json{{"entity_id", "light.x"}}, ordered_json{{"entity_id", 5}}});
  const auto page = fuzzy_search_entities(states, "light", 0, 10, 0);
  ASSERT_EQ(page.total, 1u);
  EXPECT_EQ(page.hits[0].dump(),
            R"j({"entity_id":"light.x","friendly_name":"light.x","domain":"light","state":"unknown",)j"
            R"j("attributes":null,"score":100,"match_type":"exact_domain"})j");
}

TEST(SearchSuggestions, DomainsThenRoomsOrDefaults) {
  // Without states, the five defaults come back whatever the query.
  EXPECT_THAT(build_search_suggestions(ordered_json::array(), "anything"),
              ElementsAre("light", "switch", "sensor", "climate", "salon"));
  const ordered_json states = ordered_json::array({entity("light.a", "Lampe Salon"), entity("light.b", "Bedroom Lamp"),
                                                   entity("sensor.c", "Salle à manger")});
  // Rooms found: salon, bedroom, salle_de_bain.
  EXPECT_THAT(build_search_suggestions(states, "salon"), ElementsAre("salon"));
  // The partial "ligh" and the typo "bedrom" both resolve to the known suggestion.
  EXPECT_THAT(build_search_suggestions(states, "ligh"), ElementsAre("light"));
  EXPECT_THAT(build_search_suggestions(states, "bedrom"), ElementsAre("bedroom"));
  EXPECT_THAT(build_search_suggestions(states, "salle_de_bains"), ElementsAre("salle_de_bain"));
}

TEST(SearchSuggestions, AtMostThreePerKindAndFiveInAll) {
  ordered_json states = ordered_json::array();
  for (const char* id : {"aaa1.x", "aaa2.x", "aaa3.x", "aaa4.x"}) states.push_back(entity(id));
  for (const char* name : {"salon", "chambre", "cuisine", "bureau"}) states.push_back(entity("x.y", name));
  // Four domains start with "aaa", yet only three come back; the room names share nothing with the
  // query.
  const auto s = build_search_suggestions(states, "aaa");
  EXPECT_EQ(s.size(), 3u);
  EXPECT_THAT(s, UnorderedElementsAre("aaa1", "aaa2", "aaa3"));
}

}  // namespace
}  // namespace domobridge::util
