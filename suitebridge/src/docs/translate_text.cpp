// Batch operations on text: insertion, deletion, replacement, find and replace, text formatting,
// images, page breaks, lists and paragraph styles.
#include <algorithm>

#include <fmt/format.h>

#include "docs/editing.hpp"
#include "docs/style.hpp"
#include "docs/translate_pieces.hpp"
#include "docs/words.hpp"
#include "google/reply.hpp"

namespace suitebridge::docs::translate {
namespace {

// Docs lists have nine nesting levels, 0 to 8.
constexpr std::int64_t kDeepestListLevel = 8;

// An index that the operation must give, non-negative: "T: name is required" when it is not an
// integer, "T: name must be non-negative, got v" when it is below 0.
vexa::Result<std::int64_t> required_index(const json& op, std::string_view type, std::string_view name) {
  const auto value = integer_member(op, name);
  if (!value) return vexa::fail(fmt::format("{}: {} is required", type, name));
  // Missing is tested before sign, so a non-integer value fails as "required" even when it looks
  // negative, and -3 fails with "must be non-negative, got -3".
  if (*value < 0) return vexa::fail(fmt::format("{}: {} must be non-negative, got {}", type, name, *value));
  return *value;
}

// Both ends are only known to be non-negative; nothing here requires start to be at most end.
struct CheckedRange {
  std::int64_t start = 0;
  std::int64_t end = 0;
};

vexa::Result<CheckedRange> required_range(const json& op, std::string_view type) {
  // Start is checked before end, so when both are bad the error names start_index alone.
  auto start = required_index(op, type, "start_index");
  if (!start) return vexa::fail(start.error());
  auto end = required_index(op, type, "end_index");
  if (!end) return vexa::fail(end.error());
  return CheckedRange{*start, *end};
}

// A weighted font family names its family: Docs refuses a weight alone (it would not know which
// font's weight to set), and takes weights 100 to 900 in steps of 100.
vexa::Result<void> check_font(const std::optional<std::string>& family, const std::optional<std::int64_t>& weight) {
  // The checks run in order: weight without family, then empty family, then weight range. A weight
  // of 350 fails the step test, and 1000 fails the upper bound.
  if (weight && !family) {
    return vexa::fail("format_text: font_weight needs font_family (Docs sets a weight only with its font family)");
  }
  if (family && family->empty()) return vexa::fail("format_text: font_family must not be empty");
  if (weight && (*weight < 100 || *weight > 900 || *weight % 100 != 0)) {
    return vexa::fail(fmt::format("format_text: font_weight must be 100, 200, ... or 900, got {}", *weight));
  }
  return {};
}

vexa::Result<Style> text_style(const json& op) {
  // Only the arguments that are given reach the style, so the Docs fields of those that are absent
  // are left out of the mask and keep their values.
  Style style;
  for (const auto& [argument, member] : {std::pair{"bold", "bold"}, std::pair{"italic", "italic"},
                                         std::pair{"underline", "underline"}, std::pair{"strikethrough", "strikethrough"}}) {
    if (auto flag = flag_member(op, argument)) style.set(member, *flag);
  }
  if (auto size = number_member(op, "font_size")) style.set("fontSize", dimension(*size));
  const auto weight = integer_member(op, "font_weight");
  const auto family = text_member(op, "font_family");
  // The font is checked before it is written, so a bad weight fails the whole operation even when
  // the other styles are valid.
  if (auto font = check_font(family, weight); !font) return vexa::fail(font.error());
  if (family) {
    json font = json::object();
    font["fontFamily"] = *family;
    if (weight) font["weight"] = *weight;
    style.set("weightedFontFamily", std::move(font));
  }
  // A colour that colour_value cannot read is skipped without an error, and its field stays out of
  // the mask.
  if (auto colour = text_member(op, "text_color")) {
    if (auto value = colour_value(*colour)) style.set("foregroundColor", std::move(*value));
  }
  if (auto colour = text_member(op, "background_color")) {
    if (auto value = colour_value(*colour)) style.set("backgroundColor", std::move(*value));
  }
  // link_url wins: clear_link is only read when no link_url is given.
  if (auto url = text_member(op, "link_url")) {
    style.set("link", json{{"url", *url}});
  } else if (flag_member(op, "clear_link").value_or(false)) {
    // Clearing a link names the field and sets no value.
    style.add_field("link");
  }
  if (auto offset = text_member(op, "baseline_offset")) {
    // Any word outside kBaselineOffset fails the whole operation with a "format_text: " prefix.
    auto value = google::accepted_word(words::kBaselineOffset, *offset);
    if (!value) return vexa::fail(value.error().prefixed("format_text: "));
    style.set("baselineOffset", std::move(*value));
  }
  if (auto caps = flag_member(op, "small_caps")) style.set("smallCaps", *caps);
  return style;
}

// Only the given sides are written. Its one caller builds this only when at least one side is
// given, so the size is never empty.
json object_size(std::optional<double> width, std::optional<double> height) {
  json size = json::object();
  if (width) size["width"] = dimension(*width);
  if (height) size["height"] = dimension(*height);
  return size;
}

// The preset of a new list: `bullet_preset` when given (one of Docs' presets), else by the list type.
vexa::Result<std::string> bullet_preset(const json& op, std::string_view list_type) {
  // A given preset overrides list_type completely. Only without one does list_type pick the
  // default, with UNORDERED and any other accepted type falling to the disc, circle, square
  // preset.
  if (auto preset = text_member(op, "bullet_preset")) {
    auto value = google::accepted_word(words::kBulletPreset, *preset);
    if (!value) return vexa::fail(value.error().prefixed("create_bullet_list: "));
    return *value;
  }
  if (list_type == "ORDERED") return std::string("NUMBERED_DECIMAL_ALPHA_ROMAN");
  if (list_type == "CHECKBOX") return std::string("BULLET_CHECKBOX");
  return std::string("BULLET_DISC_CIRCLE_SQUARE");
}

// The integer elements of `paragraph_start_indices`, ascending, each once.
std::vector<std::int64_t> paragraph_starts(const json& op) {
  std::vector<std::int64_t> starts;
  if (const json* given = array_member(op, "paragraph_start_indices")) {
    for (const json& element : *given) {
      if (auto index = google::as_i64(element)) starts.push_back(*index);
    }
  }
  std::sort(starts.begin(), starts.end());
  // For example [12, 3, 12, "x"] becomes [3, 12]: the non-integer is dropped, and the sort brings
  // the duplicates together so that unique can remove them.
  starts.erase(std::unique(starts.begin(), starts.end()), starts.end());
  return starts;
}

}  // namespace

Translation insert_text(const json& op) {
  json body = json::object();
  // A missing text inserts the empty string. Both location kinds carry the segment and the tab.
  body["text"] = text_member(op, "text").value_or("");
  add_location(body, op, Members::SegmentAndTab, Members::SegmentAndTab);
  return Requests{request("insertText", std::move(body))};
}

Translation delete_text(const json& op) {
  auto checked = required_range(op, "delete_text");
  if (!checked) return vexa::fail(checked.error());
  return Requests{request("deleteContentRange",
                          json{{"range", range(op, checked->start, checked->end, Members::SegmentAndTab)}})};
}

// The indices are not checked here and default to 0. The delete comes first, so that after it
// start still marks where the removed text began and the insert lands in its place.
Translation replace_text(const json& op) {
  const std::int64_t start = integer_member(op, "start_index").value_or(0);
  const std::int64_t end = integer_member(op, "end_index").value_or(0);
  json insert = json::object();
  insert["location"] = index_location(op, start, Members::SegmentAndTab);
  insert["text"] = text_member(op, "text").value_or("");
  return Requests{request("deleteContentRange", json{{"range", range(op, start, end, Members::SegmentAndTab)}}),
                  request("insertText", std::move(insert))};
}

Translation find_replace(const json& op) {
  json contains = json::object();
  contains["text"] = text_member(op, "find_text").value_or("");
  // Matching ignores letter case unless match_case is true. Without tab_id no tabsCriteria is
  // sent.
  contains["matchCase"] = flag_member(op, "match_case").value_or(false);
  json body = json::object();
  body["containsText"] = std::move(contains);
  body["replaceText"] = text_member(op, "replace_text").value_or("");
  if (auto tab = text_member(op, "tab_id")) body["tabsCriteria"] = json{{"tabIds", json::array({*tab})}};
  return Requests{request("replaceAllText", std::move(body))};
}

Translation format_text(const json& op) {
  // The range is checked before the style is built, so a missing index fails even when no style is
  // given. A valid range with no style gives no request at all.
  auto checked = required_range(op, "format_text");
  if (!checked) return vexa::fail(checked.error());
  auto style = text_style(op);
  if (!style) return vexa::fail(style.error());
  if (style->empty()) return Requests{};
  json body = json::object();
  body["range"] = range(op, checked->start, checked->end, Members::SegmentAndTab);
  body["fields"] = style->mask();
  body["textStyle"] = std::move(style->object);
  return Requests{request("updateTextStyle", std::move(body))};
}

Translation insert_image(const json& op) {
  json body = json::object();
  // image_uri is preferred over image_url; with neither given the uri is empty. Both location
  // kinds carry segmentId only.
  body["uri"] = text_member(op, "image_uri").value_or(text_member(op, "image_url").value_or(""));
  add_location(body, op, Members::Segment, Members::Segment);
  const auto width = number_member(op, "width");
  const auto height = number_member(op, "height");
  if (width || height) body["objectSize"] = object_size(width, height);
  return Requests{request("insertInlineImage", std::move(body))};
}

Translation insert_page_break(const json& op) {
  json body = json::object();
  // The end-of-segment location carries the segment; the index location carries neither segment
  // nor tab.
  add_location(body, op, Members::Segment, Members::None);
  return Requests{request("insertPageBreak", std::move(body))};
}

Translation create_bullet_list(const json& op) {
  const std::int64_t start = integer_member(op, "start_index").value_or(0);
  const std::int64_t end = integer_member(op, "end_index").value_or(0);
  auto list_type = google::accepted_word(words::kBatchListType, text_member(op, "list_type").value_or("UNORDERED"));
  if (!list_type) return vexa::fail(list_type.error().prefixed("create_bullet_list: "));
  // NONE removes the bullets from the range and ignores the preset and the nesting level.
  if (*list_type == "NONE") {
    return Requests{request("deleteParagraphBullets", json{{"range", range(op, start, end, Members::SegmentAndTab)}})};
  }
  auto chosen = bullet_preset(op, *list_type);
  if (!chosen) return vexa::fail(chosen.error());
  const std::string preset = std::move(*chosen);
  const std::int64_t level = integer_member(op, "nesting_level").value_or(0);
  auto bullets = [&](std::int64_t from, std::int64_t to) {
    json body = json::object();
    body["range"] = range(op, from, to, Members::SegmentAndTab);
    body["bulletPreset"] = preset;
    return request("createParagraphBullets", std::move(body));
  };
  // Any level of 0 or below, negative included, gives one bullets request with no tabs. Only
  // levels above 8 are refused, and that check comes after this one.
  if (level <= 0) return Requests{bullets(start, end)};
  if (level > kDeepestListLevel) {
    return vexa::fail(fmt::format(
        "create_bullet_list: nesting_level must be at most {} (Docs lists have nine levels, 0 to 8), got {}",
        kDeepestListLevel, level));
  }

  // Nesting is written as `level` tabs at the start of each paragraph. The tabs of the k-th paragraph
  // land after those of the k paragraphs before it, so its index moves on by k x level.
  std::vector<std::int64_t> starts = paragraph_starts(op);
  // Without paragraph_start_indices, the tabs go at the range start only.
  if (starts.empty()) starts.push_back(start);
  const std::string tabs(static_cast<std::size_t>(level), '\t');
  Requests requests;
  // k and the counts below are at most the number of paragraphs held in memory, so k x level (level at
  // most 8) stays far inside 64 bits; only the sums with caller indices can overflow.
  std::int64_t shift = 0;
  // For starts [10, 20] at level 2, the tabs go in at 10, then at 20 + 2 = 22, because the first
  // two tabs have already moved the second paragraph; shift ends at 4.
  for (std::int64_t p : starts) {
    auto index = index_sum(p, shift);
    if (!index) return vexa::fail(index.error().prefixed("create_bullet_list: "));
    json insert = json::object();
    insert["location"] = index_location(op, *index, Members::SegmentAndTab);
    insert["text"] = tabs;
    requests.push_back(request("insertText", std::move(insert)));
    shift += level;
  }
  // Counts the paragraph starts strictly before the index. With starts [10, 20] at level 2, start
  // 10 has none before it and stays 10, so the range begins at its own tabs, while end 30 has two
  // and becomes 34.
  auto shifted = [&](std::int64_t index) {
    const auto before = std::count_if(starts.begin(), starts.end(), [&](std::int64_t p) { return p < index; });
    return index_sum(index, static_cast<std::int64_t>(before) * level);
  };
  auto new_start = shifted(start);
  if (!new_start) return vexa::fail(new_start.error().prefixed("create_bullet_list: "));
  auto new_end = shifted(end);
  if (!new_end) return vexa::fail(new_end.error().prefixed("create_bullet_list: "));
  // The bullets request comes last, so it covers the text after every tab insertion has been
  // applied.
  requests.push_back(bullets(*new_start, *new_end));
  return requests;
}

Translation update_paragraph_style(const json& op) {
  auto built = paragraph_style(op);
  if (!built) return vexa::fail(built.error().prefixed("update_paragraph_style: "));
  // paragraph_style gives the style object and its field names. An empty field list means nothing
  // was asked, so no request is sent. The range indices default to 0 and are not checked.
  auto& [style, fields] = *built;
  if (fields.empty()) return Requests{};
  json body = json::object();
  body["range"] = range(op, integer_member(op, "start_index").value_or(0), integer_member(op, "end_index").value_or(0),
                        Members::SegmentAndTab);
  body["paragraphStyle"] = std::move(style);
  body["fields"] = field_mask(fields);
  return Requests{request("updateParagraphStyle", std::move(body))};
}

}  // namespace suitebridge::docs::translate
