// The ICU functions the programs call, defined here so that the programs do not link ICU: only case
// mapping and character properties of text outside ASCII, and the offsets of time zones, need it, and
// its libraries and data, mapped at start-up, took an eighth of a server's resident memory before its
// first answer. Each library is loaded with dlopen the first time one of its functions is called, and
// each function forwards to the library's own with the same arguments.
//
// ICU's headers rename every function after the ICU version the program is built against
// (u_charType becomes u_charType_72), so the names defined here, the names looked up and the library
// files ("libicuuc.so.72") all follow those headers.
//
// When a library or a function cannot be found, the failure is logged once; a call that reports its
// status sets U_MISSING_RESOURCE_ERROR, and every call gives the null value of its result (0, a null
// pointer).
//
// Only ICU's C functions can be loaded this way. An ICU function used elsewhere in the programs and
// missing here (or a C++ one) makes the linker take the libraries again at start-up (the start
// benchmark shows it in its count of libraries); add it here.
#include <dlfcn.h>
#include <unicode/ucal.h>
#include <unicode/uchar.h>
#include <unicode/ustring.h>
#include <unicode/uvernum.h>

#include <type_traits>

#include "vexa/log.hpp"

// The text of a macro's value: VEXA_ICU_TEXT(U_ICU_VERSION_MAJOR_NUM) is "72".
#define VEXA_ICU_TEXT(x) VEXA_ICU_TEXT_OF(x)
#define VEXA_ICU_TEXT_OF(x) #x

namespace {

constexpr std::string_view kTarget = "vexa::icu";

// The library files of the ICU the headers describe.
constexpr const char* kCommon = "libicuuc.so." VEXA_ICU_TEXT(U_ICU_VERSION_MAJOR_NUM);
constexpr const char* kI18n = "libicui18n.so." VEXA_ICU_TEXT(U_ICU_VERSION_MAJOR_NUM);

void* open_library(const char* name) {
  void* library = ::dlopen(name, RTLD_NOW | RTLD_LOCAL);
  if (library == nullptr) {
    const char* why = ::dlerror();
    VLOG_ERROR(kTarget, "cannot load {}: {}", name, why != nullptr ? why : "unknown error");
  }
  return library;
}

// Each library, loaded on first use (once, also when several threads ask at the same time).
void* libicuuc() {
  static void* const library = open_library(kCommon);
  return library;
}

void* libicui18n() {
  static void* const library = open_library(kI18n);
  return library;
}

template <typename F>
F resolve(void* library, const char* name) {
  if (library == nullptr) return nullptr;
  auto function = reinterpret_cast<F>(::dlsym(library, name));
  if (function == nullptr) VLOG_ERROR(kTarget, "ICU lacks the function {}", name);
  return function;
}

// What a call gives when its function could not be found.
template <typename R>
R missing() {
  if constexpr (!std::is_void_v<R>) return R{};
}

void report_missing(UErrorCode* status) {
  if (status != nullptr && U_SUCCESS(*status)) *status = U_MISSING_RESOURCE_ERROR;
}

}  // namespace

// One forwarding definition: the library, the result type, the name (renamed by ICU's headers, and
// looked up under that name), the parameters and the arguments passed on. A function whose last
// parameter is its status names it `status`, and uses VEXA_ICU_FORWARD_STATUS.
#define VEXA_ICU_FORWARD(library, result, name, parameters, arguments)                  \
  extern "C" result name parameters {                                                    \
    static const auto function = resolve<decltype(&name)>(library(), VEXA_ICU_TEXT(name)); \
    if (function == nullptr) return missing<result>();                                   \
    return function arguments;                                                           \
  }

#define VEXA_ICU_FORWARD_STATUS(library, result, name, parameters, arguments)           \
  extern "C" result name parameters {                                                    \
    static const auto function = resolve<decltype(&name)>(library(), VEXA_ICU_TEXT(name)); \
    if (function == nullptr) {                                                           \
      report_missing(status);                                                            \
      return missing<result>();                                                          \
    }                                                                                    \
    return function arguments;                                                           \
  }

// libicuuc: character properties, UTF-8 and UTF-16, case mapping.
VEXA_ICU_FORWARD(libicuuc, int8_t, u_charType, (UChar32 c), (c))
VEXA_ICU_FORWARD(libicuuc, UBool, u_hasBinaryProperty, (UChar32 c, UProperty which), (c, which))
VEXA_ICU_FORWARD(libicuuc, UBool, u_isUWhiteSpace, (UChar32 c), (c))
VEXA_ICU_FORWARD_STATUS(libicuuc, UChar*, u_strFromUTF8WithSub,
                        (UChar * dest, int32_t capacity, int32_t* length, const char* src, int32_t src_length,
                         UChar32 substitute, int32_t* substitutions, UErrorCode* status),
                        (dest, capacity, length, src, src_length, substitute, substitutions, status))
VEXA_ICU_FORWARD_STATUS(libicuuc, char*, u_strToUTF8WithSub,
                        (char* dest, int32_t capacity, int32_t* length, const UChar* src, int32_t src_length,
                         UChar32 substitute, int32_t* substitutions, UErrorCode* status),
                        (dest, capacity, length, src, src_length, substitute, substitutions, status))
VEXA_ICU_FORWARD_STATUS(libicuuc, int32_t, u_strToLower,
                        (UChar * dest, int32_t capacity, const UChar* src, int32_t src_length, const char* locale,
                         UErrorCode* status),
                        (dest, capacity, src, src_length, locale, status))
VEXA_ICU_FORWARD_STATUS(libicuuc, int32_t, u_strToUpper,
                        (UChar * dest, int32_t capacity, const UChar* src, int32_t src_length, const char* locale,
                         UErrorCode* status),
                        (dest, capacity, src, src_length, locale, status))

// libicui18n: calendars, for the offsets of time zones.
VEXA_ICU_FORWARD_STATUS(libicui18n, UCalendar*, ucal_open,
                        (const UChar* zone_id, int32_t length, const char* locale, UCalendarType type,
                         UErrorCode* status),
                        (zone_id, length, locale, type, status))
VEXA_ICU_FORWARD(libicui18n, void, ucal_close, (UCalendar * calendar), (calendar))
VEXA_ICU_FORWARD_STATUS(libicui18n, void, ucal_setMillis, (UCalendar * calendar, UDate date, UErrorCode* status),
                        (calendar, date, status))
VEXA_ICU_FORWARD_STATUS(libicui18n, int32_t, ucal_getTimeZoneID,
                        (const UCalendar* calendar, UChar* result, int32_t capacity, UErrorCode* status),
                        (calendar, result, capacity, status))
VEXA_ICU_FORWARD_STATUS(libicui18n, void, ucal_getTimeZoneOffsetFromLocal,
                        (const UCalendar* calendar, UTimeZoneLocalOption non_existing, UTimeZoneLocalOption duplicated,
                         int32_t* raw_offset, int32_t* dst_offset, UErrorCode* status),
                        (calendar, non_existing, duplicated, raw_offset, dst_offset, status))
