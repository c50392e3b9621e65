#pragma once
// UTF-8 validation for text that arrives from outside (host messages, environment variables).
#include <string>
#include <string_view>

namespace tavrin {

// True when `text` is well-formed UTF-8: no overlong forms, no surrogates, nothing above U+10FFFF.
[[nodiscard]] bool is_valid_utf8(std::string_view text);

// `text` with every ill-formed sequence replaced by U+FFFD.
[[nodiscard]] std::string lossy_utf8(std::string_view text);

}  // namespace tavrin
