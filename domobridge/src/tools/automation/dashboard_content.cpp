// The pure side of the dashboard tools: the canonical text and content hash of a configuration, and
// the search for cards and badges.
#include <openssl/evp.h>

#include <algorithm>
#include <array>
#include <charconv>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <deque>
#include <functional>
#include <memory>
#include <utility>
#include <vector>

#include "tools/automation/dashboards.hpp"
#include "util/json_members.hpp"
#include "util/numbers.hpp"
#include "util/text.hpp"
#include "vexa/utf8.hpp"

namespace domobridge::tools::dashboards {

namespace {

constexpr char kHexDigits[] = "0123456789abcdef";

// Collects text in a fixed buffer and hands it on in pieces: hashing a configuration of megabytes
// never holds its whole canonical text.
class TextSink {
 public:
  using Drain = std::function<void(std::string_view)>;
  // The drain receives views into the internal buffer that are valid only during the call. A drain
  // that keeps text must copy it.
  explicit TextSink(Drain drain) : drain_(std::move(drain)) {}
  TextSink(const TextSink&) = delete;
  TextSink& operator=(const TextSink&) = delete;

  // When the buffer is full it is drained before the byte is stored, so used_ never exceeds
  // kCapacity.
  [[gnu::always_inline]] void put(char c) {
    if (used_ == kCapacity) flush();
    buffer_[used_++] = c;
  }
  // Three cases. Text that fits is copied in. Text that does not fit but is at most kCapacity is
  // copied into an emptied buffer. Longer text goes straight to the drain after a flush. Flushing
  // first keeps the output order: with 16000 bytes held and 500 arriving, the 16000 are drained
  // and then the 500 are buffered.
  [[gnu::always_inline]] void write(std::string_view text) {
    if (text.size() <= kCapacity - used_) {
      std::memcpy(buffer_.data() + used_, text.data(), text.size());
      used_ += text.size();
      return;
    }
    flush();
    if (text.size() > kCapacity) {
      drain_(text);
      return;
    }
    std::memcpy(buffer_.data(), text.data(), text.size());
    used_ = text.size();
  }
  // An empty buffer makes no drain call. Writers must flush at the end, or the last buffered bytes
  // never reach the drain.
  void flush() {
    if (used_ > 0) drain_(std::string_view(buffer_.data(), used_));
    used_ = 0;
  }

 private:
  // 16 KiB per sink, held inline in the object, so each sink is large and is never copied.
  static constexpr std::size_t kCapacity = 16 * 1024;
  Drain drain_;
  std::array<char, kCapacity> buffer_;
  std::size_t used_ = 0;
};

void write_unicode_escape(TextSink& out, std::uint32_t unit) {
  // Only the low 16 bits are written, so callers pass values up to 0xFFFF; larger code points are
  // split into surrogates first.
  const char escape[6] = {'\\', 'u', kHexDigits[(unit >> 12) & 0xF], kHexDigits[(unit >> 8) & 0xF],
                          kHexDigits[(unit >> 4) & 0xF], kHexDigits[unit & 0xF]};
  out.write(std::string_view(escape, sizeof escape));
}

// The bytes written as they are: printable ASCII but quote and backslash.
constexpr std::array<bool, 256> kPlainBytes = [] {
  // True for 0x20 through 0x7F except '"' and '\\'; 0x7F is written as is. Every byte of 0x80 and
  // above is false, so all non-ASCII text takes the escape path and the output is pure ASCII.
  std::array<bool, 256> plain{};
  for (int b = 0x20; b < 0x80; ++b) plain[static_cast<std::size_t>(b)] = b != '"' && b != '\\';
  return plain;
}();

void write_escaped(TextSink& out, std::string_view text) {
  std::size_t i = 0;
  while (i < text.size()) {
    // Runs of characters that need no escape are copied at once.
    std::size_t end = i;
    while (end < text.size() && kPlainBytes[static_cast<unsigned char>(text[end])]) ++end;
    out.write(text.substr(i, end - i));
    // The whole rest was plain, so the text ends without a pending escape.
    if (end == text.size()) return;
    i = end;
    const auto b = static_cast<unsigned char>(text[i]);
    if (b < 0x80) {
      switch (b) {
        case '"': out.write("\\\""); break;
        case '\\': out.write("\\\\"); break;
        case '\n': out.write("\\n"); break;
        case '\r': out.write("\\r"); break;
        case '\t': out.write("\\t"); break;
        case '\b': out.write("\\b"); break;
        case '\f': out.write("\\f"); break;
        default: write_unicode_escape(out, b);
      }
      ++i;
      continue;
    }
    // A byte of 0x80 or above starts a UTF-8 sequence. i advances by the decoded length, not by
    // one.
    const vexa::Utf8Char c = vexa::next_utf8_char(text, i);
    i += c.length;
    const std::uint32_t value = c.value;
    if (value <= 0xFFFF) {
      write_unicode_escape(out, value);
    } else {
      write_unicode_escape(out, 0xD800 + ((value - 0x10000) >> 10));
      write_unicode_escape(out, 0xDC00 + (value & 0x3FF));
    }
  }
}

template <class Integer>
void write_integer(TextSink& out, Integer value) {
  // 24 bytes hold any 64-bit value: at most 20 digits plus a sign.
  char buffer[24];
  const auto end = std::to_chars(buffer, buffer + sizeof buffer, value).ptr;
  out.write(std::string_view(buffer, static_cast<std::size_t>(end - buffer)));
}

void write_float(TextSink& out, double value) {
  // NaN and the infinities have no JSON form, so they are written as null, like a null value.
  if (!std::isfinite(value)) {
    out.write("null");
    return;
  }
  // Plain decimal: whole numbers exactly with ".0", others with the shortest digits that read back.
  const std::string digits = util::plain_decimal(value);
  out.write(digits);
  // Example: 3.0 comes out as "3.0", not "3", so a float never reads like an integer in the
  // canonical text. 2.5 keeps "2.5".
  if (digits.find('.') == std::string::npos) out.write(".0");
}

using Member = std::pair<std::string_view, const Json*>;

// Writes the canonical text of a value. `scratch` holds one member list per nesting level, reused
// from object to object (a deque, so that a list stays in place while deeper levels are added).
void write_canonical(TextSink& out, const Json& value, std::deque<std::vector<Member>>& scratch, std::size_t depth) {
  switch (value.type()) {
    // Discarded and binary values have no JSON text either, so they are written as null.
    case Json::value_t::null:
    case Json::value_t::discarded:
    case Json::value_t::binary:
      out.write("null");
      return;
    case Json::value_t::boolean:
      out.write(value.get<bool>() ? "true" : "false");
      return;
    case Json::value_t::number_integer:
      write_integer(out, value.get<std::int64_t>());
      return;
    case Json::value_t::number_unsigned:
      write_integer(out, value.get<std::uint64_t>());
      return;
    case Json::value_t::number_float:
      write_float(out, value.get<double>());
      return;
    case Json::value_t::string:
      out.put('"');
      write_escaped(out, value.get_ref<const std::string&>());
      out.put('"');
      return;
    case Json::value_t::array: {
      out.put('[');
      bool first = true;
      for (const Json& element : value) {
        if (!first) out.put(',');
        first = false;
        write_canonical(out, element, scratch, depth + 1);
      }
      out.put(']');
      return;
    }
    case Json::value_t::object: {
      // The scratch list grows on demand to depth + 1. Arrays raise the depth too, so an object
      // inside an array uses a deeper list than its parent object.
      if (scratch.size() <= depth) scratch.resize(depth + 1);
      std::vector<Member>& members = scratch[depth];
      // clear keeps the vector's capacity, so sibling objects at one level reuse its storage.
      members.clear();
      // The entries point into `value`, so the list is valid only while that value is being
      // written.
      for (const auto& [key, member] : value.get_ref<const Json::object_t&>()) members.emplace_back(key, &member);
      // Keys in the order of their bytes (string_view compares bytes as unsigned char).
      std::sort(members.begin(), members.end(), [](const Member& a, const Member& b) { return a.first < b.first; });
      out.put('{');
      for (std::size_t m = 0; m < members.size(); ++m) {
        if (m > 0) out.put(',');
        out.put('"');
        write_escaped(out, members[m].first);
        out.write("\":");
        // Deeper objects use the lists of deeper levels, so this one stays as it is.
        write_canonical(out, *members[m].second, scratch, depth + 1);
      }
      out.put('}');
      return;
    }
  }
}

// The final flush is what hands the last buffered bytes to the drain.
void write_canonical(TextSink& out, const Json& value) {
  std::deque<std::vector<Member>> scratch;
  write_canonical(out, value, scratch, 0);
  out.flush();
}

// A wildcard pattern split at its stars (empty pieces kept).
std::vector<std::string_view> pattern_pieces(std::string_view pattern) {
  // Example: "light.*_lamp*" splits into "light.", "_lamp" and "". A pattern without a star gives
  // one piece, and the views point into the pattern's storage.
  std::vector<std::string_view> pieces;
  for (auto star = pattern.find('*'); star != std::string_view::npos; star = pattern.find('*')) {
    pieces.push_back(pattern.substr(0, star));
    pattern.remove_prefix(star + 1);
  }
  pieces.push_back(pattern);
  return pieces;
}

// The pieces found in order, leftmost first, the first piece at the start of the text.
bool pieces_match(const std::vector<std::string_view>& pieces, std::string_view text) {
  // Only the first piece is anchored, at the start of the text, and the last is not anchored at
  // the end. "light.*lamp" matches "light.lamp_2". A pattern with no star only needs to be a
  // prefix, and "*" or an empty pattern matches any text.
  std::size_t position = 0;
  for (std::size_t i = 0; i < pieces.size(); ++i) {
    const std::string_view piece = pieces[i];
    if (piece.empty()) continue;
    if (i == 0) {
      if (!text.starts_with(piece)) return false;
      position = piece.size();
      continue;
    }
    // Each later piece is searched only after the end of the previous match, so the pieces must
    // appear in order without overlapping.
    const auto found = text.find(piece, position);
    if (found == std::string_view::npos) return false;
    position = found + piece.size();
  }
  return true;
}

// A card filter prepared once for a whole search: the wildcard pieces split and the heading
// lower-cased.
class CardFilter {
 public:
  // Two of the optionals are kept by reference, so a filter must not outlive the caller's
  // arguments. The heading is copied lowercased once, not for each card.
  CardFilter(const std::optional<std::string>& entity_id, const std::optional<std::string>& card_type,
             const std::optional<std::string>& heading)
      : entity_id_(entity_id), card_type_(card_type) {
    if (heading) heading_ = util::to_lower(*heading);
    // Wildcard matching is used only when the entity filter holds a star; otherwise entities are
    // compared exactly.
    if (entity_id && entity_id->find('*') != std::string::npos) {
      wildcard_ = true;
      pieces_ = pattern_pieces(*entity_id);
    }
  }

  bool searches_badges() const {
    // Badges are searched only with an entity filter, no heading, and no card type or the type
    // "badge".
    return entity_id_ && !heading_ && (!card_type_ || *card_type_ == "badge");
  }

  // A badge's or card's entity against the entity filter (which must be given).
  bool entity_matches(std::string_view entity) const {
    // Unlike candidate_matches, this does not reject an empty entity; search_view skips empty
    // badge entities itself.
    return wildcard_ ? pieces_match(pieces_, entity) : entity == *entity_id_;
  }

  bool matches(const Json& card) const {
    if (card_type_) {
      const Json* type = util::member(card, "type");
      if (!type || !type->is_string() || type->get_ref<const std::string&>() != *card_type_) return false;
    }
    if (entity_id_ && !has_matching_entity(card)) return false;
    if (heading_ && !heading_matches(card)) return false;
    return true;
  }

 private:
  bool candidate_matches(std::string_view candidate) const {
    // A wildcard never matches an empty entity; an exact filter compares byte for byte.
    return wildcard_ ? !candidate.empty() && pieces_match(pieces_, candidate) : candidate == *entity_id_;
  }

  // The card's own "entity" text is checked first. Then the "entities" array is checked, whose
  // elements may be plain texts or objects with a text "entity"; other elements are skipped.
  bool has_matching_entity(const Json& card) const {
    if (candidate_matches(util::text_member(card, "entity"))) return true;
    const Json* entities = util::member(card, "entities");
    if (!entities || !entities->is_array()) return false;
    for (const Json& element : *entities) {
      if (element.is_string()) {
        if (candidate_matches(element.get_ref<const std::string&>())) return true;
      } else if (const Json* entity = util::member(element, "entity"); entity && entity->is_string()) {
        if (candidate_matches(entity->get_ref<const std::string&>())) return true;
      }
    }
    return false;
  }

  bool heading_matches(const Json& card) const {
    // An empty heading filter matches every card.
    if (heading_->empty()) return true;
    // A card with a `heading` member is judged by it alone, even when it is not a text.
    const std::string_view text = util::member(card, "heading") ? util::text_member(card, "heading")
                                                                  : util::text_member(card, "title");
    // Both sides are lowercased, so this is a case-insensitive substring test: the filter "living"
    // matches the title "Living Room".
    return util::to_lower(text).find(*heading_) != std::string::npos;
  }

  const std::optional<std::string>& entity_id_;
  const std::optional<std::string>& card_type_;
  std::optional<std::string> heading_;
  bool wildcard_ = false;
  std::vector<std::string_view> pieces_;
};

// Appends the match records, each in its member order.
class MatchWriter {
 public:
  // `out` must be a JSON array that outlives the writer, since records are appended to it through
  // the reference.
  MatchWriter(Json& out, bool with_config) : out_(out), with_config_(with_config) {}

  void badge(std::size_t view, std::size_t index, const Json& badge) {
    Json record = Json::object();
    record["view_index"] = view;
    // A badge record has null section and card indexes, so it keeps the same members as a card
    // record.
    record["section_index"] = nullptr;
    record["card_index"] = nullptr;
    record["badge_index"] = index;
    record["jq_path"] = ".views[" + std::to_string(view) + "].badges[" + std::to_string(index) + "]";
    record["card_type"] = "badge";
    // A badge given as a plain text is shown as {"entity": text}, so card_config is always an
    // object for text badges.
    if (with_config_) record["card_config"] = badge.is_string() ? Json{{"entity", badge}} : badge;
    out_.push_back(std::move(record));
  }

  void card(std::size_t view, std::optional<std::size_t> section, std::optional<std::size_t> index,
            std::string jq_path, const Json& card) {
    Json record = Json::object();
    record["view_index"] = view;
    record["section_index"] = section ? Json(*section) : Json(nullptr);
    record["card_index"] = index ? Json(*index) : Json(nullptr);
    record["jq_path"] = std::move(jq_path);
    record["card_type"] = util::copy_member(card, "type");
    if (with_config_) record["card_config"] = card;
    out_.push_back(std::move(record));
  }

 private:
  Json& out_;
  bool with_config_;
};

// The view is searched in a fixed order: badges, the header card, then either its sections' cards
// or its plain cards. That order is the order of the match records.
void search_view(const Json& view, std::size_t v, const CardFilter& filter, MatchWriter& writer) {
  const std::string view_path = ".views[" + std::to_string(v) + "]";
  if (filter.searches_badges()) {
    if (const Json* badges = util::member(view, "badges"); badges && badges->is_array()) {
      for (std::size_t b = 0; b < badges->size(); ++b) {
        const Json& badge = (*badges)[b];
        const std::string_view entity =
            badge.is_string() ? std::string_view(badge.get_ref<const std::string&>()) : util::text_member(badge, "entity");
        if (entity.empty() || !filter.entity_matches(entity)) continue;
        writer.badge(v, b, badge);
      }
    }
  }
  if (const Json* header = util::member(view, "header")) {
    const Json* card = util::member(*header, "card");
    // A header card has no section or card index; its path is ".views[v].header.card".
    if (card && card->is_object() && filter.matches(*card)) writer.card(v, std::nullopt, std::nullopt, view_path + ".header.card", *card);
  }
  // A "sections" view searches only the cards inside its sections, and any top-level "cards"
  // member is ignored. A path looks like ".views[0].sections[1].cards[2]".
  if (util::text_member(view, "type") == "sections") {
    const Json* sections = util::member(view, "sections");
    for (std::size_t s = 0; sections && sections->is_array() && s < sections->size(); ++s) {
      const Json* cards = util::member((*sections)[s], "cards");
      for (std::size_t c = 0; cards && cards->is_array() && c < cards->size(); ++c) {
        const Json& card = (*cards)[c];
        if (!card.is_object() || !filter.matches(card)) continue;
        writer.card(v, s, c, view_path + ".sections[" + std::to_string(s) + "].cards[" + std::to_string(c) + "]", card);
      }
    }
    return;
  }
  const Json* cards = util::member(view, "cards");
  for (std::size_t c = 0; cards && cards->is_array() && c < cards->size(); ++c) {
    const Json& card = (*cards)[c];
    if (!card.is_object() || !filter.matches(card)) continue;
    writer.card(v, std::nullopt, c, view_path + ".cards[" + std::to_string(c) + "]", card);
  }
}

}  // namespace

// Returns the escaped body only, without surrounding quotes.
std::string escape_json_string(std::string_view text) {
  std::string out;
  TextSink sink([&out](std::string_view piece) { out += piece; });
  write_escaped(sink, text);
  sink.flush();
  return out;
}

// The canonical text is compact, with no spaces, object keys in byte order, and ASCII only. Equal
// values give equal text whatever their key order.
std::string canonical_json(const Json& value) {
  std::string out;
  TextSink sink([&out](std::string_view piece) { out += piece; });
  write_canonical(sink, value);
  return out;
}

// Only an object is hashed. The result is the first 8 bytes of the SHA-256 of the canonical text,
// written as 16 hex characters. A context or digest failure gives none.
std::optional<std::string> compute_config_hash(const Json& config) {
  if (!config.is_object()) return std::nullopt;
  std::unique_ptr<EVP_MD_CTX, decltype(&EVP_MD_CTX_free)> context(EVP_MD_CTX_new(), EVP_MD_CTX_free);
  if (!context || EVP_DigestInit_ex(context.get(), EVP_sha256(), nullptr) != 1) return std::nullopt;
  // The canonical text goes to the digest in pieces of at most 16 KiB, so a large configuration is
  // never held whole in memory.
  TextSink sink([&context](std::string_view piece) { EVP_DigestUpdate(context.get(), piece.data(), piece.size()); });
  write_canonical(sink, config);
  unsigned char digest[EVP_MAX_MD_SIZE];
  unsigned int length = 0;
  if (EVP_DigestFinal_ex(context.get(), digest, &length) != 1 || length < 8) return std::nullopt;
  std::string hash;
  // Each byte becomes two digits, high half first: byte 0x3c gives "3c".
  for (std::size_t i = 0; i < 8; ++i) {
    hash += kHexDigits[digest[i] >> 4];
    hash += kHexDigits[digest[i] & 0xF];
  }
  return hash;
}

bool wildcard_match(std::string_view pattern, std::string_view text) {
  return pieces_match(pattern_pieces(pattern), text);
}

bool card_matches(const Json& card, const std::optional<std::string>& entity_id,
                  const std::optional<std::string>& card_type, const std::optional<std::string>& heading) {
  return CardFilter(entity_id, card_type, heading).matches(card);
}

Json find_cards(const Json& config, const std::optional<std::string>& entity_id,
                const std::optional<std::string>& card_type, const std::optional<std::string>& heading,
                bool with_config) {
  Json matches = Json::array();
  // A configuration with a "strategy" member, or without a views array, yields no matches.
  if (!config.is_object() || config.contains("strategy")) return matches;
  const Json* views = util::member(config, "views");
  if (!views || !views->is_array()) return matches;
  const CardFilter filter(entity_id, card_type, heading);
  MatchWriter writer(matches, with_config);
  for (std::size_t v = 0; v < views->size(); ++v) {
    const Json& view = (*views)[v];
    // A view that is not an object is skipped, but the index still advances, so view_index stays
    // its position in the array.
    if (view.is_object()) search_view(view, v, filter, writer);
  }
  return matches;
}

}  // namespace domobridge::tools::dashboards
