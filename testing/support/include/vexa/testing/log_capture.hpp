#pragma once
// Lets a test read the log lines its code writes. While a capture lives, the process logs (colour
// off) with the capture's filter into one temporary file of the process; the capture sees the lines
// written after it was made. When it ends, logging is off again.
#include <string>

namespace vexa::testing {

class LogCapture {
 public:
  // `filter`: the directives to show, for example "debug" or "tavrin_app_framework=trace".
  explicit LogCapture(const std::string& filter = "debug");
  ~LogCapture();
  LogCapture(const LogCapture&) = delete;
  LogCapture& operator=(const LogCapture&) = delete;

  // The lines written since the capture began.
  [[nodiscard]] std::string text() const;
  // How many of those lines contain `needle`.
  [[nodiscard]] int count(const std::string& needle) const;

 private:
  long start_ = 0;
};

}  // namespace vexa::testing
