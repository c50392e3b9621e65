#pragma once
// What the loaders of libraries opened on first use share (libs/curl_loader, libs/openssl_loader,
// libs/icu_loader): opening a library, finding one of its functions, what a call gives when its
// function is missing, and the definition of a function that forwards to the library's own. Failures
// are logged under the loader's target; the caller goes on with a null value.
//
//   void* libssl() { static void* const library = vexa::dynamic_library::open("libssl.so.3", kTarget); return library; }
//   auto f = vexa::dynamic_library::function<decltype(&SSL_new)>(libssl(), "SSL_new", kTarget, "OpenSSL");
#include <dlfcn.h>

#include <string_view>
#include <type_traits>

#include "vexa/log.hpp"

// The text of a macro's value, after expansion: VEXA_MACRO_TEXT(U_ICU_VERSION_MAJOR_NUM) is "72".
#define VEXA_MACRO_TEXT(x) VEXA_MACRO_TEXT_OF(x)
#define VEXA_MACRO_TEXT_OF(x) #x

namespace vexa::dynamic_library {

// The library `name`, its symbols bound at once and kept to itself, or null (logged) when it cannot be
// loaded.
inline void* open(const char* name, std::string_view target) {
  void* library = ::dlopen(name, RTLD_NOW | RTLD_LOCAL);
  if (library == nullptr) {
    const char* why = ::dlerror();
    VLOG_ERROR(target, "cannot load {}: {}", name, why != nullptr ? why : "unknown error");
  }
  return library;
}

// The function `name` of `library`, or null when the library is null or lacks it (logged, naming the
// library as `owner`: "OpenSSL lacks the function SSL_new").
template <typename F>
F function(void* library, const char* name, std::string_view target, std::string_view owner) {
  if (library == nullptr) return nullptr;
  auto found = reinterpret_cast<F>(::dlsym(library, name));
  if (found == nullptr) VLOG_ERROR(target, "{} lacks the function {}", owner, name);
  return found;
}

// What a call gives when its function could not be found: the null value of its result.
template <typename R>
R missing() {
  if constexpr (!std::is_void_v<R>) return R{};
}

}  // namespace vexa::dynamic_library

// Defines the C function `name` (result, parameters) to forward its `arguments` to the function of that
// name in `library()`, looked up on its first call. When the function cannot be found (logged under
// `target`, naming `owner`), `on_missing` runs and the call gives the null value of its result.
#define VEXA_DYNAMIC_FORWARD(library, target, owner, on_missing, result, name, parameters, arguments)         \
  extern "C" result name parameters {                                                                       \
    static const auto function =                                                                            \
        vexa::dynamic_library::function<decltype(&name)>(library(), VEXA_MACRO_TEXT(name), target, owner);  \
    if (function == nullptr) {                                                                              \
      on_missing;                                                                                           \
      return vexa::dynamic_library::missing<result>();                                                      \
    }                                                                                                       \
    return function arguments;                                                                              \
  }
