#include "util/fuzzy_search.hpp"

#include <algorithm>
#include <array>
#include <cmath>
#include <limits>
#include <optional>
#include <span>
#include <unordered_set>
#include <utility>

#include <nlohmann/json.hpp>
#include <unicode/locid.h>
#include <unicode/uchar.h>
#include <unicode/unistr.h>

#include "util/json_members.hpp"
#include "util/text.hpp"
#include "vexa/utf8.hpp"

namespace domobridge::util {

using nlohmann::ordered_json;

// ---- Unicode text helpers -------------------------------------------------------------------

namespace {

// Calls `f(code_point, byte_begin, byte_end)` for each character of a UTF-8 text; ill-formed bytes
// read as U+FFFD.
template <class F>
void for_each_code_point(std::string_view text, F&& f) {
  vexa::for_each_utf8_char(text, [&](const vexa::Utf8Char& c, std::size_t begin, std::size_t end) {
    f(c.value, begin, end);
  });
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


namespace {

void decode_into(std::string_view text, std::u32string& out) {
  out.clear();
  for_each_code_point(text, [&](char32_t c, std::size_t, std::size_t) { out.push_back(c); });
}

}  // namespace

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

// What one entity contributes to a search: texts point into the caller's list.
struct EntityRecord {
  std::string_view entity_id;
  std::string_view name;  // the friendly name when it is a text, else the entity id
};

EntityRecord make_record(const StateRecord& entity) {
  return {entity.entity_id, entity.has_friendly_name ? entity.friendly_name : entity.entity_id};
}

// Distinct tokens numbered in order of first appearance, kept in one buffer with an open-addressing
// index, so that a corpus of tens of thousands of entities costs no allocation per token.
class TokenTable {
 public:
  // FNV-1a: tokens are a few bytes long, where this beats a general-purpose string hash.
  static constexpr std::uint32_t kHashBasis = 2166136261u;
  static constexpr std::uint32_t hash_step(std::uint32_t h, unsigned char c) { return (h ^ c) * 16777619u; }
  static std::uint32_t hash_of(std::string_view token) {
    std::uint32_t h = kHashBasis;
    for (unsigned char c : token) h = hash_step(h, c);
    return h;
  }

  void reserve(std::size_t tokens) {
    offsets_.reserve(tokens + 1);
    hashes_.reserve(tokens);
    std::size_t capacity = 64;
    while (capacity < tokens * 2) capacity *= 2;
    if (capacity > slots_.size()) rehash(capacity);
  }

  std::uint32_t intern(std::string_view token) { return intern(token, hash_of(token)); }

  // The same with the token's hash_of already computed (the tokenizer hashes as it reads).
  std::uint32_t intern(std::string_view token, std::uint32_t hash) {
    if ((size() + 1) * 2 > slots_.size()) rehash(std::max<std::size_t>(64, slots_.size() * 2));
    std::size_t slot = hash & (slots_.size() - 1);
    while (slots_[slot].id_plus_one != 0) {
      if (slots_[slot].hash == hash && text(slots_[slot].id_plus_one - 1) == token) return slots_[slot].id_plus_one - 1;
      slot = (slot + 1) & (slots_.size() - 1);
    }
    const auto id = static_cast<std::uint32_t>(size());
    arena_.append(token);
    offsets_.push_back(arena_.size());
    hashes_.push_back(hash);
    slots_[slot] = {id + 1, hash};
    return id;
  }

  std::optional<std::uint32_t> find(std::string_view token) const {
    if (slots_.empty()) return std::nullopt;
    const std::uint32_t hash = hash_of(token);
    for (std::size_t slot = hash & (slots_.size() - 1); slots_[slot].id_plus_one != 0;
         slot = (slot + 1) & (slots_.size() - 1)) {
      if (slots_[slot].hash == hash && text(slots_[slot].id_plus_one - 1) == token) return slots_[slot].id_plus_one - 1;
    }
    return std::nullopt;
  }

  // Forgets every token but keeps the memory for the next search on this thread.
  void clear() {
    arena_.clear();
    offsets_.resize(1);
    hashes_.clear();
    std::fill(slots_.begin(), slots_.end(), Slot{});
  }

  std::size_t memory_size() const {
    return arena_.capacity() + slots_.capacity() * sizeof(Slot) + hashes_.capacity() * 4 + offsets_.capacity() * 8;
  }

  std::string_view text(std::uint32_t id) const {
    return std::string_view(arena_).substr(offsets_[id], offsets_[id + 1] - offsets_[id]);
  }
  std::size_t size() const { return offsets_.size() - 1; }

 private:
  // The hash and the id side by side, so that a probe reads one place.
  struct Slot {
    std::uint32_t id_plus_one = 0;  // 0 for an empty slot
    std::uint32_t hash = 0;
  };


  void rehash(std::size_t capacity) {
    slots_.assign(capacity, Slot{});
    for (std::uint32_t id = 0; id < size(); ++id) {
      std::size_t slot = hashes_[id] & (capacity - 1);
      while (slots_[slot].id_plus_one != 0) slot = (slot + 1) & (capacity - 1);
      slots_[slot] = {id + 1, hashes_[id]};
    }
  }

  std::string arena_;
  std::vector<std::size_t> offsets_{0};
  std::vector<std::uint32_t> hashes_;
  std::vector<Slot> slots_;
};

// The corpus of one search with every distinct token replaced by a small number, so that building
// the BM25 statistics and scoring cost one hash lookup per token. The arithmetic is that of
// `build_bm25_index` and `bm25_score`, term for term and in the same order.
class TokenCorpus {
 public:
  // Appends the tokens of `text` (as `tokenize_text` gives them) to the current document.
  void add_text(std::string_view text) {
    if (add_ascii_text(text)) return;
    lowered_ = to_lower(text);
    std::size_t start = 0;
    bool in_token = false;
    for_each_code_point(lowered_, [&](char32_t c, std::size_t begin, std::size_t) {
      if (is_token_separator(c)) {
        if (in_token) tokens_.push_back(intern(std::string_view(lowered_).substr(start, begin - start)));
        in_token = false;
      } else if (!in_token) {
        in_token = true;
        start = begin;
      }
    });
    if (in_token) tokens_.push_back(intern(std::string_view(lowered_).substr(start)));
  }

  void reserve(std::size_t documents) {
    document_end_.reserve(documents);
    table_.reserve(documents);
  }

  void clear() {
    table_.clear();
    tokens_.clear();
    document_end_.clear();
    idf_.clear();
  }

  std::size_t memory_size() const {
    return table_.memory_size() + tokens_.capacity() * 4 + document_end_.capacity() * 8 + idf_.capacity() * 8 +
           frequency_.capacity() * 4 + last_document_.capacity() * 8;
  }

  void end_document() { document_end_.push_back(tokens_.size()); }

  std::size_t document_count() const { return document_end_.size(); }
  std::size_t token_count() const { return table_.size(); }
  std::span<const std::uint32_t> document(std::size_t d) const {
    const std::size_t begin = d == 0 ? 0 : document_end_[d - 1];
    return std::span<const std::uint32_t>(tokens_).subspan(begin, document_end_[d] - begin);
  }
  std::string_view token_text(std::uint32_t id) const { return table_.text(id); }

  // Document lengths, average length and idf of every token, as `build_bm25_index` defines them.
  void compute_statistics() {
    const std::size_t n_docs = document_count();
    average_length_ = tokens_.empty() ? 1.0 : static_cast<double>(tokens_.size()) / static_cast<double>(n_docs);
    frequency_.assign(table_.size(), 0);
    last_document_.assign(table_.size(), SIZE_MAX);
    for (std::size_t d = 0; d < n_docs; ++d) {
      for (std::uint32_t id : document(d)) {
        if (last_document_[id] != d) {
          last_document_[id] = d;
          ++frequency_[id];
        }
      }
    }
    const double n = static_cast<double>(n_docs);
    idf_.resize(table_.size());
    for (std::size_t id = 0; id < table_.size(); ++id) {
      const double df = static_cast<double>(frequency_[id]);
      idf_[id] = std::log(((n - df) + 0.5) / (df + 0.5) + 1.0);
    }
  }

  bool idf_table_empty() const { return idf_.empty(); }
  double max_idf() const {
    double best = 0.0;
    for (double v : idf_) best = std::max(best, v);
    return best;
  }
  std::optional<std::uint32_t> find(std::string_view token) const { return table_.find(token); }
  double idf(std::uint32_t id) const { return idf_[id]; }

  // `bm25_score` of document d for query tokens given as ids (absent tokens as nullopt).
  double score(const std::vector<std::optional<std::uint32_t>>& query, std::size_t d) const {
    const double k1 = 1.2, b = 0.5;
    const auto doc = document(d);
    const double dl = static_cast<double>(doc.size());
    const double norm = k1 * ((1.0 - b) + (b * dl) / average_length_);
    double sum = 0.0;
    for (const auto& id : query) {
      const double idf_value = id ? idf_[*id] : 0.0;
      const double tf = id ? static_cast<double>(std::count(doc.begin(), doc.end(), *id)) : 0.0;
      sum += (idf_value * (tf * (k1 + 1.0))) / (tf + norm);
    }
    return sum;
  }

 private:
  // What the ASCII tokenizer does with each byte.
  enum ByteClass : std::uint8_t { kTokenByte, kUpperLetter, kSeparatorByte, kNonAscii };
  static constexpr std::array<std::uint8_t, 256> kByteClass = [] {
    std::array<std::uint8_t, 256> table{};
    for (int c = 0; c < 256; ++c) {
      if (c >= 0x80) {
        table[c] = kNonAscii;
      } else if (c == '.' || c == '-' || c == '_' || c == ' ' || (c >= '\t' && c <= '\r')) {
        table[c] = kSeparatorByte;
      } else if (c >= 'A' && c <= 'Z') {
        table[c] = kUpperLetter;
      } else {
        table[c] = kTokenByte;
      }
    }
    return table;
  }();

  // The same tokens as `tokenize_text` for a text of ASCII characters, in one pass that lower-cases
  // and hashes as it reads. False, with nothing added, for a text with other characters.
  bool add_ascii_text(std::string_view text) {
    const std::size_t first_token = tokens_.size();
    const std::size_t n = text.size();
    std::size_t i = 0;
    while (i < n) {
      const auto cls = kByteClass[static_cast<unsigned char>(text[i])];
      if (cls == kSeparatorByte) {
        ++i;
        continue;
      }
      const std::size_t start = i;
      std::uint32_t hash = TokenTable::kHashBasis;
      bool lowered = false;  // the token is being copied, lower-cased, into lowered_
      for (; i < n; ++i) {
        auto ch = static_cast<unsigned char>(text[i]);
        const auto byte_class = kByteClass[ch];
        if (byte_class == kSeparatorByte) break;
        if (byte_class == kNonAscii) {
          tokens_.resize(first_token);
          return false;
        }
        if (byte_class == kUpperLetter) {
          ch = static_cast<unsigned char>(ch - 'A' + 'a');
          if (!lowered) {
            lowered_.assign(text.substr(start, i - start));
            lowered = true;
          }
        }
        if (lowered) lowered_.push_back(static_cast<char>(ch));
        hash = TokenTable::hash_step(hash, ch);
      }
      const std::string_view token = lowered ? std::string_view(lowered_) : text.substr(start, i - start);
      tokens_.push_back(table_.intern(token, hash));
    }
    return true;
  }

  std::uint32_t intern(std::string_view token) { return table_.intern(token); }

  TokenTable table_;
  std::vector<std::uint32_t> tokens_;
  std::vector<std::size_t> document_end_;
  std::vector<double> idf_;
  std::vector<std::uint32_t> frequency_;
  std::vector<std::size_t> last_document_;
  double average_length_ = 1.0;
  std::string lowered_;
};

enum class MatchType { Bm25, Typo };

struct Hit {
  std::size_t entity;
  std::uint32_t score;
  MatchType type;
};

// How a BM25 hit matched, comparing the normalised query with the lower-cased id, name and domain.
const char* bm25_match_type(std::string_view q, const EntityRecord& r) {
  const std::string id = to_lower(r.entity_id);
  const std::string name = to_lower(r.name);
  if (q == id) return "exact_id";
  if (q == name) return "exact_name";
  if (q == to_lower(domain_of(r.entity_id))) return "exact_domain";
  if (id.find(q) != std::string::npos) return "partial_id";
  if (name.find(q) != std::string::npos) return "partial_name";
  return "fuzzy_match";
}

// Buffers of one search, kept per thread so that repeated searches reuse their memory instead of
// touching fresh pages every time; released after a search over an unusually large installation.
struct SearchWorkspace {
  std::vector<EntityRecord> records;
  TokenCorpus corpus;
  std::vector<Hit> hits;
  std::vector<int> token_ratio;  // typo fallback: each distinct token's best ratio, -1 before it is known

  static SearchWorkspace& for_this_thread() {
    thread_local SearchWorkspace workspace;
    workspace.records.clear();
    workspace.corpus.clear();
    workspace.hits.clear();
    return workspace;
  }

  void release_if_large() {
    constexpr std::size_t kKeepBytes = 16u << 20;
    if (corpus.memory_size() + records.capacity() * sizeof(EntityRecord) + token_ratio.capacity() * sizeof(int) >
        kKeepBytes) {
      *this = SearchWorkspace();
    }
  }
};

}  // namespace

FuzzyRanking rank_entities(std::span<const StateRecord> entities, std::string_view query, std::uint32_t threshold,
                           std::uint64_t limit, std::uint64_t offset) {
  FuzzyRanking ranking;
  if (entities.empty() || query.empty()) return ranking;
  const std::string lowered = to_lower(query);
  const std::string q(trim_white_space(lowered));
  const TokenList query_tokens = tokenize_text(q);
  if (query_tokens.empty()) return ranking;

  // Each entity's document: the tokens of its id followed by those of its name.
  SearchWorkspace& workspace = SearchWorkspace::for_this_thread();
  std::vector<EntityRecord>& records = workspace.records;
  TokenCorpus& corpus = workspace.corpus;
  std::vector<Hit>& hits = workspace.hits;
  records.reserve(entities.size());
  corpus.reserve(entities.size());
  for (const auto& entity : entities) {
    records.push_back(make_record(entity));
    corpus.add_text(records.back().entity_id);
    corpus.add_text(records.back().name);
    corpus.end_document();
  }
  corpus.compute_statistics();

  std::vector<std::optional<std::uint32_t>> query_ids;
  for (const auto& token : query_tokens) query_ids.push_back(corpus.find(token));

  // The best score a document could reach: every query token at its idf; a token that no document
  // holds counts at the largest idf, which lowers every score.
  double max_possible = 0.0;
  if (!corpus.idf_table_empty()) {
    const double max_idf = corpus.max_idf();
    for (const auto& id : query_ids) max_possible += id ? corpus.idf(*id) : max_idf;
  }

  bool any_raw_score = false;
  const bool any_query_token_known =
      std::any_of(query_ids.begin(), query_ids.end(), [](const auto& id) { return id.has_value(); });
  if (any_query_token_known) {
    for (std::size_t d = 0; d < records.size(); ++d) {
      const double raw = corpus.score(query_ids, d);
      if (!(raw > 0.0)) continue;
      any_raw_score = true;
      if (!(max_possible > 0.0)) continue;
      // A token repeated in a short document can weigh more than its idf, so the ratio can pass 100.
      const double scaled = std::min(std::round(raw / max_possible * 100.0), 100.0);
      const auto score = static_cast<std::uint32_t>(scaled);
      if (score >= threshold) hits.push_back({d, score, MatchType::Bm25});
    }
  }

  if (!any_raw_score) {
    // Typo fallback: the best character similarity of any query token against any document token.
    // Entities share most tokens, so each distinct token is compared once.
    std::vector<std::u32string> query_chars;
    for (const auto& token : query_tokens) query_chars.push_back(decode_utf8(token));
    std::vector<int>& token_ratio = workspace.token_ratio;
    token_ratio.assign(corpus.token_count(), -1);
    std::u32string chars;
    for (std::size_t d = 0; d < records.size(); ++d) {
      const auto doc = corpus.document(d);
      if (doc.empty()) continue;
      std::uint32_t best = 0;
      for (std::uint32_t id : doc) {
        if (token_ratio[id] < 0) {
          decode_into(corpus.token_text(id), chars);
          std::uint32_t r = 0;
          for (const auto& qc : query_chars) r = std::max(r, ratio_of(qc, chars));
          token_ratio[id] = static_cast<int>(r);
        }
        best = std::max(best, static_cast<std::uint32_t>(token_ratio[id]));
      }
      if (best >= 75) hits.push_back({d, best, MatchType::Typo});
    }
  }

  std::stable_sort(hits.begin(), hits.end(), [](const Hit& x, const Hit& y) { return x.score > y.score; });
  ranking.total = hits.size();
  if (offset < hits.size()) {
    const std::uint64_t count = std::min<std::uint64_t>(limit, hits.size() - offset);
    ranking.page.reserve(count);
    for (std::uint64_t i = offset; i < offset + count; ++i) {
      const Hit& hit = hits[i];
      const char* type = hit.type == MatchType::Typo ? "typo_fallback" : bm25_match_type(q, records[hit.entity]);
      ranking.page.push_back({hit.entity, hit.score, type});
    }
  }
  workspace.release_if_large();
  return ranking;
}

ordered_json ranked_result_object(const StateRecord& entity, std::uint32_t score, std::string_view match_type) {
  const EntityRecord r = make_record(entity);
  const ordered_json source = state_json(entity);
  ordered_json out = ordered_json::object();
  out["entity_id"] = r.entity_id;
  out["friendly_name"] = r.name;
  out["domain"] = domain_of(r.entity_id);
  const ordered_json* state = member(source, "state");
  out["state"] = state ? *state : ordered_json("unknown");
  const ordered_json* attributes = member(source, "attributes");
  out["attributes"] = attributes ? *attributes : ordered_json(nullptr);
  out["score"] = score;
  out["match_type"] = match_type;
  return out;
}

FuzzyPage fuzzy_search_entities(const ordered_json& entities, std::string_view query, std::uint32_t threshold,
                                std::uint64_t limit, std::uint64_t offset) {
  const StateList list = StateList::view_of(entities);
  const FuzzyRanking ranking = rank_entities(list.records(), query, threshold, limit, offset);
  FuzzyPage page;
  page.total = ranking.total;
  for (const auto& ranked : ranking.page) {
    page.hits.push_back(ranked_result_object(list[ranked.index], ranked.score, ranked.match_type));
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

std::vector<std::string> build_search_suggestions(std::span<const StateRecord> entities, std::string_view query) {
  std::vector<std::string> domains, rooms;
  std::unordered_set<std::string> seen_domains, seen_rooms;
  for (const auto& entity : entities) {
    add_unique(domains, seen_domains, domain_of(entity.entity_id));
    const std::string lowered = to_lower(entity.friendly_name);
    const std::string_view room = room_of(lowered);
    if (room != "unknown_area") add_unique(rooms, seen_rooms, room);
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

std::vector<std::string> build_search_suggestions(const ordered_json& entities, std::string_view query) {
  return build_search_suggestions(StateList::view_of(entities).records(), query);
}

}  // namespace domobridge::util
