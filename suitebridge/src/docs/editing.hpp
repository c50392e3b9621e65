#pragma once
// What the Docs editing tools share: lenient reading of the members of caller objects (operations,
// element definitions) and of fetched documents, the Docs API's size object, index sums that cannot
// overflow, and the check of a document id before anything is built or sent.
//
// Readers: a member that is absent, null or of another JSON type counts as absent. An integer is a
// JSON number written without fraction or exponent within signed 64 bits (2.0, 1e3 and 2^63 are not);
// a number is any JSON number; a flag is a JSON boolean ("true" is not one).
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

#include "google/client.hpp"
#include "vexa/error.hpp"

namespace suitebridge::docs {

[[nodiscard]] std::optional<std::int64_t> integer_member(const nlohmann::json& object, std::string_view name);
[[nodiscard]] std::optional<double> number_member(const nlohmann::json& object, std::string_view name);
[[nodiscard]] std::optional<std::string> text_member(const nlohmann::json& object, std::string_view name);
[[nodiscard]] std::optional<bool> flag_member(const nlohmann::json& object, std::string_view name);

// The member when it is a JSON array (object), else null.
[[nodiscard]] const nlohmann::json* array_member(const nlohmann::json& value, std::string_view name);
[[nodiscard]] const nlohmann::json* object_member(const nlohmann::json& value, std::string_view name);

// {"magnitude": value (a floating-point number), "unit": "PT"}.
[[nodiscard]] nlohmann::json dimension(double magnitude);

// a + b, or the error "Index out of range: {a} + {b} does not fit in a signed 64-bit integer".
[[nodiscard]] vexa::Result<std::int64_t> index_sum(std::int64_t a, std::int64_t b);

// The UTF-16 length of a text (the Docs API's unit of positions) as an index offset.
[[nodiscard]] std::int64_t utf16_units(std::string_view text);

// Fails, with the address error ("invalid URL path segment \"..\""), for an id that cannot be one
// path segment (empty, "." or ".."), so that a tool refuses it before building or sending anything.
[[nodiscard]] vexa::Result<void> check_document_id(const google::GoogleClient& client, std::string_view document_id);

}  // namespace suitebridge::docs
