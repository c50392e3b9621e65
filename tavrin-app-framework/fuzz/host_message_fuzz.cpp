// Fuzz target of the guest's host-message decoder: the input is one message payload as it arrives
// from the host. Decoding ends with a message or a failure text; bytes after a decoded value are
// ignored, so appending some must give the same message; and the string value of a configuration
// update is read as the player reads it.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <span>
#include <variant>
#include <vector>

#include "runtime.hpp"
#include "tavrin/ipc.hpp"

namespace {

[[noreturn]] void fail(const char* what) {
  std::fprintf(stderr, "%s\n", what);
  std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::span<const std::uint8_t> payload(data, size);
  const auto decoded = tavrin::decode_host_to_guest(payload);
  if (!decoded) {
    if (decoded.error().empty()) fail("a failure without a text");
    return 0;
  }
  std::vector<std::uint8_t> longer(payload.begin(), payload.end());
  longer.insert(longer.end(), {0xff, 0x00, 0x01});
  const auto again = tavrin::decode_host_to_guest(longer);
  // A message holding a NaN is unequal even to itself; only the outcome is compared then.
  const bool comparable = *decoded == *decoded;
  if (!again || (comparable && *again != *decoded)) fail("trailing bytes changed the message");
  if (const auto* update = std::get_if<tavrin::ConfigUpdate>(&*decoded)) {
    (void)tavrin::config_string_value(*update);
  }
  return 0;
}
