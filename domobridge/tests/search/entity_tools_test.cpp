// ha_get_entity, ha_set_entity and ha_remove_entity against the fake Home Assistant.
#include <algorithm>
#include <atomic>
#include <map>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "support/ha_fixture.hpp"
#include "tools/bodies.hpp"
#include "tools/search/entities.hpp"

namespace domobridge::testing {
namespace {

using ::testing::ElementsAre;
using ::testing::HasSubstr;
using ::testing::IsEmpty;
namespace entities = tools::entities;
namespace params = tools::params;

// The JSON text of a string, for building expected answers.
std::string quoted(const std::string& s) { return vexa::json::dump(Json(s)); }

// Expected error texts for a missing entity, built with the fixture's ws_failed so they follow the
// WS layer's wording.
const std::string kGetMissing = ws_failed("config/entity_registry/get", "not_found", "Entity not found");
const std::string kUpdateMissing = ws_failed("config/entity_registry/update", "not_found", "Entity not found");

// A small entity registry behind config/entity_registry/get, update and remove.
class EntityTools : public HaFixture {
 protected:
  // Seeds two entries. light.kitchen has a device and a config entry. switch.fan has neither,
  // which drives the device-less rename and restart cases.
  EntityTools() {
    registry["light.kitchen"] = Json::parse(
        R"j({"entity_id":"light.kitchen","name":null,"original_name":"Kitchen","icon":null,"area_id":"kitchen",)j"
        R"j("disabled_by":null,"hidden_by":null,"aliases":[],"labels":["b","a"],"categories":{},"device_id":"dev1",)j"
        R"j("config_entry_id":"entry1"})j");
    registry["switch.fan"] = Json::parse(
        R"j({"entity_id":"switch.fan","labels":[],"device_id":null,"config_entry_id":null})j");
    // The lock guards the map because registry lookups may arrive from several threads at once.
    ha.on_command("config/entity_registry/get", [this](const FakeHa::WsCommand& c) {
      std::lock_guard lock(mutex);
      auto it = registry.find(c.message.value("entity_id", ""));
      if (it == registry.end()) return FakeHa::WsReply::error("not_found", "Entity not found");
      return FakeHa::WsReply::result(it->second);
    });
    // The update merges every message field except id, type and new_entity_id into a copy of the
    // stored entry. The stored entry itself is never changed, so each call starts from the seeded
    // state.
    ha.on_command("config/entity_registry/update", [this](const FakeHa::WsCommand& c) {
      std::lock_guard lock(mutex);
      auto it = registry.find(c.message.value("entity_id", ""));
      if (it == registry.end()) return FakeHa::WsReply::error("not_found", "Entity not found");
      Json entry = it->second;
      for (const auto& [k, v] : c.message.items()) {
        if (k != "id" && k != "type" && k != "new_entity_id") entry[k] = v;
      }
      // A rename shows up as the new entity_id in the returned entry.
      if (c.message.contains("new_entity_id")) entry["entity_id"] = c.message["new_entity_id"];
      Json reply = {{"entity_entry", entry}};
      // As Home Assistant answers an enabling write: a reload of the entity's config entry is
      // scheduled, or, without a config entry that can be reloaded, a restart is needed.
      if (c.message.contains("disabled_by") && c.message["disabled_by"].is_null()) {
        // A null config_entry_id leads to require_restart; any other value leads to a
        // reload_delay.
        if (entry.value("config_entry_id", Json()).is_null()) {
          reply["require_restart"] = true;
        } else {
          reply["reload_delay"] = 30;
        }
      }
      return FakeHa::WsReply::result(reply);
    });
  }

  // Recorded commands with their ids removed, keeping only those of the given type, in the order
  // they were sent.
  std::vector<Json> commands_of(const std::string& type) {
    std::vector<Json> out;
    for (auto& message : ha.ws_commands_without_ids())
      if (message.value("type", "") == type) out.push_back(std::move(message));
    return out;
  }

  // Records a test failure on an error result and returns a null Json, so expectations on the
  // answer fail instead of crashing.
  Json set(params::SetEntityParams p) {
    auto out = entities::set_entity(*ws, p);
    EXPECT_TRUE(out.has_value()) << (out ? "" : out.error().message);
    return out ? *out : Json();
  }

  // Builds parameters that name only the entity, so each test sets just the fields it examines.
  static params::SetEntityParams ids(std::string entity_id) {
    params::SetEntityParams p;
    p.entity_id = std::move(entity_id);
    return p;
  }

  // Guards registry for the handlers, which may run concurrently.
  std::mutex mutex;
  std::map<std::string, Json> registry;
};

// ---- ha_get_entity ----

TEST_F(EntityTools, GetOneEntry) {
  // Surrounding spaces are trimmed from the id. entity_entry keeps a fixed set of fields, so
  // device_id and config_entry_id are left out.
  auto out = entities::get_entity(*ws, params::GetEntityParams{" light.kitchen "});
  ASSERT_TRUE(out.has_value());
  EXPECT_EQ(text(*out),
            R"j({"success":true,"entity_id":"light.kitchen","entity_entry":{"entity_id":"light.kitchen","name":null,)j"
            R"j("original_name":"Kitchen","icon":null,"area_id":"kitchen","disabled_by":null,"hidden_by":null,"aliases":[],)j"
            R"j("labels":["b","a"],"categories":{}}})j");
  // A failed lookup for a single id becomes SERVICE_CALL_FAILED, with the WS error after the
  // "Entity not found: " prefix.
  out = entities::get_entity(*ws, params::GetEntityParams{"light.nope"});
  EXPECT_EQ(text(*out),
            R"j({"success":false,"error":{"code":"SERVICE_CALL_FAILED",)j"
            R"j("message":)j" + quoted("Entity not found: " + kGetMissing) + R"j(,)j"
            R"j("suggestion":"Use ha_search_entities() to find valid entity IDs","suggestions":["Use ha_search_entities() )j"
            R"j(to find valid entity IDs","Check the entity_id spelling and format (e.g., 'sensor.temperature')"]},)j"
            R"j("entity_id":"light.nope"})j");
  // An id list made only of commas and spaces counts as no request and succeeds with an empty
  // list.
  out = entities::get_entity(*ws, params::GetEntityParams{" , ,"});
  EXPECT_EQ(text(*out), R"j({"success":true,"entity_entries":[],"count":0,"message":"No entities requested"})j");
}

TEST_F(EntityTools, GetSeveralEntriesOnceEach) {
  // Repeated ids are looked up once, in first-seen order: switch.fan, light.nope, light.kitchen
  // make three requests. The failed one goes to errors, while success stays true and count is 2.
  auto out = entities::get_entity(*ws, params::GetEntityParams{"switch.fan, light.nope,switch.fan,light.kitchen"});
  ASSERT_TRUE(out.has_value());
  EXPECT_TRUE((*out)["success"].get<bool>());
  EXPECT_EQ((*out)["count"], 2);
  EXPECT_EQ((*out)["entity_entries"][0]["entity_id"], "switch.fan");
  EXPECT_EQ((*out)["entity_entries"][1]["entity_id"], "light.kitchen");
  EXPECT_EQ(text((*out)["errors"]), R"j([{"entity_id":"light.nope","error":)j" + quoted(kGetMissing) + "}]");
  EXPECT_EQ(text((*out)["suggestions"]), R"j(["Use ha_search_entities() to find valid entity IDs for failed lookups"])j");
  EXPECT_EQ(commands_of("config/entity_registry/get").size(), 3u);
}

TEST_F(EntityTools, ManyLookupsStayWithinTheConcurrencyBound) {
  std::atomic<int> in_flight{0}, most{0};
  // Counts the requests in flight and raises most to the highest count seen; the compare-exchange
  // loop retries until most is at least now.
  ha.on_command("config/entity_registry/get", [&](const FakeHa::WsCommand& c) {
    const int now = ++in_flight;
    int seen = most.load();
    while (now > seen && !most.compare_exchange_weak(seen, now)) {
    }
    // The pause keeps each request open long enough for others to overlap.
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    --in_flight;
    return FakeHa::WsReply::result({{"entity_id", c.message["entity_id"]}});
  });
  std::string list;
  // 30 ids plus a trailing comma, whose empty piece is dropped, so count is exactly 30.
  for (int i = 0; i < 30; ++i) list += "sensor.s" + std::to_string(i) + ",";
  auto out = entities::get_entity(*ws, params::GetEntityParams{list});
  ASSERT_TRUE(out.has_value());
  EXPECT_EQ((*out)["count"], 30);
  // Concurrency never exceeds the library's bound, yet it exceeds 1, which shows the lookups did
  // run in parallel.
  EXPECT_LE(most.load(), static_cast<int>(entities::kMaxConcurrentEntityRequests));
  EXPECT_GT(most.load(), 1);
}

// ---- ha_set_entity: refusals before anything is sent ----

TEST_F(EntityTools, RefusesEmptyIdsAndSingleEntityFieldsInBulk) {
  // An entity_id that trims to nothing is refused with generic suggestions.
  EXPECT_EQ(text(set(ids(" , "))),
            R"j({"success":false,"error":{"code":"VALIDATION_INVALID_PARAMETER","message":"entity_id cannot be empty",)j"
            R"j("suggestion":"Check the parameter values and types","suggestions":["Check the parameter values and types",)j"
            R"j("Refer to the tool documentation"]}})j");
  // With several ids, single-entity fields are refused. Even an empty area_id counts as given, and
  // the names are listed sorted ("area_id" before "name").
  auto p = ids("light.a,light.b");
  p.name = "x";
  p.area_id = "";
  EXPECT_EQ(text(set(p)),
            R"j({"success":false,"error":{"code":"VALIDATION_INVALID_PARAMETER","message":"Bulk operations (multiple )j"
            R"j(entity_ids) only support categories, labels, and expose_to. Single-entity parameters provided: )j"
            R"j([\"area_id\", \"name\"]","suggestion":"Use a single entity_id for area_id, name, icon, enabled, hidden, or )j"
            R"j(aliases","suggestions":["Use a single entity_id for area_id, name, icon, enabled, hidden, or aliases",)j"
            R"j("Or remove single-entity parameters to use bulk categories/labels/expose_to"]}})j");
  // Neither refusal sends any command.
  EXPECT_THAT(ha.ws_commands_raw(), IsEmpty());
}

// Disabling a script in the registry is refused, and the message builds the suggested turn_off
// call from the entity's own id.
TEST_F(EntityTools, RefusesToRegistryDisableScriptsAndAutomations) {
  auto p = ids("script.night");
  p.disabled_by = "user";
  const Json out = set(p);
  EXPECT_EQ(out["error"]["message"],
            "Cannot registry-disable script entities with ha_set_entity(enabled=False). This removes the entity from the "
            "state machine and hides it from the UI until it is re-enabled AND the scripts are reloaded. Use "
            "ha_call_service('script', 'turn_off', entity_id='script.night') instead to disable it without removing it.");
  EXPECT_EQ(text(out["error"]["suggestions"]),
            R"j(["Use script.turn_off to disable the script (keeps it visible and manageable)",)j"
            R"j("Use script.turn_on to re-enable it later",)j"
            R"j("ha_set_entity(enabled=False) is for registry-level disable — it fully hides the entity"])j");
  // enabled = false on an automation is refused the same way.
  p = ids("automation.x");
  p.enabled = false;
  EXPECT_EQ(set(p)["error"]["code"], "VALIDATION_INVALID_PARAMETER");
  EXPECT_THAT(ha.ws_commands_raw(), IsEmpty());
}

// Each invalid expose_to case fails the tool call with -32603 and the given message.
TEST_F(EntityTools, ExposureSettingsAreValidated) {
  struct Case {
    Json expose_to;
    const char* error;
  };
  // The three cases are: an array instead of an object, a text "true" instead of a boolean, and an
  // assistant id outside the valid three, which are listed in the message.
  const std::vector<Case> cases = {
      {Json::array(), "expose_to must be a dict mapping assistant IDs to booleans"},
      {Json{{"conversation", "true"}}, "expose_to[conversation] must be a boolean value"},
      {Json{{"alexa", true}}, R"j(Invalid assistant(s) in expose_to: ["alexa"]. Valid: ["conversation", "cloud.alexa", "cloud.google_assistant"])j"},
  };
  for (const auto& c : cases) {
    auto p = ids("light.kitchen");
    p.expose_to = c.expose_to;
    auto outcome = HaFixture::call(tools::run_ha_set_entity, std::move(p));
    ASSERT_FALSE(outcome.has_value()) << c.expose_to;
    EXPECT_EQ(outcome.error().code, -32603);
    EXPECT_EQ(outcome.error().message, c.error);
  }
}

// ---- ha_set_entity: one entity ----

TEST_F(EntityTools, UpdatesOneEntityInFull) {
  // Surrounding spaces in the id are trimmed. Each field maps to one update label: empty area
  // means "area cleared", enabled means disabled_by null, hidden_by "user" means "hidden". Adding
  // labels reads the current ["b","a"] first, then appends "c" while skipping the "a" already
  // present.
  auto p = ids(" light.kitchen ");
  p.area_id = "";
  p.name = "Ceiling";
  p.enabled = true;
  p.hidden_by = "user";
  p.aliases = std::vector<std::string>{"roof \"lamp\""};
  p.categories = Json{{"automation", "c1"}};
  p.labels = std::vector<std::string>{"a", "c"};
  p.label_operation = "add";
  EXPECT_EQ(text(set(p)),
            R"j({"success":true,"entity_id":"light.kitchen","updates":["area cleared","name='Ceiling'","enabled","hidden",)j"
            R"j("aliases=[\"roof \\\"lamp\\\"\"]","categories={\"automation\":\"c1\"}",)j"
            R"j("labels added: [\"a\", \"c\"] -> [\"b\", \"a\", \"c\"]"],)j"
            R"j("entity_entry":{"entity_id":"light.kitchen","name":"Ceiling","original_name":"Kitchen","icon":null,)j"
            R"j("area_id":null,"disabled_by":null,"hidden_by":"user","aliases":["roof \"lamp\""],"labels":["b","a","c"],)j"
            R"j("categories":{"automation":"c1"}},)j"
            R"j("message":"Entity updated: area cleared, name='Ceiling', enabled, hidden, aliases=[\"roof \\\"lamp\\\"\"], )j"
            R"j(categories={\"automation\":\"c1\"}, labels added: [\"a\", \"c\"] -> [\"b\", \"a\", \"c\"]"})j");
  // Every change goes out in one update command, with the merged label list instead of the
  // requested one.
  const auto updates = commands_of("config/entity_registry/update");
  ASSERT_EQ(updates.size(), 1u);
  EXPECT_EQ(text(updates[0]),
            R"j({"type":"config/entity_registry/update","entity_id":"light.kitchen","area_id":null,"name":"Ceiling",)j"
            R"j("disabled_by":null,"hidden_by":"user","aliases":["roof \"lamp\""],"categories":{"automation":"c1"},)j"
            R"j("labels":["b","a","c"]})j");
}

// switch.fan has no config entry, so enabling it brings require_restart and a restart note.
TEST_F(EntityTools, EnablingThatNeedsARestartSaysSo) {
  auto p = ids("switch.fan");
  p.enabled = true;
  EXPECT_EQ(text(set(p)),
            R"j({"success":true,"entity_id":"switch.fan","updates":["enabled"],)j"
            R"j("entity_entry":{"entity_id":"switch.fan","name":null,"original_name":null,"icon":null,"area_id":null,)j"
            R"j("disabled_by":null,"hidden_by":null,"aliases":[],"labels":[],"categories":{}},)j"
            R"j("message":"Entity updated: enabled","require_restart":true,)j"
            R"j("note":"Home Assistant must be restarted to finish enabling the entity: until then it is not loaded."})j");
  // Disabling needs no restart, and an entity whose config entry is reloaded says nothing of one.
  p.enabled = false;
  // Disabling gets no restart flag. light.kitchen has a config entry, so the fake answers with
  // reload_delay and no restart is reported.
  EXPECT_FALSE(set(p).contains("require_restart"));
  p = ids("light.kitchen");
  p.enabled = true;
  EXPECT_FALSE(set(p).contains("require_restart"));
}

// Removing "a" and "zzz" from ["b","a"] leaves ["b"]; the absent "zzz" is ignored.
TEST_F(EntityTools, LabelOperations) {
  auto p = ids("light.kitchen");
  p.labels = std::vector<std::string>{"a", "zzz"};
  p.label_operation = "remove";
  EXPECT_EQ(text(set(p)["updates"]), R"j(["labels removed: [\"a\", \"zzz\"] -> [\"b\"]"])j");
  // Replacing with an empty list is reported as plain "labels=[]".
  p.label_operation = "replace";
  p.labels = std::vector<std::string>{};
  EXPECT_EQ(text(set(p)["updates"]), R"j(["labels=[]"])j");
  // Reading the current labels failed: the update ends with an error.
  p = ids("light.gone");
  p.labels = std::vector<std::string>{"a"};
  p.label_operation = "add";
  auto out = entities::set_entity(*ws, p);
  ASSERT_FALSE(out.has_value());
  // The label merge needs the current labels. When that lookup fails, set_entity returns an error
  // instead of a success:false body.
  EXPECT_EQ(out.error().message, "Failed to get current labels for light.gone: " + kGetMissing);
}

TEST_F(EntityTools, RenamesWithinTheDomainOnly) {
  auto p = ids("light.kitchen");
  // An object id with an uppercase letter fails the format check; the answer echoes new_entity_id.
  p.new_entity_id = "light.Kitchen";
  EXPECT_EQ(text(set(p)),
            R"j({"success":false,"error":{"code":"VALIDATION_INVALID_PARAMETER","message":"Invalid new_entity_id format: )j"
            R"j(light.Kitchen","suggestion":"Use format: domain.object_id (lowercase letters, numbers, underscores only)"},)j"
            R"j("new_entity_id":"light.Kitchen"})j");
  // Cases in order: a second dot, an empty object id, an empty domain, a space, and no dot at all.
  for (const char* bad : {"light.a.b", "light.", ".x", "light.a b", "lightx"}) {
    p.new_entity_id = bad;
    EXPECT_EQ(set(p)["error"]["message"], std::string("Invalid new_entity_id format: ") + bad);
  }
  // A well-formed id in another domain fails the domain check instead, and no update command was
  // sent by any refusal.
  p.new_entity_id = "switch.kitchen";
  EXPECT_EQ(text(set(p)),
            R"j({"success":false,"error":{"code":"VALIDATION_INVALID_PARAMETER","message":"Domain mismatch: cannot change )j"
            R"j(from 'light' to 'switch'","suggestion":"New entity_id must start with 'light.'."},)j"
            R"j("entity_id":"light.kitchen","new_entity_id":"switch.kitchen"})j");
  EXPECT_THAT(commands_of("config/entity_registry/update"), IsEmpty());

  // A rename with a device name and exposure: the later steps use the new id.
  ha.on_command("config/device_registry/update", FakeHa::WsReply::result(Json::object()));
  ha.on_command("homeassistant/expose_entity", FakeHa::WsReply::result(nullptr));
  // The rename is reported first, then exposure, then the device name, and exposure is sent for
  // the new id. The device name appears untrimmed in updates but is sent trimmed as name_by_user
  // to the entry's device, dev1.
  p.new_entity_id = "light.ceiling_2";
  p.new_device_name = " Ceiling ";
  p.expose_to = Json{{"conversation", true}};
  const Json out = set(p);
  EXPECT_EQ(out["entity_id"], "light.ceiling_2");
  EXPECT_EQ(text(out["updates"]), R"j(["entity_id -> light.ceiling_2","expose_to={\"conversation\": true}","device_name ->  Ceiling "])j");
  EXPECT_EQ(out["old_entity_id"], "light.kitchen");
  EXPECT_EQ(out["warning"], "Remember to update any automations, scripts, or dashboards that reference the old entity_id");
  EXPECT_EQ(text(out["exposure"]), R"j({"conversation":true})j");
  EXPECT_EQ(text(out["device_rename"]), R"j({"success":true,"device_id":"dev1"})j");
  EXPECT_FALSE(out.contains("partial"));
  EXPECT_EQ(text(commands_of("homeassistant/expose_entity")[0]),
            R"j({"type":"homeassistant/expose_entity","assistants":["conversation"],"entity_ids":["light.ceiling_2"],"should_expose":true})j");
  EXPECT_EQ(text(commands_of("config/device_registry/update")[0]),
            R"j({"type":"config/device_registry/update","device_id":"dev1","name_by_user":"Ceiling"})j");
}

TEST_F(EntityTools, DeviceRenameAlone) {
  // The device rename is refused.
  ha.on_command("config/device_registry/update", FakeHa::WsReply::error("invalid", "bad name"));
  auto p = ids("light.kitchen");
  p.new_device_name = "Hall";
  // A device name alone sends no entity update. The refused rename becomes a warning with the
  // device id, and the answer is marked partial.
  Json out = set(p);
  EXPECT_EQ(text(out["updates"]), R"j(["device_name -> Hall"])j");
  EXPECT_EQ(text(out["device_rename"]),
            R"j({"warning":)j" +
                quoted("Entity updated but device rename failed: " +
                       ws_failed("config/device_registry/update", "invalid", "bad name")) +
                R"j(,"device_id":"dev1"})j");
  EXPECT_TRUE(out["partial"].get<bool>());
  EXPECT_THAT(commands_of("config/entity_registry/update"), IsEmpty());

  // switch.fan has no device, so the rename is skipped with a warning and the answer is not
  // partial.
  p = ids("switch.fan");
  p.new_device_name = "Fan";
  out = set(p);
  EXPECT_EQ(text(out["device_rename"]), R"j({"warning":"Entity has no associated device — device rename skipped"})j");
  EXPECT_FALSE(out.contains("partial"));

  // A device name of only spaces counts as no change.
  p.new_device_name = "   ";
  EXPECT_EQ(set(p)["error"]["message"], "No updates specified");
}

TEST_F(EntityTools, ExposureOnlyReadsTheEntryBack) {
  ha.on_command("homeassistant/expose_entity", FakeHa::WsReply::result(nullptr));
  auto p = ids("switch.fan");
  // An empty expose_to sends no exposure command; the entry is still read back once.
  p.expose_to = Json::object();
  Json out = set(p);
  EXPECT_EQ(text(out["updates"]), R"j(["expose_to={}"])j");
  EXPECT_EQ(text(out["exposure"]), "{}");
  EXPECT_THAT(commands_of("homeassistant/expose_entity"), IsEmpty());
  EXPECT_EQ(commands_of("config/entity_registry/get").size(), 1u);

  // The hide group fails after the expose group went through.
  ha.on_command("homeassistant/expose_entity", [](const FakeHa::WsCommand& c) {
    return c.message["should_expose"].get<bool>() ? FakeHa::WsReply::result(nullptr)
                                                  : FakeHa::WsReply::error("failed", "cannot hide");
  });
  // The failure answer splits the assistants into those that succeeded and those that failed.
  p.expose_to = Json{{"cloud.alexa", false}, {"conversation", true}};
  out = set(p);
  EXPECT_EQ(text(out),
            R"j({"success":false,"error":{"code":"SERVICE_CALL_FAILED","message":)j" +
                quoted("Exposure failed: " + ws_failed("homeassistant/expose_entity", "failed", "cannot hide")) +
                R"j(,"suggestion":"Check Home Assistant connection and entity )j"
            R"j(availability"},"entity_id":"switch.fan","exposure_succeeded":{"conversation":true},)j"
            R"j("exposure_failed":{"cloud.alexa":false}})j");
}

TEST_F(EntityTools, FailedRegistryWriteSuggestsByKind) {
  // A failed registry write is wrapped as SERVICE_CALL_FAILED with suggestions for a missing
  // entity or an unsupported option.
  auto p = ids("light.nope");
  p.icon = "mdi:x";
  EXPECT_EQ(text(set(p)),
            R"j({"success":false,"error":{"code":"SERVICE_CALL_FAILED","message":)j" +
                quoted("Failed to update entity: " + kUpdateMissing) + R"j(,"suggestion":"Verify the entity_id exists using )j"
            R"j(ha_search_entities()","suggestions":["Verify the entity_id exists using ha_search_entities()",)j"
            R"j("Check that area_id exists if specified","Some entities may not support all update options"]},)j"
            R"j("entity_id":"light.nope"})j");
}

// ---- ha_set_entity: several entities ----

TEST_F(EntityTools, BulkSummaries) {
  // The repeated switch.fan is counted and updated once, so total is 2. One failure makes success
  // false, and with one success the answer is partial.
  auto p = ids("switch.fan,light.nope,switch.fan");
  p.labels = std::vector<std::string>{"x"};
  const Json out = set(p);
  EXPECT_EQ(text(out),
            R"j({"success":false,"total":2,"succeeded_count":1,"failed_count":1,"succeeded":[{"entity_id":"switch.fan",)j"
            R"j("entity_entry":{"entity_id":"switch.fan","name":null,"original_name":null,"icon":null,"area_id":null,)j"
            R"j("disabled_by":null,"hidden_by":null,"aliases":[],"labels":["x"],"categories":{}},"updates":["labels=[\"x\"]"]}],)j"
            R"j("failed":[{"entity_id":"light.nope","error":{"code":"SERVICE_CALL_FAILED","message":)j" +
                quoted("Failed to update entity: " + kUpdateMissing) + R"j(,"suggestion":"Verify the entity_id exists )j"
            R"j(using ha_search_entities()","suggestions":["Verify the entity_id exists using ha_search_entities()",)j"
            R"j("Check that area_id exists if specified","Some entities may not support all update options"]}}],"partial":true})j");
  // The repeated id was updated once.
  EXPECT_EQ(commands_of("config/entity_registry/update").size(), 2u);

  // With no fields, every entity fails with "No updates specified". Nothing succeeded, so partial
  // is false.
  p = ids("switch.fan,light.kitchen");
  const Json nothing = set(p);
  EXPECT_FALSE(nothing["success"].get<bool>());
  EXPECT_EQ(nothing["succeeded_count"], 0);
  EXPECT_FALSE(nothing["partial"].get<bool>());
  EXPECT_EQ(nothing["failed"][0]["error"]["message"], "No updates specified");
}

// ---- ha_remove_entity ----

TEST_F(EntityTools, RemoveAnswersByTheErrorCode) {
  // The answer depends on the WS error code. not_found becomes ENTITY_NOT_FOUND without an echoed
  // entity_id, while any other code becomes SERVICE_CALL_FAILED carrying the WS error and the
  // entity_id.
  ha.on_command("config/entity_registry/remove", [](const FakeHa::WsCommand& c) {
    const std::string id = c.message["entity_id"];
    if (id == "light.kitchen") return FakeHa::WsReply::result(nullptr);
    if (id == "light.gone") return FakeHa::WsReply::error("not_found", "Entity not found");
    return FakeHa::WsReply::error("home_assistant_error", "Entity " + id + " not found in a read-only platform");
  });
  EXPECT_EQ(text(entities::remove_entity(*ws, params::RemoveEntityParams{"light.kitchen"})),
            R"j({"success":true,"entity_id":"light.kitchen"})j");
  EXPECT_EQ(text(entities::remove_entity(*ws, params::RemoveEntityParams{"light.gone"})),
            R"j({"success":false,"error":{"code":"ENTITY_NOT_FOUND","message":"Entity 'light.gone' not found",)j"
            R"j("suggestion":"Use ha_search_entities() to find valid entity IDs. The entity may have already been removed."}})j");
  EXPECT_EQ(text(entities::remove_entity(*ws, params::RemoveEntityParams{"sensor.ro"})),
            R"j({"success":false,"error":{"code":"SERVICE_CALL_FAILED","message":)j" +
                quoted("Failed to remove entity 'sensor.ro': " +
                       ws_failed("config/entity_registry/remove", "home_assistant_error",
                               "Entity sensor.ro not found in a read-only platform")) +
                R"j(,)j"
            R"j("suggestion":"Check HA logs for details on why the removal was rejected"},"entity_id":"sensor.ro"})j");
}

}  // namespace
}  // namespace domobridge::testing
