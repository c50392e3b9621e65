#pragma once
// Logging for the framework: the project's logging facility and the framework's targets.
#include "vexa/log.hpp"

namespace tavrin::log_target {
inline constexpr const char* kIpc = "tavrin_app_framework::ipc";
inline constexpr const char* kRuntime = "tavrin_app_framework::runtime";
inline constexpr const char* kGpuSurface = "tavrin_app_framework::gpu_surface";
inline constexpr const char* kStorage = "tavrin_app_framework::storage";
inline constexpr const char* kFilePicker = "tavrin_app_framework::file_picker";
}  // namespace tavrin::log_target
