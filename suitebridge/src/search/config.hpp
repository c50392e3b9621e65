#pragma once
// The settings of the Custom Search tools, read from the environment on every call.
#include <optional>
#include <string>

#include "vexa/error.hpp"

namespace suitebridge::search {

struct SearchConfig {
  std::string api_key;    // the Custom Search API key: a secret, never logged or shown
  std::string engine_id;  // the Programmable Search engine identifier

  // GOOGLE_CSE_API_KEY (else GOOGLE_PSE_API_KEY) and GOOGLE_CSE_ID (else GOOGLE_PSE_ENGINE_ID); a
  // variable counts as set when it exists and is valid UTF-8, the empty text included.
  static vexa::Result<SearchConfig> from_env();
};

// The value of an environment variable when it is set and valid UTF-8.
[[nodiscard]] std::optional<std::string> env_text(const char* name);

}  // namespace suitebridge::search
