// The libcurl functions the programs call, defined here so that the programs do not link libcurl:
// libcurl and the thirty-odd libraries it depends on are loaded with dlopen the first time a request
// needs them, not at start-up, where loading and relocating them took most of a server's start time
// before its first answer. The functions forward to the library with the same arguments.
//
// curl_global_init only records its flags: the library's global set-up runs once, when the library
// is loaded, before any other call reaches it. When the library cannot be loaded, the failure is
// logged once, curl_easy_init and curl_slist_append give nothing, and the other calls fail with
// CURLE_FAILED_INIT, which the HTTP client reports as a request that could not be made.
//
// A libcurl function used elsewhere in the programs and missing here makes the linker take libcurl
// again at start-up (the start benchmark shows it in its count of libraries); add it here.
#define CURL_DISABLE_TYPECHECK
#include <curl/curl.h>
#include <dlfcn.h>

#include <atomic>
#include <cstdarg>

#include "vexa/dynamic_library.hpp"
#include "vexa/log.hpp"

namespace {

constexpr const char* kLibrary = "libcurl.so.4";
constexpr std::string_view kTarget = "vexa::http";

std::atomic<long> g_init_flags{CURL_GLOBAL_DEFAULT};

struct Curl {
  bool ready = false;
  decltype(&curl_easy_init) easy_init = nullptr;
  decltype(&curl_easy_cleanup) easy_cleanup = nullptr;
  decltype(&curl_easy_setopt) easy_setopt = nullptr;
  decltype(&curl_easy_perform) easy_perform = nullptr;
  decltype(&curl_easy_getinfo) easy_getinfo = nullptr;
  decltype(&curl_easy_strerror) easy_strerror = nullptr;
  decltype(&curl_slist_append) slist_append = nullptr;
  decltype(&curl_slist_free_all) slist_free_all = nullptr;
};

template <typename F>
bool resolve(void* library, const char* name, F& out) {
  out = reinterpret_cast<F>(::dlsym(library, name));
  return out != nullptr;
}

Curl load() {
  Curl c;
  void* library = vexa::dynamic_library::open(kLibrary, kTarget);
  if (library == nullptr) return c;
  decltype(&curl_global_init) global_init = nullptr;
  const bool all = resolve(library, "curl_global_init", global_init) &&
                   resolve(library, "curl_easy_init", c.easy_init) &&
                   resolve(library, "curl_easy_cleanup", c.easy_cleanup) &&
                   resolve(library, "curl_easy_setopt", c.easy_setopt) &&
                   resolve(library, "curl_easy_perform", c.easy_perform) &&
                   resolve(library, "curl_easy_getinfo", c.easy_getinfo) &&
                   resolve(library, "curl_easy_strerror", c.easy_strerror) &&
                   resolve(library, "curl_slist_append", c.slist_append) &&
                   resolve(library, "curl_slist_free_all", c.slist_free_all);
  if (!all) {
    VLOG_ERROR(kTarget, "{} lacks a function this program needs", kLibrary);
    return c;
  }
  if (const CURLcode code = global_init(g_init_flags.load()); code != CURLE_OK) {
    VLOG_ERROR(kTarget, "libcurl set-up failed: {}", c.easy_strerror(code));
    return c;
  }
  c.ready = true;
  return c;
}

// The library, loaded on first use (once, also when several threads ask at the same time).
const Curl& curl() {
  static const Curl c = load();
  return c;
}

}  // namespace

extern "C" {

CURLcode curl_global_init(long flags) {
  g_init_flags.store(flags);
  return CURLE_OK;
}

CURL* curl_easy_init(void) {
  const Curl& c = curl();
  return c.ready ? c.easy_init() : nullptr;
}

void curl_easy_cleanup(CURL* handle) {
  const Curl& c = curl();
  if (handle != nullptr && c.ready) c.easy_cleanup(handle);
}

CURLcode curl_easy_setopt(CURL* handle, CURLoption option, ...) {
  const Curl& c = curl();
  if (!c.ready) return CURLE_FAILED_INIT;
  // The option number tells the type of its one argument.
  va_list args;
  va_start(args, option);
  CURLcode code = CURLE_BAD_FUNCTION_ARGUMENT;
  const int type = static_cast<int>(option) / 10000 * 10000;
  if (type == CURLOPTTYPE_LONG) {
    code = c.easy_setopt(handle, option, va_arg(args, long));
  } else if (type == CURLOPTTYPE_OBJECTPOINT || type == CURLOPTTYPE_BLOB) {
    code = c.easy_setopt(handle, option, va_arg(args, void*));
  } else if (type == CURLOPTTYPE_FUNCTIONPOINT) {
    using Function = void (*)();
    code = c.easy_setopt(handle, option, va_arg(args, Function));
  } else if (type == CURLOPTTYPE_OFF_T) {
    code = c.easy_setopt(handle, option, va_arg(args, curl_off_t));
  }
  va_end(args);
  return code;
}

CURLcode curl_easy_perform(CURL* handle) {
  const Curl& c = curl();
  return c.ready ? c.easy_perform(handle) : CURLE_FAILED_INIT;
}

CURLcode curl_easy_getinfo(CURL* handle, CURLINFO info, ...) {
  const Curl& c = curl();
  if (!c.ready) return CURLE_FAILED_INIT;
  // Every item is read through a pointer to where it is stored.
  va_list args;
  va_start(args, info);
  const CURLcode code = c.easy_getinfo(handle, info, va_arg(args, void*));
  va_end(args);
  return code;
}

const char* curl_easy_strerror(CURLcode code) {
  const Curl& c = curl();
  return c.ready ? c.easy_strerror(code) : "libcurl could not be loaded";
}

curl_slist* curl_slist_append(curl_slist* list, const char* text) {
  const Curl& c = curl();
  return c.ready ? c.slist_append(list, text) : nullptr;
}

void curl_slist_free_all(curl_slist* list) {
  const Curl& c = curl();
  if (list != nullptr && c.ready) c.slist_free_all(list);
}

}  // extern "C"
