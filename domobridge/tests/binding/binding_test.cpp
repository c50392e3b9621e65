// Binding of tools/call arguments to the parameter records: key matching, second key names, duplicates,
// defaults against nulls, the lenient kinds, the nested BulkOperation in both its forms, and the order
// in which failures are reported.
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "tools/binding.hpp"
#include "tools/params.hpp"
#include "vexa/json_text.hpp"

namespace domobridge::tools {
namespace {

using namespace params;

// Binds `args` (JSON text, or nullptr for absent arguments) to P: "ERR " + the failure text, or the bound
// record as compact JSON.
template <class P>
std::string bind_text(const char* args) {
  std::optional<Json> parsed;
  if (args != nullptr) parsed = Json::parse(args);
  auto bound = bind_arguments<P>(parsed ? &*parsed : nullptr);
  if (!bound) return "ERR " + bound.error();
  return vexa::json::dump(record_to_json(*bound));
}

struct Case {
  const char* label;
  std::string (*bind)(const char*);
  const char* args;
  // "ERR <text>" for a failure; otherwise a JSON object whose members the bound record must hold
  // (compared as compact JSON text, so 2 and 2.0 differ); a member whose value is "<none>" must be none.
  const char* want;
};

void run(const std::vector<Case>& cases) {
  for (const auto& c : cases) {
    SCOPED_TRACE(c.label);
    const std::string got = c.bind(c.args);
    const std::string want = c.want;
    if (want.rfind("ERR ", 0) == 0) {
      EXPECT_EQ(got, want);
      continue;
    }
    ASSERT_NE(got.rfind("ERR ", 0), 0u) << got;
    const Json record = Json::parse(got);
    const Json expected = Json::parse(want);
    for (const auto& [key, value] : expected.items()) {
      if (value == "<none>") {
        EXPECT_FALSE(record.contains(key)) << key << " in " << got;
      } else {
        ASSERT_TRUE(record.contains(key)) << key << " missing from " << got;
        EXPECT_EQ(vexa::json::dump(record[key]), vexa::json::dump(value)) << key;
      }
    }
  }
}

#define B(P) &bind_text<P>

TEST(BindingRules, KeysDuplicatesNullsAndReportOrder) {
  run({
      {"absent arguments bind as {}", B(SearchEntitiesParams), nullptr, "ERR missing field `query`"},
      {"null arguments bind as {}", B(GetDeviceParams), "null", R"({"detail_level":"summary","limit":50})"},
      {"empty object", B(SearchEntitiesParams), "{}", "ERR missing field `query`"},
      {"unknown members are skipped whatever their value", B(SearchEntitiesParams),
       R"({"query":"x","colour":[1,{}],"limit":{"bad":1}})", "ERR invalid type: map, expected usize"},
      {"unknown member skipped", B(SearchEntitiesParams), R"({"query":"x","colour":[1,{}]})",
       R"({"query":"x","limit":10,"offset":0,"include_attributes":false,"domain_filter":"<none>",
           "area_filter":"<none>","group_by_domain":false,"exact_match":true})"},
      {"keys are case-sensitive", B(SearchEntitiesParams), R"({"Query":"x"})", "ERR missing field `query`"},
      {"first failing member in object order wins", B(SearchEntitiesParams), R"({"limit":"abc","query":5})",
       R"(ERR invalid type: string "abc", expected usize)"},
      {"first failing member in object order wins (reversed)", B(SearchEntitiesParams),
       R"({"query":5,"limit":"abc"})", "ERR invalid type: integer `5`, expected a string"},
      {"member error comes before a missing field", B(CallServiceParams), R"({"wait":"maybe"})",
       R"(ERR expected boolean or string "true"/"false", got "maybe")"},
      {"only the first missing field is named", B(CallServiceParams), "{}", "ERR missing field `domain`"},
      {"null never selects a default", B(SearchEntitiesParams), R"({"query":"x","limit":null})",
       "ERR invalid type: null, expected usize"},
      {"null for a required string", B(SearchEntitiesParams), R"({"query":null})",
       "ERR invalid type: null, expected a string"},
      {"alias then name", B(GetOverviewParams), R"({"domains":["light"],"domains_filter":["switch"]})",
       "ERR duplicate field `domains_filter`"},
      {"name then alias", B(GetOverviewParams), R"({"domains_filter":["switch"],"domains":["light"]})",
       "ERR duplicate field `domains_filter`"},
      {"duplicate of two nulls", B(GetOverviewParams), R"({"domains":null,"domains_filter":null})",
       "ERR duplicate field `domains_filter`"},
      {"duplicate is found before the second value is read", B(CallAddonApiParams),
       R"({"slug":"s","path":"p","body":null,"data":5})", "ERR duplicate field `body`"},
      {"record without fields accepts any object", B(ListAreasParams), R"({"a":[{}],"b":null})", "{}"},
  });
}

TEST(BindingKinds, LenientNumbersAndBooleans) {
  run({
      {"numeric string with spaces", B(SearchEntitiesParams), R"({"query":"x","limit":" 25 "})", R"({"limit":25})"},
      {"plus sign", B(SearchEntitiesParams), R"({"query":"x","limit":"+7"})", R"({"limit":7})"},
      {"minus zero", B(SearchEntitiesParams), R"({"query":"x","limit":"-0"})", R"({"limit":0})"},
      {"fraction as string", B(SearchEntitiesParams), R"({"query":"x","limit":"2.5"})",
       "ERR invalid type: floating point `2.5`, expected usize"},
      {"whole float", B(SearchEntitiesParams), R"({"query":"x","limit":10.0})",
       "ERR invalid type: floating point `10.0`, expected usize"},
      {"exponent string reads as float", B(SearchEntitiesParams), R"({"query":"x","limit":"1e3"})",
       "ERR invalid type: floating point `1000.0`, expected usize"},
      {"negative", B(SearchEntitiesParams), R"({"query":"x","limit":"-1"})",
       "ERR invalid value: integer `-1`, expected usize"},
      {"hex stays a string", B(SearchEntitiesParams), R"({"query":"x","limit":"0x10"})",
       R"(ERR invalid type: string "0x10", expected usize)"},
      {"lenient booleans", B(SearchEntitiesParams),
       R"({"query":"x","include_attributes":"Yes","group_by_domain":" ON ","exact_match":"n"})",
       R"({"include_attributes":true,"group_by_domain":true,"exact_match":false})"},
      {"integer booleans", B(SearchEntitiesParams), R"({"query":"x","include_attributes":-3,"exact_match":0})",
       R"({"include_attributes":true,"exact_match":false})"},
      {"boolean refuses a float", B(SearchEntitiesParams), R"({"query":"x","exact_match":1.5})",
       R"(ERR expected boolean or string "true"/"false", got 1.5)"},
      {"boolean refuses a numeric string with a point", B(SearchEntitiesParams), R"({"query":"x","exact_match":"1.0"})",
       R"(ERR expected boolean or string "true"/"false", got "1.0")"},
      {"boolean refuses the empty string", B(SearchEntitiesParams), R"({"query":"x","exact_match":""})",
       R"(ERR expected boolean or string "true"/"false", got "")"},
      {"boolean refuses null", B(SearchEntitiesParams), R"({"query":"x","exact_match":null})",
       R"(ERR expected boolean or string "true"/"false", got null)"},
      {"message shows an escaped string", B(SearchEntitiesParams), R"({"query":"x","limit":"a\"b\\c\n"})",
       R"(ERR invalid type: string "a\"b\\c\n", expected usize)"},
      {"optional boolean", B(GetOverviewParams), R"({"include_state":null,"include_entity_id":"off"})",
       R"({"include_state":"<none>","include_entity_id":false})"},
      {"optional boolean refusal", B(GetOverviewParams), R"({"include_state":"maybe"})",
       R"(ERR expected boolean, string "true"/"false", or null, got "maybe")"},
      {"optional usize", B(GetOverviewParams), R"({"limit":"3","max_entities_per_domain":null})",
       R"({"limit":3,"max_entities_per_domain":"<none>","offset":0,"detail_level":"minimal","include_notifications":true})"},
      {"defaulted usize refuses null", B(GetOverviewParams), R"({"offset":null})",
       "ERR invalid type: null, expected usize"},
      {"string list", B(GetOverviewParams), R"({"domains":["light","switch"]})",
       R"({"domains_filter":["light","switch"]})"},
      {"string list refuses a string", B(GetOverviewParams), R"({"domains":"light"})",
       R"(ERR invalid type: string "light", expected a sequence)"},
      {"string list refuses a non-string element", B(SetAreaParams), R"({"labels":["a",1]})",
       "ERR invalid type: integer `1`, expected a string"},
      {"empty list differs from none", B(SetAreaParams), R"({"aliases":[],"labels":null})",
       R"({"aliases":[],"labels":"<none>"})"},
      {"string refuses a sequence", B(CallServiceParams), R"({"domain":"light","service":"on","entity_id":["a"]})",
       "ERR invalid type: sequence, expected a string"},
      {"JSON value keeps null", B(GetStateParams), R"({"entity_id":null})", R"({"entity_id":null})"},
      {"JSON value keeps anything", B(GetStateParams), R"({"entity_id":["light.a","light.b"]})",
       R"({"entity_id":["light.a","light.b"]})"},
      {"JSON value is required", B(GetStateParams), "{}", "ERR missing field `entity_id`"},
      {"optional JSON turns null into none", B(CallServiceParams), R"({"domain":"l","service":"s","data":null})",
       R"({"data":"<none>","return_response":false,"wait":true})"},
      {"optional JSON keeps an object", B(CallServiceParams),
       R"({"domain":"light","service":"turn_on","data":{"brightness":128}})", R"({"data":{"brightness":128}})"},
  });
}

TEST(BindingRecords, EntityDeviceAndSearchRecords) {
  run({
      {"set entity defaults", B(SetEntityParams), R"({"entity_id":"light.a,light.b"})",
       R"({"entity_id":"light.a,light.b","label_operation":"set","enabled":"<none>","labels":"<none>"})"},
      {"set entity lenient flags", B(SetEntityParams), R"({"entity_id":"a","enabled":"off","hidden":1})",
       R"({"enabled":false,"hidden":true})"},
      {"set entity label_operation null", B(SetEntityParams), R"({"entity_id":"a","label_operation":null})",
       "ERR invalid type: null, expected a string"},
      {"set entity categories any kind", B(SetEntityParams), R"({"entity_id":"a","categories":5,"expose_to":{"x":true}})",
       R"({"categories":5,"expose_to":{"x":true}})"},
      {"get entity refuses an array", B(GetEntityParams), R"({"entity_id":["a","b"]})",
       "ERR invalid type: sequence, expected a string"},
      {"get device defaults", B(GetDeviceParams), "{}",
       R"({"detail_level":"summary","limit":50,"offset":0,"device_id":"<none>"})"},
      {"get device limit -1", B(GetDeviceParams), R"({"limit":-1})", "ERR invalid value: integer `-1`, expected usize"},
      {"update device empty name is a value", B(UpdateDeviceParams), R"({"device_id":"d","name":"","area_id":null})",
       R"({"name":"","area_id":"<none>"})"},
      {"remove device", B(RemoveDeviceParams), "{}", "ERR missing field `device_id`"},
      {"deep search defaults", B(DeepSearchParams), R"({"query":"motion","concurrency_limit":0})",
       R"({"limit":5,"offset":0,"include_config":false,"exact_match":true,"concurrency_limit":0})"},
      {"deep search types must be a list", B(DeepSearchParams), R"({"query":"x","search_types":"automation"})",
       R"(ERR invalid type: string "automation", expected a sequence)"},
      {"list services", B(ListServicesParams), R"({"limit":-5})", "ERR invalid value: integer `-5`, expected usize"},
      {"call service second missing field", B(CallServiceParams), R"({"domain":"light"})",
       "ERR missing field `service`"},
  });
}

TEST(BindingRecords, BulkOperationsInObjectAndSequenceForm) {
  run({
      {"empty list", B(BulkControlParams), R"({"operations":[]})", R"({"operations":[],"parallel":true})"},
      {"operations missing", B(BulkControlParams), "{}", "ERR missing field `operations`"},
      {"operations null", B(BulkControlParams), R"({"operations":null})", "ERR invalid type: null, expected a sequence"},
      {"parallel null", B(BulkControlParams), R"({"operations":[],"parallel":null})",
       R"(ERR expected boolean or string "true"/"false", got null)"},
      {"object with entity only", B(BulkControlParams), R"({"operations":[{"entity_id":"light.a"}],"parallel":"no"})",
       R"({"operations":[{"entity_id":"light.a","domain":"","service":""}],"parallel":false})"},
      {"object with data as parameters", B(BulkControlParams),
       R"({"operations":[{"entity_id":"a","data":{"b":1},"timeout_seconds":"30","validate_first":"no"}]})",
       R"({"operations":[{"entity_id":"a","domain":"","service":"","parameters":{"b":1},"timeout_seconds":30,"validate_first":false}]})"},
      {"object with data and parameters", B(BulkControlParams),
       R"({"operations":[{"entity_id":"a","parameters":null,"data":{}}]})", "ERR duplicate field `parameters`"},
      {"object missing entity", B(BulkControlParams), R"({"operations":[{"domain":"light"}]})",
       "ERR missing field `entity_id`"},
      {"object with null domain", B(BulkControlParams), R"({"operations":[{"entity_id":"a","domain":null}]})",
       "ERR invalid type: null, expected a string"},
      {"object with null timeout and action", B(BulkControlParams),
       R"({"operations":[{"entity_id":"a","timeout_seconds":null,"action":null}]})",
       R"({"operations":[{"entity_id":"a","domain":"","service":""}]})"},
      {"object with negative timeout", B(BulkControlParams), R"({"operations":[{"entity_id":"a","timeout_seconds":-5}]})",
       "ERR invalid value: integer `-5`, expected u64"},
      {"array of five", B(BulkControlParams), R"({"operations":[["light.a","light","turn_on",null,null]]})",
       R"({"operations":[{"entity_id":"light.a","domain":"light","service":"turn_on"}]})"},
      {"array of seven", B(BulkControlParams), R"({"operations":[["a","d","s","on",{"x":1},"12","yes"]]})",
       R"({"operations":[{"entity_id":"a","domain":"d","service":"s","action":"on","parameters":{"x":1},"timeout_seconds":12,"validate_first":true}]})"},
      {"empty array", B(BulkControlParams), R"({"operations":[[]]})",
       "ERR invalid length 0, expected struct BulkOperation with 7 elements"},
      {"array of one", B(BulkControlParams), R"({"operations":[["a"]]})",
       "ERR invalid length 3, expected struct BulkOperation with 7 elements"},
      {"array of three", B(BulkControlParams), R"({"operations":[["a","d","s"]]})",
       "ERR invalid length 3, expected struct BulkOperation with 7 elements"},
      {"array of four", B(BulkControlParams), R"({"operations":[["a","d","s","on"]]})",
       "ERR invalid length 4, expected struct BulkOperation with 7 elements"},
      {"array of eight", B(BulkControlParams), R"({"operations":[["a","d","s",null,null,null,null,8]]})",
       "ERR invalid length 8, expected fewer elements in array"},
      {"element error before the length check", B(BulkControlParams), R"({"operations":[[1,"d","s",null,null,null,null,8]]})",
       "ERR invalid type: integer `1`, expected a string"},
      {"array null at a string position", B(BulkControlParams), R"({"operations":[["a",null,"s",null,null]]})",
       "ERR invalid type: null, expected a string"},
      {"element of another kind", B(BulkControlParams), R"({"operations":["x"]})",
       R"(ERR invalid type: string "x", expected struct BulkOperation)"},
      {"second of three fails the call", B(BulkControlParams),
       R"({"operations":[{"entity_id":"a"},{"entity_id":5},{"entity_id":"c"}]})",
       "ERR invalid type: integer `5`, expected a string"},
      {"operation status", B(GetOperationStatusParams), R"({"operation_id":"op1","timeout_seconds":"15"})",
       R"({"timeout_seconds":15})"},
      {"operation status default", B(GetOperationStatusParams), R"({"operation_id":"op1"})", R"({"timeout_seconds":10})"},
      {"operation status null timeout", B(GetOperationStatusParams), R"({"operation_id":"o","timeout_seconds":null})",
       "ERR invalid type: null, expected u64"},
  });
}

TEST(BindingRecords, CalendarTodoHistoryAndLogs) {
  run({
      {"todo due alias", B(SetTodoItemParams), R"({"entity_id":"todo.a","due":"2025-01-31"})",
       R"({"due_date":"2025-01-31"})"},
      {"todo due twice", B(SetTodoItemParams), R"({"due_date":null,"entity_id":"t","due":"x"})",
       "ERR duplicate field `due_date`"},
      {"todo due as number", B(SetTodoItemParams), R"({"entity_id":"t","due_date":20250131})",
       "ERR invalid type: integer `20250131`, expected a string"},
      {"remove todo names entity first", B(RemoveTodoItemParams), "{}", "ERR missing field `entity_id`"},
      {"remove todo item null", B(RemoveTodoItemParams), R"({"entity_id":"t","item":null})",
       "ERR invalid type: null, expected a string"},
      {"calendar event", B(SetCalendarEventParams), R"({"entity_id":"c"})", "ERR missing field `summary`"},
      {"calendar events max results", B(GetCalendarEventsParams), R"({"entity_id":"c","max_results":" 7 "})",
       R"({"max_results":7,"start":"<none>"})"},
      {"history defaults", B(GetHistoryParams), nullptr,
       R"({"source":"history","significant_changes_only":true,"minimal_response":false,"limit":100})"},
      {"history statistic types", B(GetHistoryParams), R"({"statistic_types":"mean"})",
       R"(ERR invalid type: string "mean", expected a sequence)"},
      {"logs defaults", B(GetLogsParams), "{}", R"({"source":"logbook","compact":true,"offset":0,"limit":20})"},
      {"logs hours_back float", B(GetLogsParams), R"({"hours_back":"2.5"})", R"({"hours_back":2.5})"},
      {"logs hours_back integer becomes float", B(GetLogsParams), R"({"hours_back":" 3 "})", R"({"hours_back":3.0})"},
      {"logs hours_back text", B(GetLogsParams), R"({"hours_back":"two"})",
       R"(ERR invalid type: string "two", expected f64)"},
      {"logs offset fraction", B(GetLogsParams), R"({"offset":1.5})", "ERR invalid type: floating point `1.5`, expected usize"},
  });
}

TEST(BindingRecords, FilesSystemAutomationsAndDashboards) {
  run({
      {"check config takes anything", B(CheckConfigParams), R"({"x":1})", "{}"},
      {"restart confirm null", B(RestartParams), R"({"confirm":null})",
       R"(ERR expected boolean or string "true"/"false", got null)"},
      {"reload target alias", B(ReloadCoreParams), R"({"target":"scripts"})", R"({"component":"scripts"})"},
      {"reload both keys", B(ReloadCoreParams), R"({"target":"a","component":"b"})", "ERR duplicate field `component`"},
      {"write file content must be a string", B(WriteFileParams), R"({"path":"p","content":{}})",
       "ERR invalid type: map, expected a string"},
      {"write file defaults", B(WriteFileParams), R"({"path":"p","content":"c","create_dirs":"off"})",
       R"({"overwrite":false,"create_dirs":false})"},
      {"camera width float", B(GetCameraImageParams), R"({"entity_id":"c","width":"640.0"})",
       "ERR invalid type: floating point `640.0`, expected usize"},
      {"eval template", B(EvalTemplateParams), R"({"template":"{{ 1 }}","timeout":"10","report_errors":0})",
       R"({"template":"{{ 1 }}","timeout":10,"report_errors":false})"},
      {"eval template timeout null", B(EvalTemplateParams), R"({"template":"t","timeout":null})",
       "ERR invalid type: null, expected u64"},
      {"set automation null config", B(SetAutomationParams), R"({"config":null})",
       R"({"config":null,"identifier":"<none>","wait":true})"},
      {"set script missing both", B(SetScriptParams), R"({"identifier":"x"})", "ERR missing field `config`"},
      {"traces alias", B(GetAutomationTracesParams), R"({"automation_id":"automation.a"})",
       R"({"entity_id":"automation.a","limit":10,"detailed":false,"deduplicate":true})"},
      {"traces both names", B(GetAutomationTracesParams), R"({"automation_id":"a","entity_id":"b"})",
       "ERR duplicate field `entity_id`"},
      {"dashboard url_path", B(GetDashboardParams), R"({"url_path":"lovelace"})", R"({"dashboard_id":"lovelace"})"},
      {"dashboard both names, first null", B(GetDashboardParams), R"({"dashboard_id":null,"url_path":"x"})",
       "ERR duplicate field `dashboard_id`"},
      {"set dashboard config null", B(SetDashboardParams), R"({"url_path":"d","config":null,"show_in_sidebar":"off"})",
       R"({"dashboard_id":"d","config":"<none>","show_in_sidebar":false})"},
      {"delete dashboard", B(DeleteDashboardParams), "{}", "ERR missing field `dashboard_id`"},
      {"resource type null", B(SetResourceParams), R"({"resource_type":null})",
       "ERR invalid type: null, expected a string"},
  });
}

TEST(BindingRecords, HelpersRegistriesAndAddons) {
  run({
      {"helper id alias", B(SetHelperParams), R"({"helper_type":"input_boolean","name":"n","helper_id":"input_boolean.porch"})",
       R"({"entity_id":"input_boolean.porch","wait":true})"},
      {"helper both names", B(RemoveHelperParams), R"({"helper_id":"a","entity_id":"b"})", "ERR duplicate field `entity_id`"},
      {"config entry helper null config", B(SetConfigEntryHelperParams), R"({"helper_type":"t","config":null})",
       R"({"config":null})"},
      {"integration enabled required", B(SetIntegrationEnabledParams), R"({"entry_id":"e"})",
       "ERR missing field `enabled`"},
      {"group all_on", B(SetGroupParams), R"({"object_id":"g","all_on":true})", R"({"all":true,"wait":true})"},
      {"group all and all_on", B(SetGroupParams), R"({"object_id":"g","all":true,"all_on":false})",
       "ERR duplicate field `all`"},
      {"group all refusal", B(SetGroupParams), R"({"object_id":"g","all":"sometimes"})",
       R"(ERR expected boolean, string "true"/"false", or null, got "sometimes")"},
      {"yaml defaults", B(ConfigSetYamlParams), R"({"yaml_path":"sensor","content":"on"})",
       R"({"action":"replace","file":"configuration.yaml","backup":true,"content":"on"})"},
      {"floor level", B(SetFloorParams), R"({"level":" -1 "})", R"({"level":-1})"},
      {"floor level out of range", B(SetFloorParams), R"({"level":3000000000})",
       "ERR invalid value: integer `3000000000`, expected i32"},
      {"floor level boolean", B(SetFloorParams), R"({"level":true})", "ERR invalid type: boolean `true`, expected i32"},
      {"zone coordinates", B(SetZoneParams), R"({"latitude":"52.37","longitude":52,"radius":-5,"passive":"ON"})",
       R"({"latitude":52.37,"longitude":52.0,"radius":-5.0,"passive":true})"},
      {"zone radius empty string", B(SetZoneParams), R"({"radius":""})", R"(ERR invalid type: string "", expected f64)"},
      {"remove category names scope first", B(RemoveCategoryParams), R"({"category_id":"c"})",
       "ERR missing field `scope`"},
      {"hacs search max_results null", B(HacsSearchParams), R"({"query":"q","max_results":null})",
       "ERR invalid type: null, expected usize"},
      {"addon api defaults", B(CallAddonApiParams), R"({"slug":"s","path":"/p","data":{"a":1},"port":"443"})",
       R"({"method":"GET","body":{"a":1},"debug":false,"port":443,"timeout":"<none>","offset":"<none>"})"},
      {"addon api port range", B(CallAddonApiParams), R"({"slug":"s","path":"p","port":65536})",
       "ERR invalid value: integer `65536`, expected u16"},
      {"addon api timeout text", B(CallAddonApiParams), R"({"slug":"s","path":"p","timeout":"latest"})",
       R"(ERR invalid type: string "latest", expected u64)"},
      {"backup restore", B(BackupRestoreParams), R"({"backup_id":"b","confirm":"TRUE"})",
       R"({"restore_database":false,"confirm":true})"},
  });
}

TEST(BindingRecords, CatalogueDefaultFunctions) {
  EXPECT_EQ(default_label_operation(), "set");
  EXPECT_EQ(default_device_detail_level(), "summary");
  EXPECT_EQ(SetEntityParams{}.label_operation, default_label_operation());
  EXPECT_EQ(GetDeviceParams{}.detail_level, default_device_detail_level());
}

}  // namespace
}  // namespace domobridge::tools
