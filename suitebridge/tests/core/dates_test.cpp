// The one date check of the Calendar and Tasks tools: a day that does not exist is refused before it
// is sent; texts of other shapes are left to the tools.
#include <gtest/gtest.h>

#include <chrono>
#include <string>

#include "google/dates.hpp"

namespace suitebridge::google {
namespace {

TEST(DateCheck, ImpossibleDaysAreRefusedNamingTheArgument) {
  const struct {
    const char* text;
    const char* refusal;  // empty: accepted
  } cases[] = {
      {"2026-02-28", ""},
      {"2024-02-29", ""},  // a leap year
      {"2000-02-29", ""},  // divisible by 400
      {"2026-12-31", ""},
      {"2026-01-31T09:00:00Z", ""},
      {"0000-01-01", ""},
      {"2026-02-31", "Invalid due '2026-02-31': 2026-02 has no day 31 (it has 28 days)"},
      {"2025-02-29", "Invalid due '2025-02-29': 2025-02 has no day 29 (it has 28 days)"},
      {"1900-02-29", "Invalid due '1900-02-29': 1900-02 has no day 29 (it has 28 days)"},  // divisible by 100
      {"2026-04-31T10:00:00+02:00", "Invalid due '2026-04-31T10:00:00+02:00': 2026-04 has no day 31 (it has 30 days)"},
      {"2026-03-00", "Invalid due '2026-03-00': 2026-03 has no day 00 (it has 31 days)"},
      {"2026-01-32", "Invalid due '2026-01-32': 2026-01 has no day 32 (it has 31 days)"},
      {"2026-13-01", "Invalid due '2026-13-01': there is no month 13 (months are 01 to 12)"},
      {"2026-00-10T00:00:00Z", "Invalid due '2026-00-10T00:00:00Z': there is no month 00 (months are 01 to 12)"},
      // Other shapes are not judged here.
      {"next friday", ""},
      {"2026-1-4", ""},
      {"2026-02-3", ""},
      {"", ""},
  };
  for (const auto& c : cases) {
    const auto checked = check_date("due", c.text);
    if (*c.refusal == '\0') {
      EXPECT_TRUE(checked.has_value()) << c.text << ": " << checked.error().message;
    } else {
      ASSERT_FALSE(checked.has_value()) << c.text;
      EXPECT_EQ(checked.error().message, c.refusal);
    }
  }
}

TEST(DateCheck, DateAloneIsAWholeRealDay) {
  using namespace std::chrono;
  EXPECT_EQ(date_alone("2024-02-29"), year_month_day(year(2024), February, day(29)));
  EXPECT_EQ(date_alone("2026-12-31"), year_month_day(year(2026), December, day(31)));
  for (const char* text : {"2025-02-29", "2026-02-31", "2026-13-01", "2026-01-00", "2026-01-01T00:00:00Z",
                           "2026-1-01", "2026/01/01", "20260101", "2026-01-0x", ""}) {
    EXPECT_EQ(date_alone(text), std::nullopt) << text;
  }
}

}  // namespace
}  // namespace suitebridge::google
