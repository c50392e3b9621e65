#pragma once
// Parameter records of the domobridge tools.
//
// Every record is declared once, in params_records.hpp, as a list of fields (name, kind, default, second
// key name, description). From that one list this header generates the record's struct, and params.cpp
// generates the record's field table, which drives the argument binder and the published input schema.
#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

namespace domobridge::tools::params {

using Json = nlohmann::ordered_json;

// What a field holds and how a call's argument value is read into it.
enum class Kind {
  String,          // text; null rejected
  OptString,       // text or none
  Bool,            // lenient boolean; null rejected
  OptBool,         // lenient boolean or none
  Usize,           // lenient unsigned size; null rejected
  OptUsize,        // lenient unsigned size or none
  U64,             // lenient unsigned 64-bit integer; null rejected
  OptU64,          // lenient unsigned 64-bit integer or none
  OptU16,          // lenient unsigned 16-bit integer or none
  OptI32,          // lenient signed 32-bit integer or none
  OptF64,          // lenient 64-bit float or none
  OptStringList,   // list of texts or none
  Json,            // any JSON value, null included
  OptJson,         // any JSON value but null, or none
  BulkOperations,  // list of BulkOperation records
};

// Optional kinds may be left out of a call without a default.
constexpr bool is_optional(Kind k) {
  switch (k) {
    case Kind::OptString:
    case Kind::OptBool:
    case Kind::OptUsize:
    case Kind::OptU64:
    case Kind::OptU16:
    case Kind::OptI32:
    case Kind::OptF64:
    case Kind::OptStringList:
    case Kind::OptJson:
      return true;
    default:
      return false;
  }
}

// A field's declared default, as the schema writes it and as binding applies it to an absent key.
struct DefaultSpec {
  enum class Tag { None, Null, Text, Number, Flag };
  Tag tag = Tag::None;
  std::string_view text;
  std::uint64_t number = 0;
  bool flag = false;

  constexpr bool present() const { return tag != Tag::None; }
};

inline constexpr DefaultSpec no_default{};
inline constexpr DefaultSpec default_null{DefaultSpec::Tag::Null, {}, 0, false};
constexpr DefaultSpec default_text(std::string_view t) { return {DefaultSpec::Tag::Text, t, 0, false}; }
constexpr DefaultSpec default_number(std::uint64_t n) { return {DefaultSpec::Tag::Number, {}, n, false}; }
constexpr DefaultSpec default_flag(bool b) { return {DefaultSpec::Tag::Flag, {}, 0, b}; }
inline constexpr const char* no_alias = nullptr;

// Whether a default can stand in a field of the given kind: texts in strings, numbers in unsigned
// counters, flags in booleans, and null only in optional kinds.
constexpr bool default_fits(Kind k, DefaultSpec d) {
  switch (d.tag) {
    case DefaultSpec::Tag::None:
      return true;
    case DefaultSpec::Tag::Null:
      return is_optional(k);
    case DefaultSpec::Tag::Text:
      return k == Kind::String;
    case DefaultSpec::Tag::Number:
      return k == Kind::Usize || k == Kind::U64;
    case DefaultSpec::Tag::Flag:
      return k == Kind::Bool;
  }
  return false;
}

struct BulkOperation;

template <Kind K> struct KindTraits;
template <> struct KindTraits<Kind::String> { using type = std::string; };
template <> struct KindTraits<Kind::OptString> { using type = std::optional<std::string>; };
template <> struct KindTraits<Kind::Bool> { using type = bool; };
template <> struct KindTraits<Kind::OptBool> { using type = std::optional<bool>; };
template <> struct KindTraits<Kind::Usize> { using type = std::size_t; };
template <> struct KindTraits<Kind::OptUsize> { using type = std::optional<std::size_t>; };
template <> struct KindTraits<Kind::U64> { using type = std::uint64_t; };
template <> struct KindTraits<Kind::OptU64> { using type = std::optional<std::uint64_t>; };
template <> struct KindTraits<Kind::OptU16> { using type = std::optional<std::uint16_t>; };
template <> struct KindTraits<Kind::OptI32> { using type = std::optional<std::int32_t>; };
template <> struct KindTraits<Kind::OptF64> { using type = std::optional<double>; };
template <> struct KindTraits<Kind::OptStringList> { using type = std::optional<std::vector<std::string>>; };
template <> struct KindTraits<Kind::Json> { using type = Json; };
template <> struct KindTraits<Kind::OptJson> { using type = std::optional<Json>; };
template <> struct KindTraits<Kind::BulkOperations> { using type = std::vector<BulkOperation>; };

template <Kind K>
using KindType = typename KindTraits<K>::type;

// The value a freshly made record holds in a field: its declared default, or the empty value.
template <Kind K>
KindType<K> initial_value(DefaultSpec d) {
  if constexpr (K == Kind::String) {
    return std::string(d.text);
  } else if constexpr (K == Kind::Bool) {
    return d.flag;
  } else if constexpr (K == Kind::Usize || K == Kind::U64) {
    return d.number;
  } else {
    return KindType<K>{};
  }
}

// One field of a record, as binding and the schema generator see it.
struct FieldSpec {
  std::string_view name;
  Kind kind;
  DefaultSpec default_value;
  const char* alias;  // a second key name that binds the field, or nullptr
  std::string_view description;
  // The address of this field inside a record of the field's record type.
  void* (*member)(void* record);

  // A field is required when it is not optional and has no default.
  bool required() const { return !is_optional(kind) && !default_value.present(); }
};

struct RecordSpec {
  std::string_view name;
  std::span<const FieldSpec> fields;
};

// The defaults that the catalogue names as functions of their own.
inline constexpr std::string_view kDefaultLabelOperation = "set";
inline constexpr std::string_view kDefaultDeviceDetailLevel = "summary";
std::string default_label_operation();
std::string default_device_detail_level();

// The records. Each gets a static `spec()` with its field table (defined in params.cpp).
#define DOMO_RECORD_BEGIN(Name) \
  struct Name {                 \
    static const RecordSpec& spec();
#define DOMO_FIELD_AS(member, json_name, kind, def, alias, description)                     \
  static_assert(default_fits(Kind::kind, def), "default does not fit field " json_name); \
  KindType<Kind::kind> member = initial_value<Kind::kind>(def);
#define DOMO_FIELD(member, kind, def, alias, description) \
  DOMO_FIELD_AS(member, #member, kind, def, alias, description)
#define DOMO_RECORD_END(Name) \
  }                           \
  ;
#include "tools/params_records.hpp"
#undef DOMO_RECORD_BEGIN
#undef DOMO_FIELD_AS
#undef DOMO_FIELD
#undef DOMO_RECORD_END

}  // namespace domobridge::tools::params
