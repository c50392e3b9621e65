#include "util/fuzzy_search.hpp"

#include <algorithm>
#include <cmath>
#include <limits>
#include <span>
#include <unordered_set>
#include <utility>

#include <nlohmann/json.hpp>
#include <unicode/locid.h>
#include <unicode/uchar.h>
#include <unicode/unistr.h>
#include <unicode/utf8.h>

namespace domobridge::util {

using nlohmann::ordered_json;

// ---- Unicode text helpers -------------------------------------------------------------------

namespace {

bool is_ascii(std::string_view text) {
  for (unsigned char ch : text) {
    if (ch >= 0x80) return false;
  }
  return true;
}

// Calls `f(code_point, byte_begin, byte_end)` for each character of a UTF-8 text.
template <class F>
void for_each_code_point(std::string_view text, F&& f) {
  const auto* s = reinterpret_cast<const std::uint8_t*>(text.data());
  const auto length = static_cast<std::int32_t>(text.size());
  std::int32_t i = 0;
  while (i < length) {
    const std::int32_t start = i;
    UChar32 c = 0;
    U8_NEXT(s, i, length, c);
    if (c < 0) c = 0xFFFD;
    f(static_cast<char32_t>(c), static_cast<std::size_t>(start), static_cast<std::size_t>(i));
  }
}

// Splits at characters for which `is_separator` holds, dropping empty pieces.
template <class Pred>
std::vector<std::string> split_text(std::string_view text, Pred&& is_separator) {
  std::vector<std::string> pieces;
  std::size_t piece_start = 0;
  bool in_piece = false;
  for_each_code_point(text, [&](char32_t c, std::size_t begin, std::size_t end) {
    if (is_separator(c)) {
      if (in_piece) pieces.emplace_back(text.substr(piece_start, begin - piece_start));
      in_piece = false;
    } else if (!in_piece) {
      in_piece = true;
      piece_start = begin;
    }
    (void)end;
  });
  if (in_piece) pieces.emplace_back(text.substr(piece_start));
  return pieces;
}

}  // namespace

bool is_white_space(char32_t c) {
  if (c < 0x80) return c == ' ' || (c >= 0x09 && c <= 0x0D);
  return u_isUWhiteSpace(static_cast<UChar32>(c)) != 0;
}

std::string to_lower(std::string_view text) {
  if (is_ascii(text)) {
    std::string out(text);
    for (char& ch : out) {
      if (ch >= 'A' && ch <= 'Z') ch = static_cast<char>(ch - 'A' + 'a');
    }
    return out;
  }
  // The root locale gives the language-neutral full mapping (no Turkish or Lithuanian rules).
  icu::UnicodeString u = icu::UnicodeString::fromUTF8(icu::StringPiece(text.data(), static_cast<std::int32_t>(text.size())));
  u.toLower(icu::Locale::getRoot());
  std::string out;
  u.toUTF8String(out);
  return out;
}

std::string_view trim_white_space(std::string_view text) {
  std::size_t begin = text.size();
  std::size_t end = 0;
  for_each_code_point(text, [&](char32_t c, std::size_t b, std::size_t e) {
    if (!is_white_space(c)) {
      if (begin == text.size()) begin = b;
      end = e;
    }
  });
  if (begin >= end) return text.substr(0, 0);
  return text.substr(begin, end - begin);
}

std::u32string decode_utf8(std::string_view text) {
  std::u32string out;
  out.reserve(text.size());
  for_each_code_point(text, [&](char32_t c, std::size_t, std::size_t) { out.push_back(c); });
  return out;
}

// ---- Tokens and ratios ----------------------------------------------------------------------

bool is_token_separator(char32_t c) { return c == '.' || c == '-' || c == '_' || is_white_space(c); }

std::vector<std::string> tokenize_text(std::string_view text) {
  return split_text(to_lower(text), [](char32_t c) { return is_token_separator(c); });
}

namespace {

// Total length of the matching blocks of two character sequences: the longest common block of a
// range is taken (earliest in `a`, then earliest in `b`, among equally long ones), then the parts on
// its left and on its right are matched the same way.
std::size_t matching_characters(std::span<const char32_t> a, std::span<const char32_t> b) {
  struct Range {
    std::size_t alo, ahi, blo, bhi;
  };
  // Run lengths of the previous and current row, indexed by j + 1; slot `blo` stands for j = blo − 1
  // and always holds 0, so runs never reach outside the range.
  thread_local std::vector<std::uint32_t> prev_row;
  thread_local std::vector<std::uint32_t> cur_row;
  thread_local std::vector<Range> stack;
  if (prev_row.size() < b.size() + 1) {
    prev_row.resize(b.size() + 1);
    cur_row.resize(b.size() + 1);
  }
  stack.clear();
  stack.push_back({0, a.size(), 0, b.size()});
  std::size_t matched = 0;
  while (!stack.empty()) {
    const Range r = stack.back();
    stack.pop_back();
    if (r.alo >= r.ahi || r.blo >= r.bhi) continue;
    std::fill(prev_row.begin() + static_cast<std::ptrdiff_t>(r.blo), prev_row.begin() + static_cast<std::ptrdiff_t>(r.bhi + 1), 0u);
    std::size_t best = 0, besti = 0, bestj = 0;
    for (std::size_t i = r.alo; i < r.ahi; ++i) {
      cur_row[r.blo] = 0;
      const char32_t ai = a[i];
      for (std::size_t j = r.blo; j < r.bhi; ++j) {
        const std::uint32_t k = (ai == b[j]) ? prev_row[j] + 1 : 0;
        cur_row[j + 1] = k;
        if (k > best) {
          best = k;
          besti = i + 1 - k;
          bestj = j + 1 - k;
        }
      }
      std::swap(prev_row, cur_row);
    }
    if (best == 0) continue;
    matched += best;
    if (r.alo < besti && r.blo < bestj) stack.push_back({r.alo, besti, r.blo, bestj});
    if (besti + best < r.ahi && bestj + best < r.bhi) stack.push_back({besti + best, r.ahi, bestj + best, r.bhi});
  }
  return matched;
}

std::uint32_t ratio_of(std::span<const char32_t> a, std::span<const char32_t> b) {
  if (a.empty()) return b.empty() ? 100 : 0;
  if (b.empty()) return 0;
  const std::size_t m = matching_characters(a, b);
  const double value = (2.0 * static_cast<double>(m)) / static_cast<double>(a.size() + b.size()) * 100.0;
  return static_cast<std::uint32_t>(value);
}

}  // namespace

std::uint32_t similarity_ratio(std::string_view a, std::string_view b) {
  const std::u32string ca = decode_utf8(a);
  const std::u32string cb = decode_utf8(b);
  return ratio_of(ca, cb);
}

std::uint32_t partial_ratio(std::string_view a, std::string_view b) {
  if (a.empty() || b.empty()) return 0;
  if (a.find(b) != std::string_view::npos || b.find(a) != std::string_view::npos) return 100;
  const std::u32string ca = decode_utf8(a);
  const std::u32string cb = decode_utf8(b);
  const bool a_is_shorter = ca.size() <= cb.size();
  std::span<const char32_t> shorter = a_is_shorter ? std::span<const char32_t>(ca) : std::span<const char32_t>(cb);
  std::span<const char32_t> longer = a_is_shorter ? std::span<const char32_t>(cb) : std::span<const char32_t>(ca);
  const std::size_t m = shorter.size();
  std::uint32_t best = 0;
  for (std::size_t s = 0; s + m <= longer.size(); ++s) {
    best = std::max(best, ratio_of(shorter, longer.subspan(s, m)));
  }
  return best;
}

std::uint32_t token_sort_ratio(std::string_view a, std::string_view b) {
  auto sorted_joined = [](std::string_view text) {
    std::vector<std::string> words = split_text(text, [](char32_t c) { return is_white_space(c); });
    std::sort(words.begin(), words.end());
    std::string joined;
    for (const auto& w : words) {
      if (!joined.empty()) joined += ' ';
      joined += w;
    }
    return joined;
  };
  return similarity_ratio(sorted_joined(a), sorted_joined(b));
}

std::vector<CandidateScore> score_candidates(std::string_view query, const std::vector<std::string>& candidates) {
  std::vector<CandidateScore> scored;
  const std::u32string q = decode_utf8(query);
  for (const auto& candidate : candidates) {
    if (candidate.empty()) continue;
    scored.push_back({candidate, ratio_of(q, decode_utf8(candidate))});
  }
  std::stable_sort(scored.begin(), scored.end(),
                   [](const CandidateScore& x, const CandidateScore& y) { return x.ratio > y.ratio; });
  if (scored.size() > 3) scored.resize(3);
  return scored;
}

// ---- BM25 -----------------------------------------------------------------------------------

namespace {

// Calls `f(token)` once for each distinct token of a document.
template <class F>
void for_each_distinct_token(const TokenList& doc, F&& f) {
  if (doc.size() <= 16) {
    for (std::size_t i = 0; i < doc.size(); ++i) {
      if (std::find(doc.begin(), doc.begin() + static_cast<std::ptrdiff_t>(i), doc[i]) == doc.begin() + static_cast<std::ptrdiff_t>(i)) f(doc[i]);
    }
    return;
  }
  std::unordered_set<std::string_view> seen;
  seen.reserve(doc.size());
  for (const auto& token : doc) {
    if (seen.insert(token).second) f(token);
  }
}

double term_frequency(const TokenList& doc, const std::string& token) {
  return static_cast<double>(std::count(doc.begin(), doc.end(), token));
}

// The BM25 sum for one document, with the query tokens' idf values already looked up.
double score_with_idf(const Bm25Index& index, const TokenList& query_tokens, const std::vector<double>& query_idf,
                      std::size_t document) {
  if (document >= index.documents.size()) return 0.0;
  const TokenList& doc = index.documents[document];
  const double dl = static_cast<double>(index.document_lengths[document]);
  const double norm = index.k1 * ((1.0 - index.b) + (index.b * dl) / index.average_document_length);
  double sum = 0.0;
  for (std::size_t i = 0; i < query_tokens.size(); ++i) {
    const double tf = term_frequency(doc, query_tokens[i]);
    sum += (query_idf[i] * (tf * (index.k1 + 1.0))) / (tf + norm);
  }
  return sum;
}

std::vector<double> lookup_idf(const Bm25Index& index, const TokenList& query_tokens) {
  std::vector<double> out;
  out.reserve(query_tokens.size());
  for (const auto& token : query_tokens) {
    auto it = index.idf.find(token);
    out.push_back(it == index.idf.end() ? 0.0 : it->second);
  }
  return out;
}

}  // namespace

void build_bm25_index(Bm25Index& index, std::vector<TokenList> documents) {
  index.documents = std::move(documents);
  const std::size_t n_docs = index.documents.size();
  index.document_lengths.clear();
  index.document_lengths.reserve(n_docs);
  std::size_t total_length = 0;
  for (const auto& doc : index.documents) {
    index.document_lengths.push_back(doc.size());
    total_length += doc.size();
  }
  index.average_document_length =
      total_length == 0 ? 1.0 : static_cast<double>(total_length) / static_cast<double>(n_docs);

  std::unordered_map<std::string_view, std::size_t> document_frequency;
  for (const auto& doc : index.documents) {
    for_each_distinct_token(doc, [&](std::string_view token) { ++document_frequency[token]; });
  }
  index.idf.clear();
  index.idf.reserve(document_frequency.size());
  const double n = static_cast<double>(n_docs);
  for (const auto& [token, count] : document_frequency) {
    const double df = static_cast<double>(count);
    index.idf.emplace(std::string(token), std::log(((n - df) + 0.5) / (df + 0.5) + 1.0));
  }
}

double bm25_score(const Bm25Index& index, const TokenList& query_tokens, std::size_t document) {
  return score_with_idf(index, query_tokens, lookup_idf(index, query_tokens), document);
}

// ---- Fuzzy entity matching ------------------------------------------------------------------

namespace {

const ordered_json* member(const ordered_json& object, const char* name) {
  if (!object.is_object()) return nullptr;
  auto it = object.find(name);
  return it == object.end() ? nullptr : &*it;
}

std::string_view text_member(const ordered_json& object, const char* name) {
  const ordered_json* v = member(object, name);
  return (v && v->is_string()) ? std::string_view(v->get_ref<const std::string&>()) : std::string_view();
}

std::string_view friendly_name_of(const ordered_json& entity) {
  const ordered_json* attributes = member(entity, "attributes");
  return attributes ? text_member(*attributes, "friendly_name") : std::string_view();
}

std::string_view domain_of(std::string_view entity_id) { return entity_id.substr(0, entity_id.find('.')); }

// What one entity contributes to a search: texts point into the caller's JSON.
struct EntityRecord {
  const ordered_json* source;
  std::string_view entity_id;
  std::string_view name;
};

EntityRecord make_record(const ordered_json& entity) {
  EntityRecord r{&entity, text_member(entity, "entity_id"), {}};
  const ordered_json* attributes = member(entity, "attributes");
  const ordered_json* name = attributes ? member(*attributes, "friendly_name") : nullptr;
  r.name = (name && name->is_string()) ? std::string_view(name->get_ref<const std::string&>()) : r.entity_id;
  return r;
}

TokenList entity_document(const EntityRecord& r) {
  TokenList doc = tokenize_text(r.entity_id);
  TokenList name_tokens = tokenize_text(r.name);
  doc.insert(doc.end(), std::make_move_iterator(name_tokens.begin()), std::make_move_iterator(name_tokens.end()));
  return doc;
}

enum class MatchType { ExactId, ExactName, ExactDomain, PartialId, PartialName, Fuzzy, Typo };

const char* match_type_text(MatchType t) {
  switch (t) {
    case MatchType::ExactId: return "exact_id";
    case MatchType::ExactName: return "exact_name";
    case MatchType::ExactDomain: return "exact_domain";
    case MatchType::PartialId: return "partial_id";
    case MatchType::PartialName: return "partial_name";
    case MatchType::Fuzzy: return "fuzzy_match";
    case MatchType::Typo: return "typo_fallback";
  }
  return "fuzzy_match";
}

MatchType classify_match(std::string_view q, const EntityRecord& r) {
  const std::string id = to_lower(r.entity_id);
  const std::string name = to_lower(r.name);
  const std::string domain = to_lower(domain_of(r.entity_id));
  if (q == id) return MatchType::ExactId;
  if (q == name) return MatchType::ExactName;
  if (q == domain) return MatchType::ExactDomain;
  if (id.find(q) != std::string::npos) return MatchType::PartialId;
  if (name.find(q) != std::string::npos) return MatchType::PartialName;
  return MatchType::Fuzzy;
}

struct Hit {
  std::size_t entity;
  std::uint32_t score;
  MatchType type;
};

ordered_json result_object(const EntityRecord& r, const Hit& hit) {
  ordered_json out = ordered_json::object();
  out["entity_id"] = r.entity_id;
  out["friendly_name"] = r.name;
  out["domain"] = domain_of(r.entity_id);
  const ordered_json* state = member(*r.source, "state");
  out["state"] = state ? *state : ordered_json("unknown");
  const ordered_json* attributes = member(*r.source, "attributes");
  out["attributes"] = attributes ? *attributes : ordered_json(nullptr);
  out["score"] = hit.score;
  out["match_type"] = match_type_text(hit.type);
  return out;
}

// Best similarity of any query token against any document token, or 0 for an empty document.
// Entities share many tokens, so the ratio of each distinct document token is computed once.
struct TypoMatcher {
  std::vector<std::u32string> query;
  std::unordered_map<std::string, std::uint32_t> cache;

  explicit TypoMatcher(const TokenList& query_tokens) {
    for (const auto& t : query_tokens) query.push_back(decode_utf8(t));
  }

  std::uint32_t best(const TokenList& doc) {
    std::uint32_t best_ratio = 0;
    for (const auto& token : doc) {
      auto [it, inserted] = cache.try_emplace(token, 0);
      if (inserted) {
        const std::u32string t = decode_utf8(token);
        std::uint32_t r = 0;
        for (const auto& q : query) r = std::max(r, ratio_of(q, t));
        it->second = r;
      }
      best_ratio = std::max(best_ratio, it->second);
    }
    return best_ratio;
  }
};

}  // namespace

FuzzyPage fuzzy_search_entities(const ordered_json& entities, std::string_view query, std::uint32_t threshold,
                                std::uint64_t limit, std::uint64_t offset) {
  FuzzyPage page;
  if (!entities.is_array() || entities.empty() || query.empty()) return page;
  const std::string lowered = to_lower(query);
  const std::string q(trim_white_space(lowered));
  const TokenList query_tokens = tokenize_text(q);
  if (query_tokens.empty()) return page;

  std::vector<EntityRecord> records;
  std::vector<TokenList> documents;
  records.reserve(entities.size());
  documents.reserve(entities.size());
  for (const auto& entity : entities) {
    records.push_back(make_record(entity));
    documents.push_back(entity_document(records.back()));
  }

  Bm25Index index;
  build_bm25_index(index, std::move(documents));
  const std::vector<double> query_idf = lookup_idf(index, query_tokens);

  // The best score a document could reach: every query token at its idf; a token that no document
  // holds counts at the largest idf, which lowers every score.
  double max_possible = 0.0;
  if (!index.idf.empty()) {
    double max_idf = 0.0;
    for (const auto& [token, value] : index.idf) max_idf = std::max(max_idf, value);
    for (std::size_t i = 0; i < query_tokens.size(); ++i) {
      max_possible += index.idf.count(query_tokens[i]) ? query_idf[i] : max_idf;
    }
  }

  std::vector<Hit> hits;
  bool any_raw_score = false;
  for (std::size_t d = 0; d < records.size(); ++d) {
    const double raw = score_with_idf(index, query_tokens, query_idf, d);
    if (!(raw > 0.0)) continue;
    any_raw_score = true;
    if (!(max_possible > 0.0)) continue;
    // A token repeated in a short document can weigh more than its idf, so the ratio can pass 100.
    const double scaled = std::min(std::round(raw / max_possible * 100.0), 100.0);
    const auto score = static_cast<std::uint32_t>(scaled);
    if (score < threshold) continue;
    hits.push_back({d, score, classify_match(q, records[d])});
  }

  if (!any_raw_score) {
    TypoMatcher typo(query_tokens);
    for (std::size_t d = 0; d < records.size(); ++d) {
      if (index.documents[d].empty()) continue;
      const std::uint32_t best = typo.best(index.documents[d]);
      if (best >= 75) hits.push_back({d, best, MatchType::Typo});
    }
  }

  std::stable_sort(hits.begin(), hits.end(), [](const Hit& x, const Hit& y) { return x.score > y.score; });
  page.total = hits.size();
  if (offset < hits.size()) {
    const std::uint64_t count = std::min<std::uint64_t>(limit, hits.size() - offset);
    page.hits.reserve(count);
    for (std::uint64_t i = offset; i < offset + count; ++i) {
      page.hits.push_back(result_object(records[hits[i].entity], hits[i]));
    }
  }
  return page;
}

namespace {

struct RoomKeyword {
  std::string_view keyword;
  std::string_view room;
};

// French words first, then English. "garage" appears twice; the first row always decides.
constexpr RoomKeyword kRoomKeywords[] = {
    {"salon", "salon"},         {"chambre", "chambre"},   {"cuisine", "cuisine"}, {"salle", "salle_de_bain"},
    {"bureau", "bureau"},       {"garage", "garage"},     {"jardin", "jardin"},   {"terrasse", "terrasse"},
    {"living", "living_room"},  {"bedroom", "bedroom"},   {"kitchen", "kitchen"}, {"bathroom", "bathroom"},
    {"office", "office"},       {"garage", "garage"},     {"garden", "garden"},   {"patio", "patio"},
};

std::string_view room_of(std::string_view lowered_name) {
  for (const auto& row : kRoomKeywords) {
    if (lowered_name.find(row.keyword) != std::string_view::npos) return row.room;
  }
  return "unknown_area";
}

void add_unique(std::vector<std::string>& list, std::unordered_set<std::string>& seen, std::string_view text) {
  if (seen.insert(std::string(text)).second) list.emplace_back(text);
}

}  // namespace

std::vector<std::string> build_search_suggestions(const ordered_json& entities, std::string_view query) {
  std::vector<std::string> domains, rooms;
  std::unordered_set<std::string> seen_domains, seen_rooms;
  if (entities.is_array()) {
    for (const auto& entity : entities) {
      add_unique(domains, seen_domains, domain_of(text_member(entity, "entity_id")));
      const std::string lowered = to_lower(friendly_name_of(entity));
      const std::string_view room = room_of(lowered);
      if (room != "unknown_area") add_unique(rooms, seen_rooms, room);
    }
  }
  std::vector<std::string> suggestions;
  for (const auto* candidates : {&domains, &rooms}) {
    for (auto& scored : score_candidates(query, *candidates)) {
      if (scored.ratio >= 60) suggestions.push_back(std::move(scored.text));
    }
  }
  if (suggestions.empty()) suggestions = {"light", "switch", "sensor", "climate", "salon"};
  if (suggestions.size() > 5) suggestions.resize(5);
  return suggestions;
}

}  // namespace domobridge::util
