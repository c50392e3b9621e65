#pragma once
// The `result` of a WebSocket command's answer as JSON text, for callers that read large answers (the
// registry lists) with a reader of their own instead of a JSON tree.
//
// The answer Home Assistant writes for a command that succeeded, {"id":7,"type":"result",
// "success":true,"result":...}, is recognised from its first bytes, and the result's bytes are handed
// over where they stand in the message, unparsed: the reader that parses them checks them. Any other
// message goes through the JSON tree, exactly as for WsPool::command.
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include <nlohmann/json_fwd.hpp>

namespace domobridge::ha {

class ResultText {
 public:
  // Bytes kept readable after the end of the text, as the fast JSON reader wants them.
  static constexpr std::size_t kPadding = 64;

  // When `message` is the answer to command `id` that says it succeeded, written as Home Assistant
  // writes it (members id, type, success and result in that order, blanks allowed between tokens,
  // none of the four spelt with escapes), the result within it; the message is then taken. Nothing,
  // with `message` left as it is, for any other message.
  static std::optional<ResultText> of_message(std::string& message, std::uint64_t id);

  // A result that was read as a JSON tree, as compact text.
  static ResultText of_value(const nlohmann::ordered_json& result);

  // The result's bytes, followed in memory by at least kPadding readable bytes.
  std::string_view value() const { return std::string_view(buffer_).substr(begin_, size_); }

  // The result as a JSON tree, for bytes that the fast reader refuses: read from the whole message
  // when the bytes come from one, so that the message is judged as WsPool::command judges it. Nothing
  // when that text is not JSON, nests deeper than the bound of all outside JSON, or (a member named
  // twice) is not the successful answer after all; `error` then says why.
  std::optional<nlohmann::ordered_json> tree(std::string* error = nullptr) const;

 private:
  std::string buffer_;     // the whole message, or the text of the value alone
  std::size_t begin_ = 0;  // where the value's bytes are in it
  std::size_t size_ = 0;
  bool in_message_ = false;
  std::uint64_t id_ = 0;   // the command the message answers
};

}  // namespace domobridge::ha
