#pragma once
// A document as Markdown, every tab included: headings, paragraphs with their inline styles, list
// items (bulleted, numbered, checkboxes), tables, chips, images and footnotes.
//
//   const std::string markdown = docs::document_to_markdown(document);   // what docs_get_as_markdown answers
//
// The pieces below are the steps of that conversion. Each call of `body_to_markdown` keeps its own
// state; the footnote state is shared by the paragraphs, tables and footnotes of one body, so that each
// footnote is defined once, in the order in which its first reference was met (a footnote referenced
// inside another footnote is defined before it). Nothing here fails: members that are absent or of
// another JSON type give the empty or default renderings.
#include <string>
#include <unordered_set>
#include <utility>
#include <vector>

#include <nlohmann/json_fwd.hpp>

namespace suitebridge::docs {

// The footnotes defined so far, in order, and the ids whose definitions are built or being built.
struct FootnoteState {
  std::vector<std::pair<std::string, std::string>> definitions;  // (footnote id, one line of text)
  std::unordered_set<std::string> taken;
};

// One entry of the tab list: the tab's title and its `documentTab` (pointing into the document).
using TabEntry = std::pair<std::string, const nlohmann::json*>;

// Appends (title, `documentTab`) of every tab that has one, each tab before its children; a tab
// without a string title is "Untitled Tab".
void flatten_tabs(const nlohmann::json& tabs, std::vector<TabEntry>& out);

// The Markdown of one document or tab content object (`body`, `lists`, `inlineObjects`, `footnotes`),
// ending in one "\n"; "" when it has no `body.content` array.
[[nodiscard]] std::string body_to_markdown(const nlohmann::json& content);

// A table, one line per row with a separator line after the first; "|" in cells written "\|".
[[nodiscard]] std::string table_to_markdown(const nlohmann::json& table, const nlohmann::json& footnotes,
                                            const nlohmann::json& inline_objects, FootnoteState& state);

// The inline elements of a paragraph, trimmed. `plain_strikethrough` leaves struck text unmarked.
[[nodiscard]] std::string paragraph_to_markdown(const nlohmann::json& paragraph, const nlohmann::json& footnotes,
                                                const nlohmann::json& inline_objects, FootnoteState& state,
                                                bool plain_strikethrough);

// A footnote's content on one line.
[[nodiscard]] std::string footnote_to_markdown(const nlohmann::json& elements, const nlohmann::json& footnotes,
                                               const nlohmann::json& inline_objects, FootnoteState& state);

// The whole document: its one tab without a heading, several tabs each under "# <title>", or the
// legacy document body when it has no tabs.
[[nodiscard]] std::string document_to_markdown(const nlohmann::json& document);

}  // namespace suitebridge::docs
