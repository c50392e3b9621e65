// The readers of Home Assistant's large answers that go without a JSON tree: the state list and the
// registry lists. They live in one unit, the one built against simdjson, and share its parsers.
#include "util/state_list.hpp"

#include <algorithm>
#include <array>
#include <mutex>

#include <simdjson.h>

#include <nlohmann/json.hpp>

#include "util/json_members.hpp"
#include "util/registry_list.hpp"
#include "vexa/json_text.hpp"

namespace domobridge::util {

using nlohmann::ordered_json;

struct StateList::Storage {
  std::string body;
  std::string texts;
  std::unique_ptr<ordered_json> tree;
};

StateList::StateList() = default;
StateList::~StateList() = default;
StateList::StateList(StateList&&) noexcept = default;
StateList& StateList::operator=(StateList&&) noexcept = default;

// The two parsers of one reading. The first validates the whole answer (structure, strings, escapes,
// numbers, UTF-8) and gives every value its place on a tape that the records are read from; the
// second walks the structure of the validated answer to find where each state's text starts and ends.
struct StateList::Parsers {
  simdjson::dom::parser dom;
  simdjson::ondemand::parser spans;
};

namespace {

using Parsers = StateList::Parsers;

// The same bound as every other parse of outside JSON: arrays and objects nested deeper are refused.
constexpr std::size_t kMaxDepth = vexa::json::kDefaultMaxDepth;

// One set of parsers is kept between readings, so that its buffers (about three times the size of the
// answer once used) are not allocated and touched afresh for every search; concurrent readings make
// their own. Buffers for answers over 32 MiB (some 90,000 entities) are given back.
class ParserPool {
 public:
  static ParserPool& instance() {
    static ParserPool pool;
    return pool;
  }

  std::unique_ptr<Parsers> take() {
    std::lock_guard lock(mu_);
    return idle_ ? std::move(idle_) : std::make_unique<Parsers>();
  }

  void give_back(std::unique_ptr<Parsers> parsers) {
    constexpr std::size_t kKeepBytes = std::size_t{32} << 20;
    if (parsers->dom.capacity() > kKeepBytes || parsers->spans.capacity() > kKeepBytes) return;
    std::lock_guard lock(mu_);
    if (!idle_) idle_ = std::move(parsers);
  }

 private:
  std::mutex mu_;
  std::unique_ptr<Parsers> idle_;
};

// The root of `bytes` read under the depth bound of all outside JSON; nothing when the parser refuses
// them. `padded`: SIMDJSON_PADDING readable bytes follow the text, else the parser works on a copy.
// The depth bound is set once; parse() grows the buffers as answers grow and keeps it.
std::optional<simdjson::dom::element> bounded_root(simdjson::dom::parser& parser, std::string_view bytes, bool padded) {
  if (parser.max_depth() != kMaxDepth || parser.capacity() < bytes.size()) {
    if (parser.allocate(std::max<std::size_t>(bytes.size(), 64), kMaxDepth)) return std::nullopt;
  }
  simdjson::dom::element root;
  if (parser.parse(bytes.data(), bytes.size(), !padded).get(root)) return std::nullopt;
  return root;
}

// The texts of one state as the tape gives them, before they are copied into the list's storage.
struct TapeTexts {
  std::string_view entity_id, state, friendly_name, device_class, attribute_id;
  bool has_entity_id = false, state_is_text = false, has_friendly_name = false, has_attribute_id = false;
};

// The last member of that name counts, as in the JSON tree; a value that is not a text reads as none.
void read_attributes(simdjson::dom::element attributes, TapeTexts& t) {
  simdjson::dom::object object;
  if (attributes.get_object().get(object)) return;
  for (auto field : object) {
    std::string_view text;
    const bool is_text = !field.value.get_string().get(text);
    if (field.key == "friendly_name") {
      t.has_friendly_name = is_text;
      t.friendly_name = is_text ? text : std::string_view();
    } else if (field.key == "device_class") {
      t.device_class = is_text ? text : std::string_view();
    } else if (field.key == "id") {
      t.has_attribute_id = is_text;
      t.attribute_id = is_text ? text : std::string_view();
    }
  }
}

TapeTexts read_state(simdjson::dom::element state) {
  TapeTexts t;
  simdjson::dom::object object;
  if (state.get_object().get(object)) return t;
  simdjson::dom::element attributes;
  bool has_attributes = false;
  for (auto field : object) {
    std::string_view text;
    if (field.key == "entity_id") {
      t.has_entity_id = !field.value.get_string().get(text);
      t.entity_id = t.has_entity_id ? text : std::string_view();
    } else if (field.key == "state") {
      t.state_is_text = !field.value.get_string().get(text);
      t.state = t.state_is_text ? text : std::string_view();
    } else if (field.key == "attributes") {
      attributes = field.value;
      has_attributes = true;
    }
  }
  if (has_attributes) read_attributes(attributes, t);
  return t;
}

// The text of each element of the answer's top-level list, in order, without surrounding blanks.
bool element_texts(simdjson::ondemand::parser& parser, std::string& body, std::vector<std::string_view>& texts) {
  simdjson::ondemand::document doc;
  if (parser.iterate(simdjson::padded_string_view(body.data(), body.size(), body.capacity())).get(doc)) {
    return false;
  }
  simdjson::ondemand::array list;
  if (doc.get_array().get(list)) return false;
  for (auto element : list) {
    simdjson::ondemand::value value;
    if (element.get(value)) return false;
    simdjson::ondemand::json_type type;
    if (value.type().get(type)) return false;
    std::string_view text;
    simdjson::error_code error = simdjson::SUCCESS;
    if (type == simdjson::ondemand::json_type::object) {
      simdjson::ondemand::object object;
      error = value.get_object().get(object);
      if (!error) error = object.raw_json().get(text);
    } else if (type == simdjson::ondemand::json_type::array) {
      simdjson::ondemand::array array;
      error = value.get_array().get(array);
      if (!error) error = array.raw_json().get(text);
    } else {
      text = value.raw_json_token();
    }
    if (error) return false;
    while (!text.empty() && (text.back() == ' ' || text.back() == '\t' || text.back() == '\n' || text.back() == '\r')) {
      text.remove_suffix(1);
    }
    texts.push_back(text);
  }
  return true;
}

// Copies the texts of every record into one block of storage and points the records at it.
void store_texts(std::vector<TapeTexts>& tape, std::vector<StateRecord>& records, std::string& storage) {
  std::size_t total = 0;
  for (const auto& t : tape) {
    total += t.entity_id.size() + t.state.size() + t.friendly_name.size() + t.device_class.size() + t.attribute_id.size();
  }
  storage.reserve(total);
  auto keep = [&](std::string_view text) {
    const std::size_t at = storage.size();
    storage.append(text);
    return std::string_view(storage).substr(at, text.size());
  };
  for (std::size_t i = 0; i < tape.size(); ++i) {
    const TapeTexts& t = tape[i];
    StateRecord& r = records[i];
    r.entity_id = keep(t.entity_id);
    r.state = keep(t.state);
    r.friendly_name = keep(t.friendly_name);
    r.device_class = keep(t.device_class);
    r.attribute_id = keep(t.attribute_id);
    r.has_entity_id = t.has_entity_id;
    r.state_is_text = t.state_is_text;
    r.has_friendly_name = t.has_friendly_name;
    r.has_attribute_id = t.has_attribute_id;
  }
}

StateRecord record_of_value(const ordered_json& state) {
  StateRecord r;
  r.json_value = &state;
  if (const ordered_json* id = member(state, "entity_id"); id && id->is_string()) {
    r.entity_id = id->get_ref<const std::string&>();
    r.has_entity_id = true;
  }
  if (const ordered_json* value = member(state, "state"); value && value->is_string()) {
    r.state = value->get_ref<const std::string&>();
    r.state_is_text = true;
  }
  if (const ordered_json* attributes = member(state, "attributes")) {
    if (const ordered_json* name = member(*attributes, "friendly_name"); name && name->is_string()) {
      r.friendly_name = name->get_ref<const std::string&>();
      r.has_friendly_name = true;
    }
    r.device_class = text_member(*attributes, "device_class");
    if (const ordered_json* id = member(*attributes, "id"); id && id->is_string()) {
      r.attribute_id = id->get_ref<const std::string&>();
      r.has_attribute_id = true;
    }
  }
  return r;
}

}  // namespace

ordered_json state_json(const StateRecord& record) {
  if (record.json_value) return *record.json_value;
  // The text passed the full validation of the answer, so it parses.
  auto value = vexa::json::parse_ordered(record.json_text);
  return value ? std::move(*value) : ordered_json(nullptr);
}

std::optional<StateList> StateList::read(std::string& body) {
  StateList list;
  list.storage_ = std::make_unique<Storage>();
  Storage& storage = *list.storage_;
  storage.body = std::move(body);
  storage.body.reserve(storage.body.size() + simdjson::SIMDJSON_PADDING);
  ParserPool& pool = ParserPool::instance();
  std::unique_ptr<Parsers> parsers = pool.take();
  const bool read = list.read_records(*parsers);
  pool.give_back(std::move(parsers));
  if (!read) {
    body = std::move(storage.body);
    return std::nullopt;
  }
  return list;
}

bool StateList::read_records(Parsers& parsers) {
  std::string& body = storage_->body;
  const std::optional<simdjson::dom::element> root =
      bounded_root(parsers.dom, body, body.capacity() - body.size() >= simdjson::SIMDJSON_PADDING);
  if (!root) return false;
  simdjson::dom::array states;
  if (root->get_array().get(states)) return true;  // JSON, but not a list: no states

  std::vector<TapeTexts> tape;
  tape.reserve(states.size());
  for (simdjson::dom::element state : states) tape.push_back(read_state(state));
  std::vector<std::string_view> texts;
  texts.reserve(tape.size());
  if (!element_texts(parsers.spans, body, texts) || texts.size() != tape.size()) return false;
  records_.resize(tape.size());
  for (std::size_t i = 0; i < texts.size(); ++i) records_[i].json_text = texts[i];
  store_texts(tape, records_, storage_->texts);
  return true;
}

StateList StateList::of_tree(ordered_json states) {
  StateList list;
  list.storage_ = std::make_unique<Storage>();
  list.storage_->tree = std::make_unique<ordered_json>(std::move(states));
  list.records_ = view_of(*list.storage_->tree).records_;
  return list;
}

StateList StateList::view_of(const ordered_json& states) {
  StateList list;
  if (!states.is_array()) return list;
  list.records_.reserve(states.size());
  for (const auto& state : states) list.records_.push_back(record_of_value(state));
  return list;
}

// ---- Registry lists ----------------------------------------------------------------------------

static_assert(RegistryList<AreaEntry>::kPadding >= simdjson::SIMDJSON_PADDING);

namespace {

// The members each kind of entry reads, by name.
template <class Entry>
struct EntryMembers;

template <>
struct EntryMembers<AreaEntry> {
  static constexpr std::array<std::string_view, 2> names{"area_id", "name"};
  static std::array<RegistryText*, 2> of(AreaEntry& e) { return {&e.area_id, &e.name}; }
};

template <>
struct EntryMembers<DeviceEntry> {
  static constexpr std::array<std::string_view, 2> names{"id", "area_id"};
  static std::array<RegistryText*, 2> of(DeviceEntry& e) { return {&e.id, &e.area_id}; }
};

template <>
struct EntryMembers<EntityEntry> {
  static constexpr std::array<std::string_view, 3> names{"entity_id", "area_id", "device_id"};
  static std::array<RegistryText*, 3> of(EntityEntry& e) { return {&e.entity_id, &e.area_id, &e.device_id}; }
};

// Sets the member named `key` of the entry, when the entry reads it; a later member of the same name
// replaces an earlier one.
template <class Entry>
void set_member(Entry& entry, std::string_view key, std::optional<std::string_view> text) {
  const auto& names = EntryMembers<Entry>::names;
  for (std::size_t i = 0; i < names.size(); ++i) {
    // Most members are not read: the first letter turns them away before the texts are compared.
    if (key.size() == names[i].size() && !key.empty() && key.front() == names[i].front() && key == names[i]) {
      *EntryMembers<Entry>::of(entry)[i] = RegistryText{text.value_or(std::string_view()), text.has_value()};
    }
  }
}

// The entries of a validated list, their texts still in the parser's buffers.
template <class Entry>
std::optional<std::vector<Entry>> entries_in_bytes(simdjson::dom::parser& parser, std::string_view bytes) {
  const std::optional<simdjson::dom::element> root = bounded_root(parser, bytes, true);
  if (!root) return std::nullopt;
  std::vector<Entry> entries;
  simdjson::dom::array list;
  if (root->get_array().get(list)) return entries;  // JSON, but not a list: no entries
  entries.reserve(list.size());
  for (simdjson::dom::element element : list) {
    Entry& entry = entries.emplace_back();
    simdjson::dom::object object;
    if (element.get_object().get(object)) continue;
    for (auto field : object) {
      std::string_view text;
      const bool is_text = !field.value.get_string().get(text);
      set_member(entry, field.key, is_text ? std::optional<std::string_view>(text) : std::nullopt);
    }
  }
  return entries;
}

template <class Entry>
std::vector<Entry> entries_in_tree(const ordered_json& list) {
  std::vector<Entry> entries;
  if (!list.is_array()) return entries;
  entries.reserve(list.size());
  for (const auto& element : list) {
    Entry& entry = entries.emplace_back();
    if (!element.is_object()) continue;
    for (const auto& [key, value] : element.items()) {
      set_member(entry, key,
                 value.is_string() ? std::optional<std::string_view>(value.template get_ref<const std::string&>()) : std::nullopt);
    }
  }
  return entries;
}

// Copies the texts of the entries into one block and points the entries at it.
template <class Entry>
std::unique_ptr<std::string> keep_texts(std::vector<Entry>& entries) {
  auto texts = std::make_unique<std::string>();
  std::size_t total = 0;
  for (auto& entry : entries) {
    for (RegistryText* member : EntryMembers<Entry>::of(entry)) total += member->text.size();
  }
  texts->reserve(total);
  for (auto& entry : entries) {
    for (RegistryText* member : EntryMembers<Entry>::of(entry)) {
      const std::size_t at = texts->size();
      texts->append(member->text);
      member->text = std::string_view(*texts).substr(at, member->text.size());
    }
  }
  return texts;
}

}  // namespace

template <class Entry>
RegistryList<Entry>::RegistryList() = default;
template <class Entry>
RegistryList<Entry>::~RegistryList() = default;
template <class Entry>
RegistryList<Entry>::RegistryList(RegistryList&&) noexcept = default;
template <class Entry>
RegistryList<Entry>& RegistryList<Entry>::operator=(RegistryList&&) noexcept = default;

template <class Entry>
std::optional<RegistryList<Entry>> RegistryList<Entry>::read(std::string_view bytes) {
  ParserPool& pool = ParserPool::instance();
  std::unique_ptr<Parsers> parsers = pool.take();
  std::optional<RegistryList> list;
  if (std::optional<std::vector<Entry>> entries = entries_in_bytes<Entry>(parsers->dom, bytes)) {
    list.emplace();
    list->texts_ = keep_texts(*entries);  // before the parser, which holds the texts, goes back
    list->entries_ = std::move(*entries);
  }
  pool.give_back(std::move(parsers));
  return list;
}

template <class Entry>
RegistryList<Entry> RegistryList<Entry>::of_tree(const ordered_json& list) {
  RegistryList out;
  out.entries_ = entries_in_tree<Entry>(list);
  out.texts_ = keep_texts(out.entries_);
  return out;
}

template class RegistryList<AreaEntry>;
template class RegistryList<DeviceEntry>;
template class RegistryList<EntityEntry>;

}  // namespace domobridge::util
