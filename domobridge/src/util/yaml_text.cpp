#include "util/yaml_text.hpp"

#include <array>
#include <cctype>
#include <string_view>

#include <nlohmann/json.hpp>
#include <yaml.h>

#include "util/numbers.hpp"

namespace domobridge::util {
namespace {

using Json = nlohmann::ordered_json;

// ASCII lower case of a short word.
std::string lower_ascii(std::string_view text) {
  std::string out(text);
  for (char& c : out) c = char(std::tolower(static_cast<unsigned char>(c)));
  return out;
}

int write_to_string(void* data, unsigned char* buffer, size_t size) {
  static_cast<std::string*>(data)->append(reinterpret_cast<const char*>(buffer), size);
  return 1;
}

class Emitter {
 public:
  explicit Emitter(std::string& out) {
    ok_ = yaml_emitter_initialize(&emitter_) != 0;
    if (!ok_) return;
    yaml_emitter_set_output(&emitter_, write_to_string, &out);
    yaml_emitter_set_unicode(&emitter_, 1);
    yaml_emitter_set_indent(&emitter_, 2);
    yaml_emitter_set_width(&emitter_, -1);  // no folding of long lines
  }
  ~Emitter() {
    if (ok_) yaml_emitter_delete(&emitter_);
  }
  Emitter(const Emitter&) = delete;
  Emitter& operator=(const Emitter&) = delete;

  vexa::Result<void> document(const Json& value) {
    if (!ok_) return vexa::fail("YAML conversion failed: the emitter could not be started");
    yaml_event_t event;
    if (!yaml_stream_start_event_initialize(&event, YAML_UTF8_ENCODING) || !emit(event)) return failure();
    if (!yaml_document_start_event_initialize(&event, nullptr, nullptr, nullptr, 1) || !emit(event)) return failure();
    if (!node(value)) return failure();
    if (!yaml_document_end_event_initialize(&event, 1) || !emit(event)) return failure();
    if (!yaml_stream_end_event_initialize(&event) || !emit(event)) return failure();
    return {};
  }

 private:
  bool emit(yaml_event_t& event) { return yaml_emitter_emit(&emitter_, &event) != 0; }

  std::unexpected<vexa::Error> failure() const {
    const char* problem = emitter_.problem;
    return vexa::fail(std::string("YAML conversion failed: ") + (problem ? problem : "unknown emitter error"));
  }

  bool scalar(std::string_view text, bool plain_implicit, yaml_scalar_style_t style) {
    yaml_event_t event;
    return yaml_scalar_event_initialize(&event, nullptr, nullptr,
                                        reinterpret_cast<yaml_char_t*>(const_cast<char*>(text.data())),
                                        int(text.size()), plain_implicit, 1, style) &&
           emit(event);
  }

  // A text: quoted when its plain form could read as another kind; multi-line texts as literal
  // blocks where the emitter allows them (it quotes them otherwise).
  bool text(std::string_view value) {
    if (plain_scalar_may_not_be_text(value)) return scalar(value, 0, YAML_ANY_SCALAR_STYLE);
    const bool multiline = value.find('\n') != std::string_view::npos;
    return scalar(value, 1, multiline ? YAML_LITERAL_SCALAR_STYLE : YAML_ANY_SCALAR_STYLE);
  }

  bool node(const Json& value) {
    switch (value.type()) {
      case Json::value_t::null:
        return scalar("null", 1, YAML_PLAIN_SCALAR_STYLE);
      case Json::value_t::boolean:
        return scalar(value.get<bool>() ? "true" : "false", 1, YAML_PLAIN_SCALAR_STYLE);
      case Json::value_t::number_unsigned:
        return scalar(std::to_string(value.get<std::uint64_t>()), 1, YAML_PLAIN_SCALAR_STYLE);
      case Json::value_t::number_integer:
        return scalar(std::to_string(value.get<std::int64_t>()), 1, YAML_PLAIN_SCALAR_STYLE);
      case Json::value_t::number_float: {
        // Plain decimal with a fraction: "1e16" is a text to YAML 1.1 readers, "10000000000000000.0" is not.
        std::string number = plain_decimal(value.get<double>());
        if (number.find('.') == std::string::npos) number += ".0";
        return scalar(number, 1, YAML_PLAIN_SCALAR_STYLE);
      }
      case Json::value_t::string:
        return text(value.get_ref<const std::string&>());
      case Json::value_t::array: {
        yaml_event_t event;
        if (!yaml_sequence_start_event_initialize(&event, nullptr, nullptr, 1, YAML_BLOCK_SEQUENCE_STYLE) ||
            !emit(event))
          return false;
        for (const Json& item : value)
          if (!node(item)) return false;
        return yaml_sequence_end_event_initialize(&event) && emit(event);
      }
      case Json::value_t::object: {
        yaml_event_t event;
        if (!yaml_mapping_start_event_initialize(&event, nullptr, nullptr, 1, YAML_BLOCK_MAPPING_STYLE) ||
            !emit(event))
          return false;
        for (const auto& [key, item] : value.items())
          if (!text(key) || !node(item)) return false;
        return yaml_mapping_end_event_initialize(&event) && emit(event);
      }
      default:  // binary values never come from parsed JSON
        return scalar("null", 1, YAML_PLAIN_SCALAR_STYLE);
    }
  }

  yaml_emitter_t emitter_{};
  bool ok_ = false;
};

}  // namespace

bool plain_scalar_may_not_be_text(std::string_view text) {
  if (text.empty()) return true;
  // Numbers of every form (1, -1, +1, .5, 0x1F, 1_000, 1:30, .inf, .nan), dates and times, the merge
  // key "<<" and the value key "=" all begin with one of these.
  const char first = text.front();
  if ((first >= '0' && first <= '9') || first == '-' || first == '+' || first == '.' || first == '~' ||
      first == '<' || first == '=')
    return true;
  // Nulls and booleans of YAML 1.1 (which Home Assistant reads) and 1.2, in any letter case.
  static constexpr std::array<std::string_view, 9> kWords = {"null", "true", "false", "yes", "no",
                                                             "on",   "off",  "y",     "n"};
  const std::string lower = lower_ascii(text);
  for (std::string_view word : kWords)
    if (lower == word) return true;
  return false;
}

vexa::Result<std::string> to_yaml(const Json& value) {
  std::string out;
  {
    Emitter emitter(out);
    if (auto done = emitter.document(value); !done) return vexa::fail(done.error());
  }
  // A document that is one plain scalar is closed with a "..." line; the scalar alone is the same
  // document. ("..." at the start of a line is never part of a value: such texts are quoted.)
  if (std::string_view(out).ends_with("\n...\n")) out.resize(out.size() - 4);
  return out;
}

}  // namespace domobridge::util
