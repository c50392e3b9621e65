#pragma once
// The three registry lists that the area search and the overview read, fetched as text and read as
// compact records.
#include "client/result_text.hpp"
#include "util/registry_list.hpp"
#include "vexa/error.hpp"

namespace domobridge {
class WsPool;
}

namespace domobridge::tools::search {

struct RegistryLists {
  util::AreaRegistry areas;
  util::DeviceRegistry devices;
  util::EntityRegistry entities;
};

// The list a registry list command gave; an empty list when the command failed or its result is not
// JSON, as the tools count a registry they cannot read.
template <class Entry>
util::RegistryList<Entry> registry_or_empty(const vexa::Result<ha::ResultText>& result) {
  if (!result) return {};
  if (auto list = util::RegistryList<Entry>::read(result->value())) return std::move(*list);
  // Bytes the fast reader refuses: the result's JSON tree decides.
  auto tree = result->tree();
  return tree ? util::RegistryList<Entry>::of_tree(*tree) : util::RegistryList<Entry>();
}

}  // namespace domobridge::tools::search
