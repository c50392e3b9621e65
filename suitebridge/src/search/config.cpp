/*
 * Reads the Custom Search settings from the environment. Each setting takes its CSE variable and
 * falls back to the PSE one.
 */
#include "search/config.hpp"

#include <cstdlib>

#include "vexa/utf8.hpp"

namespace suitebridge::search {

std::optional<std::string> env_text(const char* name) {
  const char* value = std::getenv(name);
  // A value that is not valid UTF-8 counts as unset, so from_env moves on to the fallback name or
  // fails.
  if (value == nullptr || !vexa::is_valid_utf8(value)) return std::nullopt;
  return std::string(value);
}

vexa::Result<SearchConfig> SearchConfig::from_env() {
  auto key = env_text("GOOGLE_CSE_API_KEY");
  if (!key) key = env_text("GOOGLE_PSE_API_KEY");
  if (!key) {
    return vexa::fail("GOOGLE_CSE_API_KEY environment variable not set. Set it to your Google Custom Search API key.");
  }
  auto engine = env_text("GOOGLE_CSE_ID");
  if (!engine) engine = env_text("GOOGLE_PSE_ENGINE_ID");
  if (!engine) {
    return vexa::fail("GOOGLE_CSE_ID environment variable not set. Set it to your Programmable Search Engine ID.");
  }
  // An empty key or engine still passes here.
  return SearchConfig{std::move(*key), std::move(*engine)};
}

}  // namespace suitebridge::search
