#pragma once
// What the Slides tools read out of a presentation: the text of a shape, the preview of a slide's text
// in a summary, and the web address of a presentation.
#include <string>
#include <string_view>

#include <nlohmann/json_fwd.hpp>

#include "google/client.hpp"

namespace suitebridge::slides {

// The text of a shape or table cell (its "text" member): the contents of the text runs of
// "textElements", in order of their "startIndex" (0 when it is not an integer; equal starts keep their
// order), joined, without Unicode white space at either end. Empty for anything else.
[[nodiscard]] std::string shape_text(const nlohmann::json& text);

// How a summary shows a slide's text: "(no text)" when empty; else the text, cut to its first 120 bytes
// on a character boundary followed by "..." when longer, with each line feed replaced by a space.
[[nodiscard]] std::string slide_preview(std::string_view text);

// https://docs.google.com/presentation/d/{id}/edit, the id one encoded segment; empty when the id cannot
// be one (empty, "." or "..").
[[nodiscard]] std::string edit_url(const google::GoogleClient& client, std::string_view presentation_id);

}  // namespace suitebridge::slides
