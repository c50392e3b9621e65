// docs_get_as_markdown: a document, every tab included, converted to Markdown.
//
// Footnotes: the text of a footnote does not depend on the footnotes it references (a reference is
// always "[^id]"), so rendering only collects the references it meets, and `define_footnotes` then
// builds their definitions with an explicit stack, depth first, in the order the references were met.
// That gives the order a recursive definition would give (a footnote referenced inside another one is
// defined before it) without a call stack as deep as the longest chain of footnotes.
#include "docs/markdown.hpp"

#include <algorithm>
#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

#include "docs/common.hpp"
#include "docs/editing.hpp"
#include "docs/tools.hpp"
#include "google/reply.hpp"
#include "vexa/text.hpp"

namespace suitebridge::docs {

namespace {

using nlohmann::json;

// Docs lists have nine nesting levels (0 to 8); deeper levels read from a reply are indented as level 8.
constexpr std::int64_t kDeepestIndentLevel = 8;

// The object-private-use character that Docs puts where a smart chip stands in a run's text.
constexpr std::string_view kSmartChip = "\xEE\xA4\x87";  // U+E907

const json& null_json() {
  static const json null;
  return null;
}

// Where a body's inline elements look up their footnotes and images.
struct Sources {
  // These are references, not copies, so a Sources must not outlive the objects it was built from;
  // body_to_markdown builds them from its content or from the static null value.
  const json& footnotes;
  const json& inline_objects;
};

// References met while rendering: footnote ids that the body defines and that were not taken when met.
using References = std::vector<std::string>;

// trim_white_space gives a view into `text`, so the result is copied into its own string before
// that buffer can go away.
std::string trimmed(std::string_view text) { return std::string(vexa::text::trim_white_space(text)); }

bool is_true(const json& object, std::string_view name) { return flag_member(object, name).value_or(false); }

// For example, wrapped("**", "hi") gives "**hi**"; the reserve matches that exact size.
std::string wrapped(std::string_view mark, const std::string& text) {
  std::string out;
  out.reserve(text.size() + 2 * mark.size());
  out.append(mark).append(text).append(mark);
  return out;
}

bool is_code_font(const json& style) {
  const json* family = object_member(style, "weightedFontFamily");
  // A missing `weightedFontFamily` or a non-string `fontFamily` leaves `font` empty, which matches
  // none of the four names, so the run is not code.
  const std::string font = family != nullptr ? text_member(*family, "fontFamily").value_or("") : "";
  return font == "Courier New" || font == "Roboto Mono" || font == "Source Code Pro" || font == "Consolas";
}

std::string text_run(const json& run, bool plain_strikethrough) {
  std::string_view content;
  if (const json* c = google::member(run, "content"); c != nullptr && c->is_string()) {
    content = c->get_ref<const std::string&>();
  }
  while (!content.empty() && content.back() == '\n') content.remove_suffix(1);
  std::string text;
  text.reserve(content.size());
  // When no chip is left, find gives npos and substr takes the rest of the content before the loop
  // breaks; "a" + chip + "b" becomes "a[Smart Chip]b".
  for (std::size_t at = 0;;) {
    const std::size_t chip = content.find(kSmartChip, at);
    text.append(content.substr(at, chip - at));
    if (chip == std::string_view::npos) break;
    text += "[Smart Chip]";
    at = chip + kSmartChip.size();
  }
  // An empty run gets no marks, so it can never produce a bare "****" or "``".
  if (text.empty()) return text;
  const json* style = object_member(run, "textStyle");
  if (style == nullptr) return text;
  // Code runs return at once, so bold, italic, strikethrough and links are not written on them.
  if (is_code_font(*style)) return wrapped("`", text);
  const bool bold = is_true(*style, "bold");
  const bool italic = is_true(*style, "italic");
  // Marks nest from the inside out: emphasis, then "~~", then the link. A bold, struck, linked "x"
  // becomes "[~~**x**~~](url)".
  if (bold && italic) {
    text = wrapped("***", text);
  } else if (bold) {
    text = wrapped("**", text);
  } else if (italic) {
    text = wrapped("*", text);
  }
  if (is_true(*style, "strikethrough") && !plain_strikethrough) text = wrapped("~~", text);
  const json* link = object_member(*style, "link");
  // Only a string `url` makes a link; a link object without one leaves the text as it is.
  if (auto url = link != nullptr ? text_member(*link, "url") : std::nullopt) text = "[" + text + "](" + *url + ")";
  return text;
}

std::string inline_object(const json& element, const Sources& sources) {
  const std::string id = text_member(element, "inlineObjectId").value_or("");
  if (id.empty() || !sources.inline_objects.is_object()) return "";
  const json* object = google::member(sources.inline_objects, id);
  if (object == nullptr) return "";
  const json* properties = object_member(*object, "inlineObjectProperties");
  const json* embedded = properties != nullptr ? object_member(*properties, "embeddedObject") : nullptr;
  const json& image = embedded != nullptr ? *embedded : null_json();
  // A string title wins even when it is empty, and only then is the description ignored.
  const std::optional<std::string> alt = text_member(image, "title") ? text_member(image, "title")
                                                                     : text_member(image, "description");
  const json* image_properties = object_member(image, "imageProperties");
  const std::string uri = image_properties != nullptr ? text_member(*image_properties, "contentUri").value_or("") : "";
  // With a content URI the image is written as Markdown; without one, the alt text or just
  // "[Image]" is written.
  if (!uri.empty()) return "![" + alt.value_or("") + "](" + uri + ")";
  if (alt && !alt->empty()) return "[Image: " + *alt + "]";
  return "[Image]";
}

std::string person(const json& element) {
  const json* properties = object_member(element, "personProperties");
  const json& p = properties != nullptr ? *properties : null_json();
  const std::string name = text_member(p, "name").value_or("");
  const std::string email = text_member(p, "email").value_or("");
  // Without an email only the name is written, possibly "". With an email and no name, the email
  // is also the link text.
  if (email.empty()) return name;
  return "[" + (name.empty() ? email : name) + "](mailto:" + email + ")";
}

std::string rich_link(const json& element) {
  const json* properties = object_member(element, "richLinkProperties");
  const json& p = properties != nullptr ? *properties : null_json();
  const std::string title = text_member(p, "title").value_or("");
  const std::string uri = text_member(p, "uri").value_or("");
  // A link needs both parts; otherwise the URI is written if present, else the title.
  if (!title.empty() && !uri.empty()) return "[" + title + "](" + uri + ")";
  return uri.empty() ? title : uri;
}

std::string date_element(const json& element) {
  const json* properties = object_member(element, "dateElementProperties");
  const json& p = properties != nullptr ? *properties : null_json();
  // A non-empty display text is written as it stands; only without one is the timestamp used.
  if (auto shown = text_member(p, "displayText"); shown && !shown->empty()) return *shown;
  const std::string timestamp = text_member(p, "timestamp").value_or("");
  return std::string(tools::date_part(timestamp));
}

std::string footnote_reference(const json& element, const Sources& sources, const FootnoteState& state,
                               References& references) {
  std::string id = text_member(element, "footnoteId").value_or("");
  if (id.empty()) return "";
  // The "[^id]" mark is always written, even when the id has no footnote in this body or was
  // already taken.
  std::string piece = "[^" + id + "]";
  if (google::member(sources.footnotes, id) != nullptr && !state.taken.contains(id)) {
    // An id met twice in one render is pushed twice; define_footnotes skips the second copy
    // through `taken`.
    references.push_back(std::move(id));
  }
  return piece;
}

std::string auto_text(const json& element) {
  const std::string type = text_member(element, "type").value_or("");
  if (type == "PAGE_NUMBER") return "[Page #]";
  if (type == "PAGE_COUNT") return "[Page Count]";
  return "";
}

std::string render_paragraph(const json& paragraph, const Sources& sources, const FootnoteState& state,
                             bool plain_strikethrough, References& references) {
  const json* elements = array_member(paragraph, "elements");
  if (elements == nullptr) return "";
  std::string out;
  // Checks run in this order and the first member found decides the element's kind; kinds not
  // listed add nothing.
  for (const json& element : *elements) {
    if (!element.is_object()) continue;
    if (const json* run = google::member(element, "textRun")) {
      out += text_run(*run, plain_strikethrough);
    } else if (const json* object = google::member(element, "inlineObjectElement")) {
      out += inline_object(*object, sources);
    } else if (const json* chip = google::member(element, "person")) {
      out += person(*chip);
    } else if (const json* link = google::member(element, "richLink")) {
      out += rich_link(*link);
    } else if (const json* date = google::member(element, "dateElement")) {
      out += date_element(*date);
    } else if (const json* reference = google::member(element, "footnoteReference")) {
      out += footnote_reference(*reference, sources, state, references);
    } else if (element.contains("horizontalRule")) {
      // The rule's own newlines are removed by the final trim when it stands at either end of the
      // paragraph.
      out += "\n---\n";
    } else if (const json* text = google::member(element, "autoText")) {
      out += auto_text(*text);
    } else if (element.contains("equation")) {
      out += "[Equation]";
    }
  }
  return trimmed(out);
}

std::string render_table(const json& table, const Sources& sources, const FootnoteState& state,
                         References& references) {
  const json* rows = array_member(table, "tableRows");
  // A table with no rows writes nothing at all, not even an empty header.
  if (rows == nullptr || rows->empty()) return "";
  std::string out;
  bool first = true;
  for (const json& row : *rows) {
    const json* cells = array_member(row, "tableCells");
    // A row without a `tableCells` array is written as "|  |".
    const std::size_t count = cells != nullptr ? cells->size() : 0;
    if (!first) out += '\n';
    out += "| ";
    for (std::size_t c = 0; c < count; ++c) {
      if (c > 0) out += " | ";
      const json* content = array_member((*cells)[c], "content");
      // The separator for a cell without content is already written, so the columns still line up.
      if (content == nullptr) continue;
      bool any = false;
      for (const json& element : *content) {
        const json* paragraph = google::member(element, "paragraph");
        if (paragraph == nullptr) continue;
        const std::string text = render_paragraph(*paragraph, sources, state, false, references);
        if (text.empty()) continue;
        // A cell's paragraphs are joined by one space because a Markdown table row must stay on
        // one line.
        if (any) out += ' ';
        any = true;
        for (const char ch : text) {
          // Each "|" inside a cell is escaped so it cannot end the cell early.
          if (ch == '|') out += '\\';
          out += ch;
        }
      }
    }
    out += " |";
    // The separator row follows the first row and takes its cell count. Two cells give "| --- |
    // --- |".
    if (first) {
      out += "\n| ";
      for (std::size_t c = 0; c < count; ++c) out += c > 0 ? " | ---" : "---";
      out += " |";
      first = false;
    }
  }
  return out;
}

std::string render_footnote(const json& elements, const Sources& sources, const FootnoteState& state,
                            References& references) {
  std::string out;
  // A footnote whose content is not an array renders as "".
  if (!elements.is_array()) return out;
  for (const json& element : elements) {
    std::string piece;
    if (const json* paragraph = google::member(element, "paragraph")) {
      piece = render_paragraph(*paragraph, sources, state, false, references);
    } else if (const json* table = google::member(element, "table")) {
      piece = trimmed(render_table(*table, sources, state, references));
      // Newlines between table rows become spaces so the definition fits the single "[^id]: text"
      // line that finish writes.
      std::replace(piece.begin(), piece.end(), '\n', ' ');
    }
    if (piece.empty()) continue;
    if (!out.empty()) out += ' ';
    out += piece;
  }
  return out;
}

// Defines the footnotes of `references` that are not taken yet, in order, each after the footnotes
// that its own text references (depth first, with a stack of our own).
void define_footnotes(References references, const Sources& sources, FootnoteState& state) {
  struct Pending {
    std::string id;  // empty for the references given
    std::string text;
    References references;
    // Index of the next reference of this frame to visit.
    std::size_t next = 0;
  };
  std::vector<Pending> stack;
  // The root frame has an empty id, so it is popped without writing a definition.
  stack.push_back(Pending{{}, {}, std::move(references)});
  while (!stack.empty()) {
    Pending& top = stack.back();
    if (top.next < top.references.size()) {
      std::string id = std::move(top.references[top.next++]);
      // The id is marked taken before its text is rendered. A footnote that references itself,
      // directly or in a cycle, is therefore skipped instead of looping.
      if (!state.taken.insert(id).second) continue;
      const json* footnote = google::member(sources.footnotes, id);
      const json* content = footnote != nullptr ? array_member(*footnote, "content") : nullptr;
      Pending inner{std::move(id), {}, {}};
      // A footnote without a `content` array is still defined, with empty text.
      inner.text = render_footnote(content != nullptr ? *content : json::array(), sources, state, inner.references);
      stack.push_back(std::move(inner));  // `top` is not used past this point
      continue;
    }
    // A frame is popped only after every footnote it references has been defined. If the body
    // references A and A references B, the definitions come out as B then A.
    if (!top.id.empty()) state.definitions.emplace_back(std::move(top.id), std::move(top.text));
    stack.pop_back();
  }
}

// The Markdown that `render(sources, references)` writes for one piece, after which the footnotes the
// piece references are defined.
template <class Render>
std::string with_footnotes(const json& footnotes, const json& inline_objects, FootnoteState& state, Render&& render) {
  const Sources sources{footnotes, inline_objects};
  References references;
  // Rendering first and then defining keeps state.definitions in the order in which the pieces
  // were rendered.
  std::string text = render(sources, references);
  define_footnotes(std::move(references), sources, state);
  return text;
}

// The lines of one body, with the state of its lists.
class BodyWriter {
 public:
  // Both the content and the sources are held by reference; body_to_markdown keeps them alive for
  // as long as the writer exists.
  BodyWriter(const json& content, const Sources& sources) : content_(content), sources_(sources) {}

  void paragraph(const json& paragraph) {
    // Rendering the paragraph also defines, in `state_`, the footnotes it references.
    const std::string text = paragraph_to_markdown(paragraph, sources_.footnotes, sources_.inline_objects, state_, false);
    if (text.empty()) {
      // An empty paragraph writes no line. It clears `in_list_` but not `counters_`, so a later
      // leave_list adds no blank line and numbering carries on.
      in_list_ = false;
      return;
    }
    if (const json* bullet = google::member(paragraph, "bullet")) {
      // List items follow one another with no blank line between them; leave_list adds one when a
      // non-list element comes next.
      list_item(paragraph, *bullet, text);
      in_list_ = true;
      return;
    }
    leave_list();
    const json* style = object_member(paragraph, "paragraphStyle");
    const std::string named = style != nullptr ? text_member(*style, "namedStyleType").value_or("") : "";
    lines_.push_back(heading_marks(named) + text);
    // The empty entry becomes a blank line when finish joins the lines with "\n".
    lines_.emplace_back();
    in_list_ = false;
  }

  void table(const json& table) {
    leave_list();
    lines_.push_back(table_to_markdown(table, sources_.footnotes, sources_.inline_objects, state_));
    lines_.emplace_back();
    in_list_ = false;
  }

  std::string finish() {
    // Footnote definitions come after one empty line, at the end of the body.
    if (!state_.definitions.empty()) {
      lines_.emplace_back();
      for (const auto& [id, text] : state_.definitions) lines_.push_back("[^" + id + "]: " + text);
    }
    std::string out;
    for (std::size_t i = 0; i < lines_.size(); ++i) {
      if (i > 0) out += '\n';
      out += lines_[i];
    }
    while (!out.empty() && out.back() == '\n') out.pop_back();
    return out + "\n";
  }

 private:
  static std::string heading_marks(const std::string& named) {
    if (named == "TITLE" || named == "HEADING_1") return "# ";
    if (named == "SUBTITLE" || named == "HEADING_2") return "## ";
    // Only HEADING_3 to HEADING_6 reach this branch; "HEADING_4" has size 9 and digit '4', giving
    // "#### ". Any other style gets no marks.
    if (named.size() == 9 && named.starts_with("HEADING_") && named[8] >= '3' && named[8] <= '6') {
      return std::string(static_cast<std::size_t>(named[8] - '0'), '#') + " ";
    }
    return "";
  }

  void leave_list() {
    if (!in_list_) return;
    // Every counter is cleared, so a numbered list that follows other content starts again at 1.
    counters_.clear();
    lines_.emplace_back();
  }

  // The nesting level entry of the list item, when the list defines that level.
  const json* level_entry(const std::string& list_id, std::int64_t level) const {
    const json* lists = google::member(content_, "lists");
    const json* list = lists != nullptr ? google::member(*lists, list_id) : nullptr;
    const json* properties = list != nullptr ? object_member(*list, "listProperties") : nullptr;
    const json* levels = properties != nullptr ? array_member(*properties, "nestingLevels") : nullptr;
    // `level` is never negative here because list_item clamps it to 0 first. A level beyond the
    // defined levels gives nullptr.
    if (levels == nullptr || static_cast<std::uint64_t>(level) >= levels->size()) return nullptr;
    return &(*levels)[static_cast<std::size_t>(level)];
  }

  static bool glyph_type_given(const json& entry) {
    const std::string type = text_member(entry, "glyphType").value_or("");
    // A missing glyph type and GLYPH_TYPE_UNSPECIFIED both count as not given.
    return !type.empty() && type != "GLYPH_TYPE_UNSPECIFIED";
  }

  // Whether the first run that holds more than white space is struck through.
  static bool checked(const json& paragraph) {
    const json* elements = array_member(paragraph, "elements");
    if (elements == nullptr) return false;
    for (const json& element : *elements) {
      const json* run = object_member(element, "textRun");
      if (run == nullptr) continue;
      const auto content = text_member(*run, "content");
      // Runs without string content, or with only white space, are skipped; the first run with
      // real text decides.
      if (!content || vexa::text::trim_white_space(*content).empty()) continue;
      const json* style = object_member(*run, "textStyle");
      return style != nullptr && is_true(*style, "strikethrough");
    }
    return false;
  }

  void list_item(const json& paragraph, const json& bullet, const std::string& text) {
    const std::string list_id = text_member(bullet, "listId").value_or("");
    // A negative or missing nesting level reads as 0. The indent is capped at level 8, but the
    // lookup uses the uncapped level.
    const std::int64_t level = std::max<std::int64_t>(integer_member(bullet, "nestingLevel").value_or(0), 0);
    const auto indent_level = static_cast<std::size_t>(std::min(level, kDeepestIndentLevel));
    const json* entry = level_entry(list_id, level);
    const bool non_empty_object = entry != nullptr && entry->is_object() && !entry->empty();
    // An item is a checkbox when its level entry exists but is not a non-empty object, or has
    // neither a glyph symbol nor a given glyph type.
    if (entry != nullptr && (!non_empty_object || (!entry->contains("glyphSymbol") && !glyph_type_given(*entry)))) {
      std::string line = std::string(2 * indent_level, ' ') + "- ";
      if (checked(paragraph)) {
        // A checked item is rendered again with plain_strikethrough, so its struck text is not
        // marked "~~". Its footnotes were already taken by the first render, so none is defined
        // twice.
        line += "[x] " + paragraph_to_markdown(paragraph, sources_.footnotes, sources_.inline_objects, state_, true);
      } else {
        line += "[ ] " + text;
      }
      lines_.push_back(std::move(line));
      return;
    }
    if (non_empty_object && glyph_type_given(*entry)) {
      // The count is kept per (list, level) pair. The second item at level 1 becomes "   2. text",
      // with three spaces per level.
      const std::int64_t number = ++counters_[{list_id, level}];
      lines_.push_back(std::string(3 * indent_level, ' ') + std::to_string(number) + ". " + text);
      return;
    }
    // The remaining cases are bullets: no level entry, or a glyph symbol without a given glyph
    // type.
    lines_.push_back(std::string(2 * indent_level, ' ') + "- " + text);
  }

  const json& content_;
  const Sources& sources_;
  std::vector<std::string> lines_;
  bool in_list_ = false;
  // Keyed by (list id, nesting level); the value is the last number written.
  std::map<std::pair<std::string, std::int64_t>, std::int64_t> counters_;
  // This state is shared by every paragraph and table of this body, so each footnote is defined
  // once.
  FootnoteState state_;
};

const json& member_or_null(const json& value, std::string_view name) {
  const json* m = google::member(value, name);
  // A missing member yields the static null value, which Sources can reference safely.
  return m != nullptr ? *m : null_json();
}

}  // namespace

void flatten_tabs(const json& tabs, std::vector<TabEntry>& out) {
  if (!tabs.is_array()) return;
  for (const json& tab : tabs) {
    const json* properties = object_member(tab, "tabProperties");
    std::string title = properties != nullptr ? text_member(*properties, "title").value_or("Untitled Tab")
                                              : "Untitled Tab";
    // A tab without a `documentTab` adds no entry, but its child tabs are still visited.
    if (const json* document_tab = google::member(tab, "documentTab")) out.emplace_back(std::move(title), document_tab);
    if (const json* children = array_member(tab, "childTabs")) flatten_tabs(*children, out);
  }
}

std::string paragraph_to_markdown(const json& paragraph, const json& footnotes, const json& inline_objects,
                                  FootnoteState& state, bool plain_strikethrough) {
  // The same wrapper is used for paragraphs, tables and footnotes: render the piece, then define
  // the footnotes it referenced.
  return with_footnotes(footnotes, inline_objects, state, [&](const Sources& sources, References& references) {
    return render_paragraph(paragraph, sources, state, plain_strikethrough, references);
  });
}

std::string table_to_markdown(const json& table, const json& footnotes, const json& inline_objects,
                              FootnoteState& state) {
  return with_footnotes(footnotes, inline_objects, state, [&](const Sources& sources, References& references) {
    return render_table(table, sources, state, references);
  });
}

std::string footnote_to_markdown(const json& elements, const json& footnotes, const json& inline_objects,
                                 FootnoteState& state) {
  return with_footnotes(footnotes, inline_objects, state, [&](const Sources& sources, References& references) {
    return render_footnote(elements, sources, state, references);
  });
}

std::string body_to_markdown(const json& content) {
  const json* body = google::member(content, "body");
  const json* elements = body != nullptr ? array_member(*body, "content") : nullptr;
  if (elements == nullptr) return "";
  // Footnotes and inline objects are looked up per content object, so each tab resolves only its
  // own ids.
  const Sources sources{member_or_null(content, "footnotes"), member_or_null(content, "inlineObjects")};
  BodyWriter writer(content, sources);
  // Only paragraphs and tables are written; section breaks, tables of contents and other elements
  // are skipped.
  for (const json& element : *elements) {
    if (!element.is_object()) continue;
    if (const json* paragraph = google::member(element, "paragraph")) {
      writer.paragraph(*paragraph);
    } else if (const json* table = google::member(element, "table")) {
      writer.table(*table);
    }
  }
  return writer.finish();
}

std::string document_to_markdown(const json& document) {
  const json* tabs = array_member(document, "tabs");
  // Without a tabs array, the document itself is read as the content object.
  if (tabs == nullptr || tabs->empty()) return body_to_markdown(document);
  std::vector<TabEntry> entries;
  flatten_tabs(*tabs, entries);
  // A single tab with content is written without a title heading.
  if (entries.size() == 1) return body_to_markdown(*entries.front().second);
  std::string out;
  for (std::size_t i = 0; i < entries.size(); ++i) {
    if (i > 0) out += '\n';
    // Each body already ends in "\n", so adding the separator "\n" leaves a blank line between
    // tabs. If no tab has a `documentTab`, the result is just "\n".
    out += "# " + entries[i].first + "\n\n" + body_to_markdown(*entries[i].second);
  }
  while (!out.empty() && out.back() == '\n') out.pop_back();
  return out + "\n";
}

vexa::Result<tools::TextAnswer> run_docs_get_as_markdown(const GoogleClient& client, tools::DocIdParams&& p) {
  // The document id is checked before any fetch; a fetch failure is returned with added context.
  if (auto id = check_document_id(client, p.document_id); !id) return vexa::fail(id.error());
  auto document = fetch_document(client, p.document_id);
  if (!document) return vexa::fail(document.error().context("Failed to get document for markdown conversion"));
  return tools::TextAnswer{document_to_markdown(*document)};
}

}  // namespace suitebridge::docs
