/*
 * Reads the YYYY-MM-DD prefix of a text as three plain numbers, then hands them to std::chrono to
 * learn whether that day exists. `date_alone` accepts only a text that is exactly a valid date.
 * `check_date` judges any text that starts with the date shape and words its refusal by naming the
 * month or the day that is wrong. The numbers come from `digits_at`, so a non-digit anywhere in
 * YYYY, MM or DD means the text is not a date here at all.
 */
#include "google/dates.hpp"

#include <fmt/format.h>

namespace suitebridge::google {

namespace {

// The year, month and day numbers of a text that starts with YYYY-MM-DD, whatever their values.
struct DateNumbers {
  int year = 0;
  int month = 0;
  int day = 0;
};

// Checks only the shape and the digits, not the ranges, so "2026-13-45" still yields 2026, 13 and
// 45. A text shorter than ten bytes is refused before any index is read.
std::optional<DateNumbers> date_numbers(std::string_view text) {
  if (text.size() < 10 || text[4] != '-' || text[7] != '-') return std::nullopt;
  const auto year = digits_at(text, 0, 4);
  const auto month = digits_at(text, 5, 2);
  const auto day = digits_at(text, 8, 2);
  if (!year || !month || !day) return std::nullopt;
  return DateNumbers{*year, *month, *day};
}

// Builds the date without validating it: chrono's month and day hold any value, and `ok()` on the
// result is what tells whether the day exists.
std::chrono::year_month_day as_date(const DateNumbers& n) {
  return {std::chrono::year(n.year), std::chrono::month(static_cast<unsigned>(n.month)),
          std::chrono::day(static_cast<unsigned>(n.day))};
}

}  // namespace

std::optional<int> digits_at(std::string_view text, std::size_t at, std::size_t n) {
  // Writing the bound as `n > size - at` avoids computing `at + n`, which could wrap. The first
  // test keeps the subtraction from going below zero.
  if (at > text.size() || n > text.size() - at) return std::nullopt;
  int value = 0;
  for (char c : text.substr(at, n)) {
    if (c < '0' || c > '9') return std::nullopt;
    // For "2024" the value runs 2, 20, 202, 2024.
    value = value * 10 + (c - '0');
  }
  return value;
}

std::optional<std::chrono::year_month_day> date_alone(std::string_view text) {
  // Exactly ten bytes, so "2024-02-29T10:00" is refused here even though its date part is valid.
  if (text.size() != 10) return std::nullopt;
  const auto numbers = date_numbers(text);
  if (!numbers) return std::nullopt;
  const auto date = as_date(*numbers);
  if (!date.ok()) return std::nullopt;
  return date;
}

vexa::Result<void> check_date(std::string_view field, std::string_view text) {
  const auto numbers = date_numbers(text);
  // Succeeds both for a text without the date shape, which is left to its tool, and for a day that
  // exists.
  if (!numbers || as_date(*numbers).ok()) return {};
  // The month is judged first because a month-day-last with month 13 has no meaningful day count
  // to report.
  if (numbers->month < 1 || numbers->month > 12) {
    return vexa::fail(fmt::format("Invalid {} '{}': there is no month {:02} (months are 01 to 12)", field, text,
                                  numbers->month));
  }
  // The month's last day, leap years included: 2026-02 gives 28 and 2024-02 gives 29. A day of 00
  // also lands here: "2026-02-00" reads "has no day 00 (it has 28 days)".
  const std::chrono::year_month_day_last last{std::chrono::year(numbers->year),
                                              std::chrono::month_day_last(std::chrono::month(
                                                  static_cast<unsigned>(numbers->month)))};
  return vexa::fail(fmt::format("Invalid {} '{}': {:04}-{:02} has no day {:02} (it has {} days)", field, text,
                                numbers->year, numbers->month, numbers->day, static_cast<unsigned>(last.day())));
}

}  // namespace suitebridge::google
