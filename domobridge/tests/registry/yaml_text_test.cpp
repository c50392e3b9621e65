// The YAML writer: what it writes, and that every value reads back the same, with texts that look
// like other kinds quoted. The reader below resolves plain scalars the way YAML 1.1 readers (Home
// Assistant's) do, and marks every plain scalar that either YAML 1.1 or 1.2 would read as something
// other than a text and that this reader does not turn into a JSON value, so that a text written
// unquoted by mistake cannot read back equal.
#include <cstdint>
#include <cstdlib>
#include <limits>
#include <regex>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>
#include <yaml.h>

#include "util/json_equal.hpp"
#include "util/yaml_text.hpp"
#include "vexa/json_text.hpp"

namespace domobridge::testing {
namespace {

using Json = nlohmann::ordered_json;

// A plain scalar read as YAML 1.1 would read it (1.2's core forms included).
Json resolve_plain(const std::string& s) {
  // The trailing empty alternative makes an empty plain scalar read as null, so an empty text only
  // reads back as "" when the writer quotes it.
  static const std::regex null_form("~|null|Null|NULL|");
  static const std::regex bool_true("y|Y|yes|Yes|YES|true|True|TRUE|on|On|ON");
  static const std::regex bool_false("n|N|no|No|NO|false|False|FALSE|off|Off|OFF");
  static const std::regex decimal_int("-?(0|[1-9][0-9]*)");
  static const std::regex decimal_float("-?[0-9]+\\.[0-9]+");
  static const std::regex other_non_text(
      "[-+]?0b[01_]+|[-+]?0[0-7_]+|[-+]?[0-9][0-9_]*|[-+]?0x[0-9a-fA-F_]+|[-+]?0o[0-7]+|[-+]?[1-9][0-9_]*(:[0-5]?[0-9])+"
      "|[-+]?([0-9][0-9_]*)?\\.[0-9_]*([eE][-+]?[0-9]+)?|[-+]?[0-9][0-9_]*(:[0-5]?[0-9])+\\.[0-9_]*"
      "|[-+]?[0-9]+(\\.[0-9]*)?[eE][-+]?[0-9]+|[-+]?\\.(inf|Inf|INF)|\\.(nan|NaN|NAN)|<<|="
      "|[0-9]{4}-[0-9]{1,2}-[0-9]{1,2}([Tt ].*)?");
  // The checks run in order and the first match decides. Null and the booleans come first, so "on"
  // reads as true and "~" reads as null before any number form is tried.
  if (std::regex_match(s, null_form)) return nullptr;
  if (std::regex_match(s, bool_true)) return true;
  if (std::regex_match(s, bool_false)) return false;
  // Only an optional '-' sign and no leading zero are accepted here, so "+1" and "017" fall
  // through to other_non_text. A negative value goes through stoll and stays signed; otherwise
  // stoull is used, so 18446744073709551615 reads as an unsigned integer.
  if (std::regex_match(s, decimal_int)) {
    if (s[0] == '-') return std::stoll(s);
    return std::stoull(s);
  }
  // Digits must stand on both sides of the point. "1.0" becomes the double 1.0, kept apart from
  // the integer 1, while ".5" and "1e3" drop to the marker below.
  if (std::regex_match(s, decimal_float)) return std::strtod(s.c_str(), nullptr);
  // The marker is an object, so it can never equal a text value. For example, "0x1F" written
  // unquoted reads as {"not a text":"0x1F"} and the round trip fails.
  if (std::regex_match(s, other_non_text)) return Json{{"not a text", s}};
  return s;
}

// Turns one YAML text into Json through libyaml's event stream. Scalars become JSON values, and
// anything this test does not expect becomes an object naming the problem.
class Reader {
 public:
  explicit Reader(const std::string& text) {
    yaml_parser_initialize(&parser_);
    yaml_parser_set_input_string(&parser_, reinterpret_cast<const unsigned char*>(text.data()), text.size());
  }
  ~Reader() { yaml_parser_delete(&parser_); }

  // The one document's value; a JSON object {"parse error": ...} when the text is not one document.
  Json document() {
    Json out = Json{{"parse error", "no document"}};
    // Each expect consumes one event. Stream start must come before document start, or the default
    // answer stays.
    if (!expect(YAML_STREAM_START_EVENT) || !expect(YAML_DOCUMENT_START_EVENT)) return out;
    out = node();
    // A second document, or anything else after the first node, is reported as trailing. A parse
    // error object from node() passes through unchanged.
    if (!expect(YAML_DOCUMENT_END_EVENT) || !expect(YAML_STREAM_END_EVENT)) return Json{{"parse error", "trailing"}};
    return out;
  }

 private:
  // ok is set only when libyaml filled the event, so yaml_event_delete runs only on events it
  // produced.
  struct Event {
    yaml_event_t e{};
    bool ok = false;
    ~Event() {
      if (ok) yaml_event_delete(&e);
    }
  };

  bool next(Event& ev) { return ev.ok = yaml_parser_parse(&parser_, &ev.e) != 0; }
  bool expect(yaml_event_type_t type) {
    Event ev;
    return next(ev) && ev.e.type == type;
  }

  Json node() {
    Event ev;
    // problem can be null, and then "?" stands in as the message.
    if (!next(ev)) return Json{{"parse error", parser_.problem ? parser_.problem : "?"}};
    return node_from(ev);
  }

  // Takes an event that has already been read. This lets the sequence and mapping loops check for
  // their end event before treating it as an item or key.
  Json node_from(Event& ev) {
    switch (ev.e.type) {
      case YAML_SCALAR_EVENT: {
        const std::string value(reinterpret_cast<const char*>(ev.e.data.scalar.value), ev.e.data.scalar.length);
        // Any explicit tag, such as "!tag", yields a marker, so a tagged scalar never reads back
        // as the same text.
        if (ev.e.data.scalar.tag) return Json{{"tagged", value}};
        // Only plain scalars are resolved. Quoted, literal and folded scalars are always texts.
        return ev.e.data.scalar.style == YAML_PLAIN_SCALAR_STYLE ? resolve_plain(value) : Json(value);
      }
      case YAML_SEQUENCE_START_EVENT: {
        Json out = Json::array();
        for (;;) {
          Event item;
          if (!next(item)) return Json{{"parse error", "sequence"}};
          if (item.e.type == YAML_SEQUENCE_END_EVENT) return out;
          out.push_back(node_from(item));
        }
      }
      case YAML_MAPPING_START_EVENT: {
        Json out = Json::object();
        for (;;) {
          Event key;
          if (!next(key)) return Json{{"parse error", "mapping"}};
          if (key.e.type == YAML_MAPPING_END_EVENT) return out;
          // Keys resolve like values, so a key "on" written plain reads as true and is reported
          // instead of being stored.
          const Json k = node_from(key);
          if (!k.is_string()) return Json{{"key that is not a text", k}};
          // A repeated key overwrites the earlier value, so the round trip would then fail on the
          // lost entry.
          out[k.get<std::string>()] = node();
        }
      }
      // Alias events and any other unexpected events end up here.
      default:
        return Json{{"parse error", "unexpected event"}};
    }
  }

  yaml_parser_t parser_{};
};

Json read_back(const std::string& yaml) { return Reader(yaml).document(); }

TEST(YamlText, WritesBlockYaml) {
  const Json value = Json::parse(R"j({"sensor":[{"platform":"template","name":"on","level":1.0,"count":3,"tags":[],
    "meta":{},"note":"line one\nline two\n","none":null,"flag":false}]})j");
  // "on" must be quoted because it would read back as true. The text ending in "\n" is written as
  // a literal block with its lines indented.
  EXPECT_EQ(*util::to_yaml(value),
            "sensor:\n"
            "- platform: template\n"
            "  name: 'on'\n"
            "  level: 1.0\n"
            "  count: 3\n"
            "  tags: []\n"
            "  meta: {}\n"
            "  note: |\n"
            "    line one\n"
            "    line two\n"
            "  none: null\n"
            "  flag: false\n");
  EXPECT_EQ(*util::to_yaml(Json(0)), "0\n");
  // 1e16 is written out in full with ".0", so decimal_float reads it back as a float.
  EXPECT_EQ(*util::to_yaml(Json(1e16)), "10000000000000000.0\n");
  // "wait..." matches no non-text form and so stays plain.
  EXPECT_EQ(*util::to_yaml(Json("wait...")), "wait...\n");
}

// Every value reads back as the same value (integers and floats told apart).
TEST(YamlText, RoundTripTable) {
  const std::vector<Json> texts = {
      "on", "On", "ON", "off", "yes", "Yes", "no", "NO", "y", "Y", "n", "true", "False", "null", "Null", "~", "",
      "1.0", "1", "-1", "+1", "0x1F", "0o17", "017", "0b101", "1_000", "1e3", "1E+3", ".5", "-.5", "1:30", "190:20:30.15",
      ".inf", "-.Inf", ".nan", "2024-01-01", "2001-12-14t21:59:43.10-05:00", "<<", "=", "- x", "-x", "? x", ": x", "a: b",
      "a #b", "#c", "[x]", "{y}", "&a", "*b", "!tag", "%x", "@x", "`x", "|", ">", "'q'", "\"dq\"", "it's", "multi\nline",
      "trailing\n", "two\n\n", " lead", "trail ", "tab\tin", "\ttab", "\x01" "ctl", "é ☃ 𝄞", "---", "...", "--- x",
      "... x", "wait...", "x\n...\ny", "  \n  indented", "\n", "a\rb", "0.1.2", "1.2.3.4", "12:00", "nullx", "onoff",
      "Norway", "plain text", "light.kitchen", "{{ states('sensor.x') }}", "C:\\path", "#", "a\u2028b", "\xc2\x85",
  };
  std::vector<Json> values = texts;
  // Each text is also tried as a value and as a mapping key, since keys are resolved too.
  for (const Json& t : texts) values.push_back(Json{{"key", t}, {t.get<std::string>(), "value"}});
  values.push_back(Json(texts));
  const std::vector<Json> others = {
      0, 1, -1, std::numeric_limits<std::uint64_t>::max(), std::numeric_limits<std::int64_t>::min(), 1.0, -0.5, 0.1,
      1e16, 1.5e-7, 1e300, 5e-324, -2.5e-300, 123456789.125, true, false, nullptr, Json::array(), Json::object(),
      Json::parse(R"j([[1,[2,{"a":[]}]],{"on":{"off":null}},[{}]])j"),
      Json::parse(R"j({"automation":[{"alias":"Night","trigger":[{"platform":"time","at":"22:00:00"}],"action":[]}]})j"),
      Json{{std::string(300, 'k'), {{std::string(200, 'v') + "\n", 1}}}},  // keys too long for the short form
  };
  values.insert(values.end(), others.begin(), others.end());

  for (const Json& value : values) {
    const std::string shown = vexa::json::dump(value);
    SCOPED_TRACE(shown);
    auto yaml = util::to_yaml(value);
    ASSERT_TRUE(yaml) << yaml.error().message;
    SCOPED_TRACE(*yaml);
    const Json back = read_back(*yaml);
    // json_equal tells integers and floats apart, so 1 and 1.0 do not count as equal here.
    EXPECT_TRUE(util::json_equal(back, value)) << vexa::json::dump(back);
    // Every written document ends with a newline, including a single scalar like "0".
    EXPECT_EQ(yaml->back(), '\n');
  }
}

}  // namespace
}  // namespace domobridge::testing
