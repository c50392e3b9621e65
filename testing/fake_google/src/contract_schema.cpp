/*
 * Checks a recorded request's query parameters and JSON body against a discovery document,
 * producing Violations worded as Google's refusals. check_query looks for required query
 * parameters, then checks each given parameter's type. check_message runs a BodyChecker, which
 * walks body and schema together: check_message over an object's members, check_at for a member or
 * map value, check_item for the value itself, following $ref through the document's "schemas".
 * Api::newer_front_end switches between the two front ends' behaviour: proto names allowed or not,
 * unknown query parameters refused or not, and whether a bad timestamp gets a full refusal or "Bad
 * Request". The name, number and timestamp helpers at the top are also used by the mask and rule
 * checks.
 */
#include "contract_schema.hpp"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdint>
#include <cstdlib>

namespace vexa::fake::google_contract {

// Each uppercase letter becomes "_" plus its lowercase form: "textStyle" gives "text_style". A
// leading capital gives a leading underscore ("Person" gives "_person"), and text already in snake
// case comes back unchanged.
std::string snake_case(std::string_view name) {
  std::string out;
  for (char c : name) {
    if (std::isupper(static_cast<unsigned char>(c))) {
      out += '_';
      out += static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    } else {
      out += c;
    }
  }
  return out;
}

// Underscores are dropped and the next character is uppercased: "text_style" gives "textStyle". A
// trailing underscore vanishes, and "a__b" gives "aB".
std::string camel_case(std::string_view name) {
  std::string out;
  bool upper = false;
  for (char c : name) {
    if (c == '_') {
      upper = true;
    } else {
      out += upper ? static_cast<char>(std::toupper(static_cast<unsigned char>(c))) : c;
      upper = false;
    }
  }
  return out;
}

// Compact JSON text as it appears in messages. Invalid UTF-8 is replaced rather than making the
// dump throw.
std::string shown(const json& value) {
  return value.dump(-1, ' ', false, json::error_handler_t::replace);
}

bool digits(std::string_view text, std::size_t at, std::size_t n) {
  // A run that would reach past the end is false, so callers may test positions beyond a short
  // text. A zero-length run inside the text is true.
  if (at + n > text.size()) return false;
  return std::all_of(text.begin() + static_cast<std::ptrdiff_t>(at), text.begin() + static_cast<std::ptrdiff_t>(at + n),
                     [](char c) { return c >= '0' && c <= '9'; });
}

namespace {

// Does no checking of its own; callers must have checked the run with digits() first.
int number_at(std::string_view text, std::size_t at, std::size_t n) {
  int value = 0;
  for (std::size_t i = at; i < at + n; ++i) value = value * 10 + (text[i] - '0');
  return value;
}

int days_in_month(int year, int month) {
  static constexpr int kDays[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  const bool leap = (year % 4 == 0 && year % 100 != 0) || year % 400 == 0;
  // The Gregorian leap rule: years divisible by 4 are leap, but not centuries unless divisible by
  // 400. month must be 1..12, since it indexes kDays.
  return month == 2 && leap ? 29 : kDays[month - 1];
}

}  // namespace

bool starts_with_impossible_day(std::string_view t) {
  // Text that does not begin with a YYYY-MM-DD shape is not judged here and gives false, so only
  // impossible days are caught ("...-02-30", month "13"), not malformed text.
  if (!(digits(t, 0, 4) && t.size() >= 10 && t[4] == '-' && digits(t, 5, 2) && t[7] == '-' && digits(t, 8, 2))) {
    return false;
  }
  const int year = number_at(t, 0, 4);
  const int month = number_at(t, 5, 2);
  const int day = number_at(t, 8, 2);
  // The month range is tested before days_in_month is called, which keeps its table index in
  // bounds.
  return month < 1 || month > 12 || day < 1 || day > days_in_month(year, month);
}

bool is_rfc3339_timestamp(std::string_view t) {
  // Requires more than 19 characters, so a fraction or an offset must follow the seconds; this
  // also keeps index 19 readable below. Both "T" and "t" are accepted as the separator.
  if (!(digits(t, 0, 4) && t.size() > 19 && t[4] == '-' && digits(t, 5, 2) && t[7] == '-' && digits(t, 8, 2) &&
        (t[10] == 'T' || t[10] == 't') && digits(t, 11, 2) && t[13] == ':' && digits(t, 14, 2) && t[16] == ':' &&
        digits(t, 17, 2))) {
    return false;
  }
  // A leap second (":60") is RFC 3339's own.
  if (starts_with_impossible_day(t) || number_at(t, 11, 2) > 23 || number_at(t, 14, 2) > 59 || number_at(t, 17, 2) > 60) {
    return false;
  }
  // An optional fraction of any number of digits, but a "." must be followed by at least one.
  std::size_t i = 19;
  if (i < t.size() && t[i] == '.') {
    ++i;
    const std::size_t start = i;
    while (i < t.size() && t[i] >= '0' && t[i] <= '9') ++i;
    if (i == start) return false;
  }
  // What is left must be exactly "Z", "z" or "+hh:mm"/"-hh:mm" with hours up to 23 and minutes up
  // to 59. Trailing text or a missing offset fails.
  const std::string_view zone = t.substr(i);
  if (zone == "Z" || zone == "z") return true;
  return zone.size() == 6 && (zone[0] == '+' || zone[0] == '-') && digits(zone, 1, 2) && zone[3] == ':' &&
         digits(zone, 4, 2) && number_at(zone, 1, 2) <= 23 && number_at(zone, 4, 2) <= 59;
}

namespace {

std::string member_path(const std::string& parent, std::string_view name) {
  // The proto-style path used in field names and messages: "" plus "textStyle" gives "text_style",
  // and "a" plus "bC" gives "a.b_c".
  return parent.empty() ? snake_case(name) : parent + "." + snake_case(name);
}

bool is_integer_text(std::string_view text, bool allow_sign) {
  // A leading "-" is stripped only where a sign is allowed; "+" is never taken. A lone "-" leaves
  // nothing and fails.
  if (!text.empty() && text.front() == '-' && allow_sign) text.remove_prefix(1);
  return !text.empty() && std::all_of(text.begin(), text.end(), [](char c) { return c >= '0' && c <= '9'; });
}

bool is_number_text(std::string_view text) {
  // The three words are JSON's textual spellings of non-finite numbers.
  if (text == "NaN" || text == "Infinity" || text == "-Infinity") return true;
  if (text.empty()) return false;
  std::string copy(text);
  char* end = nullptr;
  std::strtod(copy.c_str(), &end);
  // strtod must consume the whole text. A leading space is refused separately, because strtod
  // would skip it.
  return end == copy.c_str() + copy.size() && !std::isspace(static_cast<unsigned char>(copy.front()));
}

// Whether `value` fits an integer field of this format: a JSON integer (or a number with no fraction)
// or a string of one, within the field's range.
bool fits_integer(const json& value, std::string_view format) {
  // Any other format, or none, gets the int32 range.
  const bool is_unsigned = format == "uint32" || format == "uint64";
  const bool is_64 = format == "int64" || format == "uint64";
  // long double holds both the int64 and the uint64 extremes for the range test below.
  long double n = 0;
  if (value.is_number_integer()) {
    n = value.is_number_unsigned() ? static_cast<long double>(value.get<std::uint64_t>())
                                   : static_cast<long double>(value.get<std::int64_t>());
  } else if (value.is_number_float()) {
    const double d = value.get<double>();
    // A float passes only if finite with no fraction: 3.0 fits, 3.5 and NaN do not.
    if (!std::isfinite(d) || std::trunc(d) != d) return false;
    n = d;
  } else if (value.is_string()) {
    const auto& text = value.get_ref<const std::string&>();
    if (!is_integer_text(text, !is_unsigned)) return false;
    // Over 21 characters is refused before conversion; 21 leaves room for "-" and 20 digits, as
    // many as uint64's maximum has.
    if (text.size() > 21) return false;
    n = std::strtold(text.c_str(), nullptr);
  } else {
    return false;
  }
  if (is_unsigned && n < 0) return false;
  const long double max = is_64 ? (is_unsigned ? 18446744073709551615.0L : 9223372036854775807.0L)
                                 : (is_unsigned ? 4294967295.0L : 2147483647.0L);
  const long double min = is_unsigned ? 0.0L : (is_64 ? -9223372036854775808.0L : -2147483648.0L);
  return n >= min && n <= max;
}

std::string type_word(const json& schema) {
  // The type named in an invalid-value message. An enum wins over its string type. Strings are
  // named by format, and a message schema by its "type.googleapis.com/" + id; any other schema is
  // named as a Struct.
  if (schema.contains("enum")) return "TYPE_ENUM";
  const std::string type = schema.value("type", "");
  const std::string format = schema.value("format", "");
  if (type == "string") {
    if (format == "int64") return "TYPE_INT64";
    if (format == "uint64") return "TYPE_UINT64";
    if (format == "byte") return "TYPE_BYTES";
    return "TYPE_STRING";
  }
  if (type == "integer") return format == "uint32" ? "TYPE_UINT32" : "TYPE_INT32";
  if (type == "number") return format == "float" ? "TYPE_FLOAT" : "TYPE_DOUBLE";
  if (type == "boolean") return "TYPE_BOOL";
  if (schema.contains("id")) return "type.googleapis.com/" + schema.value("id", "");
  return "type.googleapis.com/google.protobuf.Struct";
}

// "3.5s", "-2s": seconds with up to nine decimals, as a protobuf Duration's JSON text.
bool is_duration(std::string_view text) {
  // An optional "-", at least one whole digit, an optional "." with 1 to 9 digits, then "s":
  // "3.5s" and "-2s" pass, while ".5s", "3.s" and "3" fail.
  if (!text.empty() && text.front() == '-') text.remove_prefix(1);
  if (text.size() < 2 || text.back() != 's') return false;
  text.remove_suffix(1);
  const auto dot = text.find('.');
  const std::string_view whole = text.substr(0, dot);
  const std::string_view fraction = dot == std::string_view::npos ? std::string_view{} : text.substr(dot + 1);
  const auto all_digits = [](std::string_view d) {
    return std::all_of(d.begin(), d.end(), [](char c) { return c >= '0' && c <= '9'; });
  };
  return !whole.empty() && all_digits(whole) && (dot == std::string_view::npos || (!fraction.empty() && fraction.size() <= 9 && all_digits(fraction)));
}

std::string timestamp_refusal(const std::string& path, const json& value) {
  return "Invalid value at '" + path + "' (type.googleapis.com/google.protobuf.Timestamp), " + shown(value);
}

// Collects violations over one walk of a body. The public check_message builds a fresh instance
// per body and copies out violations() at the end.
class BodyChecker {
 public:
  explicit BodyChecker(const Api& api) : api_(api) {}

  void check_message(const json& value, const json& schema, const std::string& path) {
    // A non-object where a message is declared gets one invalid-value violation, named with the
    // schema's type.
    if (!value.is_object()) {
      invalid(value, schema, path);
      return;
    }
    // A schema without "properties" leaves properties null, so every member of the value is
    // reported as unknown.
    const json* properties = schema.contains("properties") ? &part(schema, "properties") : nullptr;
    for (const auto& [name, member] : value.items()) {
      const json* property = find_property(properties, name);
      // An unknown member is reported at its parent's path and skipped; the other members are
      // still checked.
      if (property == nullptr) {
        add(path, "Invalid JSON payload received. Unknown name \"" + name + "\"" +
                      (path.empty() ? std::string() : " at '" + path + "'") + ": Cannot find field.");
        continue;
      }
      check_value(member, *property, path, name);
    }
  }

  [[nodiscard]] const std::vector<Violation>& violations() const { return violations_; }

 private:
  const json* find_property(const json* properties, const std::string& name) const {
    if (properties == nullptr) return nullptr;
    if (auto it = properties->find(name); it != properties->end()) return &*it;
    // Only the newer front end takes proto names, and only names with an underscore are converted;
    // the exact name is always tried first.
    if (api_.newer_front_end && name.find('_') != std::string::npos) {
      if (auto it = properties->find(camel_case(name)); it != properties->end()) return &*it;
    }
    return nullptr;
  }

  const json& resolve(const json& schema) const {
    // Follows one level of $ref; a reference with no matching schema falls back to the declaring
    // schema itself.
    if (const auto ref = schema.find("$ref"); ref != schema.end()) {
      const auto& schemas = part(api_.document, "schemas");
      if (auto it = schemas.find(ref->get<std::string>()); it != schemas.end()) return *it;
    }
    return schema;
  }

  void add(const std::string& field, std::string description) {
    violations_.push_back({field, std::move(description)});
  }

  void invalid(const json& value, const json& schema, const std::string& path) {
    add(path, "Invalid value at '" + path + "' (" + type_word(schema) + "), " + shown(value));
  }

  // `name` is the member as sent, of the message at `parent`.
  void check_value(const json& value, const json& declared, const std::string& parent, const std::string& name) {
    // The newer front end converts a proto name to camel case first, so "text_style" and
    // "textStyle" both give the path "text_style". The older front end uses the name as sent.
    check_at(value, declared, member_path(parent, api_.newer_front_end ? camel_case(name) : name), parent, name);
  }

  // A member's value, or a map's value (`name` its key), at `path`.
  void check_at(const json& value, const json& declared, const std::string& path, const std::string& parent,
                const std::string& name) {
    // A null member is treated as not sent.
    if (value.is_null()) return;
    const json& schema = resolve(declared);
    const std::string type = schema.value("type", "");
    // A list for a field that is not repeated is reported at the parent with the member's name,
    // not at the member's own path, and its items are not checked.
    if (value.is_array() && type != "array" && type != "any") {
      add(parent, "Invalid JSON payload received. Unknown name \"" + name + "\"" +
                      (parent.empty() ? std::string() : " at '" + parent + "'") +
                      ": Proto field is not repeating, cannot start list.");
      return;
    }
    // check_item gets the declared schema, not the resolved one, and resolves it again itself.
    check_item(value, declared, path);
  }

  // One value that is not a list: a list's item, a map's value, or a member's value.
  void check_item(const json& value, const json& declared, const std::string& path) {
    if (value.is_null()) return;
    const json& schema = resolve(declared);
    const std::string type = schema.value("type", "");
    const std::string format = schema.value("format", "");
    if (type == "any") return;
    if (type == "array") {
      if (!value.is_array()) {
        // A non-list for a repeated field is named by its item type, e.g. TYPE_STRING for a list
        // of strings.
        invalid(value, resolve(part(schema, "items")), path);
        return;
      }
      for (std::size_t i = 0; i < value.size(); ++i) {
        // Items go straight to check_item, so a list nested in a list is accepted and checked in
        // turn.
        check_item(value[i], part(schema, "items"), path + "[" + std::to_string(i) + "]");
      }
      return;
    }
    if (type == "object") {
      if (schema.contains("properties")) {
        check_message(value, schema, path);
      } else if (!value.is_object()) {
        invalid(value, schema, path);
      } else if (const auto values = schema.find("additionalProperties"); values != schema.end()) {
        // Map values are checked as members named by their key, at "path[key]". An object schema
        // with neither properties nor additionalProperties accepts any object.
        for (const auto& [key, item] : value.items()) check_at(item, *values, path + "[" + key + "]", path, key);
      }
      return;
    }
    if (type == "string") {
      // 64-bit integers are declared as strings in discovery, but a JSON number within range is
      // taken as well.
      if (format == "int64" || format == "uint64") {
        if (!fits_integer(value, format)) invalid(value, schema, path);
        return;
      }
      if (const auto values = schema.find("enum"); values != schema.end()) {
        const bool named = value.is_string() &&
                           std::find(values->begin(), values->end(), value) != values->end();
        // An enum takes its value's name, or a non-negative integer below the number of values:
        // with three values, 0, 1 and 2 pass and 3 fails.
        const bool numbered = value.is_number_integer() && value.get<long long>() >= 0 &&
                              value.get<long long>() < static_cast<long long>(values->size());
        if (!named && !numbered) invalid(value, schema, path);
        return;
      }
      if (!value.is_string()) {
        invalid(value, schema, path);
      } else if (format == "google-datetime" && !is_rfc3339_timestamp(value.get_ref<const std::string&>())) {
        add(path, timestamp_refusal(path, value));
      } else if ((format == "date" || format == "date-time") &&
                 starts_with_impossible_day(value.get_ref<const std::string&>())) {
        // Only the day is judged here: Calendar takes a dateTime without an offset beside its timeZone.
        add(path, api_.newer_front_end ? timestamp_refusal(path, value) : std::string("Bad Request"));
      } else if (format == "google-duration" && !is_duration(value.get_ref<const std::string&>())) {
        // Durations are checked only for their text form, not for range.
        add(path, "Invalid value at '" + path + "' (type.googleapis.com/google.protobuf.Duration), " + shown(value));
      }
      return;
    }
    if (type == "integer") {
      // Integers use the declared format's range, or int32's when no format is given.
      if (!fits_integer(value, format)) invalid(value, schema, path);
      return;
    }
    if (type == "number") {
      // Any JSON number is accepted, and so is a string that reads as one, including "NaN" and
      // "Infinity".
      const bool ok = value.is_number() || (value.is_string() && is_number_text(value.get_ref<const std::string&>()));
      if (!ok) invalid(value, schema, path);
      return;
    }
    if (type == "boolean") {
      // Only JSON true and false pass; "true" as a string is refused.
      if (!value.is_boolean()) invalid(value, schema, path);
      return;
    }
    // A schema with no type of its own and no members: anything goes.
  }

  const Api& api_;
  std::vector<Violation> violations_;
};

const json* find_parameter(const Method& method, const std::string& name) {
  // The method's own parameters are searched first, then the API-wide parameters of the document.
  for (const json* owner : {method.definition, &method.api->document}) {
    const auto found = owner->find("parameters");
    if (found == owner->end() || !found->is_object()) continue;
    const json* parameters = &*found;
    if (auto it = parameters->find(name); it != parameters->end()) return &*it;
    if (method.api->newer_front_end && name.find('_') != std::string::npos) {
      if (auto it = parameters->find(camel_case(name)); it != parameters->end()) return &*it;
    }
  }
  return nullptr;
}

}  // namespace

// Runs in two passes: first every required query parameter must appear, then each given parameter
// is checked. Repeated parameters are checked once per occurrence.
void check_query(const Method& method, const RecordedRequest& request, std::vector<Violation>& out) {
  const auto pairs = request.query_pairs();
  for (const auto& [name, parameter] : part(*method.definition, "parameters").items()) {
    if (parameter.value("location", "") != "query" || !parameter.value("required", false)) continue;
    const bool given = std::any_of(pairs.begin(), pairs.end(), [&](const auto& pair) {
      // On the newer front end, a proto name such as "page_token" satisfies a required
      // "pageToken".
      return pair.first == name || (method.api->newer_front_end && camel_case(pair.first) == name);
    });
    if (!given) out.push_back({name, "Required parameter: " + name});
  }
  for (const auto& [name, value] : pairs) {
    const json* parameter = find_parameter(method, name);
    if (parameter == nullptr) {
      // An unknown query parameter is refused only by the newer front end; the older one ignores
      // it.
      if (method.api->newer_front_end) {
        out.push_back({name, "Invalid JSON payload received. Unknown name \"" + name +
                                 "\": Cannot bind query parameter. Field '" + name +
                                 "' could not be found in request message."});
      }
      continue;
    }
    // A parameter with no declared type is treated as a string.
    const std::string type = parameter->value("type", "string");
    const std::string format = parameter->value("format", "");
    bool ok = true;
    if (const auto values = parameter->find("enum"); values != parameter->end()) {
      // Enum values are compared as JSON strings, since a query value is always text.
      ok = std::find(values->begin(), values->end(), json(value)) != values->end();
    } else if (type == "integer" || format == "int64" || format == "uint64") {
      // An integer parameter without a format is held to the int32 range.
      ok = fits_integer(json(value), format.empty() ? "int32" : format);
    } else if (type == "boolean") {
      ok = value == "true" || value == "false" || value == "1" || value == "0";
    } else if (format == "date-time" || format == "google-datetime") {
      // "Must be an RFC3339 timestamp with mandatory time zone offset" (Calendar's timeMin and timeMax).
      if (!is_rfc3339_timestamp(value)) {
        // snake_case(camel_case(name)) gives one path for both spellings of the name. This check
        // ends the parameter's turn, so the generic refusal below is not added as well.
        out.push_back({name, method.api->newer_front_end ? timestamp_refusal(snake_case(camel_case(name)), json(value))
                                                         : std::string("Bad Request")});
      }
      continue;
    }
    if (!ok) {
      // Any other refused value is reported at its snake_case path, named with the parameter's
      // type word.
      const std::string field = snake_case(camel_case(name));
      out.push_back({field, "Invalid value at '" + field + "' (" + type_word(*parameter) + "), " + shown(json(value))});
    }
  }
}

void check_message(const Api& api, const json& body, const json& schema, const std::string& root,
                   std::vector<Violation>& out) {
  BodyChecker checker(api);
  // `root` is the path that prefixes every reported field; "" reports members under their bare
  // names.
  checker.check_message(body, schema, root);
  out.insert(out.end(), checker.violations().begin(), checker.violations().end());
}

}  // namespace vexa::fake::google_contract
