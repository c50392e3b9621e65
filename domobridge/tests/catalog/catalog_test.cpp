// The served tools/list: every tool, its description and input schema, against golden data written
// apart from the C++ declarations, and the catalogue-wide facts (counts, shapes, second key names).
#include <fstream>
#include <set>
#include <sstream>
#include <string>
#include <tuple>

#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "tools/catalog.hpp"
#include "tools/params.hpp"
#include "vexa/json_text.hpp"

namespace domobridge::tools {
namespace {

using Json = nlohmann::ordered_json;

// Built once on first use and shared by every test in this file; as a function-local static it is
// built lazily and its construction is thread-safe, so no test pays for a rebuild.
const ToolCatalog& catalog() {
  static const ToolCatalog c = build_tool_catalog();
  return c;
}

// Parses the catalogue's own serialized list text once, so the shape tests inspect exactly what is
// served rather than a structure rebuilt from the declarations.
const Json& served_list() {
  static const Json list = Json::parse(catalog().list_result_json());
  return list;
}

// Reads the whole file in binary mode so that line endings reach the byte-for-byte comparison
// untouched; a missing file gives an empty string, which the golden test checks for.
std::string read_file(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream s;
  s << in.rdbuf();
  return s.str();
}

// Compares at two levels: per tool after re-dumping both sides with the same writer, so a
// difference names its tool, then the full served text against the file's raw bytes, which also
// catches differences in layout.
TEST(CatalogGolden, EveryServedToolMatchesTheGoldenDescriptorByteForByte) {
  const std::string golden_text = read_file(DOMO_GOLDEN_DIR "/tools_list.json");
  ASSERT_FALSE(golden_text.empty()) << "golden file missing";
  const Json golden = Json::parse(golden_text);
  const Json& served = served_list();
  // Sizes must agree first because the loop below indexes the served list by the golden list's
  // positions.
  ASSERT_EQ(served["tools"].size(), golden["tools"].size());
  // Tool by tool first, so that a difference names its tool.
  for (std::size_t i = 0; i < golden["tools"].size(); ++i) {
    const Json& want = golden["tools"][i];
    const Json& got = served["tools"][i];
    EXPECT_EQ(vexa::json::dump(got), vexa::json::dump(want)) << "tool #" << i + 1 << " " << want["name"];
  }
  EXPECT_EQ(catalog().list_result_json(), golden_text);
}

TEST(CatalogShape, DescriptorsHaveExactlyNameDescriptionAndInputSchema) {
  std::set<std::string> names;
  for (const auto& tool : served_list()["tools"]) {
    std::vector<std::string> keys;
    // The ordered JSON type keeps insertion order, so items() yields members as serialized and
    // ElementsAre checks both which keys appear and their order.
    for (const auto& [k, v] : tool.items()) keys.push_back(k);
    EXPECT_THAT(keys, testing::ElementsAre("name", "description", "inputSchema")) << tool["name"];
    names.insert(tool["name"].get<std::string>());
  }
  // Collecting names in a set means a duplicate name would show up as a count below the number of
  // catalogue entries.
  EXPECT_EQ(names.size(), 86u);
  EXPECT_EQ(catalog().entries().size(), 86u);
}

TEST(CatalogShape, FieldRequiredAndDefaultCountsAcrossAllSchemas) {
  std::size_t fields = 0, required = 0, defaults = 0;
  std::vector<std::string> without_fields;
  std::vector<std::string> with_defs;
  for (const auto& tool : served_list()["tools"]) {
    const Json& schema = tool["inputSchema"];
    // Records a schema without properties by its title, so the expectation below lists record
    // names rather than tool names.
    if (!schema.contains("properties")) without_fields.push_back(schema["title"].get<std::string>());
    if (schema.contains("$defs")) {
      with_defs.push_back(tool["name"].get<std::string>());
      // In a schema with $defs, type must be the first member and $defs the last; std::prev(end())
      // reaches the final member in insertion order.
      EXPECT_EQ(schema.items().begin().key(), "type");
      EXPECT_EQ(std::prev(schema.end()).key(), "$defs");
    }
    if (schema.contains("properties")) {
      // Only top-level properties are counted; properties nested under $defs are not visited.
      for (const auto& [name, prop] : schema["properties"].items()) {
        ++fields;
        if (prop.contains("default")) ++defaults;
      }
    }
    if (schema.contains("required")) {
      EXPECT_FALSE(schema["required"].empty()) << "an empty required list is left out";
      required += schema["required"].size();
    }
  }
  EXPECT_EQ(fields, 304u);
  EXPECT_EQ(required, 67u);
  EXPECT_EQ(defaults, 100u);
  EXPECT_THAT(without_fields, testing::UnorderedElementsAre("ListAreasParams", "ListFloorsParams",
                                                           "ListGroupsParams", "CheckConfigParams"));
  EXPECT_THAT(with_defs, testing::ElementsAre("ha_bulk_control"));
}

// No "type" array survives anywhere, and "nullable" is always the last member of its property.
void check_no_type_arrays(const Json& node, const std::string& where) {
  // Walks objects and arrays recursively, extending `where` with "/key" for members and "[]" for
  // array items, so a failure reports a path such as "<tool>/properties/<field>".
  if (node.is_object()) {
    if (node.contains("type")) {
      EXPECT_TRUE(node["type"].is_string()) << where;
    }
    if (node.contains("nullable")) {
      EXPECT_EQ(std::prev(node.end()).key(), "nullable") << where;
    }
    for (const auto& [k, v] : node.items()) check_no_type_arrays(v, where + "/" + k);
  } else if (node.is_array()) {
    for (const auto& v : node) check_no_type_arrays(v, where + "[]");
  }
}

TEST(CatalogShape, NoTypeArraysAndNullableLast) {
  for (const auto& tool : served_list()["tools"]) check_no_type_arrays(tool["inputSchema"], tool["name"]);
}

TEST(CatalogShape, SchemasOfRecordsWithoutFieldsHoldOnlyTheRootMembers) {
  // A record without fields must serialize to exactly the three root members, in this order, with
  // no empty properties or required list.
  const auto* entry = catalog().find("ha_config_list_areas");
  ASSERT_NE(entry, nullptr);
  EXPECT_EQ(vexa::json::dump(*entry->input_schema),
            R"({"type":"object","title":"ListAreasParams","$schema":"https://json-schema.org/draft/2020-12/schema"})");
}

TEST(CatalogShape, SecondKeyNamesAreTheBindingOnes) {
  using Triple = std::tuple<std::string, std::string, std::string>;
  std::set<Triple> aliases;
  // Collects a (record, field, second key) triple for each field that has an alias; BulkOperation
  // is collected on its own because the loop reads only each entry's top-level record.
  auto collect = [&](const params::RecordSpec& spec) {
    for (const auto& f : spec.fields) {
      if (f.alias != nullptr) aliases.insert({std::string(spec.name), std::string(f.name), f.alias});
    }
  };
  for (const auto& e : catalog().entries()) collect(*e.record);
  collect(params::BulkOperation::spec());
  const std::set<Triple> expected = {
      {"BulkOperation", "parameters", "data"},
      {"GetOverviewParams", "domains_filter", "domains"},
      {"GetDashboardParams", "dashboard_id", "url_path"},
      {"SetDashboardParams", "dashboard_id", "url_path"},
      {"DeleteDashboardParams", "dashboard_id", "url_path"},
      {"GetAutomationTracesParams", "entity_id", "automation_id"},
      {"SetHelperParams", "entity_id", "helper_id"},
      {"RemoveHelperParams", "entity_id", "helper_id"},
      {"SetGroupParams", "all", "all_on"},
      {"SetTodoItemParams", "due_date", "due"},
      {"ReloadCoreParams", "component", "target"},
      {"CallAddonApiParams", "body", "data"},
  };
  // Set equality fails on any alias added, removed or renamed anywhere in the catalogue.
  EXPECT_EQ(aliases, expected);
  // A second key name is never published as a property.
  const std::string list = catalog().list_result_json();
  // Searches the raw served text for the key followed by ":{", which is how a property definition
  // opens in the serialized schema.
  for (const auto& name : {"url_path", "automation_id", "helper_id", "all_on", "\"due\"", "\"target\""}) {
    EXPECT_EQ(list.find(std::string("\"") + name + "\":{"), std::string::npos) << name;
  }
}

// Lookup is exact: a change of case, a trailing space or the empty name all miss.
TEST(CatalogLookup, FindsByExactNameOnly) {
  EXPECT_NE(catalog().find("ha_search_entities"), nullptr);
  EXPECT_EQ(catalog().find("HA_SEARCH_ENTITIES"), nullptr);
  EXPECT_EQ(catalog().find("ha_search_entities "), nullptr);
  EXPECT_EQ(catalog().find(""), nullptr);
}

// Calls the route in-process; the error is built before any tool body runs.
TEST(CatalogRoute, ArgumentsThatDoNotBindAnswerInvalidParamsWithoutData) {
  const auto* entry = catalog().find("ha_search_entities");
  ASSERT_NE(entry, nullptr);
  ToolCallContext ctx;
  ctx.name = "ha_search_entities";
  ctx.arguments = std::make_shared<const Json>(Json::parse(R"({"limit":"abc","query":5})"));
  // Both fields are wrong, yet only the limit's type error is reported, with code -32602 and no
  // data.
  const auto outcome = (*entry->route)(ctx);
  ASSERT_FALSE(outcome.has_value());
  EXPECT_EQ(outcome.error().code, -32602);
  EXPECT_EQ(outcome.error().message,
            R"(failed to deserialize parameters: invalid type: string "abc", expected usize)");
  EXPECT_TRUE(outcome.error().data_json.empty());

  // With the shared pointer reset, the arguments are null and the required query field is the one
  // reported missing.
  ctx.arguments.reset();  // absent arguments bind as {}
  const auto missing = (*entry->route)(ctx);
  ASSERT_FALSE(missing.has_value());
  EXPECT_EQ(missing.error().message, "failed to deserialize parameters: missing field `query`");
}

struct NameCase {
  std::string name;
  std::vector<std::string> warnings;
};

// 128 characters pass and 129 fail; 129 spaces draw only the length warning, so past the limit the
// character rules add nothing; invalid characters are listed once each in order of first
// appearance, so "t@o@l/é" gives "@", "/", "é".
TEST(ToolNames, WarningsFollowTheNamingRules) {
  const std::string allowed = "Allowed characters are: A-Z, a-z, 0-9, underscore (_), dash (-), and dot (.)";
  const std::vector<NameCase> cases = {
      {"ha_search_entities", {}},
      {"a-b.c_D9", {}},
      {"", {"Tool name cannot be empty"}},
      {std::string(128, 'a'), {}},
      {std::string(129, 'a'), {"Tool name exceeds maximum length of 128 characters (current: 129)"}},
      {std::string(129, ' '), {"Tool name exceeds maximum length of 128 characters (current: 129)"}},
      {"my tool",
       {"Tool name contains spaces, which may cause parsing issues", "Tool name contains invalid characters: \" \"",
        allowed}},
      {"a,b",
       {"Tool name contains commas, which may cause parsing issues", "Tool name contains invalid characters: \",\"",
        allowed}},
      {"-tool", {"Tool name starts or ends with a dash, which may cause parsing issues in some contexts"}},
      {"tool.", {"Tool name starts or ends with a dot, which may cause parsing issues in some contexts"}},
      {"t@o@l/é",
       {"Tool name contains invalid characters: \"@\", \"/\", \"é\"", allowed}},
  };
  for (const auto& c : cases) EXPECT_EQ(tool_name_warnings(c.name), c.warnings) << c.name;
  // Every served tool name must draw no warning at all.
  for (const auto& e : catalog().entries()) EXPECT_TRUE(tool_name_warnings(e.name).empty()) << e.name;
}

// Fills only name and description; the other members keep their defaults, which is enough for add
// and find.
ToolEntry entry(std::string name, std::string description) {
  ToolEntry e;
  e.name = std::move(name);
  e.description = std::move(description);
  return e;
}

// Re-adding "first" keeps it at position 0 with the new description, so the size stays 2.
TEST(CatalogAdd, AnEntryOfTheSameNameReplacesTheStoredOneInPlace) {
  ToolCatalog c;
  c.add(entry("first", "one"));
  c.add(entry("second", "two"));
  c.add(entry("first", "replaced"));
  ASSERT_EQ(c.entries().size(), 2u);
  EXPECT_EQ(c.entries()[0].name, "first");
  EXPECT_EQ(c.entries()[0].description, "replaced");
  // A name that draws warnings is stored all the same.
  c.add(entry("bad name", "three"));
  EXPECT_NE(c.find("bad name"), nullptr);
}

}  // namespace
}  // namespace domobridge::tools
