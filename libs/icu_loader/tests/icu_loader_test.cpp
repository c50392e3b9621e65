#include <dlfcn.h>
#include <unicode/ucal.h>
#include <unicode/uvernum.h>

#include <memory>
#include <string>

#include <gtest/gtest.h>

#include "vexa/text.hpp"

namespace {

#define TEXT(x) TEXT_OF(x)
#define TEXT_OF(x) #x
const std::string kMajor = TEXT(U_ICU_VERSION_MAJOR_NUM);

bool loaded(const std::string& library) {
  void* handle = ::dlopen(library.c_str(), RTLD_NOLOAD | RTLD_LAZY);
  if (handle == nullptr) return false;
  ::dlclose(handle);
  return true;
}

TEST(IcuLoader, EachLibraryIsLoadedByTheFirstCallOfOneOfItsFunctions) {
  const std::string common = "libicuuc.so." + kMajor;
  const std::string i18n = "libicui18n.so." + kMajor;
  // The test program links the loader like the servers do: no ICU library is among its start-up
  // libraries.
  ASSERT_FALSE(loaded(common)) << "libicuuc is linked directly: a function is missing from the loader";
  ASSERT_FALSE(loaded(i18n)) << "libicui18n is linked directly: a function is missing from the loader";
  ASSERT_FALSE(loaded("libicudata.so." + kMajor));

  // ASCII text needs no ICU.
  EXPECT_EQ(vexa::text::to_upper("abc"), "ABC");
  EXPECT_FALSE(loaded(common));

  // Case mapping and character properties need libicuuc alone.
  EXPECT_EQ(vexa::text::to_upper("stra\xc3\x9f" "e"), "STRASSE");
  EXPECT_EQ(vexa::text::to_lower("\xc4\xb0" "X"), "i\xcc\x87x");
  EXPECT_TRUE(vexa::text::is_white_space(U'\u3000'));
  EXPECT_EQ(vexa::text::debug_quoted("a\u200bb"), "\"a\\u{200b}b\"");
  EXPECT_TRUE(loaded(common));
  EXPECT_FALSE(loaded(i18n));

  // A calendar loads libicui18n, and a zone's offset comes back through it.
  UErrorCode status = U_ZERO_ERROR;
  const std::u16string zone = u"Europe/Paris";
  std::unique_ptr<UCalendar, decltype(&ucal_close)> calendar(
      ucal_open(zone.data(), static_cast<int32_t>(zone.size()), "", UCAL_GREGORIAN, &status), ucal_close);
  ASSERT_TRUE(U_SUCCESS(status)) << status;
  EXPECT_TRUE(loaded(i18n));
  ucal_setMillis(calendar.get(), 1751328000000.0, &status);  // 2025-07-01T00:00 on the wall clock
  int32_t raw = 0;
  int32_t daylight = 0;
  ucal_getTimeZoneOffsetFromLocal(calendar.get(), UCAL_TZ_LOCAL_FORMER, UCAL_TZ_LOCAL_LATTER, &raw, &daylight, &status);
  ASSERT_TRUE(U_SUCCESS(status));
  EXPECT_EQ(raw, 3600000);
  EXPECT_EQ(daylight, 3600000);
}

}  // namespace
