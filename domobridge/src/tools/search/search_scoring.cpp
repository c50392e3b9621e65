/*
 * Gives a deep-search candidate a score from its entity id, display name and configuration.
 * score_text_match computes a name score, either the 0/100 exact test or the stacked fuzzy score.
 * When the configuration is a non-empty object, it also computes a configuration score and keeps
 * the larger of the two. The exact configuration test walks the JSON recursively. The fuzzy one
 * flattens every key and value into one token document and normalises a one-document BM25 score to
 * 0-100. Both match flags use the same threshold, kMatchLevel.
 */
#include "tools/search/search_scoring.hpp"

#include <algorithm>
#include <limits>

#include <nlohmann/json.hpp>

#include "util/fuzzy_search.hpp"
#include "vexa/json_text.hpp"

namespace domobridge::tools::search {

using nlohmann::ordered_json;

namespace {

// The equality tiers exclude each other: only the first equal text (id, then name, then domain)
// counts.
constexpr std::uint32_t kTierEntityId = 100;
constexpr std::uint32_t kTierName = 95;
constexpr std::uint32_t kTierDomain = 90;
// The containment bonuses stack on the tiers: a query equal to the entity id also contains it, so
// it already has 100 + 85 before the ratios.
constexpr std::uint32_t kBonusIdContains = 85;
constexpr std::uint32_t kBonusNameContains = 80;
constexpr double kWeightDomain = 0.6;
constexpr double kWeightEntityId = 0.7;
constexpr double kWeightName = 0.8;
constexpr std::uint32_t kBonusRoomWord = 15;
constexpr std::uint32_t kBonusDeviceWord = 10;
// The threshold for match_in_name and match_in_config, applied separately to the name score and
// the configuration score.
constexpr std::uint32_t kMatchLevel = 60;

constexpr std::string_view kRoomWords[] = {"salon", "chambre", "cuisine", "salle", "living", "bedroom", "kitchen"};
constexpr std::string_view kDeviceWords[] = {"light", "switch", "sensor", "climate", "lumiere", "interrupteur"};

bool contains(std::string_view text, std::string_view part) { return text.find(part) != std::string_view::npos; }

// Clamps at the uint32 maximum instead of wrapping, so the stacked bonuses cannot turn a high
// score into a low one.
std::uint32_t saturating_add(std::uint32_t a, std::uint32_t b) {
  return a > std::numeric_limits<std::uint32_t>::max() - b ? std::numeric_limits<std::uint32_t>::max() : a + b;
}

std::uint32_t best_ratio(std::string_view q, std::string_view text) {
  return std::max({util::similarity_ratio(q, text), util::partial_ratio(q, text), util::token_sort_ratio(q, text)});
}

std::uint32_t fuzzy_name_score(std::string_view entity_id, std::string_view name, std::string_view query) {
  const std::string q = util::to_lower(query);
  const std::string e = util::to_lower(entity_id);
  const std::string n = util::to_lower(name);
  // The domain is the text before the first dot; with no dot, find yields npos and substr keeps
  // the whole id.
  const std::string d = util::to_lower(entity_id.substr(0, entity_id.find('.')));

  std::uint32_t score = 0;
  if (q == e) {
    score = kTierEntityId;
  } else if (q == n) {
    score = kTierName;
  } else if (q == d) {
    score = kTierDomain;
  }
  if (contains(e, q)) score += kBonusIdContains;
  if (contains(n, q)) score += kBonusNameContains;

  const double a = best_ratio(q, e);
  const double b = best_ratio(q, n);
  const double c = util::similarity_ratio(q, d);
  // The weighted sum is truncated toward zero by the cast below.
  const double weighted = kWeightDomain * c + (kWeightEntityId * a + kWeightName * b);
  score = saturating_add(score, static_cast<std::uint32_t>(weighted));

  // Each listed word found in both the query and the name adds 15. For "salon light" against the
  // name "Salon Light", "salon" adds 15 and "light" adds 10 through the device loop.
  for (std::string_view word : kRoomWords) {
    if (contains(q, word) && contains(n, word)) score = saturating_add(score, kBonusRoomWord);
  }
  for (std::string_view word : kDeviceWords) {
    if (contains(q, word) && (contains(d, word) || contains(n, word))) score = saturating_add(score, kBonusDeviceWord);
  }
  return score;
}

// Only the id and name are lower-cased here; the query must already be lower-case, or an
// upper-case letter in it never matches.
std::uint32_t exact_name_score(std::string_view entity_id, std::string_view name, std::string_view query) {
  return (contains(util::to_lower(entity_id), query) || contains(util::to_lower(name), query)) ? 100 : 0;
}

// A number as the JSON writer prints it.
std::string number_text(const ordered_json& number) { return vexa::json::dump(number); }

// Each query token's idf is summed as the "expected" score, with tokens absent from the document
// counted at the largest idf. The BM25 score divided by that sum, times 100 and capped at 100, is
// the result, so unmatched query tokens pull the score down.
std::uint32_t fuzzy_config_score(const ordered_json& config, std::string_view query) {
  std::vector<std::string> leaves;
  collect_text_leaves(config, leaves);
  if (leaves.empty()) return 0;
  const util::TokenList query_tokens = util::tokenize_text(query);
  if (query_tokens.empty()) return 0;
  util::TokenList document;
  for (const auto& leaf : leaves) {
    for (auto& token : util::tokenize_text(leaf)) document.push_back(std::move(token));
  }
  util::Bm25Index index;
  build_bm25_index(index, {std::move(document)});
  const double m = util::bm25_score(index, query_tokens, 0);
  // The negated comparison also rejects a NaN score.
  if (!(m > 0.0) || index.idf.empty()) return 0;
  double largest = 0.0;
  for (const auto& [token, idf] : index.idf) largest = std::max(largest, idf);
  double expected = 0.0;
  for (const auto& token : query_tokens) {
    auto it = index.idf.find(token);
    expected += it == index.idf.end() ? largest : it->second;
  }
  if (!(expected > 0.0)) return 0;
  return static_cast<std::uint32_t>(std::min(m / expected * 100.0, 100.0));
}

}  // namespace

// Without a non-empty object configuration, the score is the name score alone and match_in_config
// stays false.
TextMatchScore score_text_match(std::string_view entity_id, std::string_view name, const ordered_json& config,
                                std::string_view query, bool exact) {
  const std::uint32_t name_score =
      exact ? exact_name_score(entity_id, name, query) : fuzzy_name_score(entity_id, name, query);
  TextMatchScore result;
  result.match_in_name = name_score >= kMatchLevel;
  result.score = name_score;
  if (config.is_object() && !config.empty()) {
    const std::uint32_t config_score = score_config_content(config, query, exact);
    result.score = std::max(name_score, config_score);
    result.match_in_config = config_score >= kMatchLevel;
  }
  return result;
}

std::uint32_t score_config_content(const ordered_json& config, std::string_view query, bool exact) {
  return exact ? config_contains_text(config, query) : fuzzy_config_score(config, query);
}

// Stops at the first hit in arrays and objects. Object keys are lower-cased and tested before
// their values; null and other types give 0.
std::uint32_t config_contains_text(const ordered_json& value, std::string_view query) {
  switch (value.type()) {
    case ordered_json::value_t::boolean:
      return contains(value.get<bool>() ? "true" : "false", query) ? 100 : 0;
    case ordered_json::value_t::number_integer:
    case ordered_json::value_t::number_unsigned:
    case ordered_json::value_t::number_float:
      return contains(number_text(value), query) ? 100 : 0;
    case ordered_json::value_t::string:
      return contains(util::to_lower(value.get_ref<const std::string&>()), query) ? 100 : 0;
    case ordered_json::value_t::array:
      for (const auto& element : value) {
        if (config_contains_text(element, query) == 100) return 100;
      }
      return 0;
    case ordered_json::value_t::object:
      for (const auto& [key, member] : value.items()) {
        if (contains(util::to_lower(key), query) || config_contains_text(member, query) == 100) return 100;
      }
      return 0;
    default:
      return 0;
  }
}

// Appends in document order, each object key before its value's texts. Strings keep their case,
// and null adds nothing.
void collect_text_leaves(const ordered_json& value, std::vector<std::string>& leaves) {
  switch (value.type()) {
    case ordered_json::value_t::boolean:
      leaves.emplace_back(value.get<bool>() ? "true" : "false");
      break;
    case ordered_json::value_t::number_integer:
    case ordered_json::value_t::number_unsigned:
    case ordered_json::value_t::number_float:
      leaves.push_back(number_text(value));
      break;
    case ordered_json::value_t::string:
      leaves.push_back(value.get<std::string>());
      break;
    case ordered_json::value_t::array:
      for (const auto& element : value) collect_text_leaves(element, leaves);
      break;
    case ordered_json::value_t::object:
      for (const auto& [key, member] : value.items()) {
        leaves.push_back(key);
        collect_text_leaves(member, leaves);
      }
      break;
    default:
      break;
  }
}

}  // namespace domobridge::tools::search
