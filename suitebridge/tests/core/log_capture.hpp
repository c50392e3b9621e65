#pragma once
// Sends the log lines of the test process to a temporary file, so that a test can read them.
#include <string>

namespace suitebridge::testing {

class LogCapture {
 public:
  // `filter`: the directives to log with ("debug", "info", ...); colour is off.
  explicit LogCapture(const std::string& filter = "debug");
  ~LogCapture();
  [[nodiscard]] std::string text() const;
  // How many lines contain `needle`.
  [[nodiscard]] int count(const std::string& needle) const;

 private:
  int fd_ = -1;
  std::string path_;
};

}  // namespace suitebridge::testing
