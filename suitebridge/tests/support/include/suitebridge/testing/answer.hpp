#pragma once
// One `tools/call` answer as the assistant receives it, from the in-process fixture or from the real
// program over pipes.
#include <ostream>
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

namespace suitebridge::testing {

struct ToolAnswer {
  bool ok = false;      // a result (true) or a JSON-RPC error (false)
  std::string result;   // ok: the JSON-RPC `result` member as JSON text, as written
  std::string text;     // ok and the result is one text item with `isError` false: that item's text
  int code = 0;         // !ok: the error
  std::string message;
  bool has_data = false;

  // `text` parsed as JSON.
  [[nodiscard]] nlohmann::json json() const;

  // From a result's JSON text.
  static ToolAnswer from_result(std::string result_json);
  static ToolAnswer from_error(int code, std::string message, bool has_data);
};

// "result: <text>" or "error <code>: <message>", for test failure messages.
std::ostream& operator<<(std::ostream& out, const ToolAnswer& answer);

// With `ok`, the answer must be a result whose text item is `expected` (an error is a fatal failure);
// without, JSON-RPC error -32603 with the message `expected`. `call` names the call in failures.
void expect_answer(const ToolAnswer& answer, bool ok, std::string_view expected, std::string_view call);

}  // namespace suitebridge::testing
