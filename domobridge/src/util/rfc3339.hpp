#pragma once
// Times that the tools compute, written as RFC 3339 text in UTC.
#include <chrono>
#include <string>

namespace domobridge::util {

// "2024-01-01T12:30:05+00:00": the offset in its numeric form (never "Z"), and the fraction of a
// second in the shortest of 0, 3, 6 or 9 digits that holds it exactly ("12:30:05.250+00:00").
std::string rfc3339_utc(std::chrono::system_clock::time_point time);

}  // namespace domobridge::util
