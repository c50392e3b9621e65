#include "client/result_text.hpp"

#include <charconv>

#include <nlohmann/json.hpp>

#include "vexa/json_text.hpp"

namespace domobridge::ha {
namespace {

bool is_blank(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r'; }

// Reads the message from its start, one expected token at a time; any surprise ends the reading.
class Prefix {
 public:
  explicit Prefix(std::string_view text) : text_(text) {}

  // The exact bytes `token`, after blanks.
  bool literal(std::string_view token) {
    skip_blanks();
    if (!text_.substr(at_).starts_with(token)) return false;
    at_ += token.size();
    return true;
  }

  // A JSON integer without sign, fraction or exponent, after blanks, that equals `id`.
  bool number(std::uint64_t id) {
    skip_blanks();
    const std::size_t start = at_;
    while (at_ < text_.size() && text_[at_] >= '0' && text_[at_] <= '9') ++at_;
    const std::string_view digits = text_.substr(start, at_ - start);
    if (digits.empty() || (digits.size() > 1 && digits.front() == '0')) return false;
    if (at_ < text_.size() && (text_[at_] == '.' || text_[at_] == 'e' || text_[at_] == 'E')) return false;
    std::uint64_t value = 0;
    auto [end, error] = std::from_chars(digits.data(), digits.data() + digits.size(), value);
    return error == std::errc() && end == digits.data() + digits.size() && value == id;
  }

  void skip_blanks() {
    while (at_ < text_.size() && is_blank(text_[at_])) ++at_;
  }
  std::size_t at() const { return at_; }

 private:
  std::string_view text_;
  std::size_t at_ = 0;
};

}  // namespace

std::optional<ResultText> ResultText::of_message(std::string& message, std::uint64_t id) {
  Prefix prefix(message);
  if (!(prefix.literal("{") && prefix.literal(R"("id")") && prefix.literal(":") && prefix.number(id) &&
        prefix.literal(",") && prefix.literal(R"("type")") && prefix.literal(":") && prefix.literal(R"("result")") &&
        prefix.literal(",") && prefix.literal(R"("success")") && prefix.literal(":") && prefix.literal("true") &&
        prefix.literal(",") && prefix.literal(R"("result")") && prefix.literal(":"))) {
    return std::nullopt;
  }
  prefix.skip_blanks();
  // The value runs to the object's closing brace; whether it is one JSON value is for its reader to
  // find out (and, when it is not, for the tree of the whole message).
  std::size_t end = message.size();
  while (end > prefix.at() && is_blank(message[end - 1])) --end;
  if (end == prefix.at() || message[end - 1] != '}') return std::nullopt;
  --end;
  while (end > prefix.at() && is_blank(message[end - 1])) --end;
  if (end == prefix.at()) return std::nullopt;

  ResultText result;
  result.begin_ = prefix.at();
  result.size_ = end - prefix.at();
  result.in_message_ = true;
  result.id_ = id;
  if (message.capacity() < message.size() + kPadding) message.reserve(message.size() + kPadding);
  result.buffer_ = std::move(message);
  return result;
}

ResultText ResultText::of_value(const nlohmann::ordered_json& result) {
  ResultText text;
  text.buffer_ = vexa::json::dump(result);
  text.size_ = text.buffer_.size();
  text.buffer_.reserve(text.size_ + kPadding);
  return text;
}

std::optional<nlohmann::ordered_json> ResultText::tree(std::string* error) const {
  if (!in_message_) return vexa::json::parse_ordered(value(), error);
  auto message = vexa::json::parse_ordered(buffer_, error);
  if (!message) return std::nullopt;
  // The message began as the successful answer, but a member named twice counts by its last value.
  auto id = message->find("id");
  auto type = message->find("type");
  auto success = message->find("success");
  const bool answers = id != message->end() && id->is_number_unsigned() && id->get<std::uint64_t>() == id_ &&
                       type != message->end() && *type == "result" && success != message->end() && *success == true;
  if (!answers) {
    if (error) *error = "the message is not the successful answer to the command";
    return std::nullopt;
  }
  auto it = message->find("result");
  return it == message->end() ? nlohmann::ordered_json(nullptr) : std::move(*it);
}

}  // namespace domobridge::ha
