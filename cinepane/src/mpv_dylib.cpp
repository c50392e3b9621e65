/*
 * Opens libmpv with dlopen, checks that its client API has major version 2, and looks up each
 * needed function by name into an MpvDylib table. The first lookup that fails stops the work,
 * closes the library and returns that failure's text. load_libmpv runs open_libmpv once per
 * process and hands every caller the same stored outcome.
 */
#include "mpv_dylib.hpp"

#include <dlfcn.h>

#include <mutex>

#include "vexa/log.hpp"

namespace cinepane {

namespace {

// dlerror returns the loader's last error and clears it; when none is recorded, the caller's
// fallback text is used instead.
std::string dl_error_text(const char* fallback) {
  const char* text = dlerror();
  return text != nullptr ? std::string(text) : std::string(fallback);
}

// Looks `name` up in `library` and stores it in `slot`; the loader's error state is cleared
// first so that a stale error cannot be taken for this lookup's.
template <class Fn>
std::optional<std::string> resolve(void* library, const char* name, Fn& slot) {
  dlerror();
  void* symbol = dlsym(library, name);
  if (symbol == nullptr) {
    return std::string("resolve ") + name + ": " + dl_error_text("dlsym failed, but system did not report the error");
  }
  slot = reinterpret_cast<Fn>(symbol);
  return std::nullopt;
}

std::expected<MpvDylib, std::string> resolve_table(void* library) {
  using VersionFn = unsigned long (*)();
  VersionFn version_fn = nullptr;
  if (auto err = resolve(library, "mpv_client_api_version", version_fn)) return std::unexpected(*err);
  // The version packs the major number above bit 16 and the minor in the low 16 bits: 131077
  // (0x20005) reads as 2.5.
  const auto version = static_cast<std::uint64_t>(version_fn());
  const auto major = version >> 16;
  const auto minor = version & 0xFFFF;
  // Only the major number is checked; any minor version of 2.x is accepted.
  if (major != 2) {
    return std::unexpected("libmpv API version mismatch: expected 2.x, found " + std::to_string(major) + "." +
                           std::to_string(minor));
  }
  VLOG_INFO("cinepane::mpv_dylib", "libmpv api version {}.{} loaded", major, minor);

  MpvDylib t;
  std::optional<std::string> err;
  // The || chain stops at the first failed lookup, so err holds that lookup's message and the
  // later slots stay null.
  if ((err = resolve(library, "mpv_create", t.create)) || (err = resolve(library, "mpv_initialize", t.initialize)) ||
      (err = resolve(library, "mpv_terminate_destroy", t.terminate_destroy)) ||
      (err = resolve(library, "mpv_set_property_string", t.set_property_string)) ||
      (err = resolve(library, "mpv_set_property", t.set_property)) ||
      (err = resolve(library, "mpv_get_property", t.get_property)) ||
      (err = resolve(library, "mpv_command", t.command)) || (err = resolve(library, "mpv_wait_event", t.wait_event)) ||
      (err = resolve(library, "mpv_error_string", t.error_string)) ||
      (err = resolve(library, "mpv_render_context_create", t.render_context_create)) ||
      (err = resolve(library, "mpv_render_context_render", t.render_context_render)) ||
      (err = resolve(library, "mpv_render_context_set_update_callback", t.render_context_set_update_callback)) ||
      (err = resolve(library, "mpv_render_context_free", t.render_context_free))) {
    return std::unexpected(*err);
  }
  // The handle is stored only after every slot resolved, so a returned table is always complete.
  t.library = library;
  return t;
}

}  // namespace

std::expected<MpvDylib, std::string> open_libmpv(const char* path) {
  dlerror();
  void* library = dlopen(path, RTLD_LAZY | RTLD_LOCAL);
  if (library == nullptr) {
    return std::unexpected(std::string("dlopen ") + path + ": " +
                           dl_error_text("dlopen failed, but system did not report the error"));
  }
  auto table = resolve_table(library);
  // On failure the handle is closed here, so an error result owns no open library.
  if (!table) dlclose(library);
  return table;
}

LibmpvLoad load_libmpv() {
  static std::once_flag once;
  // The outcome is allocated once and never freed, so the reference returned below stays valid for
  // the rest of the process.
  static std::expected<MpvDylib, std::string>* slot = nullptr;
  // call_once publishes the slot with acquire/release ordering to every later caller.
  std::call_once(once, [] { slot = new std::expected<MpvDylib, std::string>(open_libmpv(kLibmpvPath)); });
  // A failed load hands back a copy of the same stored text on every call.
  if (!*slot) return std::unexpected(slot->error());
  return std::cref(**slot);
}

}  // namespace cinepane
