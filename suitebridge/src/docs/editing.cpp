/*
 * Implements the lenient readers and small helpers that the Docs editing tools share. Each reader
 * looks a member up once through google::member and gives an empty result (or null) when it is
 * absent or of another JSON type, so a caller writes value_or(default) instead of checking types.
 * index_sum and check_document_id return vexa::Result, so a tool can stop with their error before
 * it builds or sends any request.
 */
#include "docs/editing.hpp"

#include <limits>

#include <fmt/format.h>

#include "docs/common.hpp"
#include "google/reply.hpp"
#include "vexa/text.hpp"

namespace suitebridge::docs {

std::optional<std::int64_t> integer_member(const nlohmann::json& object, std::string_view name) {
  const nlohmann::json* m = google::member(object, name);
  // Whether a number counts as an integer is decided by google::as_i64, not here.
  return m == nullptr ? std::nullopt : google::as_i64(*m);
}

std::optional<double> number_member(const nlohmann::json& object, std::string_view name) {
  const nlohmann::json* m = google::member(object, name);
  if (m == nullptr || !m->is_number()) return std::nullopt;
  // Any JSON number converts, integer or not; an integer beyond 2^53 can lose precision as a
  // double.
  return m->get<double>();
}

std::optional<std::string> text_member(const nlohmann::json& object, std::string_view name) {
  return google::text_member(object, name);
}

std::optional<bool> flag_member(const nlohmann::json& object, std::string_view name) {
  const nlohmann::json* m = google::member(object, name);
  if (m == nullptr || !m->is_boolean()) return std::nullopt;
  return m->get<bool>();
}

const nlohmann::json* array_member(const nlohmann::json& value, std::string_view name) {
  const nlohmann::json* m = google::member(value, name);
  return m != nullptr && m->is_array() ? m : nullptr;
}

const nlohmann::json* object_member(const nlohmann::json& value, std::string_view name) {
  const nlohmann::json* m = google::member(value, name);
  return m != nullptr && m->is_object() ? m : nullptr;
}

nlohmann::json dimension(double magnitude) {
  nlohmann::json d = nlohmann::json::object();
  d["magnitude"] = magnitude;
  d["unit"] = "PT";
  return d;
}

vexa::Result<std::int64_t> index_sum(std::int64_t a, std::int64_t b) {
  std::int64_t sum = 0;
  // __builtin_add_overflow stores the wrapped sum and returns true on overflow, for example
  // INT64_MAX + 1, so the wrapped value is never returned.
  if (__builtin_add_overflow(a, b, &sum)) {
    return vexa::fail(fmt::format("Index out of range: {} + {} does not fit in a signed 64-bit integer", a, b));
  }
  return sum;
}

std::int64_t utf16_units(std::string_view text) {
  // A text held in memory has fewer than 2^63 bytes, and never more UTF-16 units than bytes.
  return static_cast<std::int64_t>(vexa::text::utf16_length(text));
}

vexa::Result<void> check_document_id(const google::GoogleClient& client, std::string_view document_id) {
  // Building the address is what validates the id; the url itself is discarded, and only its error
  // is kept.
  const google::Url url = document_url(client, document_id);
  if (const vexa::Error* error = url.error()) return vexa::fail(*error);
  return {};
}

}  // namespace suitebridge::docs
