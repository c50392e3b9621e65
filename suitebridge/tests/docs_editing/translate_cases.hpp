#pragma once
// Tables of batch operations and the requests they translate into, as exact JSON text.
#include <set>
#include <string>
#include <string_view>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "docs/translate.hpp"
#include "vexa/json_text.hpp"

namespace suitebridge::docs::testing {

// One operation (JSON text, `type` included) and its requests as compact JSON text, or "error: " and
// the translator's message.
struct TranslationCase {
  const char* operation;
  const char* requests;
};

inline std::string translated(const nlohmann::json& operation) {
  auto requests = map_batch_operation(operation);
  if (!requests) return "error: " + requests.error().message;
  return vexa::json::dump(nlohmann::json(*requests));
}

template <std::size_t N>
void expect_translations(const TranslationCase (&cases)[N]) {
  for (const TranslationCase& c : cases) {
    EXPECT_EQ(translated(nlohmann::json::parse(c.operation)), c.requests) << c.operation;
  }
}

// Adds the operation types of the cases to `types`.
template <std::size_t N>
void collect_types(const TranslationCase (&cases)[N], std::set<std::string>& types) {
  for (const TranslationCase& c : cases) {
    const nlohmann::json operation = nlohmann::json::parse(c.operation);
    if (operation.is_object() && operation.contains("type") && operation["type"].is_string()) {
      types.insert(operation["type"].get<std::string>());
    }
  }
}

// The operation types of each family's tables (translate_text_test.cpp, translate_tables_test.cpp,
// translate_document_test.cpp).
void collect_text_types(std::set<std::string>& types);
void collect_table_types(std::set<std::string>& types);
void collect_document_types(std::set<std::string>& types);

}  // namespace suitebridge::docs::testing
