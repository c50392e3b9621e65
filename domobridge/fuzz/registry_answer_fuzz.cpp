// Fuzz target of the registry lists read from a WebSocket message: the input is the whole message
// that answers command 7. When the message is recognised as the successful answer and the fast
// reader takes the result's bytes, the JSON parser must agree: the message is JSON, its last `id`,
// `type` and `success` say it is the successful answer to command 7, and every entry reads the
// same from its `result` tree. A message that is not recognised is left as it was.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <optional>
#include <string>

#include <nlohmann/json.hpp>

#include "client/result_text.hpp"
#include "util/registry_list.hpp"
#include "vexa/json_text.hpp"

namespace {

using domobridge::ha::ResultText;
using domobridge::util::AreaEntry;
using domobridge::util::DeviceEntry;
using domobridge::util::EntityEntry;
using domobridge::util::RegistryList;
using domobridge::util::RegistryText;

[[noreturn]] void fail(const char* what) {
  std::fprintf(stderr, "registry answer reader: %s\n", what);
  std::abort();
}

bool same(const RegistryText& a, const RegistryText& b) { return a.text == b.text && a.is_text == b.is_text; }
bool same(const AreaEntry& a, const AreaEntry& b) { return same(a.area_id, b.area_id) && same(a.name, b.name); }
bool same(const DeviceEntry& a, const DeviceEntry& b) { return same(a.id, b.id) && same(a.area_id, b.area_id); }
bool same(const EntityEntry& a, const EntityEntry& b) {
  return same(a.entity_id, b.entity_id) && same(a.area_id, b.area_id) && same(a.device_id, b.device_id);
}

// The result's entries of one kind, read fast and from the tree of the whole message.
template <class Entry>
void check(const ResultText& text) {
  const std::optional<RegistryList<Entry>> fast = RegistryList<Entry>::read(text.value());
  if (!fast) return;  // the caller reads the tree, which decides
  std::string error;
  const std::optional<nlohmann::ordered_json> tree = text.tree(&error);
  if (!tree) fail("took a result that the message's tree refuses");
  const RegistryList<Entry> expected = RegistryList<Entry>::of_tree(*tree);
  if (fast->size() != expected.size()) fail("a different number of entries");
  for (std::size_t i = 0; i < expected.size(); ++i) {
    if (!same(fast->entries()[i], expected.entries()[i])) fail("an entry read differently");
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string input(reinterpret_cast<const char*>(data), size);
  std::string message = input;
  const std::optional<ResultText> text = ResultText::of_message(message, 7);
  if (!text) {
    if (message != input) fail("an unrecognised message was changed");
    return 0;
  }
  check<AreaEntry>(*text);
  check<DeviceEntry>(*text);
  check<EntityEntry>(*text);
  return 0;
}
