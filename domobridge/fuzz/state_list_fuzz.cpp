// Fuzz target of the state list reader: the input is the body of Home Assistant's answer to
// GET /api/states. Whatever the bytes, the fast reader must either leave them to the general JSON
// parser or read exactly what that parser's tree gives: it never takes bytes that the parser refuses
// (nesting deeper than 128 levels included), and every text a tool reads and every state's JSON are
// the same as from the tree.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <optional>
#include <string>

#include <nlohmann/json.hpp>

#include "util/state_list.hpp"
#include "vexa/json_text.hpp"

namespace {

using domobridge::util::StateList;
using domobridge::util::StateRecord;

bool same(const StateRecord& a, const StateRecord& b) {
  return a.entity_id == b.entity_id && a.has_entity_id == b.has_entity_id && a.state == b.state &&
         a.state_is_text == b.state_is_text && a.friendly_name == b.friendly_name &&
         a.has_friendly_name == b.has_friendly_name && a.device_class == b.device_class &&
         a.attribute_id == b.attribute_id && a.has_attribute_id == b.has_attribute_id &&
         vexa::json::dump(domobridge::util::state_json(a)) == vexa::json::dump(domobridge::util::state_json(b));
}

[[noreturn]] void fail(const char* what) {
  std::fprintf(stderr, "state list reader: %s\n", what);
  std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string input(reinterpret_cast<const char*>(data), size);
  std::string bytes = input;
  const std::optional<StateList> fast = StateList::read(bytes);
  if (!fast) {
    if (bytes != input) fail("refused bytes were not handed back");
    return 0;
  }
  auto tree = vexa::json::parse_ordered(input);
  if (!tree) fail("took bytes that the JSON parser refuses");
  const StateList expected = StateList::of_tree(tree->is_array() ? std::move(*tree) : nlohmann::ordered_json::array());
  if (fast->size() != expected.size()) fail("a different number of states");
  for (std::size_t i = 0; i < expected.size(); ++i) {
    if (!same((*fast)[i], expected[i])) fail("a state read differently");
  }
  return 0;
}
