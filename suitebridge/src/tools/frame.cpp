/*
 * Turns a body's outcome into the call's answer, a failure through tool_error, a value through
 * json_result or as one text item, and adds stateless text helpers for summaries, dates and log
 * lines.
 */
#include "tools/frame.hpp"

#include <fmt/format.h>
#include <nlohmann/json.hpp>

#include "server.hpp"
#include "vexa/text.hpp"
#include "vexa/utf8.hpp"

namespace suitebridge::tools {

vexa::mcp::Outcome tool_answer(const vexa::Result<nlohmann::json>& outcome) {
  if (!outcome) return tool_error(outcome.error());
  return json_result(*outcome);
}

vexa::mcp::Outcome tool_answer(const vexa::Result<TextAnswer>& outcome) {
  if (!outcome) return tool_error(outcome.error());
  return text_result(outcome->text);
}

std::string debug_optional(const std::optional<std::string>& text) {
  return text ? "Some(" + vexa::text::debug_quoted(*text) + ")" : "None";
}

nlohmann::json with_summary(nlohmann::json reply, std::string summary) {
  if (reply.is_object()) reply["summary"] = std::move(summary);
  return reply;
}

std::string preview(std::string_view text, std::size_t max_bytes) {
  // Exactly max_bytes bytes comes back whole, without "..."; a longer text is cut and gains three
  // dots, so the result may run past max_bytes.
  if (text.size() <= max_bytes) return std::string(text);
  return std::string(vexa::utf8_prefix(text, max_bytes)) + "...";
}

std::string_view date_part(std::string_view time) { return time.substr(0, time.find('T')); }

vexa::Error not_available(std::string_view tool) { return vexa::Error(fmt::format("{} is not available yet", tool)); }

}  // namespace suitebridge::tools
