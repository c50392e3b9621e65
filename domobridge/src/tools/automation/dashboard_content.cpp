// The pure side of the dashboard tools: the canonical text and content hash of a configuration, and
// the search for cards and badges.
#include <openssl/sha.h>

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdint>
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

void append_unicode_escape(std::string& out, std::uint32_t unit) {
  const char escape[6] = {'\\', 'u', kHexDigits[(unit >> 12) & 0xF], kHexDigits[(unit >> 8) & 0xF],
                          kHexDigits[(unit >> 4) & 0xF], kHexDigits[unit & 0xF]};
  out.append(escape, sizeof escape);
}

bool is_plain_ascii(unsigned char b) { return b >= 0x20 && b < 0x80 && b != '"' && b != '\\'; }

void append_escaped(std::string& out, std::string_view text) {
  std::size_t i = 0;
  while (i < text.size()) {
    // Runs of characters that need no escape are copied at once.
    std::size_t end = i;
    while (end < text.size() && is_plain_ascii(static_cast<unsigned char>(text[end]))) ++end;
    out.append(text.data() + i, end - i);
    if (end == text.size()) return;
    i = end;
    const auto b = static_cast<unsigned char>(text[i]);
    if (b < 0x80) {
      switch (b) {
        case '"': out += "\\\""; break;
        case '\\': out += "\\\\"; break;
        case '\n': out += "\\n"; break;
        case '\r': out += "\\r"; break;
        case '\t': out += "\\t"; break;
        case '\b': out += "\\b"; break;
        case '\f': out += "\\f"; break;
        default: append_unicode_escape(out, b);
      }
      ++i;
      continue;
    }
    const vexa::Utf8Char c = vexa::next_utf8_char(text, i);
    i += c.length;
    const std::uint32_t value = c.value;
    if (value <= 0xFFFF) {
      append_unicode_escape(out, value);
    } else {
      append_unicode_escape(out, 0xD800 + ((value - 0x10000) >> 10));
      append_unicode_escape(out, 0xDC00 + (value & 0x3FF));
    }
  }
}

template <class Integer>
void append_integer(std::string& out, Integer value) {
  char buffer[24];
  const auto end = std::to_chars(buffer, buffer + sizeof buffer, value).ptr;
  out.append(buffer, end);
}

void append_float(std::string& out, double value) {
  if (!std::isfinite(value)) {
    out += "null";
    return;
  }
  // Plain decimal: whole numbers exactly with ".0", others with the shortest digits that read back.
  const std::string digits = util::plain_decimal(value);
  out += digits;
  if (digits.find('.') == std::string::npos) out += ".0";
}

void append_canonical(std::string& out, const Json& value) {
  switch (value.type()) {
    case Json::value_t::null:
    case Json::value_t::discarded:
      out += "null";
      return;
    case Json::value_t::boolean:
      out += value.get<bool>() ? "true" : "false";
      return;
    case Json::value_t::number_integer:
      append_integer(out, value.get<std::int64_t>());
      return;
    case Json::value_t::number_unsigned:
      append_integer(out, value.get<std::uint64_t>());
      return;
    case Json::value_t::number_float:
      append_float(out, value.get<double>());
      return;
    case Json::value_t::string:
      out += '"';
      append_escaped(out, value.get_ref<const std::string&>());
      out += '"';
      return;
    case Json::value_t::binary:
      out += "null";
      return;
    case Json::value_t::array: {
      out += '[';
      bool first = true;
      for (const Json& element : value) {
        if (!first) out += ',';
        first = false;
        append_canonical(out, element);
      }
      out += ']';
      return;
    }
    case Json::value_t::object: {
      // Keys in the order of their bytes (string_view compares bytes as unsigned char).
      std::vector<std::pair<std::string_view, const Json*>> members;
      members.reserve(value.size());
      for (const auto& [key, member] : value.get_ref<const Json::object_t&>()) members.emplace_back(key, &member);
      std::sort(members.begin(), members.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
      out += '{';
      bool first = true;
      for (const auto& [key, member] : members) {
        if (!first) out += ',';
        first = false;
        out += '"';
        append_escaped(out, key);
        out += "\":";
        append_canonical(out, *member);
      }
      out += '}';
      return;
    }
  }
}

// A wildcard pattern split at its stars (empty pieces kept).
std::vector<std::string_view> pattern_pieces(std::string_view pattern) {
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
  std::size_t position = 0;
  for (std::size_t i = 0; i < pieces.size(); ++i) {
    const std::string_view piece = pieces[i];
    if (piece.empty()) continue;
    if (i == 0) {
      if (!text.starts_with(piece)) return false;
      position = piece.size();
      continue;
    }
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
  CardFilter(const std::optional<std::string>& entity_id, const std::optional<std::string>& card_type,
             const std::optional<std::string>& heading)
      : entity_id_(entity_id), card_type_(card_type) {
    if (heading) heading_ = util::to_lower(*heading);
    if (entity_id && entity_id->find('*') != std::string::npos) {
      wildcard_ = true;
      pieces_ = pattern_pieces(*entity_id);
    }
  }

  bool searches_badges() const {
    return entity_id_ && !heading_ && (!card_type_ || *card_type_ == "badge");
  }

  // A badge's or card's entity against the entity filter (which must be given).
  bool entity_matches(std::string_view entity) const {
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
    if (heading_->empty()) return true;
    // A card with a `heading` member is judged by it alone, even when it is not a text.
    const std::string_view text = util::member(card, "heading") ? util::text_member(card, "heading")
                                                                  : util::text_member(card, "title");
    return util::to_lower(text).find(*heading_) != std::string::npos;
  }

  const std::optional<std::string>& entity_id_;
  const std::optional<std::string>& card_type_;
  std::optional<std::string> heading_;
  bool wildcard_ = false;
  std::vector<std::string_view> pieces_;
};

std::string index_text(std::size_t i) { return std::to_string(i); }

class MatchWriter {
 public:
  MatchWriter(Json& out, bool with_config) : out_(out), with_config_(with_config) {}

  void badge(std::size_t view, std::size_t index, const Json& badge) {
    Json record = Json::object();
    record["view_index"] = view;
    record["section_index"] = nullptr;
    record["card_index"] = nullptr;
    record["badge_index"] = index;
    record["jq_path"] = ".views[" + index_text(view) + "].badges[" + index_text(index) + "]";
    record["card_type"] = "badge";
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

void search_view(const Json& view, std::size_t v, const CardFilter& filter, MatchWriter& writer) {
  const std::string view_path = ".views[" + index_text(v) + "]";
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
    if (card && card->is_object() && filter.matches(*card)) writer.card(v, std::nullopt, std::nullopt, view_path + ".header.card", *card);
  }
  if (util::text_member(view, "type") == "sections") {
    const Json* sections = util::member(view, "sections");
    for (std::size_t s = 0; sections && sections->is_array() && s < sections->size(); ++s) {
      const Json* cards = util::member((*sections)[s], "cards");
      for (std::size_t c = 0; cards && cards->is_array() && c < cards->size(); ++c) {
        const Json& card = (*cards)[c];
        if (!card.is_object() || !filter.matches(card)) continue;
        writer.card(v, s, c, view_path + ".sections[" + index_text(s) + "].cards[" + index_text(c) + "]", card);
      }
    }
    return;
  }
  const Json* cards = util::member(view, "cards");
  for (std::size_t c = 0; cards && cards->is_array() && c < cards->size(); ++c) {
    const Json& card = (*cards)[c];
    if (!card.is_object() || !filter.matches(card)) continue;
    writer.card(v, std::nullopt, c, view_path + ".cards[" + index_text(c) + "]", card);
  }
}

}  // namespace

std::string escape_json_string(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  append_escaped(out, text);
  return out;
}

std::string canonical_json(const Json& value) {
  std::string out;
  append_canonical(out, value);
  return out;
}

std::optional<std::string> compute_config_hash(const Json& config) {
  if (!config.is_object()) return std::nullopt;
  const std::string text = canonical_json(config);
  unsigned char digest[SHA256_DIGEST_LENGTH];
  SHA256(reinterpret_cast<const unsigned char*>(text.data()), text.size(), digest);
  std::string hash;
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
  if (!config.is_object() || config.contains("strategy")) return matches;
  const Json* views = util::member(config, "views");
  if (!views || !views->is_array()) return matches;
  const CardFilter filter(entity_id, card_type, heading);
  MatchWriter writer(matches, with_config);
  for (std::size_t v = 0; v < views->size(); ++v) {
    const Json& view = (*views)[v];
    if (view.is_object()) search_view(view, v, filter, writer);
  }
  return matches;
}

}  // namespace domobridge::tools::dashboards
