/*
 * Turns a tool call's config object into the body that Home Assistant's helper storage takes for
 * each helper type, and refuses invalid combinations. build_helper_payload makes the create body
 * from name and icon plus type-specific members that are copied or checked. apply_update_fields
 * changes a built payload by rules that differ from the create ones: integers are truncated,
 * booleans are read from integers, and options and number bounds are filled in from the stored
 * item. update_settings then lays the payload over the stored item, taking only the keys the call
 * set. Schedule days are normalised separately, giving "HH:MM" times their seconds.
 */
#include "tools/config/helper_payload.hpp"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <limits>

#include "error.hpp"
#include "util/json_equal.hpp"
#include "util/json_members.hpp"
#include "util/numbers.hpp"
#include "vexa/json_text.hpp"

namespace domobridge::tools::helpers {
namespace {

using util::member;

constexpr std::array<const char*, 7> kDays = {"monday", "tuesday", "wednesday", "thursday",
                                              "friday", "saturday", "sunday"};

// A non-object config, null included, is read as {}, so every member lookup misses; the static
// empty object lives as long as the program.
const Json& as_object(const Json& config) {
  static const Json empty = Json::object();
  return config.is_object() ? config : empty;
}

// Copies config's member of this name into the payload, when config has it.
void copy_member(Json& payload, const Json& config, const char* name) {
  if (const Json* v = member(config, name)) payload[name] = *v;
}

// Only ASCII letters are lowered and other bytes are kept, so the result does not depend on the
// locale.
std::string ascii_lower(std::string_view text) {
  std::string out(text);
  for (char& c : out)
    if (c >= 'A' && c <= 'Z') c = char(c - 'A' + 'a');
  return out;
}

// "Yes" or "ON" read as true; "0", "off" and "" read as false.
bool text_is_true(const std::string& text) {
  const std::string lower = ascii_lower(text);
  return lower == "true" || lower == "1" || lower == "on" || lower == "yes";
}

// input_boolean `initial` on a create: a boolean as it is, a text by its words, anything else false.
bool create_flag(const Json& value) {
  if (value.is_boolean()) return value.get<bool>();
  if (value.is_string()) return text_is_true(value.get_ref<const std::string&>());
  // A number, even 1, is false here; only update_flag reads integers.
  return false;
}

// On an update integers count too: any integer but 0 is true; floats and integers beyond the signed
// 64-bit range are false.
bool update_flag(const Json& value) {
  // An unsigned value above the signed maximum, such as 2^63, is false even though it is nonzero.
  if (value.is_number_unsigned())
    return value.get<std::uint64_t>() <= std::uint64_t(std::numeric_limits<std::int64_t>::max()) &&
           value.get<std::uint64_t>() != 0;
  if (value.is_number_integer()) return value.get<std::int64_t>() != 0;
  return create_flag(value);
}

// A JSON number as an integer truncated toward zero, saturating at the signed 64-bit limits; written
// as a non-negative or negative integer by its sign.
Json truncated(const Json& number) {
  constexpr std::int64_t kMax = std::numeric_limits<std::int64_t>::max();
  constexpr std::int64_t kMin = std::numeric_limits<std::int64_t>::min();
  std::int64_t value = 0;
  if (number.is_number_unsigned()) {
    const std::uint64_t u = number.get<std::uint64_t>();
    value = u > std::uint64_t(kMax) ? kMax : std::int64_t(u);
  } else if (number.is_number_integer()) {
    value = number.get<std::int64_t>();
  } else {
    // Floats are truncated, then clamped: 3.9 gives 3, -2.7 gives -2, 1e30 gives the signed
    // maximum and NaN gives 0. The bounds are compared with 2^63 as a double because the signed
    // maximum has no exact double form.
    const double d = std::trunc(number.get<double>());
    if (std::isnan(d)) value = 0;
    else if (d >= 9223372036854775808.0) value = kMax;
    else if (d <= -9223372036854775808.0) value = kMin;
    else value = std::int64_t(d);
  }
  // -0.5 truncates to 0 and is written as an unsigned 0.
  return value >= 0 ? Json(std::uint64_t(value)) : Json(value);
}

// Sets payload[name] to the truncated value of `source` when that is a number.
void set_truncated(Json& payload, const char* name, const Json* source) {
  if (source && source->is_number()) payload[name] = truncated(*source);
}

// Only a JSON boolean counts; the text "true" or the number 1 give nullopt, as if the member were
// absent.
std::optional<bool> flag_member(const Json& config, const char* name) {
  const Json* v = member(config, name);
  if (v && v->is_boolean()) return v->get<bool>();
  return std::nullopt;
}

Json invalid(std::string_view message, std::string suggestion, const Json& details = Json::object()) {
  return error_response(ToolErrorCode::VALIDATION_INVALID_PARAMETER, message, {std::move(suggestion)}, details);
}

std::optional<Json> check_number_bounds(const Json& config) {
  const Json* min = member(config, "min");
  const Json* max = member(config, "max");
  // The check runs only when both bounds are numbers; equal bounds pass, while min 10 with max 5
  // is refused with the suggestion to swap them.
  if (!min || !max || !min->is_number() || !max->is_number()) return std::nullopt;
  const double low = min->get<double>();
  const double high = max->get<double>();
  if (!(low > high)) return std::nullopt;
  Json details = Json::object();
  details["min"] = low;
  details["max"] = high;
  return invalid("Minimum value (" + util::plain_decimal(low) + ") cannot be greater than maximum value (" +
                     util::plain_decimal(high) + ")",
                 "Swap the min and max values", details);
}

std::optional<Json> add_select_members(Json& payload, const Json& config, bool create) {
  const Json* options = member(config, "options");
  // An empty options array gets its own message; a non-array, or no options at all on a create,
  // gets the "requires options field" message, while an update without options passes.
  if (options && options->is_array() && options->empty())
    return invalid("input_select requires non-empty options list", "Provide at least one option");
  if ((options && !options->is_array()) || (!options && create))
    return invalid("input_select requires options field", "Provide an 'options' array with at least one item");
  if (options) payload["options"] = *options;
  const Json* initial = member(config, "initial");
  // initial is kept only when it equals one of the options; otherwise it is dropped without an
  // error.
  if (initial && options && util::json_contains(*options, *initial)) payload["initial"] = *initial;
  return std::nullopt;
}

std::optional<Json> add_datetime_members(Json& payload, const Json& config, std::string_view helper_type) {
  const std::optional<bool> date = flag_member(config, "has_date");
  const std::optional<bool> time = flag_member(config, "has_time");
  // Refused only when both flags are given and both are false.
  if (date && time && !*date && !*time) {
    Json details = Json::object();
    details["helper_type"] = helper_type;
    return invalid("At least one of has_date or has_time must be True for input_datetime",
                   "Set has_date=true, has_time=true, or both", details);
  }
  // One flag given: the other is its opposite, so that a helper always keeps a date or a time.
  payload["has_date"] = date ? *date : time ? !*time : true;
  // has_date false alone gives has_date false and has_time true; with neither flag given, both are
  // true.
  payload["has_time"] = time ? *time : date ? !*date : true;
  copy_member(payload, config, "initial");
  return std::nullopt;
}

}  // namespace

std::expected<Json, Json> build_helper_payload(std::string_view helper_type, std::string_view name,
                                               const std::optional<std::string>& icon,
                                               const std::optional<std::string>& entity_id, const Json& config_value) {
  const Json& config = as_object(config_value);
  Json payload = Json::object();
  payload["name"] = name;
  // tag and person payloads never get an icon.
  if (icon && helper_type != "tag" && helper_type != "person") payload["icon"] = *icon;

  auto copy = [&](std::initializer_list<const char*> names) {
    for (const char* n : names) copy_member(payload, config, n);
  };
  std::optional<Json> refused;
  if (helper_type == "input_boolean") {
    if (const Json* initial = member(config, "initial")) payload["initial"] = create_flag(*initial);
  } else if (helper_type == "input_button") {
    // input_button copies every config member as it is, so a config "name" or "icon" replaces the
    // one set above.
    for (const auto& [key, value] : config.items()) payload[key] = value;
  } else if (helper_type == "input_select") {
    refused = add_select_members(payload, config, !entity_id);
  } else if (helper_type == "input_number") {
    // The members are copied even when the bounds are refused; the refusal is returned only after
    // the type chain.
    refused = check_number_bounds(config);
    copy({"min", "max", "step", "unit_of_measurement", "mode"});
  } else if (helper_type == "input_text") {
    // `pattern` on a create too: a text helper is created with the pattern it was asked for.
    copy({"min", "max", "mode", "initial", "pattern"});
  } else if (helper_type == "input_datetime") {
    refused = add_datetime_members(payload, config, helper_type);
  } else if (helper_type == "counter") {
    copy({"initial", "minimum", "maximum", "step"});
    const Json* min_value = member(config, "min_value");
    const Json* max_value = member(config, "max_value");
    // For counter, min_value and max_value are used only when minimum or maximum is absent.
    if (min_value && !payload.contains("minimum")) payload["minimum"] = *min_value;
    if (max_value && !payload.contains("maximum")) payload["maximum"] = *max_value;
    copy({"restore"});
  } else if (helper_type == "timer") {
    copy({"duration", "restore"});
  } else if (helper_type == "schedule") {
    // For schedule, only the seven day keys are taken, normalised, and every other config member
    // is dropped.
    util::merge_object_fields(payload, normalize_schedule_days(config));
  } else if (helper_type == "zone") {
    copy({"latitude", "longitude", "radius", "passive"});
  } else if (helper_type == "person") {
    copy({"user_id", "device_trackers", "picture"});
  } else if (helper_type == "tag") {
    copy({"tag_id", "description"});
  }
  // An unknown helper type gets only name and icon; when a check has refused, the built payload is
  // thrown away.
  if (refused) return std::unexpected(std::move(*refused));
  return payload;
}

void apply_update_fields(std::string_view helper_type, Json& payload, const Json& config_value, const Json* stored) {
  const Json& config = as_object(config_value);
  if (helper_type == "zone") {
    // The name set by the builder is removed unless the config itself has a name, so an update
    // without a name sends none.
    if (!member(config, "name")) vexa::json::erase_member(payload, "name");
  } else if (helper_type == "input_datetime") {
    copy_member(payload, config, "has_date");
    copy_member(payload, config, "has_time");
  } else if (helper_type == "input_text") {
    // Number bounds already in the payload are truncated, so max 100.7 becomes 100; non-number
    // bounds stay as they were.
    for (const char* bound : {"min", "max"}) set_truncated(payload, bound, member(payload, bound));
    copy_member(payload, config, "pattern");
  } else if (helper_type == "counter") {
    const Json* minimum = member(config, "minimum");
    const Json* maximum = member(config, "maximum");
    // The counter values are read from config, and minimum wins over min_value; set_truncated
    // writes only numbers, so a non-number copied at build time stays in place.
    set_truncated(payload, "initial", member(config, "initial"));
    set_truncated(payload, "minimum", minimum ? minimum : member(config, "min_value"));
    set_truncated(payload, "maximum", maximum ? maximum : member(config, "max_value"));
    set_truncated(payload, "step", member(config, "step"));
  } else if (helper_type == "input_boolean") {
    // Here integers count, so initial 1 gives true where the create rule gave false.
    if (const Json* initial = member(config, "initial")) payload["initial"] = update_flag(*initial);
  } else if (helper_type == "input_select") {
    const Json* options = member(config, "options");
    // Options come from config, else from the stored item, else an empty array, and initial must
    // match one of them.
    if (!options && stored) options = member(*stored, "options");
    payload["options"] = options ? *options : Json::array();
    const Json* initial = member(config, "initial");
    if (initial && util::json_contains(payload["options"], *initial)) payload["initial"] = *initial;
  } else if (helper_type == "input_number") {
    const Json empty = Json::object();
    const Json& item = stored ? *stored : empty;
    const Json* min = member(config, "min");
    const Json* max = member(config, "max");
    // Each bound comes from config, else from the stored item, else it defaults to 0 for min and
    // 100 for max.
    if (!min) min = member(item, "min");
    if (!max) max = member(item, "max");
    payload["min"] = min ? *min : Json(0);
    payload["max"] = max ? *max : Json(100);
  }
}

// Starts from the stored item without "id", then writes only the payload keys the call set: name,
// icon, keys present in config, and the counter's minimum and maximum when given as min_value or
// max_value. A derived value such as input_datetime's has_time true, when config did not name
// has_time, leaves the stored value in place.
Json update_settings(std::string_view helper_type, const Json& stored, const Json& payload, const Json& config_value) {
  const Json& config = as_object(config_value);
  Json settings = Json::object();
  if (stored.is_object())
    for (const auto& [key, value] : stored.items())
      if (key != "id") settings[key] = value;

  const bool counter = helper_type == "counter";
  for (const auto& [key, value] : payload.items()) {
    const bool set_by_call = key == "name" || key == "icon" || config.contains(key) ||
                             (counter && key == "minimum" && config.contains("min_value")) ||
                             (counter && key == "maximum" && config.contains("max_value"));
    if (set_by_call) settings[key] = value;
  }
  // New options can leave the stored default behind; Home Assistant refuses an initial option that
  // is not one of the options.
  if (helper_type == "input_select" && config.contains("options")) {
    const Json* initial = member(settings, "initial");
    const Json* options = member(settings, "options");
    if (initial && options && !util::json_contains(*options, *initial)) vexa::json::erase_member(settings, "initial");
  }
  return settings;
}

// Keeps only arrays under the seven lower-case day names; a range that is not an object becomes
// {}, from and to are normalised, data is copied, and any other keys are dropped.
Json normalize_schedule_days(const Json& config) {
  Json days = Json::object();
  if (!config.is_object()) return days;
  for (const char* day : kDays) {
    const Json* ranges = member(config, day);
    if (!ranges || !ranges->is_array()) continue;
    Json normalised = Json::array();
    for (const Json& range : *ranges) {
      Json out = Json::object();
      if (range.is_object()) {
        if (const Json* from = member(range, "from")) out["from"] = normalize_schedule_time(*from);
        if (const Json* to = member(range, "to")) out["to"] = normalize_schedule_time(*to);
        if (const Json* data = member(range, "data")) out["data"] = *data;
      }
      normalised.push_back(std::move(out));
    }
    days[day] = std::move(normalised);
  }
  return days;
}

Json normalize_schedule_time(const Json& value) {
  if (!value.is_string()) return value;
  const std::string& text = value.get_ref<const std::string&>();
  // A string with exactly one colon gets ":00", so "07:30" becomes "07:30:00", while "07:30:00" or
  // "0730" stay as they are; non-strings are returned unchanged.
  if (std::count(text.begin(), text.end(), ':') != 1) return value;
  return text + ":00";
}

}  // namespace domobridge::tools::helpers
