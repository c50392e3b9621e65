#pragma once
// Scoring primitives behind every fuzzy lookup: Unicode text helpers, a tokenizer, three 0-100
// similarity ratios over characters, a ranking of short candidate lists, a small BM25 index, and on
// top of them the fuzzy ranking of entity states and the search suggestions.
//
// All functions are pure: no I/O, no shared state, no failure. Ratios count Unicode characters
// (scalar values), never bytes; callers compare them against fixed thresholds, so every formula is
// evaluated exactly as documented at its definition.
#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include <nlohmann/json_fwd.hpp>

#include "util/state_list.hpp"
#include "vexa/text.hpp"

namespace domobridge::util {

// ---- Unicode text helpers -------------------------------------------------------------------

// White_Space, trimming it and decoding to scalar values are the shared text helpers.
using vexa::text::decode_utf8;
using vexa::text::is_white_space;
using vexa::text::trim_white_space;

// Full Unicode lower-casing (one character may become several); context-free of any locale.
using vexa::text::to_lower;

// ---- Tokens and ratios ----------------------------------------------------------------------

// White space, '.', '-' and '_' separate tokens; everything else (':' '/' digits ...) is part of one.
bool is_token_separator(char32_t c);

// Lower-cases the text, splits it at separators and drops empty pieces.
std::vector<std::string> tokenize_text(std::string_view text);

// 2·M / (|a| + |b|) · 100, truncated, M being the total length of the matching blocks found by
// recursive longest-common-substring matching. 100 for two empty texts, 0 when only one is empty.
std::uint32_t similarity_ratio(std::string_view a, std::string_view b);

// 100 when one text contains the other (byte-exact); otherwise the best similarity ratio of the
// shorter text against every window of its length in the longer one. 0 when either is empty.
std::uint32_t partial_ratio(std::string_view a, std::string_view b);

// Similarity ratio of the two texts after splitting each at white space, sorting the words
// byte-wise and joining them with single blanks. No lower-casing.
std::uint32_t token_sort_ratio(std::string_view a, std::string_view b);

struct CandidateScore {
  std::string text;
  std::uint32_t ratio = 0;
};

// The three non-empty candidates most similar to the query (query first in the ratio), highest
// first; equal ratios keep the input order.
std::vector<CandidateScore> score_candidates(std::string_view query, const std::vector<std::string>& candidates);

// ---- BM25 -----------------------------------------------------------------------------------

using TokenList = std::vector<std::string>;

struct Bm25Index {
  std::vector<TokenList> documents;
  std::vector<std::size_t> document_lengths;
  double average_document_length = 1.0;
  std::unordered_map<std::string, double> idf;
  double k1 = 1.2;
  double b = 0.5;
};

// Replaces the index's corpus with `documents` and recomputes lengths, average length and idf.
void build_bm25_index(Bm25Index& index, std::vector<TokenList> documents);

// BM25 score of document `document` for the query tokens (each occurrence counts); 0.0 for a
// document number past the end.
double bm25_score(const Bm25Index& index, const TokenList& query_tokens, std::size_t document);

// ---- Fuzzy entity matching ------------------------------------------------------------------

// One entity of a ranking: its position in the ranked list, its score and how it matched.
struct RankedEntity {
  std::size_t index = 0;
  std::uint32_t score = 0;
  const char* match_type = "";
};

struct FuzzyRanking {
  std::vector<RankedEntity> page;
  // Number of hits before paging.
  std::uint64_t total = 0;
};

// Ranks entity states against the query with BM25, falling back to a character-level typo match
// when BM25 finds nothing at all; sorts by score (stable) and returns the page [offset, offset + limit).
FuzzyRanking rank_entities(std::span<const StateRecord> entities, std::string_view query, std::uint32_t threshold,
                           std::uint64_t limit, std::uint64_t offset);

// The result object of a ranked entity: entity_id, friendly_name, domain, state, attributes, score,
// match_type.
nlohmann::ordered_json ranked_result_object(const StateRecord& entity, std::uint32_t score, std::string_view match_type);

struct FuzzyPage {
  // Result objects: entity_id, friendly_name, domain, state, attributes, score, match_type.
  std::vector<nlohmann::ordered_json> hits;
  // Number of hits before paging.
  std::uint64_t total = 0;
};

// rank_entities over entity state objects (`entities` is a JSON array; anything else counts as
// empty), with the result objects of the page.
FuzzyPage fuzzy_search_entities(const nlohmann::ordered_json& entities, std::string_view query,
                                std::uint32_t threshold, std::uint64_t limit, std::uint64_t offset);

// Up to five entity domains and room names that resemble the query; the default list when none do.
std::vector<std::string> build_search_suggestions(std::span<const StateRecord> entities, std::string_view query);
std::vector<std::string> build_search_suggestions(const nlohmann::ordered_json& entities, std::string_view query);

}  // namespace domobridge::util
