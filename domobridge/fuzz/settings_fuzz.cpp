// Fuzz target of the settings-file reader: the input is the text of
// ~/.vexa/home-assistant-config.yaml, held in an in-memory file and read by its path as start-up
// reads it. Whatever the text, each value is a non-empty UTF-8 text other than the placeholder,
// or nothing.
#include <sys/mman.h>
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>

#include "config.hpp"
#include "vexa/utf8.hpp"

namespace {

[[noreturn]] void fail(const char* what) {
  std::fprintf(stderr, "%s\n", what);
  std::abort();
}

void check(const std::optional<std::string>& value) {
  if (!value) return;
  if (value->empty()) fail("an empty value");
  if (*value == "[configured]") fail("the placeholder as a value");
  if (!vexa::is_valid_utf8(*value)) fail("a value that is not UTF-8");
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  static const int fd = ::memfd_create("home-assistant-config.yaml", MFD_CLOEXEC);
  if (fd < 0) fail("no in-memory file");
  if (::ftruncate(fd, 0) != 0 || ::pwrite(fd, data, size, 0) != static_cast<ssize_t>(size)) fail("write failed");
  static const std::filesystem::path path = "/proc/self/fd/" + std::to_string(fd);
  check(domobridge::read_config_file_value(path, "url"));
  check(domobridge::read_config_file_value(path, "access_token"));
  return 0;
}
