#pragma once
// Logging for the framework. Uses the project's logging facility; until a build provides it,
// INFO and above go to standard error as "LEVEL target: message" lines.
#if __has_include("vexa/log.hpp")
#include "vexa/log.hpp"
#else
#include <fmt/format.h>

#include <cstdio>
#include <string>

namespace tavrin::detail {
inline void fallback_log(const char* level, const char* target, const std::string& message) {
  std::string line = fmt::format("{} {}: {}\n", level, target, message);
  std::fwrite(line.data(), 1, line.size(), stderr);
}
}  // namespace tavrin::detail

#define VLOG_ERROR(target, ...) ::tavrin::detail::fallback_log("ERROR", target, fmt::format(__VA_ARGS__))
#define VLOG_WARN(target, ...) ::tavrin::detail::fallback_log("WARN", target, fmt::format(__VA_ARGS__))
#define VLOG_INFO(target, ...) ::tavrin::detail::fallback_log("INFO", target, fmt::format(__VA_ARGS__))
#define VLOG_DEBUG(target, ...) \
  do {                          \
  } while (false)
#define VLOG_TRACE(target, ...) \
  do {                          \
  } while (false)
#endif

namespace tavrin::log_target {
inline constexpr const char* kIpc = "tavrin_app_framework::ipc";
inline constexpr const char* kRuntime = "tavrin_app_framework::runtime";
inline constexpr const char* kGpuSurface = "tavrin_app_framework::gpu_surface";
inline constexpr const char* kStorage = "tavrin_app_framework::storage";
inline constexpr const char* kFilePicker = "tavrin_app_framework::file_picker";
}  // namespace tavrin::log_target
