#pragma once
// Lets a test read the log lines its code writes. The test process logs everything (DEBUG and up,
// colour off) into one temporary file, set up once; a capture sees the lines written after it was made.
#include <string>

namespace suitebridge::testing {

class LogCapture {
 public:
  LogCapture();
  [[nodiscard]] std::string text() const;
  // How many lines contain `needle`.
  [[nodiscard]] int count(const std::string& needle) const;

 private:
  long start_ = 0;
};

}  // namespace suitebridge::testing
