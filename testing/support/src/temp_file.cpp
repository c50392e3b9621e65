/*
 * Creates a uniquely named file under /tmp holding the given text, and deletes that file when the
 * object is destroyed.
 */
#include "vexa/testing/temp_file.hpp"

#include <unistd.h>

#include <cstdlib>

namespace vexa::testing {

TempFile::TempFile(const std::string& text) {
  // mkstemp rewrites the trailing XXXXXX in place, so the template must be a writable array.
  char name[] = "/tmp/vexa-test-file-XXXXXX";
  const int fd = ::mkstemp(name);
  path = name;
  (void)!::write(fd, text.data(), text.size());
  ::close(fd);
}

TempFile::~TempFile() { ::unlink(path.c_str()); }

}  // namespace vexa::testing
