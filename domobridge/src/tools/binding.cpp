/*
 * Reads JSON argument values into parameter records described by a RecordSpec, and turns a bound
 * record back into JSON. Each field carries a Kind and an accessor that yields its member's
 * untyped address. read_field and field_view switch on that Kind and cast the address to the
 * matching C++ type, so a spec must pair each Kind with a member of exactly that type. bind_object
 * matches members by name or alias and bind_sequence matches them by position; both call
 * read_field, and bulk operations recurse back into them with the BulkOperation spec. Every reader
 * returns failure text or nullopt, and binding stops at the first failure.
 */
#include "tools/binding.hpp"

#include <vector>

#include <fmt/format.h>

#include "util/lenient.hpp"

namespace domobridge::tools {

using params::FieldSpec;
using params::Json;
using params::Kind;
using params::KindType;
using params::RecordSpec;

namespace {

using Failure = std::optional<std::string>;

// The cast is unchecked. It is correct only when the spec gives this field the Kind whose KindType
// is the member's real type.
template <Kind K>
KindType<K>& member_as(void* member) {
  return *static_cast<KindType<K>*>(member);
}

// The const twin, used by field_view when the record is only read.
template <Kind K>
const KindType<K>& member_as(const void* member) {
  return *static_cast<const KindType<K>*>(member);
}

// Stores a reader's value into the member, or hands on its failure text.
template <class T, class R>
Failure store(T& member, R&& read) {
  // A failed read returns before the assignment, so the member keeps the default the record was
  // built with.
  if (!read) return std::move(read.error());
  member = std::move(*read);
  return std::nullopt;
}

Failure read_string(std::string& out, const Json& v) {
  // No conversion is done: a number, a boolean or null given for a string field fails with the
  // reader's type message.
  if (!v.is_string()) return util::invalid_type(v, "a string");
  out = v.get<std::string>();
  return std::nullopt;
}

Failure read_string_list(std::optional<std::vector<std::string>>& out, const Json& v) {
  // Null resets the list even if the record held a default list, so an explicit null means "none".
  if (v.is_null()) {
    out.reset();
    return std::nullopt;
  }
  if (!v.is_array()) return util::invalid_type(v, "a sequence");
  std::vector<std::string> list;
  list.reserve(v.size());
  for (const auto& element : v) {
    // The list is assigned only after every element reads. One non-string element, such as ["a",
    // 1], fails the whole field and leaves out as it was.
    if (!element.is_string()) return util::invalid_type(element, "a string");
    list.push_back(element.get<std::string>());
  }
  out = std::move(list);
  return std::nullopt;
}

Failure read_bulk_operations(std::vector<params::BulkOperation>& out, const Json& v) {
  // Only arrays pass, so a null bulk-operations value fails here, unlike the optional kinds.
  if (!v.is_array()) return util::invalid_type(v, "a sequence");
  const RecordSpec& spec = params::BulkOperation::spec();
  std::vector<params::BulkOperation> list;
  list.reserve(v.size());
  for (const auto& element : v) {
    params::BulkOperation op;
    Failure failure;
    // Each operation may come as an object (bound by name) or as an array (bound by position). A
    // scalar fails with a message naming the BulkOperation struct.
    if (element.is_object()) {
      failure = bind_object(spec, &op, element);
    } else if (element.is_array()) {
      failure = bind_sequence(spec, &op, element);
    } else {
      failure = util::invalid_type(element, fmt::format("struct {}", spec.name));
    }
    // The first bad operation ends the read; the operations already parsed are dropped and out is
    // left unchanged.
    if (failure) return failure;
    list.push_back(std::move(op));
  }
  out = std::move(list);
  return std::nullopt;
}

// Reads one argument value into a field of the given kind.
Failure read_field(Kind kind, void* m, const Json& v) {
  switch (kind) {
    case Kind::String:
      return read_string(member_as<Kind::String>(m), v);
    case Kind::OptString: {
      auto& out = member_as<Kind::OptString>(m);
      if (v.is_null()) {
        out.reset();
        return std::nullopt;
      }
      std::string s;
      if (auto failure = read_string(s, v)) return failure;
      out = std::move(s);
      return std::nullopt;
    }
    case Kind::Bool: {
      // The parse and its error text come from separate util calls. When no boolean can be read,
      // the error text is built from the original value.
      auto b = util::parse_flexible_bool(v);
      if (!b) return util::flexible_bool_error(v);
      member_as<Kind::Bool>(m) = *b;
      return std::nullopt;
    }
    case Kind::OptBool:
      // Numeric and optional-boolean kinds go through util's flexible readers. Their failure text
      // is passed up unchanged, and on failure the member keeps its default.
      return store(member_as<Kind::OptBool>(m), util::deserialize_optional_flexible_bool(v));
    case Kind::Usize:
      return store(member_as<Kind::Usize>(m), util::deserialize_flexible_usize(v));
    case Kind::OptUsize:
      return store(member_as<Kind::OptUsize>(m), util::deserialize_optional_flexible_usize(v));
    case Kind::U64:
      return store(member_as<Kind::U64>(m), util::deserialize_flexible_u64(v));
    case Kind::OptU64:
      return store(member_as<Kind::OptU64>(m), util::deserialize_optional_flexible_u64(v));
    case Kind::OptU16:
      return store(member_as<Kind::OptU16>(m), util::deserialize_optional_flexible_u16(v));
    case Kind::OptI32:
      return store(member_as<Kind::OptI32>(m), util::deserialize_optional_flexible_i32(v));
    case Kind::OptF64:
      return store(member_as<Kind::OptF64>(m), util::deserialize_optional_flexible_f64(v));
    case Kind::OptStringList:
      return read_string_list(member_as<Kind::OptStringList>(m), v);
    case Kind::Json:
      // Any value is stored as given, null included; only OptJson turns null into an empty
      // optional.
      member_as<Kind::Json>(m) = v;
      return std::nullopt;
    case Kind::OptJson: {
      auto& out = member_as<Kind::OptJson>(m);
      if (v.is_null()) out.reset();
      else out = v;
      return std::nullopt;
    }
    case Kind::BulkOperations:
      return read_bulk_operations(member_as<Kind::BulkOperations>(m), v);
  }
  // This line is reached only if kind holds a value outside the enumerators, because every case
  // above returns.
  return "unsupported field kind";
}

template <class T>
std::optional<Json> optional_view(const std::optional<T>& v) {
  // An empty optional yields nullopt, which record_to_json uses to leave that field out.
  if (!v) return std::nullopt;
  return Json(*v);
}

std::optional<Json> field_view(Kind kind, const void* m) {
  switch (kind) {
    case Kind::String:
      return Json(member_as<Kind::String>(m));
    case Kind::OptString:
      return optional_view(member_as<Kind::OptString>(m));
    case Kind::Bool:
      return Json(member_as<Kind::Bool>(m));
    case Kind::OptBool:
      return optional_view(member_as<Kind::OptBool>(m));
    case Kind::Usize:
      return Json(member_as<Kind::Usize>(m));
    case Kind::OptUsize:
      return optional_view(member_as<Kind::OptUsize>(m));
    case Kind::U64:
      return Json(member_as<Kind::U64>(m));
    case Kind::OptU64:
      return optional_view(member_as<Kind::OptU64>(m));
    case Kind::OptU16:
      return optional_view(member_as<Kind::OptU16>(m));
    case Kind::OptI32:
      return optional_view(member_as<Kind::OptI32>(m));
    case Kind::OptF64:
      return optional_view(member_as<Kind::OptF64>(m));
    case Kind::OptStringList:
      return optional_view(member_as<Kind::OptStringList>(m));
    case Kind::Json:
      // A Json field holding null is still returned and written as null. An empty OptJson converts
      // to nullopt and is left out.
      return member_as<Kind::Json>(m);
    case Kind::OptJson:
      return member_as<Kind::OptJson>(m);
    case Kind::BulkOperations: {
      Json list = Json::array();
      // Each operation is rendered through the template record_to_json with BulkOperation's own
      // spec, so nested records keep their field order and omissions.
      for (const auto& op : member_as<Kind::BulkOperations>(m)) list.push_back(record_to_json(op));
      return list;
    }
  }
  return std::nullopt;
}

// Linear search over the fields in declaration order; the first field whose name or alias equals
// key wins. index is written only on a match, and the alias is compared only when one is set.
const FieldSpec* find_field(const RecordSpec& spec, std::string_view key, std::size_t& index) {
  for (std::size_t i = 0; i < spec.fields.size(); ++i) {
    const FieldSpec& f = spec.fields[i];
    if (f.name == key || (f.alias != nullptr && key == f.alias)) {
      index = i;
      return &f;
    }
  }
  return nullptr;
}

std::string element_count(std::size_t n) {
  // Used in the length message: 1 gives "1 element", 3 gives "3 elements".
  return n == 1 ? "1 element" : fmt::format("{} elements", n);
}

}  // namespace

std::optional<std::string> bind_object(const RecordSpec& spec, void* record, const Json& object) {
  if (!object.is_object()) return util::invalid_type(object, fmt::format("struct {}", spec.name));
  // Presence is tracked per field index, so a member given under the name and again under the
  // alias hits the same slot and fails as a duplicate.
  std::vector<bool> bound(spec.fields.size(), false);
  for (const auto& [key, value] : object.items()) {
    std::size_t index = 0;
    const FieldSpec* field = find_field(spec, key, index);
    // Members that match no field are skipped without error.
    if (field == nullptr) continue;
    if (bound[index]) return fmt::format("duplicate field `{}`", field->name);
    bound[index] = true;
    // Fields bound before a failure keep their new values, so on failure the record is only partly
    // written.
    if (auto failure = read_field(field->kind, field->member(record), value)) return failure;
  }
  for (std::size_t i = 0; i < spec.fields.size(); ++i) {
    // Only the first missing required field in declaration order is reported, even when several
    // are missing.
    if (!bound[i] && spec.fields[i].required()) return fmt::format("missing field `{}`", spec.fields[i].name);
  }
  return std::nullopt;
}

std::optional<std::string> bind_sequence(const RecordSpec& spec, void* record, const Json& array) {
  const std::size_t n = spec.fields.size();
  // Fields are walked in declaration order, and array element i feeds field i.
  for (std::size_t i = 0; i < n; ++i) {
    const FieldSpec& field = spec.fields[i];
    // Example: with three fields and the array ["x"], where field 1 has no declared default, field
    // 0 reads and then field 1 fails with "invalid length 1, expected struct S with 3 elements".
    // If fields 1 and 2 both have defaults, the short array binds.
    if (i < array.size()) {
      if (auto failure = read_field(field.kind, field.member(record), array[i])) return failure;
    } else if (!field.default_value.present()) {
      // The array ended before a field that has no declared default (optional kinds included).
      return fmt::format("invalid length {}, expected struct {} with {}", i, spec.name, element_count(n));
    }
  }
  // The surplus check runs only after every field has read, so a bad value inside the expected
  // range is reported first. Four elements for three fields give "invalid length 4, expected fewer
  // elements in array".
  if (array.size() > n) return fmt::format("invalid length {}, expected fewer elements in array", array.size());
  return std::nullopt;
}

Json record_to_json(const RecordSpec& spec, const void* record) {
  Json out = Json::object();
  for (const auto& field : spec.fields) {
    // The accessor only computes an address; the record is not changed.
    auto view = field_view(field.kind, field.member(const_cast<void*>(record)));
    // A field whose view is nullopt (an empty optional) gets no member, so the object holds only
    // fields that have a value.
    if (view) out[std::string(field.name)] = std::move(*view);
  }
  return out;
}

}  // namespace domobridge::tools
