#pragma once
// libmpv opened at run time: the library is never linked, so a machine without it still runs the
// player (without playback). The function table is filled once per process and never changes.
#include <mpv/client.h>
#include <mpv/render.h>

#include <expected>
#include <functional>
#include <optional>
#include <string>

namespace cinepane {

// The libmpv functions the player calls, resolved by name.
struct MpvDylib {
  decltype(&mpv_create) create = nullptr;
  decltype(&mpv_initialize) initialize = nullptr;
  decltype(&mpv_terminate_destroy) terminate_destroy = nullptr;
  decltype(&mpv_set_property_string) set_property_string = nullptr;
  decltype(&mpv_set_property) set_property = nullptr;
  decltype(&mpv_get_property) get_property = nullptr;
  decltype(&mpv_command) command = nullptr;
  decltype(&mpv_wait_event) wait_event = nullptr;
  decltype(&mpv_error_string) error_string = nullptr;
  decltype(&mpv_render_context_create) render_context_create = nullptr;
  decltype(&mpv_render_context_render) render_context_render = nullptr;
  decltype(&mpv_render_context_set_update_callback) render_context_set_update_callback = nullptr;
  decltype(&mpv_render_context_free) render_context_free = nullptr;
  // The dynamic loader's handle; the library stays open for the rest of the process.
  void* library = nullptr;
};

// The name the library is opened by; the dynamic loader searches its usual paths.
inline constexpr const char* kLibmpvPath = "libmpv.so.2";

using LibmpvLoad = std::expected<std::reference_wrapper<const MpvDylib>, std::string>;

// Opens the library at `path`, checks that its client API has major version 2 and resolves the
// table. No caching: each call opens the library again. On failure the library is closed and the
// error text is returned.
std::expected<MpvDylib, std::string> open_libmpv(const char* path);

// The process-wide table: the first call opens kLibmpvPath and stores the outcome; concurrent
// first callers wait for it; later calls return the stored outcome at once. A failed load is
// never retried.
LibmpvLoad load_libmpv();

// What the loader thread hands the main loop: success, or the stored error text.
struct LoaderOutcome {
  std::optional<std::string> error;
};

}  // namespace cinepane
