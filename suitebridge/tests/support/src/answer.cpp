/*
 * Builds ToolAnswer values from a JSON-RPC result text or from error fields, prints them for
 * failure messages, and checks one against an expected text item or -32603 message. from_result
 * keeps the result text as written and fills `text` only for the exact shape with one text item
 * and isError false. Any other shape leaves `text` empty, so a text comparison fails instead of
 * matching part of an answer.
 */
#include "suitebridge/testing/answer.hpp"

#include <gtest/gtest.h>

namespace suitebridge::testing {

// Throws nlohmann::json::parse_error when `text` is empty or not JSON, as it is for any result
// without a lone text item.
nlohmann::json ToolAnswer::json() const { return nlohmann::json::parse(text); }

ToolAnswer ToolAnswer::from_result(std::string result_json) {
  ToolAnswer answer;
  answer.ok = true;
  answer.result = std::move(result_json);
  const nlohmann::json result = nlohmann::json::parse(answer.result);
  // Exactly two members, `content` and `isError`; an absent isError reads as true, so a result
  // without it keeps no text.
  if (!result.is_object() || result.size() != 2 || result.value("isError", true) != false) return answer;
  const auto content = result.find("content");
  if (content == result.end() || !content->is_array() || content->size() != 1) return answer;
  const nlohmann::json& item = content->front();
  const auto text = item.find("text");
  // The item must hold `type` "text" and a string `text` and nothing more; an extra member leaves
  // `text` empty.
  if (item.is_object() && item.size() == 2 && item.value("type", "") == "text" && text != item.end() && text->is_string()) {
    answer.text = *text;
  }
  return answer;
}

ToolAnswer ToolAnswer::from_error(int code, std::string message, bool has_data) {
  ToolAnswer answer;
  answer.code = code;
  answer.message = std::move(message);
  answer.has_data = has_data;
  return answer;
}

std::ostream& operator<<(std::ostream& out, const ToolAnswer& answer) {
  if (answer.ok) return out << "result: " << answer.result;
  return out << "error " << answer.code << ": " << answer.message << (answer.has_data ? " (with data)" : "");
}

void expect_answer(const ToolAnswer& answer, bool ok, std::string_view expected, std::string_view call) {
  if (ok) {
    // A fatal failure returns from this helper only, skipping the text check; the caller goes on
    // unless it checks for fatal failures.
    ASSERT_TRUE(answer.ok) << call << ": " << answer;
    EXPECT_EQ(answer.text, expected) << call;
  } else {
    EXPECT_EQ(answer.code, -32603) << call << ": " << answer;
    EXPECT_EQ(answer.message, expected) << call;
  }
}

}  // namespace suitebridge::testing
