#pragma once
// Standard base64 (RFC 4648: "+" and "/", "=" padding, no line breaks), for bytes handed back inline
// in an answer (Chat attachments).
#include <string>
#include <string_view>

namespace suitebridge::google {

[[nodiscard]] std::string base64_encode(std::string_view bytes);

}  // namespace suitebridge::google
