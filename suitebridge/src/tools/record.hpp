#pragma once
// Parameter records of the tools. Each record is declared once, as a list of fields (name, type word,
// presence, description); the C++ struct, the field table that binding and the input schema read, and
// the defaults all come from that one list:
//
//   #define SEARCH_DRIVE_PARAMS(X)  (each line but the last ends in a backslash)
//     X(query, String, required, R"(Search query (Google Drive search syntax))")
//     X(max_results, U32, defaults_to(10), R"(Maximum results to return (default 10))")
//   SUITEBRIDGE_RECORD(SearchDriveParams, SEARCH_DRIVE_PARAMS)
//
// Presence is `required` (no default), `optional` (the Opt... words only: absent or null leaves the
// field empty) or `defaults_to(value)` (absent takes the value, which the schema also advertises).
// A field without description passes `nullptr` in place of the text.
#include <cstddef>
#include <cstdint>
#include <iterator>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

namespace suitebridge::tools {

// The type words a field may have. The names double as the C++ types of the record members below.
enum class Kind : std::uint8_t {
  String,
  OptString,
  U32,
  I64,
  OptI64,
  OptF64,
  Bool,
  StringList,
  OptStringTable,
  Json,
  OptJson,
  JsonList,
  JsonTable,
};

namespace field {
using String = std::string;
using OptString = std::optional<std::string>;
using U32 = std::uint32_t;
using I64 = std::int64_t;
using OptI64 = std::optional<std::int64_t>;
using OptF64 = std::optional<double>;
using Bool = bool;
using StringList = std::vector<std::string>;
using OptStringTable = std::optional<std::vector<std::vector<std::string>>>;
using Json = nlohmann::json;
using OptJson = std::optional<nlohmann::json>;
using JsonList = std::vector<nlohmann::json>;
using JsonTable = std::vector<std::vector<nlohmann::json>>;
}  // namespace field

enum class Presence : std::uint8_t { Required, Optional, Default };

constexpr bool is_optional_kind(Kind k) {
  return k == Kind::OptString || k == Kind::OptI64 || k == Kind::OptF64 || k == Kind::OptStringTable ||
         k == Kind::OptJson;
}

struct FieldSpec {
  std::string_view name;
  Kind kind = Kind::String;
  Presence presence = Presence::Required;
  const char* description = nullptr;  // nullptr: the field has none
};

struct RecordSpec {
  std::string_view title;
  std::span<const FieldSpec> fields;

  // Index of the field called `name` (exact, case-sensitive), or -1.
  constexpr int find(std::string_view name) const {
    for (std::size_t i = 0; i < fields.size(); ++i) {
      if (fields[i].name == name) return static_cast<int>(i);
    }
    return -1;
  }
};

// Optional words go with `optional` presence and no other word does; names are unique.
constexpr bool fields_are_consistent(std::span<const FieldSpec> fields) {
  for (std::size_t i = 0; i < fields.size(); ++i) {
    if (is_optional_kind(fields[i].kind) != (fields[i].presence == Presence::Optional)) return false;
    for (std::size_t j = 0; j < i; ++j) {
      if (fields[i].name == fields[j].name) return false;
    }
  }
  return true;
}

// The most fields any record has; binding keeps one flag per field.
inline constexpr std::size_t kMaxFields = 16;

}  // namespace suitebridge::tools

// Expansion helpers for SUITEBRIDGE_RECORD; `presence` is pasted onto a prefix, never expanded alone.
#define SUITEBRIDGE_INIT_required {}
#define SUITEBRIDGE_INIT_optional {}
#define SUITEBRIDGE_INIT_defaults_to(value) = value
#define SUITEBRIDGE_PRESENCE_required ::suitebridge::tools::Presence::Required
#define SUITEBRIDGE_PRESENCE_optional ::suitebridge::tools::Presence::Optional
#define SUITEBRIDGE_PRESENCE_defaults_to(value) ::suitebridge::tools::Presence::Default

#define SUITEBRIDGE_FIELD_MEMBER(name, word, presence, description) \
  ::suitebridge::tools::field::word name SUITEBRIDGE_INIT_##presence;
#define SUITEBRIDGE_FIELD_SPEC(name, word, presence, description)                         \
  ::suitebridge::tools::FieldSpec{#name, ::suitebridge::tools::Kind::word, SUITEBRIDGE_PRESENCE_##presence, \
                                  description},
#define SUITEBRIDGE_FIELD_VISIT(name, word, presence, description) visit(name);

// Declares the record `Name` from its field list `FIELDS` (an X-macro taking one macro argument).
// `visit_fields` hands each member to `visit` in declaration order; `spec()` is the field table.
#define SUITEBRIDGE_RECORD(Name, FIELDS)                                                        \
  struct Name {                                                                                 \
    FIELDS(SUITEBRIDGE_FIELD_MEMBER)                                                            \
    static const ::suitebridge::tools::RecordSpec& spec() {                                     \
      static constexpr ::suitebridge::tools::FieldSpec table[] = {                              \
          FIELDS(SUITEBRIDGE_FIELD_SPEC)::suitebridge::tools::FieldSpec{}};                     \
      static_assert(std::size(table) - 1 <= ::suitebridge::tools::kMaxFields);                 \
      static_assert(::suitebridge::tools::fields_are_consistent({table, std::size(table) - 1})); \
      static constexpr ::suitebridge::tools::RecordSpec record{#Name, {table, std::size(table) - 1}}; \
      return record;                                                                            \
    }                                                                                           \
    template <class Visit>                                                                      \
    void visit_fields(Visit&& visit) {                                                          \
      FIELDS(SUITEBRIDGE_FIELD_VISIT)(void) visit;                                              \
    }                                                                                           \
    template <class Visit>                                                                      \
    void visit_fields(Visit&& visit) const {                                                    \
      FIELDS(SUITEBRIDGE_FIELD_VISIT)(void) visit;                                              \
    }                                                                                           \
  };
