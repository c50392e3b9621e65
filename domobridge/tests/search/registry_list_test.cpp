// The registry lists read from the text of a command's result must give the area search and the
// overview exactly what the JSON tree of the same answer gives them, and the answer's text must be
// recognised only where the JSON tree would find the same successful result.
#include <optional>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "client/result_text.hpp"
#include "util/registry_list.hpp"
#include "vexa/json_text.hpp"

namespace domobridge::util {
namespace {

using nlohmann::ordered_json;

std::string describe(const RegistryText& t) { return std::string(t.text) + (t.is_text ? "|1" : "|0"); }
std::string describe(const AreaEntry& e) { return describe(e.area_id) + " " + describe(e.name); }
std::string describe(const DeviceEntry& e) { return describe(e.id) + " " + describe(e.area_id); }
std::string describe(const EntityEntry& e) {
  return describe(e.entity_id) + " " + describe(e.area_id) + " " + describe(e.device_id);
}

template <class Entry>
std::vector<std::string> describe(const RegistryList<Entry>& list) {
  std::vector<std::string> out;
  for (const auto& e : list) out.push_back(describe(e));
  return out;
}

// The text as the WebSocket client hands it over: with room after its end.
template <class Entry>
std::optional<RegistryList<Entry>> read_padded(const std::string& text) {
  std::string bytes;
  bytes.reserve(text.size() + RegistryList<Entry>::kPadding);
  bytes = text;
  return RegistryList<Entry>::read(bytes);
}

std::string nested(std::size_t depth) { return std::string(depth, '[') + "1" + std::string(depth, ']'); }

// Reads `text` as each kind of list, fast and as a tree; both must agree wherever the fast reader
// takes the text. Gives whether it took it.
bool reads_as_the_tree(const std::string& text) {
  const auto tree = vexa::json::parse_ordered(text);
  auto check = [&](auto fast, auto of_tree) {
    if (!fast) return false;
    EXPECT_TRUE(tree.has_value()) << "the fast reader took what the tree refuses";
    if (tree) {
      EXPECT_EQ(describe(*fast), describe(of_tree(*tree)));
    }
    return true;
  };
  const bool areas = check(read_padded<AreaEntry>(text), [](const ordered_json& j) { return AreaRegistry::of_tree(j); });
  const bool devices =
      check(read_padded<DeviceEntry>(text), [](const ordered_json& j) { return DeviceRegistry::of_tree(j); });
  const bool entities =
      check(read_padded<EntityEntry>(text), [](const ordered_json& j) { return EntityRegistry::of_tree(j); });
  EXPECT_EQ(areas, devices);
  EXPECT_EQ(areas, entities);
  return areas;
}

TEST(RegistryList, ReadsWhatTheTreeReads) {
  struct Case {
    const char* name;
    std::string text;
    bool read_fast;
  };
  const std::vector<Case> cases = {
      {"empty list", "[]", true},
      {"not a list", R"({"area_id":"kitchen"})", true},
      {"null", "null", true},
      {"plain entries",
       R"([{"area_id":"kitchen","name":"Kitchen","id":"d1","entity_id":"light.a","device_id":"d1"}])", true},
      {"missing and null members", R"([{},{"area_id":null,"name":null,"id":null,"entity_id":null,"device_id":null}])",
       true},
      {"members of other kinds",
       R"([{"area_id":1,"name":["Kitchen"],"id":{"x":"y"},"entity_id":true,"device_id":2.5}])", true},
      {"empty texts", R"([{"area_id":"","name":"","id":"","entity_id":"","device_id":""}])", true},
      {"entries that are no objects", R"([1,"kitchen",null,[{"area_id":"x"}],true])", true},
      {"last of a repeated member counts",
       R"([{"area_id":"a","area_id":"b","name":"N","name":7,"device_id":"d","device_id":null}])", true},
      {"unicode escapes in names and keys",
       R"([{"area\u005fid":"caf\u00e9","name":"Caf\u00e9 \ud83d\ude00 \"q\" \\ \/ \t","entity_id":"light.\u00fc"}])", true},
      {"raw UTF-8 names", "[{\"area_id\":\"salle\",\"name\":\"Salle \xC3\xA0 manger\"}]", true},
      {"other members of every kind",
       R"([{"labels":[],"options":{"conversation":{"should_expose":false}},"n":-1.5e3,"area_id":"k"}])", true},
      {"number beyond 64 bits, which the tree takes", R"([{"area_id":"k","x":18446744073709551616}])", false},
      {"nested 127 deep", "[" + nested(126) + "]", true},
      {"nested 128 deep, which the tree takes", "[" + nested(127) + "]", false},
      {"not JSON", R"([{"area_id":"k"},])", false},
      {"two values", R"([] [])", false},
      {"lone surrogate", R"([{"name":"\ud800"}])", false},
      {"empty", "", false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(reads_as_the_tree(c.text), c.read_fast);
  }
}

TEST(RegistryList, ListsOutliveTheirMoves) {
  // Texts short enough to sit inside a string object must not move with the list.
  std::optional<AreaRegistry> read = read_padded<AreaEntry>(R"([{"area_id":"k","name":"K"}])");
  ASSERT_TRUE(read.has_value());
  AreaRegistry moved = std::move(*read);
  AreaRegistry again;
  again = std::move(moved);
  ASSERT_EQ(again.size(), 1u);
  EXPECT_EQ(describe(again.entries()[0]), "k|1 K|1");
  AreaRegistry of_tree = AreaRegistry::of_tree(ordered_json::parse(R"([{"area_id":"h"}])"));
  const AreaRegistry tree_moved = std::move(of_tree);
  EXPECT_EQ(describe(tree_moved), std::vector<std::string>{"h|1 |0"});
}

}  // namespace
}  // namespace domobridge::util

namespace domobridge::ha {
namespace {

using nlohmann::ordered_json;

TEST(ResultText, TakesOnlyThePlainSuccessfulAnswerToItsCommand) {
  struct Case {
    const char* name;
    std::string message;
    std::optional<std::string> value;  // the value's bytes when the message is taken
  };
  const std::vector<Case> cases = {
      {"as Home Assistant writes it", R"({"id":7,"type":"result","success":true,"result":[{"a":1}]})", R"([{"a":1}])"},
      {"blanks between tokens", " {\n \"id\" : 7 ,\t\"type\":\"result\", \"success\" : true ,\r\n\"result\" : [ 1 ] } \n",
       "[ 1 ]"},
      {"a result that is no list", R"({"id":7,"type":"result","success":true,"result":null})", "null"},
      {"another command's answer", R"({"id":8,"type":"result","success":true,"result":[]})", std::nullopt},
      {"the id with a leading zero", R"({"id":07,"type":"result","success":true,"result":[]})", std::nullopt},
      {"the id as a fraction", R"({"id":7.0,"type":"result","success":true,"result":[]})", std::nullopt},
      {"the id with an exponent", R"({"id":7e0,"type":"result","success":true,"result":[]})", std::nullopt},
      {"the id beyond 64 bits", R"({"id":18446744073709551623,"type":"result","success":true,"result":[]})",
       std::nullopt},
      {"a refusal", R"({"id":7,"type":"result","success":false,"error":{"code":"x","message":"y"}})", std::nullopt},
      {"an event", R"({"id":7,"type":"event","event":{}})", std::nullopt},
      {"members in another order", R"({"type":"result","id":7,"success":true,"result":[]})", std::nullopt},
      {"a key spelt with an escape", R"({"\u0069d":7,"type":"result","success":true,"result":[]})", std::nullopt},
      {"no result", R"({"id":7,"type":"result","success":true})", std::nullopt},
      {"an empty result", R"({"id":7,"type":"result","success":true,"result": })", std::nullopt},
      {"not closed", R"({"id":7,"type":"result","success":true,"result":[1])", std::nullopt},
      {"a member after the result", R"({"id":7,"type":"result","success":true,"result":[1],"x":2})", R"([1],"x":2)"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    std::string message = c.message;
    std::optional<ResultText> text = ResultText::of_message(message, 7);
    ASSERT_EQ(text.has_value(), c.value.has_value());
    if (!text) {
      EXPECT_EQ(message, c.message) << "a message not taken is left to the JSON tree";
      continue;
    }
    EXPECT_EQ(text->value(), *c.value);
  }
}

// Where the fast reader refuses the value's bytes, the tree of the whole message decides, as the
// JSON command would.
TEST(ResultText, TheTreeJudgesTheWholeMessage) {
  struct Case {
    const char* name;
    std::string message;
    std::optional<std::string> tree;
  };
  const std::vector<Case> cases = {
      {"a member after the result", R"({"id":7,"type":"result","success":true,"result":[1],"x":2})", "[1]"},
      {"the result named twice", R"({"id":7,"type":"result","success":true,"result":[1],"result":[2]})", "[2]"},
      {"success overruled", R"({"id":7,"type":"result","success":true,"result":[1],"success":false})", std::nullopt},
      {"id overruled", R"({"id":7,"type":"result","success":true,"result":[1],"id":8})", std::nullopt},
      {"a broken message", R"({"id":7,"type":"result","success":true,"result":[1],})", std::nullopt},
      {"text after the message", R"({"id":7,"type":"result","success":true,"result":[1]} x})", std::nullopt},
      {"nested 128 deep with the message", R"({"id":7,"type":"result","success":true,"result":)" +
                                               std::string(127, '[') + std::string(127, ']') + "}",
       std::string(127, '[') + std::string(127, ']')},
      {"nested 129 deep with the message", R"({"id":7,"type":"result","success":true,"result":)" +
                                               std::string(128, '[') + std::string(128, ']') + "}",
       std::nullopt},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    std::string message = c.message;
    std::optional<ResultText> text = ResultText::of_message(message, 7);
    ASSERT_TRUE(text.has_value());
    std::optional<ordered_json> tree = text->tree();
    ASSERT_EQ(tree.has_value(), c.tree.has_value());
    if (tree) {
      EXPECT_EQ(vexa::json::dump(*tree), *c.tree);
    }
  }
  const ResultText of_value = ResultText::of_value(ordered_json::parse(R"([{"name":"Caf\u00e9"},1.0])"));
  EXPECT_EQ(of_value.value(), "[{\"name\":\"Caf\xC3\xA9\"},1.0]");
  EXPECT_EQ(vexa::json::dump(*of_value.tree()), "[{\"name\":\"Caf\xC3\xA9\"},1.0]");
}

}  // namespace
}  // namespace domobridge::ha
