#include "vexa/fake/google/contract.hpp"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdint>
#include <fstream>
#include <limits>
#include <memory>
#include <set>
#include <sstream>
#include <stdexcept>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

#ifndef VEXA_GOOGLE_DISCOVERY_DIR
#error "VEXA_GOOGLE_DISCOVERY_DIR must name the folder of Google's discovery documents"
#endif

namespace vexa::fake {

namespace {

using nlohmann::json;

constexpr const char* kDocuments[] = {"calendar.v3", "chat.v1",   "customsearch.v1", "docs.v1",
                                      "drive.v3",    "forms.v1",  "gmail.v1",        "people.v1",
                                      "script.v1",   "sheets.v4", "slides.v1",       "tasks.v1"};

// ---------------------------------------------------------------------------------------------------
// The documents

// The member `key` of a document's object, or an empty object when it has none.
const json& part(const json& object, const char* key) {
  static const json none = json::object();
  if (!object.is_object()) return none;
  const auto it = object.find(key);
  return it == object.end() ? none : *it;
}

// One segment of a path template: a literal, or a variable between a literal prefix and suffix
// ("{documentId}:batchUpdate"). A "{+name}" variable spans one or more whole segments.
struct Segment {
  bool variable = false;
  bool spans = false;
  std::string prefix;  // the whole literal when not a variable
  std::string suffix;
};
using Template = std::vector<Segment>;

struct Api;

struct Method {
  const Api* api = nullptr;
  std::string id;  // "docs.documents.batchUpdate"
  std::string http_method;
  std::vector<Template> templates;
  const json* definition = nullptr;
};

struct Api {
  json document;
  // Google's newer API front end (the documents list the "$.xgafv" parameter): it refuses unknown query
  // parameters and takes a member's proto name (snake_case) as well as its JSON name.
  bool newer_front_end = false;
  std::vector<Method> methods;
};

struct Contract {
  std::vector<std::unique_ptr<Api>> apis;
  std::set<std::string, std::less<>> prefixes;  // first segments of every API path
};

std::vector<std::string_view> split_path(std::string_view path) {
  std::vector<std::string_view> out;
  if (!path.empty() && path.front() == '/') path.remove_prefix(1);
  while (true) {
    const auto slash = path.find('/');
    out.push_back(path.substr(0, slash));
    if (slash == std::string_view::npos) return out;
    path.remove_prefix(slash + 1);
  }
}

Template parse_template(std::string_view path) {
  Template out;
  for (std::string_view piece : split_path(path)) {
    Segment s;
    const auto open = piece.find('{');
    const auto close = piece.find('}');
    if (open == std::string_view::npos || close == std::string_view::npos || close < open) {
      s.prefix = std::string(piece);
    } else {
      s.variable = true;
      s.spans = piece.substr(open + 1, 1) == "+";
      s.prefix = std::string(piece.substr(0, open));
      s.suffix = std::string(piece.substr(close + 1));
    }
    out.push_back(std::move(s));
  }
  return out;
}

void add_methods(Api& api, const json& node, const std::string& service_path) {
  if (const auto methods = node.find("methods"); methods != node.end()) {
    for (const auto& [name, definition] : methods->items()) {
      Method m;
      m.api = &api;
      m.id = definition.value("id", name);
      m.http_method = definition.value("httpMethod", "GET");
      m.definition = &definition;
      // The flat path is the exact one: a "{+name}" of the path stands for a pattern ("spaces/*") that
      // only the flat path spells out. Where both have as many segments and the path ends in "{+name}",
      // the flat path's last variable spans segments (a "**" pattern).
      const std::string path = definition.value("path", "");
      const std::string flat = definition.value("flatPath", path);
      Template exact = parse_template("/" + service_path + flat);
      const Template loose = parse_template("/" + service_path + path);
      if (exact.size() == loose.size() && !loose.empty() && loose.back().spans) exact.back().spans = true;
      m.templates.push_back(std::move(exact));
      if (definition.value("supportsMediaUpload", false)) {
        for (const auto& [protocol, spec] : part(part(definition, "mediaUpload"), "protocols").items()) {
          std::string upload = spec.value("path", "");
          if (const auto at = upload.find(path); at != std::string::npos && !path.empty()) upload.replace(at, path.size(), flat);
          m.templates.push_back(parse_template(upload));
        }
      }
      api.methods.push_back(std::move(m));
    }
  }
  if (const auto resources = node.find("resources"); resources != node.end()) {
    for (const auto& [name, resource] : resources->items()) add_methods(api, resource, service_path);
  }
}

std::unique_ptr<Contract> load_contract() {
  auto contract = std::make_unique<Contract>();
  const std::string folder = google_discovery_folder();
  for (const char* name : kDocuments) {
    const std::string file = folder + "/" + name + ".json";
    std::ifstream in(file, std::ios::binary);
    if (!in) {
      throw std::runtime_error("fake Google: Google's discovery document " + file +
                               " cannot be read: run scripts/google-discovery (scripts/setup does)");
    }
    auto api = std::make_unique<Api>();
    try {
      api->document = json::parse(in);
    } catch (const json::exception& e) {
      throw std::runtime_error("fake Google: " + file + " is not JSON: " + e.what());
    }
    api->newer_front_end = part(api->document, "parameters").contains("$.xgafv");
    add_methods(*api, api->document, api->document.value("servicePath", ""));
    for (const Method& m : api->methods) {
      for (const Template& t : m.templates) {
        if (!t.empty() && !t.front().variable) contract->prefixes.insert(t.front().prefix);
      }
    }
    contract->apis.push_back(std::move(api));
  }
  return contract;
}

const Contract& contract() {
  static const std::unique_ptr<Contract> loaded = load_contract();
  return *loaded;
}

// ---------------------------------------------------------------------------------------------------
// Finding the method

// Matches `segments` from `si` against `t` from `ti`; `score` counts the literal characters matched, so
// that "files/generateIds" wins over "files/{fileId}".
bool match(const Template& t, std::size_t ti, const std::vector<std::string_view>& segments, std::size_t si,
           std::size_t& score) {
  if (ti == t.size()) return si == segments.size();
  if (si == segments.size()) return false;
  const Segment& s = t[ti];
  if (!s.variable) {
    if (segments[si] != s.prefix) return false;
    score += s.prefix.size() + 1;
    return match(t, ti + 1, segments, si + 1, score);
  }
  if (s.spans) {
    for (std::size_t end = si + 1; end <= segments.size(); ++end) {
      std::size_t inner = score;
      bool all_filled = true;
      for (std::size_t k = si; k < end; ++k) all_filled = all_filled && !segments[k].empty();
      if (all_filled && match(t, ti + 1, segments, end, inner)) {
        score = inner;
        return true;
      }
    }
    return false;
  }
  const std::string_view seg = segments[si];
  if (seg.size() <= s.prefix.size() + s.suffix.size() || !seg.starts_with(s.prefix) || !seg.ends_with(s.suffix)) {
    return false;
  }
  score += s.prefix.size() + s.suffix.size();
  return match(t, ti + 1, segments, si + 1, score);
}

const Method* find_method(const Contract& c, std::string_view http_method, std::string_view path) {
  const auto segments = split_path(path);
  const Method* best = nullptr;
  std::size_t best_score = 0;
  for (const auto& api : c.apis) {
    for (const Method& m : api->methods) {
      if (m.http_method != http_method) continue;
      for (const Template& t : m.templates) {
        std::size_t score = 0;
        if (match(t, 0, segments, 0, score) && (best == nullptr || score > best_score)) {
          best = &m;
          best_score = score;
        }
      }
    }
  }
  return best;
}

// ---------------------------------------------------------------------------------------------------
// Names and values as Google's errors write them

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

std::string shown(const json& value) {
  return value.dump(-1, ' ', false, json::error_handler_t::replace);
}

std::string member_path(const std::string& parent, std::string_view name) {
  return parent.empty() ? snake_case(name) : parent + "." + snake_case(name);
}

// A failed check: where, and Google's words for it.
struct Violation {
  std::string field;
  std::string description;
};

// ---------------------------------------------------------------------------------------------------
// Values

bool is_integer_text(std::string_view text, bool allow_sign) {
  if (!text.empty() && text.front() == '-' && allow_sign) text.remove_prefix(1);
  return !text.empty() && std::all_of(text.begin(), text.end(), [](char c) { return c >= '0' && c <= '9'; });
}

bool is_number_text(std::string_view text) {
  if (text == "NaN" || text == "Infinity" || text == "-Infinity") return true;
  if (text.empty()) return false;
  std::string copy(text);
  char* end = nullptr;
  std::strtod(copy.c_str(), &end);
  return end == copy.c_str() + copy.size() && !std::isspace(static_cast<unsigned char>(copy.front()));
}

// Whether `value` fits an integer field of this format: a JSON integer (or a number with no fraction)
// or a string of one, within the field's range.
bool fits_integer(const json& value, std::string_view format) {
  const bool is_unsigned = format == "uint32" || format == "uint64";
  const bool is_64 = format == "int64" || format == "uint64";
  long double n = 0;
  if (value.is_number_integer()) {
    n = value.is_number_unsigned() ? static_cast<long double>(value.get<std::uint64_t>())
                                   : static_cast<long double>(value.get<std::int64_t>());
  } else if (value.is_number_float()) {
    const double d = value.get<double>();
    if (!std::isfinite(d) || std::trunc(d) != d) return false;
    n = d;
  } else if (value.is_string()) {
    const auto& text = value.get_ref<const std::string&>();
    if (!is_integer_text(text, !is_unsigned)) return false;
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

bool is_rfc3339_timestamp(std::string_view t);

// "3.5s", "-2s": seconds with up to nine decimals, as a protobuf Duration's JSON text.
bool is_duration(std::string_view text) {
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

class BodyChecker {
 public:
  explicit BodyChecker(const Api& api) : api_(api) {}

  void check_message(const json& value, const json& schema, const std::string& path) {
    if (!value.is_object()) {
      invalid(value, schema, path);
      return;
    }
    const json* properties = schema.contains("properties") ? &part(schema, "properties") : nullptr;
    for (const auto& [name, member] : value.items()) {
      const json* property = find_property(properties, name);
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
    if (api_.newer_front_end && name.find('_') != std::string::npos) {
      if (auto it = properties->find(camel_case(name)); it != properties->end()) return &*it;
    }
    return nullptr;
  }

  const json& resolve(const json& schema) const {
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
    check_at(value, declared, member_path(parent, api_.newer_front_end ? camel_case(name) : name), parent, name);
  }

  // A member's value, or a map's value (`name` its key), at `path`.
  void check_at(const json& value, const json& declared, const std::string& path, const std::string& parent,
                const std::string& name) {
    if (value.is_null()) return;
    const json& schema = resolve(declared);
    const std::string type = schema.value("type", "");
    if (value.is_array() && type != "array" && type != "any") {
      add(parent, "Invalid JSON payload received. Unknown name \"" + name + "\"" +
                      (parent.empty() ? std::string() : " at '" + parent + "'") +
                      ": Proto field is not repeating, cannot start list.");
      return;
    }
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
        invalid(value, resolve(part(schema, "items")), path);
        return;
      }
      for (std::size_t i = 0; i < value.size(); ++i) {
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
        for (const auto& [key, item] : value.items()) check_at(item, *values, path + "[" + key + "]", path, key);
      }
      return;
    }
    if (type == "string") {
      if (format == "int64" || format == "uint64") {
        if (!fits_integer(value, format)) invalid(value, schema, path);
        return;
      }
      if (const auto values = schema.find("enum"); values != schema.end()) {
        const bool named = value.is_string() &&
                           std::find(values->begin(), values->end(), value) != values->end();
        const bool numbered = value.is_number_integer() && value.get<long long>() >= 0 &&
                              value.get<long long>() < static_cast<long long>(values->size());
        if (!named && !numbered) invalid(value, schema, path);
        return;
      }
      if (!value.is_string()) {
        invalid(value, schema, path);
      } else if (format == "google-datetime" && !is_rfc3339_timestamp(value.get_ref<const std::string&>())) {
        add(path, "Invalid value at '" + path + "' (type.googleapis.com/google.protobuf.Timestamp), " + shown(value));
      } else if (format == "google-duration" && !is_duration(value.get_ref<const std::string&>())) {
        add(path, "Invalid value at '" + path + "' (type.googleapis.com/google.protobuf.Duration), " + shown(value));
      }
      return;
    }
    if (type == "integer") {
      if (!fits_integer(value, format)) invalid(value, schema, path);
      return;
    }
    if (type == "number") {
      const bool ok = value.is_number() || (value.is_string() && is_number_text(value.get_ref<const std::string&>()));
      if (!ok) invalid(value, schema, path);
      return;
    }
    if (type == "boolean") {
      if (!value.is_boolean()) invalid(value, schema, path);
      return;
    }
    // A schema with no type of its own and no members: anything goes.
  }

  const Api& api_;
  std::vector<Violation> violations_;
};

// ---------------------------------------------------------------------------------------------------
// Rules that Google's descriptions state

// A member by its JSON name or its proto name.
const json* member(const json& object, std::string_view camel) {
  if (!object.is_object()) return nullptr;
  if (auto it = object.find(std::string(camel)); it != object.end() && !it->is_null()) return &*it;
  if (auto it = object.find(snake_case(camel)); it != object.end() && !it->is_null()) return &*it;
  return nullptr;
}

bool mask_names(const json* mask, std::string_view camel) {
  if (mask == nullptr || !mask->is_string()) return false;
  std::string_view text = mask->get_ref<const std::string&>();
  const std::string snake = snake_case(camel);
  while (!text.empty()) {
    const auto comma = text.find(',');
    std::string_view name = text.substr(0, comma);
    while (!name.empty() && name.front() == ' ') name.remove_prefix(1);
    while (!name.empty() && name.back() == ' ') name.remove_suffix(1);
    if (name == "*" || name == camel || name == snake) return true;
    if (comma == std::string_view::npos) break;
    text.remove_prefix(comma + 1);
  }
  return false;
}

void docs_batch_update_rules(const json& body, std::vector<Violation>& out) {
  const json* requests = member(body, "requests");
  if (requests == nullptr || !requests->is_array()) return;
  for (std::size_t i = 0; i < requests->size(); ++i) {
    const json& request = (*requests)[i];
    const std::string at = "requests[" + std::to_string(i) + "]";
    if (const json* update = member(request, "updateTextStyle")) {
      const json* style = member(*update, "textStyle");
      const json* weighted = style ? member(*style, "weightedFontFamily") : nullptr;
      const json* family = weighted ? member(*weighted, "fontFamily") : nullptr;
      if (weighted != nullptr && (family == nullptr || !family->is_string() || family->get<std::string>().empty())) {
        out.push_back({at + ".update_text_style.text_style.weighted_font_family",
                       "Invalid " + at + ".updateTextStyle: weighted_font_family#font_family must be set with a "
                       "non-empty value when weighted_font_family is set."});
      }
    }
    if (const json* update = member(request, "updateSectionStyle")) {
      const json* style = member(*update, "sectionStyle");
      const json* columns = style ? member(*style, "columnProperties") : nullptr;
      if (mask_names(member(*update, "fields"), "columnProperties") &&
          (columns == nullptr || !columns->is_array() || columns->empty())) {
        out.push_back({at + ".update_section_style.section_style.column_properties",
                       "Invalid " + at + ".updateSectionStyle: column_properties cannot be unset; setting a "
                       "concrete value is required."});
      }
    }
  }
}

bool has_offset(std::string_view date_time) {
  const auto t = date_time.find_first_of("Tt");
  if (t == std::string_view::npos) return false;
  return date_time.find_first_of("Zz+-", t) != std::string_view::npos;
}

void calendar_event_rules(const json& body, std::vector<Violation>& out) {
  const json* type = member(body, "eventType");
  const std::string event_type = type != nullptr && type->is_string() ? type->get<std::string>() : "";
  for (const char* side : {"start", "end"}) {
    const json* when = member(body, side);
    if (when == nullptr) continue;
    if (member(*when, "date") != nullptr && (event_type == "outOfOffice" || event_type == "focusTime")) {
      out.push_back({side, event_type == "outOfOffice" ? "An out of office event cannot be an all-day event."
                                                       : "A focus time event cannot be an all-day event."});
      return;
    }
    const json* date_time = member(*when, "dateTime");
    const json* zone = member(*when, "timeZone");
    const bool zoned = zone != nullptr && zone->is_string() && !zone->get<std::string>().empty();
    if (date_time != nullptr && date_time->is_string() && !has_offset(date_time->get<std::string>()) && !zoned) {
      out.push_back({side, std::string("Missing time zone definition for ") + side + " time."});
      return;
    }
  }
}

bool digits(std::string_view text, std::size_t at, std::size_t n) {
  if (at + n > text.size()) return false;
  return std::all_of(text.begin() + static_cast<std::ptrdiff_t>(at), text.begin() + static_cast<std::ptrdiff_t>(at + n),
                     [](char c) { return c >= '0' && c <= '9'; });
}

// "2024-05-01T00:00:00Z", "2024-05-01T09:30:00.000+02:00": a date, a time and an offset.
bool is_rfc3339_timestamp(std::string_view t) {
  if (!(digits(t, 0, 4) && t.size() > 19 && t[4] == '-' && digits(t, 5, 2) && t[7] == '-' && digits(t, 8, 2) &&
        (t[10] == 'T' || t[10] == 't') && digits(t, 11, 2) && t[13] == ':' && digits(t, 14, 2) && t[16] == ':' &&
        digits(t, 17, 2))) {
    return false;
  }
  std::size_t i = 19;
  if (i < t.size() && t[i] == '.') {
    ++i;
    const std::size_t start = i;
    while (i < t.size() && t[i] >= '0' && t[i] <= '9') ++i;
    if (i == start) return false;
  }
  const std::string_view zone = t.substr(i);
  if (zone == "Z" || zone == "z") return true;
  return zone.size() == 6 && (zone[0] == '+' || zone[0] == '-') && digits(zone, 1, 2) && zone[3] == ':' &&
         digits(zone, 4, 2);
}

void task_rules(const json& body, std::vector<Violation>& out) {
  const json* due = member(body, "due");
  if (due == nullptr) return;
  const std::string text = due->is_string() ? due->get<std::string>() : shown(*due);
  if (due->is_string() && is_rfc3339_timestamp(text)) return;
  // A date alone (or a cut time) is the start of a timestamp: too short; anything else is malformed.
  const bool short_date = due->is_string() && text.size() < 20 && text.size() >= 10 && digits(text, 0, 4) &&
                          text[4] == '-' && digits(text, 5, 2) && text[7] == '-' && digits(text, 8, 2);
  out.push_back({"due", "Invalid value for: Invalid format: \"" + text + "\"" +
                            (short_date ? " is too short" : " is malformed")});
}

void stated_rules(const Method& method, const json& body, std::vector<Violation>& out) {
  if (method.id == "docs.documents.batchUpdate") {
    docs_batch_update_rules(body, out);
  } else if (method.id == "calendar.events.insert" || method.id == "calendar.events.update" ||
             method.id == "calendar.events.patch" || method.id == "calendar.events.import") {
    calendar_event_rules(body, out);
  } else if (method.id == "tasks.tasks.insert" || method.id == "tasks.tasks.update" ||
             method.id == "tasks.tasks.patch") {
    task_rules(body, out);
  }
}

// ---------------------------------------------------------------------------------------------------
// Query parameters

const json* find_parameter(const Method& method, const std::string& name) {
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

void check_query(const Method& method, const RecordedRequest& request, std::vector<Violation>& out) {
  const auto pairs = request.query_pairs();
  for (const auto& [name, parameter] : part(*method.definition, "parameters").items()) {
    if (parameter.value("location", "") != "query" || !parameter.value("required", false)) continue;
    const bool given = std::any_of(pairs.begin(), pairs.end(), [&](const auto& pair) {
      return pair.first == name || (method.api->newer_front_end && camel_case(pair.first) == name);
    });
    if (!given) out.push_back({name, "Required parameter: " + name});
  }
  for (const auto& [name, value] : pairs) {
    const json* parameter = find_parameter(method, name);
    if (parameter == nullptr) {
      if (method.api->newer_front_end) {
        out.push_back({name, "Invalid JSON payload received. Unknown name \"" + name +
                                 "\": Cannot bind query parameter. Field '" + name +
                                 "' could not be found in request message."});
      }
      continue;
    }
    const std::string type = parameter->value("type", "string");
    const std::string format = parameter->value("format", "");
    bool ok = true;
    if (const auto values = parameter->find("enum"); values != parameter->end()) {
      ok = std::find(values->begin(), values->end(), json(value)) != values->end();
    } else if (type == "integer" || format == "int64" || format == "uint64") {
      ok = fits_integer(json(value), format.empty() ? "int32" : format);
    } else if (type == "boolean") {
      ok = value == "true" || value == "false" || value == "1" || value == "0";
    } else if (format == "date-time" || format == "google-datetime") {
      // "Must be an RFC3339 timestamp with mandatory time zone offset" (Calendar's timeMin and timeMax).
      if (!is_rfc3339_timestamp(value)) {
        out.push_back({name, method.api->newer_front_end
                                 ? "Invalid value at '" + snake_case(camel_case(name)) +
                                       "' (type.googleapis.com/google.protobuf.Timestamp), " + shown(json(value))
                                 : std::string("Bad Request")});
      }
      continue;
    }
    if (!ok) {
      const std::string field = snake_case(camel_case(name));
      out.push_back({field, "Invalid value at '" + field + "' (" + type_word(*parameter) + "), " + shown(json(value))});
    }
  }
}

// ---------------------------------------------------------------------------------------------------
// The body

std::string lower(std::string_view text) {
  std::string out(text);
  std::transform(out.begin(), out.end(), out.begin(), [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
  return out;
}

// The JSON part of a multipart/related upload (its first part, when that part is JSON), or nothing.
std::optional<std::string> multipart_json(const RecordedRequest& request, const std::string& content_type) {
  const auto b = content_type.find("boundary=");
  if (b == std::string::npos) return std::nullopt;
  std::string boundary = content_type.substr(b + 9);
  if (const auto semi = boundary.find(';'); semi != std::string::npos) boundary.resize(semi);
  if (boundary.size() >= 2 && boundary.front() == '"' && boundary.back() == '"') boundary = boundary.substr(1, boundary.size() - 2);
  const std::string delimiter = "--" + boundary;
  const auto start = request.body.find(delimiter);
  if (start == std::string::npos) return std::nullopt;
  const auto head_end = request.body.find("\r\n\r\n", start);
  if (head_end == std::string::npos) return std::nullopt;
  const std::string head = lower(std::string_view(request.body).substr(start, head_end - start));
  if (head.find("content-type: application/json") == std::string::npos) return std::nullopt;
  const auto content = head_end + 4;
  const auto end = request.body.find("\r\n" + delimiter, content);
  if (end == std::string::npos) return std::nullopt;
  return request.body.substr(content, end - content);
}

// The JSON text of the request message, or nothing when the body is media or there is none.
std::optional<std::string> json_body(const RecordedRequest& request) {
  if (request.body.empty()) return std::nullopt;
  const std::string content_type = lower(request.header("Content-Type"));
  if (content_type.starts_with("multipart/")) return multipart_json(request, request.header("Content-Type"));
  if (request.path.starts_with("/upload/")) {
    // A simple media upload carries the file itself.
    if (!content_type.starts_with("application/json")) return std::nullopt;
  }
  return request.body;
}

void check_body(const Method& method, const RecordedRequest& request, std::vector<Violation>& out) {
  const json& definition = *method.definition;
  if (!definition.contains("request")) return;
  const auto text = json_body(request);
  if (!text) return;
  json body;
  try {
    body = json::parse(*text);
  } catch (const json::exception&) {
    out.push_back({"", "Invalid JSON payload received. Unexpected token."});
    return;
  }
  if (!body.is_object()) {
    out.push_back({"", "Invalid JSON payload received. Unknown name \"\": Root element must be a message."});
    return;
  }
  const auto& schemas = part(method.api->document, "schemas");
  const auto ref = part(definition, "request").value("$ref", "");
  const auto schema = schemas.find(ref);
  if (schema == schemas.end()) return;
  BodyChecker checker(*method.api);
  // Calendar's older front end holds the body as the request's member "resource", and says so.
  checker.check_message(body, *schema, method.api->newer_front_end ? "" : "resource");
  out.insert(out.end(), checker.violations().begin(), checker.violations().end());
  if (out.empty()) stated_rules(method, body, out);
}

// ---------------------------------------------------------------------------------------------------
// Answers

Reply refusal(const Method& method, const std::vector<Violation>& violations) {
  std::string message;
  json field_violations = json::array();
  for (const Violation& v : violations) {
    if (!message.empty()) message += "\n";
    message += v.description;
    field_violations.push_back({{"field", v.field}, {"description", v.description}});
  }
  json error = {{"code", 400}, {"message", message}, {"status", "INVALID_ARGUMENT"}};
  if (method.api->newer_front_end) {
    error["details"] = json::array(
        {{{"@type", "type.googleapis.com/google.rpc.BadRequest"}, {"fieldViolations", field_violations}}});
  } else {
    // Calendar's older front end lists its errors this way.
    error["errors"] = json::array({{{"domain", "global"}, {"reason", "invalid"}, {"message", message}}});
  }
  return Reply::json(400, json{{"error", error}}.dump());
}

Reply not_found(const RecordedRequest& request) {
  const json error = {{"code", 404},
                      {"message", "Method not found: no method of Google's discovery documents is " + request.method +
                                      " " + request.path},
                      {"status", "NOT_FOUND"}};
  return Reply::json(404, json{{"error", error}}.dump());
}

}  // namespace

std::string google_discovery_folder() { return VEXA_GOOGLE_DISCOVERY_DIR; }

std::optional<Reply> google_contract_refusal(const RecordedRequest& request) {
  const Contract& c = contract();
  const auto segments = split_path(request.path);
  if (segments.empty() || !c.prefixes.contains(segments.front())) return std::nullopt;
  const Method* method = find_method(c, request.method, request.path);
  if (method == nullptr) return not_found(request);
  std::vector<Violation> violations;
  check_query(*method, request, violations);
  check_body(*method, request, violations);
  if (violations.empty()) return std::nullopt;
  return refusal(*method, violations);
}

}  // namespace vexa::fake
