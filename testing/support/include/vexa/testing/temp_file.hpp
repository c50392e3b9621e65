#pragma once
// A temporary file for tests that hand a path to the code under test (a CA bundle, a settings file).
#include <string>

namespace vexa::testing {

// A file in /tmp holding `text`, removed when the object goes.
class TempFile {
 public:
  explicit TempFile(const std::string& text);
  ~TempFile();
  TempFile(const TempFile&) = delete;
  TempFile& operator=(const TempFile&) = delete;

  std::string path;
};

}  // namespace vexa::testing
