#pragma once
// The shared JSON text writer and logging facility, with stand-ins used only until those libraries
// are part of the build. Remove once libs/json and libs/log are present.
#if __has_include("vexa/json_text.hpp")
#include "vexa/json_text.hpp"
#else
#include <optional>
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

namespace vexa::json {
inline std::string dump(const nlohmann::ordered_json& v, bool pretty = false) {
  return pretty ? v.dump(2) : v.dump();
}
inline std::string number_text(double d) { return nlohmann::json(d).dump(); }
inline std::optional<nlohmann::ordered_json> parse_ordered(std::string_view text, std::string* error = nullptr) {
  try {
    return nlohmann::ordered_json::parse(text);
  } catch (const std::exception& e) {
    if (error) *error = e.what();
    return std::nullopt;
  }
}
}  // namespace vexa::json
#endif

#if __has_include("vexa/log.hpp")
#include "vexa/log.hpp"
#else
#include <fmt/format.h>
// Nothing is written; the arguments are type-checked and never evaluated.
#define VEXA_INTERIM_LOG(target, ...)       \
  do {                                      \
    if (false) {                            \
      (void)(target);                       \
      (void)fmt::format(__VA_ARGS__);       \
    }                                       \
  } while (0)
#define VLOG_ERROR(target, ...) VEXA_INTERIM_LOG(target, __VA_ARGS__)
#define VLOG_WARN(target, ...) VEXA_INTERIM_LOG(target, __VA_ARGS__)
#define VLOG_INFO(target, ...) VEXA_INTERIM_LOG(target, __VA_ARGS__)
#define VLOG_DEBUG(target, ...) VEXA_INTERIM_LOG(target, __VA_ARGS__)
#define VLOG_TRACE(target, ...) VEXA_INTERIM_LOG(target, __VA_ARGS__)
#endif
