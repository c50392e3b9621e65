// Batch operations on tabs, headers and footers, sections, the document style and named ranges.
#include <fmt/format.h>

#include "docs/editing.hpp"
#include "docs/style.hpp"
#include "docs/translate_pieces.hpp"

namespace suitebridge::docs::translate {
namespace {

// A section has at most three columns in Docs; a larger count is refused before an array of that many
// column objects is built.
constexpr std::int64_t kMostColumns = 3;

enum class Scope { Section, Document };

// The style rows that update_section_style (Section) and update_document_style (Document) share, read
// in one order; each row belongs to one scope or to both.
vexa::Result<Style> page_style(const json& op, Scope scope, std::string_view type) {
  const bool section = scope == Scope::Section;
  const bool document = scope == Scope::Document;
  Style style;
  if (document) {
    if (auto colour = text_member(op, "background_color")) {
      // A Background holds an optional colour: {"color": {"color": {"rgbColor": ...}}}.
      if (auto value = colour_value(*colour)) style.set("background", json{{"color", std::move(*value)}});
    }
  }
  for (const auto& [argument, member] :
       {std::pair{"margin_top", "marginTop"}, std::pair{"margin_bottom", "marginBottom"},
        std::pair{"margin_left", "marginLeft"}, std::pair{"margin_right", "marginRight"},
        std::pair{"margin_header", "marginHeader"}, std::pair{"margin_footer", "marginFooter"}}) {
    if (auto margin = number_member(op, argument)) style.set(member, dimension(*margin));
  }
  if (document) {
    // A page size given whole replaces `pageSize`; one side alone masks only that side, so that the
    // other keeps its value.
    const auto width = number_member(op, "page_width");
    const auto height = number_member(op, "page_height");
    if (width) style.object["pageSize"]["width"] = dimension(*width);
    if (height) style.object["pageSize"]["height"] = dimension(*height);
    if (width && height) {
      style.add_field("pageSize");
    } else if (width || height) {
      style.add_field(width ? "pageSize.width" : "pageSize.height");
    }
  }
  if (section) {
    if (auto set = set_word(style, op, "content_direction", words::kContentDirection, "contentDirection"); !set) {
      return vexa::fail(set.error().prefixed(fmt::format("{}: ", type)));
    }
  }
  if (auto start = integer_member(op, "page_number_start")) style.set("pageNumberStart", *start);
  if (document) {
    if (auto flag = flag_member(op, "use_even_page_header_footer")) style.set("useEvenPageHeaderFooter", *flag);
  }
  if (auto flag = flag_member(op, "use_first_page_header_footer")) style.set("useFirstPageHeaderFooter", *flag);
  if (auto flag = flag_member(op, "flip_page_orientation")) style.set("flipPageOrientation", *flag);
  if (section) {
    if (auto set = set_word(style, op, "column_separator_style", words::kColumnSeparatorStyle, "columnSeparatorStyle");
        !set) {
      return vexa::fail(set.error().prefixed(fmt::format("{}: ", type)));
    }
    const auto count = integer_member(op, "column_count");
    const auto spacing = number_member(op, "column_spacing");
    if (count || spacing) {
      if (count && *count > kMostColumns) {
        return vexa::fail(fmt::format("{}: column_count must be at most {} (a section has at most three columns), got {}",
                                      type, kMostColumns, *count));
      }
      // Docs cannot unset a section's columns: an empty list of columns is refused.
      if (count && *count < 1) {
        return vexa::fail(fmt::format("{}: column_count must be at least 1 (a section has one to three columns), got {}",
                                      type, *count));
      }
      const std::int64_t columns = count ? *count : 1;
      json column = json::object();
      if (spacing) column["paddingEnd"] = dimension(*spacing);
      json properties = json::array();
      for (std::int64_t i = 0; i < columns; ++i) properties.push_back(column);
      style.set("columnProperties", std::move(properties));
    }
  }
  if (document) {
    if (auto mode = text_member(op, "document_mode")) {
      auto value = google::accepted_word(words::kDocumentMode, *mode);
      if (!value) return vexa::fail(value.error().prefixed(fmt::format("{}: ", type)));
      style.set("documentFormat", json{{"documentMode", std::move(*value)}});
    }
  }
  return style;
}

// The named range an operation names: by id when given, else by name.
struct NamedRange {
  const char* member;  // "namedRangeId", or the name member of the request
  std::string value;
};

std::optional<NamedRange> named_range(const json& op, const char* name_member) {
  if (auto id = text_member(op, "named_range_id")) return NamedRange{"namedRangeId", *id};
  if (auto name = text_member(op, "named_range_name")) return NamedRange{name_member, *name};
  return std::nullopt;
}

}  // namespace

Translation insert_doc_tab(const json& op) {
  json properties = json::object();
  properties["title"] = text_member(op, "title").value_or("");
  properties["index"] = integer_member(op, "index").value_or(0);
  // The parent of a new tab is one of its properties.
  if (auto parent = text_member(op, "parent_tab_id")) properties["parentTabId"] = *parent;
  return Requests{request("addDocumentTab", json{{"tabProperties", std::move(properties)}})};
}

Translation delete_doc_tab(const json& op) {
  return Requests{request("deleteTab", json{{"tabId", text_member(op, "tab_id").value_or("")}})};
}

Translation update_doc_tab(const json& op) {
  json properties = json::object();
  properties["tabId"] = text_member(op, "tab_id").value_or("");
  properties["title"] = text_member(op, "title").value_or("");
  json body = json::object();
  body["tabProperties"] = std::move(properties);
  body["fields"] = "title";
  return Requests{request("updateDocumentTabProperties", std::move(body))};
}

Translation create_header_footer(const json& op, std::string_view type) {
  auto kind = google::accepted_word(words::kHeaderOrFooter, text_member(op, "section_type").value_or("header"));
  if (!kind) return vexa::fail(kind.error().prefixed(fmt::format("{}: ", type)));
  auto variant =
      google::accepted_word(words::kHeaderFooterType, text_member(op, "header_footer_type").value_or("DEFAULT"));
  if (!variant) return vexa::fail(variant.error().prefixed(fmt::format("{}: ", type)));
  // Docs creates only default headers and footers; a first-page or even-page request is refused by
  // the service, so it is refused here before anything of the batch is sent.
  if (*variant != "DEFAULT") {
    return vexa::fail(fmt::format(
        "{}: header_footer_type {} cannot be created: the Docs API creates only DEFAULT headers and footers",
        type, *variant));
  }
  json body = json::object();
  body["type"] = "DEFAULT";
  if (auto index = integer_member(op, "section_break_index")) body["sectionBreakLocation"] = json{{"index", *index}};
  return Requests{request(*kind == "header" ? "createHeader" : "createFooter", std::move(body))};
}

Translation insert_section_break(const json& op) {
  auto section_type = google::accepted_word(words::kSectionType, text_member(op, "section_type").value_or("NEXT_PAGE"));
  if (!section_type) return vexa::fail(section_type.error().prefixed("insert_section_break: "));
  json body = json::object();
  body["sectionType"] = std::move(*section_type);
  add_location(body, op, Members::Segment, Members::None);
  return Requests{request("insertSectionBreak", std::move(body))};
}

Translation update_section_style(const json& op) {
  auto style = page_style(op, Scope::Section, "update_section_style");
  if (!style) return vexa::fail(style.error());
  if (style->empty()) return Requests{};
  json body = json::object();
  // Sections live in the body only, so the range names a tab and never a segment.
  body["range"] = range(op, integer_member(op, "start_index").value_or(0), integer_member(op, "end_index").value_or(0),
                        Members::Tab);
  body["fields"] = style->mask();
  body["sectionStyle"] = std::move(style->object);
  return Requests{request("updateSectionStyle", std::move(body))};
}

Translation update_document_style(const json& op) {
  auto style = page_style(op, Scope::Document, "update_document_style");
  if (!style) return vexa::fail(style.error());
  if (style->empty()) return Requests{};
  json body = json::object();
  body["fields"] = style->mask();
  body["documentStyle"] = std::move(style->object);
  // Without a tab the first tab's style changes.
  if (auto tab = text_member(op, "tab_id")) body["tabId"] = *tab;
  return Requests{request("updateDocumentStyle", std::move(body))};
}

Translation create_named_range(const json& op) {
  json body = json::object();
  body["name"] = text_member(op, "name").value_or("");
  body["range"] = range(op, integer_member(op, "start_index").value_or(0), integer_member(op, "end_index").value_or(0),
                        Members::SegmentAndTab);
  return Requests{request("createNamedRange", std::move(body))};
}

Translation delete_named_range(const json& op) {
  auto target = named_range(op, "name");
  if (!target) return Requests{};
  return Requests{request("deleteNamedRange", json{{target->member, target->value}})};
}

Translation replace_named_range_content(const json& op) {
  auto target = named_range(op, "namedRangeName");
  if (!target) return Requests{};
  json body = json::object();
  body[target->member] = target->value;
  body["text"] = text_member(op, "text").value_or("");
  return Requests{request("replaceNamedRangeContent", std::move(body))};
}

}  // namespace suitebridge::docs::translate
