#pragma once
// UTF-8 checks shared by the Google client and the authorisation flow.
#include <string>
#include <string_view>

namespace suitebridge::google {

[[nodiscard]] bool valid_utf8(std::string_view text);
// The text with every ill-formed sequence replaced by U+FFFD (one per maximal ill-formed subpart).
[[nodiscard]] std::string utf8_lossy(std::string_view text);
// Trims Unicode white space (the White_Space property) at both ends of valid UTF-8.
[[nodiscard]] std::string_view trim_unicode_space(std::string_view text);

}  // namespace suitebridge::google
