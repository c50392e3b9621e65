/*
 * Turns Home Assistant's service listing into a filtered, paged answer for ha_list_services.
 * list_services fetches the listing through the REST client and passes it to list_services_data.
 * That function walks each domain's services, keeps those that pass the domain and text filters,
 * and builds one object per service with service_object, which calls field_object for each field
 * when the detail level is "full". field_type_summary and select_summary reduce a field's selector
 * to a short type text, and service_display_name turns a service name into capitalized words.
 * Paging happens only after every match is gathered, so "total" counts all matches, not just the
 * page.
 */
#include "tools/search/services.hpp"

#include <algorithm>
#include <limits>
#include <vector>

#include <nlohmann/json.hpp>
#include <unicode/locid.h>
#include <unicode/unistr.h>
#include <unicode/utf8.h>

#include "client/rest.hpp"
#include "error.hpp"
#include "tools/bodies.hpp"
#include "tools/search/search.hpp"
#include "util/fuzzy_search.hpp"
#include "util/json_members.hpp"
#include "vexa/json_text.hpp"

namespace domobridge::tools::services {

using nlohmann::ordered_json;

namespace {

using util::member;

// A missing member or a non-string value yields "", so descriptions in the answer are always
// strings.
std::string text_or_empty(const ordered_json* value) {
  return (value && value->is_string()) ? value->get<std::string>() : std::string();
}

// The first character upper-cased with the full mapping (one character may become several).
std::string upper_first(std::string_view word) {
  // Callers pass only non-empty words (service_display_name skips empty pieces), which U8_NEXT
  // needs because it reads the first byte. Starting from 0, it leaves `end` at the byte length of
  // the first character.
  const auto* s = reinterpret_cast<const std::uint8_t*>(word.data());
  std::int32_t end = 0;
  UChar32 c = 0;
  U8_NEXT(s, end, static_cast<std::int32_t>(word.size()), c);
  icu::UnicodeString first = icu::UnicodeString::fromUTF8(icu::StringPiece(word.data(), end));
  // The root locale keeps the mapping free of language-specific rules, and the full mapping may
  // lengthen the text: "ßtest" becomes "SStest".
  first.toUpper(icu::Locale::getRoot());
  std::string out;
  first.toUTF8String(out);
  // The rest of the word is appended byte for byte, so "turn" becomes "T" followed by "urn".
  out.append(word.substr(static_cast<std::size_t>(end)));
  return out;
}

// "select (auto, heat)" when the options are a short list that yields at least one label.
std::string select_summary(const ordered_json& select) {
  const ordered_json* options = member(select, "options");
  // A missing or non-array options member, or six or more options, gives plain "select".
  if (!options || !options->is_array() || options->size() >= 6) return "select";
  std::vector<std::string> labels;
  // An option may be a bare string or an object, and in an object "label" wins over "value". An
  // option with neither is skipped. For example, [{"label":"Auto","value":"auto"},"heat"] gives
  // "select (Auto, heat)".
  for (const auto& option : *options) {
    if (option.is_string()) {
      labels.push_back(option.get<std::string>());
    } else if (const auto* label = member(option, "label"); label && label->is_string()) {
      labels.push_back(label->get<std::string>());
    } else if (const auto* value = member(option, "value"); value && value->is_string()) {
      labels.push_back(value->get<std::string>());
    }
  }
  if (labels.empty()) return "select";
  std::string out = "select (";
  for (std::size_t i = 0; i < labels.size(); ++i) {
    if (i) out += ", ";
    out += labels[i];
  }
  return out + ")";
}

ordered_json field_object(const std::string& field_name, const ordered_json& definition) {
  ordered_json field = ordered_json::object();
  std::string display = field_name;
  // Only the shown name changes ("hvac_mode" becomes "hvac mode"); the fields object stays keyed
  // by the raw name.
  std::replace(display.begin(), display.end(), '_', ' ');
  field["name"] = display;
  field["description"] = text_or_empty(member(definition, "description"));
  const ordered_json* required = member(definition, "required");
  // Any value other than a JSON boolean counts as not required.
  field["required"] = required && required->is_boolean() ? required->get<bool>() : false;
  const ordered_json* selector = member(definition, "selector");
  field["type"] = field_type_summary(selector);
  // The whole selector is kept beside its short type text, and default and example are copied
  // whenever they are present.
  if (selector && !selector->is_null()) field["selector"] = *selector;
  if (const auto* v = member(definition, "default")) field["default"] = *v;
  if (const auto* v = member(definition, "example")) field["example"] = *v;
  return field;
}

ordered_json service_object(const std::string& domain, const std::string& service, const std::string& display_name,
                            const std::string& description, const ordered_json& definition, bool full) {
  ordered_json out = ordered_json::object();
  out["name"] = display_name;
  out["description"] = description;
  out["domain"] = domain;
  out["service"] = service;
  // The fields object appears only at the "full" detail level, while target is copied at either
  // level.
  if (full) {
    ordered_json fields = ordered_json::object();
    const ordered_json* defined = member(definition, "fields");
    if (defined && defined->is_object()) {
      for (const auto& [name, field_definition] : defined->items()) fields[name] = field_object(name, field_definition);
    }
    out["fields"] = std::move(fields);
  }
  if (const auto* target = member(definition, "target")) out["target"] = *target;
  return out;
}

std::uint64_t saturating_add(std::uint64_t a, std::uint64_t b) {
  // The sum is capped at the largest value instead of wrapping. With offset 10 and a limit of the
  // largest value, end then falls back to total.
  return a > std::numeric_limits<std::uint64_t>::max() - b ? std::numeric_limits<std::uint64_t>::max() : a + b;
}

}  // namespace

std::string service_display_name(std::string_view service) {
  std::string out;
  std::size_t start = 0;
  // Using `<=` lets the piece after the last separator be handled. For "turn_on" the pieces are
  // "turn" (bytes 0–4) and "on" (5–7), and start then becomes 8 and the loop ends, giving "Turn
  // On". Doubled separators produce empty pieces that are skipped, so "a__b" gives "A B".
  while (start <= service.size()) {
    std::size_t end = service.find_first_of("_ ", start);
    if (end == std::string_view::npos) end = service.size();
    if (end > start) {
      if (!out.empty()) out += ' ';
      out += upper_first(service.substr(start, end - start));
    }
    start = end + 1;
  }
  return out;
}

std::string field_type_summary(const ordered_json* selector) {
  if (!selector || !selector->is_object()) return "any";
  // The keys are checked in a fixed order (number, select, entity, then the plain kinds), and the
  // first one present decides. The bounds are printed as JSON text, so {"min":0,"max":255} gives
  // "number (0-255)", and a single bound gives plain "number".
  if (const auto* number = member(*selector, "number")) {
    const ordered_json* min = member(*number, "min");
    const ordered_json* max = member(*number, "max");
    if (min && max) return "number (" + vexa::json::dump(*min) + "-" + vexa::json::dump(*max) + ")";
    return "number";
  }
  if (const auto* select = member(*selector, "select")) return select_summary(*select);
  if (const auto* entity = member(*selector, "entity")) {
    const ordered_json* domain = member(*entity, "domain");
    if (domain && domain->is_string()) return "entity (" + domain->get<std::string>() + ")";
    return "entity";
  }
  // A plain kind is reported by its own key name; any other selector gives "any".
  static constexpr const char* kPlainKinds[] = {"boolean",  "text",       "target", "time",
                                                "date",     "datetime",   "color_temp", "color_temp_kelvin",
                                                "color_rgb", "object",     "template",   "area",
                                                "device",   "duration"};
  for (const char* kind : kPlainKinds) {
    if (selector->contains(kind)) return kind;
  }
  return "any";
}

ordered_json list_services_data(const ordered_json& listing, const params::ListServicesParams& params) {
  // Both the query and each haystack are lower-cased, so matching ignores case.
  const std::string query = params.query ? util::to_lower(*params.query) : std::string();
  const bool full = params.detail_level == "full";
  std::vector<std::string> domains;
  ordered_json matched = ordered_json::object();  // full name -> service object, in listing order

  if (listing.is_array()) {
    for (const auto& element : listing) {
      const ordered_json* domain_value = member(element, "domain");
      // An element without a string domain is skipped entirely and does not appear in "domains"
      // either.
      if (!domain_value || !domain_value->is_string()) continue;
      const std::string& domain = domain_value->get_ref<const std::string&>();
      if (params.domain && domain != *params.domain) continue;
      // "domains" lists every domain that passes the domain filter, even one with no service
      // matching the query. A domain that repeats is listed once.
      if (std::find(domains.begin(), domains.end(), domain) == domains.end()) domains.push_back(domain);
      const ordered_json* services = member(element, "services");
      if (!services || !services->is_object()) continue;
      for (const auto& [service, definition] : services->items()) {
        const std::string full_name = domain + "." + service;
        const std::string display_name = service_display_name(service);
        const std::string description = text_or_empty(member(definition, "description"));
        if (params.query) {
          // For example, "light.turn_on Turn On" followed by the description, searched as a plain
          // substring.
          const std::string haystack = util::to_lower(full_name + " " + display_name + " " + description);
          if (haystack.find(query) == std::string::npos) continue;
        }
        // The map is keyed by full name, so a repeated domain.service takes the later object but
        // keeps the position where it first appeared.
        matched[full_name] = service_object(domain, service, display_name, description, definition, full);
      }
    }
  }
  std::sort(domains.begin(), domains.end());

  const std::uint64_t total = matched.size();
  const std::uint64_t offset = params.offset;
  // With total 25, offset 20 and limit 10, end is 25 and the page holds indices 20–24. That gives
  // returned 5 and has_more false. An offset past total gives an empty page.
  const std::uint64_t end = std::min<std::uint64_t>(saturating_add(offset, params.limit), total);
  ordered_json page = ordered_json::object();
  std::uint64_t index = 0;
  for (auto& [name, service] : matched.items()) {
    if (index >= offset && index < end) page[name] = std::move(service);
    ++index;
  }
  const std::uint64_t returned = page.size();

  ordered_json data = ordered_json::object();
  data["domains"] = domains;
  data["services"] = std::move(page);
  data["total"] = total;
  data["offset"] = offset;
  data["limit"] = params.limit;
  data["returned"] = returned;
  data["has_more"] = saturating_add(offset, returned) < total;
  data["detail_level"] = params.detail_level;
  data["filters_applied"] = {{"domain", params.domain ? ordered_json(*params.domain) : ordered_json(nullptr)},
                             {"query", params.query ? ordered_json(*params.query) : ordered_json(nullptr)}};
  return data;
}

vexa::Result<ordered_json> list_services(const RestClient& rest, const params::ListServicesParams& params) {
  auto listing = rest.get_services();
  // Only a failed request fails; a listing of the wrong shape yields empty data.
  if (!listing) return std::unexpected(listing.error());
  return success_response(list_services_data(*listing, params));
}

}  // namespace domobridge::tools::services

namespace domobridge::tools {

BodyResult run_ha_list_services(const ToolHandles& h, params::ListServicesParams&& p) {
  return services::list_services(h.rest, p);
}

}  // namespace domobridge::tools
