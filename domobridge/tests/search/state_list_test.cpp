// The state list read from the bytes of Home Assistant's answer must give the tools exactly what the
// JSON tree of the same bytes gives them: the same texts of every state, the same states on a page,
// and the same refusals. Checked on odd and hostile answers and on generated homes, through the
// search and overview answers.
#include <optional>
#include <random>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "tools/search/overview.hpp"
#include "tools/search/search.hpp"
#include "util/state_list.hpp"
#include "vexa/json_text.hpp"

namespace domobridge::util {
namespace {

using nlohmann::ordered_json;
namespace search = tools::search;
namespace params = tools::params;

// Every text and flag a tool reads, and the state itself as compact JSON.
std::string describe(const StateRecord& r) {
  // Each presence flag is written as "1" or "0" straight after its text, so a record present with
  // entity_id "light.a" starts "id=light.a1".
  auto flag = [](bool b) { return b ? "1" : "0"; };
  // Every field and the compact JSON go into one string, so a mismatch in any of them shows up in
  // the EXPECT_EQ output next to the field's label.
  return std::string("id=") + std::string(r.entity_id) + flag(r.has_entity_id) + " state=" + std::string(r.state) +
         flag(r.state_is_text) + " name=" + std::string(r.friendly_name) + flag(r.has_friendly_name) +
         " class=" + std::string(r.device_class) + " aid=" + std::string(r.attribute_id) + flag(r.has_attribute_id) +
         " json=" + vexa::json::dump(state_json(r));
}

// One description per record, in list order, so comparing two of these vectors also checks the
// count and the order of the states.
std::vector<std::string> describe(const StateList& list) {
  std::vector<std::string> out;
  for (const auto& r : list) out.push_back(describe(r));
  return out;
}

// The list as the JSON tree of the bytes gives it (what the tools read before); nothing when the
// bytes are refused.
std::optional<StateList> tree_list(const std::string& body) {
  // A body the tree parser refuses gives an empty optional, the same answer a refusing fast reader
  // gives.
  auto tree = vexa::json::parse_ordered(body);
  if (!tree) return std::nullopt;
  // A document that parses but is not an array becomes an empty list; the "not a list" and "a
  // text" cases rely on this.
  return StateList::of_tree(tree->is_array() ? std::move(*tree) : ordered_json::array());
}

// Wraps the number 1 in depth levels of arrays or of {"a": objects: nested(2, false) gives
// "[[1]]". The cases add one outer "[", so nested(126, false) there is 127 arrays deep.
std::string nested(std::size_t depth, bool objects) {
  std::string open, close;
  for (std::size_t i = 0; i < depth; ++i) {
    open += objects ? "{\"a\":" : "[";
    close += objects ? "}" : "]";
  }
  return open + "1" + close;
}

struct ReadCase {
  const char* name;
  std::string body;
  bool read_fast;  // an ordinary answer that the fast reader must take (else the tree decides)
};

// For each body: a read_fast case must be taken by the fast reader. Whatever it takes, the tree
// must also take and read identically. Whatever it refuses must leave its input string unchanged.
TEST(StateList, ReadsWhatTheTreeReadsAndRefusesWhatItRefuses) {
  const std::vector<ReadCase> cases = {
      {"empty list", "[]", true},
      {"blanks around", " \n[ ]\t ", true},
      {"not a list", R"({"entity_id":"light.a"})", true},
      {"a text", R"("light.a")", true},
      {"plain state",
       R"([{"entity_id":"light.a","state":"on","attributes":{"friendly_name":"A","device_class":"x","id":"7"},"context":{"id":"c"}}])",
       true},
      {"states that are no objects", R"([1, "light.a", null, [1,2], {}, true, -2.5e3])", true},
      {"members of other kinds",
       R"([{"entity_id":5,"state":null,"attributes":{"friendly_name":7,"device_class":[],"id":1}},{"attributes":[]},{"attributes":"x"}])",
       true},
      {"last of a repeated member counts",
       R"([{"entity_id":"a.b","entity_id":"c.d","state":"on","state":3,"attributes":{"friendly_name":"A"},"attributes":{"id":"9","id":10}}])",
       true},
      {"repeated attributes, the last not an object", R"([{"attributes":{"friendly_name":"A"},"attributes":7}])", true},
      {"escapes in keys and texts",
       R"([{"entity\u005fid":"light.caf\u00e9","state":"\"on\"\\","attributes":{"friendly_name":"Caf\u00e9 \ud83d\ude00 \/ \t"}}])",
       true},
      {"raw UTF-8 and an empty id", "[{\"entity_id\":\"\",\"attributes\":{\"friendly_name\":\"Salle \xC3\xA0 manger\"}}]", true},
      {"numbers of every form", R"([{"entity_id":"s.n","state":-0,"attributes":{"a":1.0,"b":1e2,"c":1E-400,"d":18446744073709551615,"e":-9223372036854775808}}])", true},
      {"integer beyond 64 bits", R"([{"entity_id":"s.n","attributes":{"big":18446744073709551616}}])", false},
      {"byte-order mark", "\xEF\xBB\xBF[{\"entity_id\":\"light.a\"}]", false},
      {"arrays nested 127 deep", "[" + nested(126, false) + "]", true},
      {"arrays nested 128 deep, which the tree takes", "[" + nested(127, false) + "]", false},
      {"arrays nested 129 deep", "[" + nested(128, false) + "]", false},
      {"arrays nested 129 deep in a state", "[{\"entity_id\":\"x.y\",\"attributes\":{\"deep\":" + nested(126, false) + "}}]", false},
      {"objects nested 129 deep", "[" + nested(128, true) + "]", false},
      {"empty body", "", false},
      {"number too large", R"([{"state":1e400}])", false},
      {"trailing comma", R"([{"entity_id":"a.b"},])", false},
      {"text after the list", R"([{"entity_id":"a.b"}] x)", false},
      {"two values", R"([] [])", false},
      {"unclosed", R"([{"entity_id":"a.b"})", false},
      {"lone high surrogate", R"([{"entity_id":"\ud800"}])", false},
      {"lone low surrogate", R"([{"entity_id":"\udc00x"}])", false},
      {"high surrogate before a letter", R"([{"entity_id":"\ud800\u0041"}])", false},
      {"surrogates reversed", R"([{"entity_id":"\udc00\ud800"}])", false},
      {"unknown escape", R"([{"entity_id":"\a"}])", false},
      {"control character in a text", "[{\"entity_id\":\"a\x01\"}]", false},
      {"invalid UTF-8", "[{\"entity_id\":\"\xC3\x28\"}]", false},
      {"encoded surrogate", "[{\"entity_id\":\"\xED\xA0\x80\"}]", false},
      {"leading zero", R"([{"state":01}])", false},
      {"bare minus", R"([{"state":-}])", false},
      {"cut literal", R"([{"state":tru}])", false},
      {"NaN", R"([{"state":NaN}])", false},
      {"single quotes", R"([{'entity_id':'a.b'}])", false},
      {"key without value", R"([{"entity_id"}])", false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // read gets its own copy, so c.body stays as written for the tree parse and for the check that
    // a refused read hands its bytes back untouched.
    std::string bytes = c.body;
    std::optional<StateList> fast = StateList::read(bytes);
    // Cases not marked read_fast may go either way: the fast reader may decline them and leave
    // them to the tree.
    if (c.read_fast) {
      EXPECT_TRUE(fast.has_value());
    }
    const std::optional<StateList> tree = tree_list(c.body);
    // Only one direction is required. The tree may take what the fast reader refuses, as in the
    // 128-deep case.
    if (fast) {
      // Whatever the fast reader takes, the tree takes too, and both read the same.
      ASSERT_TRUE(tree.has_value());
      EXPECT_EQ(describe(*fast), describe(*tree));
    } else {
      EXPECT_EQ(bytes, c.body) << "a refused answer is left to the caller";
    }
  }
}

// A list read from bytes must still give its texts after being moved. view_of only looks at a tree
// the caller keeps alive.
TEST(StateList, ListsOutliveTheirMovesAndViewTheCallersTree) {
  std::string bytes = R"([{"entity_id":"light.a","attributes":{"friendly_name":"A"}},1])";
  std::optional<StateList> read = StateList::read(bytes);
  ASSERT_TRUE(read.has_value());
  StateList moved = std::move(*read);
  ASSERT_EQ(moved.size(), 2u);
  EXPECT_EQ(moved[0].friendly_name, "A");
  // The second state is the number 1. It is no object, yet it is still a record whose state_json
  // dumps back to "1".
  EXPECT_EQ(vexa::json::dump(state_json(moved[1])), "1");

  // The tree is declared before the view and outlives it, since view_of reads from the caller's
  // tree.
  const ordered_json tree = ordered_json::parse(R"([{"entity_id":"switch.b","state":"off"}])");
  const StateList view = StateList::view_of(tree);
  ASSERT_EQ(view.size(), 1u);
  EXPECT_EQ(view[0].state, "off");
  // A tree that is not an array gives an empty view, as tree_list gives an empty list.
  EXPECT_TRUE(StateList::view_of(ordered_json::object()).empty());
}

// A home with the shapes Home Assistant may send: names in other scripts and cases, entities without
// a friendly name, states that are not texts, odd ids and attributes.
ordered_json odd_home(std::size_t count, unsigned seed) {
  // The seeded mt19937 makes each seed produce the same home on every run. The draws happen in a
  // fixed order, so reordering them changes every generated home.
  const std::vector<std::string> domains = {"light", "switch", "sensor", "automation", "script", "timer", "cover"};
  const std::vector<std::string> names = {"Kitchen Lamp", "Salle à manger", "Küche Licht", "ÉCLAIRAGE salon",
                                          "Living Room Lamp", "bedroom heater", "Garage Door", "Salon Light",
                                          "Quote \" and \\ slash", "tab\tand\nline", "kitchen_lamp", "LIGHT"};
  std::mt19937 rng(seed);
  ordered_json states = ordered_json::array();
  for (std::size_t i = 0; i < count; ++i) {
    const std::string& domain = domains[rng() % domains.size()];
    const std::string& name = names[rng() % names.size()];
    ordered_json attributes = ordered_json::object();
    // One draw in eight leaves friendly_name out, one makes it a number, and the other six give a
    // text. The suffix i % 7 makes equal names repeat with different numbers.
    switch (rng() % 8) {
      case 0: break;  // no friendly name
      case 1: attributes["friendly_name"] = 42; break;
      default: attributes["friendly_name"] = name + " " + std::to_string(i % 7);
    }
    // The device class takes a second draw, so about one state in three gets a class, and it is
    // one of two values.
    if (rng() % 3 == 0) attributes["device_class"] = rng() % 2 ? "temperature" : "door";
    if (rng() % 4 == 0) attributes["unit_of_measurement"] = "°C";
    // Only automations get an "id" attribute, the one StateRecord reports as attribute_id.
    if (domain == "automation") attributes["id"] = std::to_string(i);
    ordered_json state = ordered_json::object();
    // One draw in ten gives a null entity_id, one gives an id without a dot, and the rest look
    // like "light.3_Kitc" for domain light, i 3 and name "Kitchen Lamp".
    switch (rng() % 10) {
      case 0: state["entity_id"] = nullptr; break;
      case 1: state["entity_id"] = "nodot" + std::to_string(i); break;
      default: state["entity_id"] = domain + "." + std::to_string(i) + "_" + name.substr(0, 4);
    }
    // One draw in six gives the number 21.5, one leaves the state out, and four give "on" or
    // "off".
    switch (rng() % 6) {
      case 0: state["state"] = 21.5; break;
      case 1: break;
      default: state["state"] = rng() % 2 ? "on" : "off";
    }
    // About one state in twelve carries attributes as a text instead of an object.
    if (rng() % 12 == 0) {
      state["attributes"] = "not an object";
    } else {
      state["attributes"] = std::move(attributes);
    }
    state["last_changed"] = "2024-05-01T10:00:00+00:00";
    states.push_back(std::move(state));
  }
  // A trailing number puts a state that is not an object at the end of every home.
  states.push_back(7);
  return states;
}

// Both lists come from the same text: one read from the bytes, one viewed in the parsed tree.
// Every query, with and without attributes, must dump to the same answer.
TEST(StateList, SearchAndOverviewAnswerTheSameFromBytesAsFromTheTree) {
  struct Query {
    const char* query;
    bool exact;
    const char* domain;
    std::uint64_t limit, offset;
  };
  // The queries cover an empty and a blank query, a typo, accented and mixed-case text, domain
  // filters, offsets past the first page, and limit 0.
  const std::vector<Query> queries = {
      {"kitchen", true, nullptr, 10, 0},   {"", true, nullptr, 5, 3},        {"salon", true, "light", 10, 0},
      {" ", true, "sensor", 4, 2},         {"kitchen lamp", false, nullptr, 10, 0}, {"lihgt", false, nullptr, 10, 0},
      {"salle", false, "light", 3, 1},     {"küche", false, nullptr, 10, 0}, {"éclairage", true, nullptr, 10, 0},
      {"zzzz", false, nullptr, 10, 0},     {"light", false, nullptr, 0, 0},
  };
  for (unsigned seed : {1u, 2u, 3u}) {
    const std::string text = vexa::json::dump(odd_home(400, seed));
    // read gets a copy, so text stays intact for the tree parse below.
    std::string bytes = text;
    std::optional<StateList> fast = StateList::read(bytes);
    ASSERT_TRUE(fast.has_value());
    const ordered_json tree = ordered_json::parse(text);
    const StateList viewed = StateList::view_of(tree);
    for (const auto& q : queries) {
      SCOPED_TRACE(std::string(q.query) + (q.exact ? " exact" : " fuzzy"));
      for (bool include_attributes : {false, true}) {
        params::SearchEntitiesParams p;
        p.query = q.query;
        p.exact_match = q.exact;
        p.limit = q.limit;
        p.offset = q.offset;
        p.include_attributes = include_attributes;
        // Grouping follows include_attributes, so the two runs differ in both switches at once.
        // Only these two combinations are tried.
        p.group_by_domain = include_attributes;
        if (q.domain) p.domain_filter = q.domain;
        // Both calls get the same parameters and the same third argument, so only the source of
        // the list differs.
        EXPECT_EQ(vexa::json::dump(search::answer_from_states(*fast, p, 60).value),
                  vexa::json::dump(search::answer_from_states(viewed, p, 60).value));
      }
    }
    // The overview built from the read list still gets sources holding the tree. The other
    // overview builds from sources alone. Both use the same user argument "u".
    search::OverviewSources sources;
    sources.states = tree;
    for (const char* level : {"minimal", "standard", "full"}) {
      params::GetOverviewParams p;
      p.detail_level = level;
      EXPECT_EQ(vexa::json::dump(search::build_overview(*fast, sources, p, "u")),
                vexa::json::dump(search::build_overview(sources, p, "u")));
    }
  }
}

}  // namespace
}  // namespace domobridge::util
