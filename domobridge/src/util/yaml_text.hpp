#pragma once
// JSON values written as YAML text (block style, two-space indentation), for Home Assistant's YAML
// files. Every text is written so that it reads back as a text: a text that a YAML reader would take
// for a null, a boolean, a number or a date ("on", "yes", "null", "1.0", "0x1F", "2024-01-01") is
// quoted. Whole floats keep a fraction (1.0), and numbers never use an exponent, so that both YAML
// 1.1 and 1.2 readers read the same number back.
#include <string>

#include <nlohmann/json_fwd.hpp>

#include "vexa/error.hpp"

namespace domobridge::util {

// The YAML document of `value`, ending with a line feed. Fails only when the YAML emitter refuses
// the value (text that is not valid UTF-8).
vexa::Result<std::string> to_yaml(const nlohmann::ordered_json& value);

// True when a plain (unquoted) scalar of this text could be read as something other than a text by
// a YAML 1.1 or 1.2 reader; such texts are written quoted.
bool plain_scalar_may_not_be_text(std::string_view text);

}  // namespace domobridge::util
