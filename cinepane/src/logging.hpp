#pragma once
// Logging for the player: the shared facility when it is available, otherwise plain lines on
// standard error with the same macro names, so call sites never change.
#if __has_include("vexa/log.hpp")
#include "vexa/log.hpp"
#else
#include <fmt/core.h>

#include <cstdio>
#define CINEPANE_LOG_LINE(level, target, ...) \
  std::fprintf(stderr, "%s %s: %s\n", level, target, fmt::format(__VA_ARGS__).c_str())
#define VLOG_ERROR(target, ...) CINEPANE_LOG_LINE("ERROR", target, __VA_ARGS__)
#define VLOG_WARN(target, ...) CINEPANE_LOG_LINE("WARN", target, __VA_ARGS__)
#define VLOG_INFO(target, ...) CINEPANE_LOG_LINE("INFO", target, __VA_ARGS__)
#define VLOG_DEBUG(target, ...)                                 \
  do {                                                          \
    if (false) CINEPANE_LOG_LINE("DEBUG", target, __VA_ARGS__); \
  } while (0)
#define VLOG_TRACE(target, ...)                                 \
  do {                                                          \
    if (false) CINEPANE_LOG_LINE("TRACE", target, __VA_ARGS__); \
  } while (0)
#endif
