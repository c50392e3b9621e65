#pragma once
// A document as plain text: the text runs of its paragraphs, table cells included, over every tab.
//
//   std::vector<std::string> parts;
//   for (const auto& tab : document["tabs"]) docs::tabs_to_text(tab, parts, 0);
//   const std::string text = docs::document_text(document);   // the legacy body, then every tab
//
// Nothing here fails: members that are absent or of another JSON type count as absent.
#include <cstddef>
#include <string>
#include <vector>

#include <nlohmann/json_fwd.hpp>

namespace suitebridge::docs {

// Tables nested deeper than this are not read.
inline constexpr std::size_t kMaxTextDepth = 5;

// The text of a list of structural elements: each paragraph's runs, each table cell's text (read one
// level deeper), keeping only the pieces that are not blank. Empty past depth 5.
[[nodiscard]] std::string elements_to_text(const nlohmann::json& elements, std::size_t depth);

// Appends the tab's text, under a header "\n--- TAB: <indent><title> (ID: <id>) ---\n" (four spaces of
// indent per depth), when it is not blank, then the texts of its child tabs one level deeper.
void tabs_to_text(const nlohmann::json& tab, std::vector<std::string>& parts, std::size_t depth);

// The whole text of a fetched document: its legacy `body`, then every tab in order.
[[nodiscard]] std::string document_text(const nlohmann::json& document);

}  // namespace suitebridge::docs
