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
#include <unicode/ucal.h>
#include <unicode/uchar.h>
#include <unicode/ustring.h>
#include <unicode/uvernum.h>

#include "vexa/dynamic_library.hpp"

namespace {

constexpr std::string_view kTarget = "vexa::icu";

// The library files of the ICU the headers describe.
constexpr const char* kCommon = "libicuuc.so." VEXA_MACRO_TEXT(U_ICU_VERSION_MAJOR_NUM);
constexpr const char* kI18n = "libicui18n.so." VEXA_MACRO_TEXT(U_ICU_VERSION_MAJOR_NUM);

// Each library, loaded on first use (once, also when several threads ask at the same time).
void* libicuuc() {
  static void* const library = vexa::dynamic_library::open(kCommon, kTarget);
  return library;
}

void* libicui18n() {
  static void* const library = vexa::dynamic_library::open(kI18n, kTarget);
  return library;
}

void report_missing(UErrorCode* status) {
  if (status != nullptr && U_SUCCESS(*status)) *status = U_MISSING_RESOURCE_ERROR;
}

}  // namespace

// One forwarding definition: the library, the result type, the name (renamed by ICU's headers, and
// looked up under that name), the parameters and the arguments passed on. A function whose last
// parameter is its status names it `status`, and uses VEXA_ICU_FORWARD_STATUS.
#define VEXA_ICU_FORWARD(library, result, name, parameters, arguments) \
  VEXA_DYNAMIC_FORWARD(library, kTarget, "ICU", (void)0, result, name, parameters, arguments)

#define VEXA_ICU_FORWARD_STATUS(library, result, name, parameters, arguments) \
  VEXA_DYNAMIC_FORWARD(library, kTarget, "ICU", report_missing(status), result, name, parameters, arguments)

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
