/*
 * Small helpers the Gmail tool bodies share: reading a JSON value as a non-negative integer,
 * lower-casing an action word for matching, adding a summary to a reply, and joining texts with a
 * separator.
 */
#include "gmail/common.hpp"

#include <nlohmann/json.hpp>

#include "tools/frame.hpp"
#include "vexa/text.hpp"

namespace suitebridge::gmail {

std::optional<std::uint64_t> non_negative(const nlohmann::json* value) {
  if (value == nullptr) return std::nullopt;
  if (value->is_number_unsigned()) return value->get<std::uint64_t>();
  // A signed JSON integer is taken only when it is zero or more, so -1 gives nullopt rather than a
  // huge unsigned value; floats, strings and other kinds give nullopt too.
  if (value->is_number_integer() && value->get<std::int64_t>() >= 0) return value->get<std::uint64_t>();
  return std::nullopt;
}

std::string action_word(std::string_view action) { return vexa::text::to_lower(action); }

nlohmann::json reply_with_summary(nlohmann::json reply, std::string summary) {
  if (reply.is_null()) reply = nlohmann::json::object();
  return tools::with_summary(std::move(reply), std::move(summary));
}

std::string joined(const std::vector<std::string>& texts, std::string_view separator) {
  std::string out;
  for (std::size_t i = 0; i < texts.size(); ++i) {
    if (i > 0) out += separator;
    out += texts[i];
  }
  return out;
}

}  // namespace suitebridge::gmail
