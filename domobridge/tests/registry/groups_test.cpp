// The group tools against the fake's group services and states.
#include <chrono>
#include <string>
#include <vector>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "registry_test_support.hpp"

namespace domobridge::testing {
namespace {

using ::testing::HasSubstr;

// Adds the group services of the fake to the shared registry fixture. gtest builds a new fixture
// for every test, so the request counts checked below start from zero in each test.
class Groups : public RegistryFixture {
 protected:
  // Bound to the base fixture's ha. That member is already built, because base classes are
  // initialised before members. The set and remove tests need the group calls to change the fake's
  // states, as the listing after add_entities shows.
  FakeGroups groups{ha};
};

// The sort key is the lower-cased friendly_name, or the entity id when there is no name: "" <
// "fnord" < "group.h" < "group.odd" < "zebra" = "zebra". That gives e, f, h, odd, then b before a
// in the order they were set. Only ids starting with the lower-case "group." count, so
// light.kitchen, Group.x and groups are left out of the six.
TEST_F(Groups, ListsGroupsSortedByLowerCasedName) {
  // A group with every listed attribute: entity_id becomes entity_ids, and icon, order and all are
  // copied. The other groups show each field as null or [] when it is missing. state() without a
  // state argument gives "on", as the output shows.
  ha.set_state(state("group.b", "Zebra", "on", {{"entity_id", {"light.a"}}, {"icon", "mdi:z"}, {"order", 2}, {"all", true}}));
  ha.set_state(state("light.kitchen", "Aardvark"));
  ha.set_state(state("group.a", "zebra"));                  // equal key: keeps Home Assistant's order
  ha.set_state(state("group.h"));                           // no name: sorts by "group.h" among the g's
  ha.set_state(state("group.e", ""));                       // an empty name sorts first
  ha.set_state(state("Group.x", "Capital"));                // not a group
  ha.set_state(state("groups", "No dot"));                  // not a group
  ha.set_state({{"entity_id", "group.odd"}, {"attributes", "none"}});  // no state, attributes not an object
  ha.set_state(state("group.f", "Fnord"));
  // The unknown argument "ignored" is accepted and has no effect. The result is compared as exact
  // pretty-printed text, so any change to field order or spacing fails here.
  EXPECT_EQ(result_text(call_tool("ha_config_list_groups", {{"ignored", 1}})), R"j({
  "success": true,
  "count": 6,
  "groups": [
    {
      "entity_id": "group.e",
      "object_id": "e",
      "state": "on",
      "friendly_name": "",
      "icon": null,
      "entity_ids": [],
      "all": null,
      "order": null
    },
    {
      "entity_id": "group.f",
      "object_id": "f",
      "state": "on",
      "friendly_name": "Fnord",
      "icon": null,
      "entity_ids": [],
      "all": null,
      "order": null
    },
    {
      "entity_id": "group.h",
      "object_id": "h",
      "state": "on",
      "friendly_name": null,
      "icon": null,
      "entity_ids": [],
      "all": null,
      "order": null
    },
    {
      "entity_id": "group.odd",
      "object_id": "odd",
      "state": null,
      "friendly_name": null,
      "icon": null,
      "entity_ids": [],
      "all": null,
      "order": null
    },
    {
      "entity_id": "group.b",
      "object_id": "b",
      "state": "on",
      "friendly_name": "Zebra",
      "icon": "mdi:z",
      "entity_ids": [
        "light.a"
      ],
      "all": true,
      "order": 2
    },
    {
      "entity_id": "group.a",
      "object_id": "a",
      "state": "on",
      "friendly_name": "zebra",
      "icon": null,
      "entity_ids": [],
      "all": null,
      "order": null
    }
  ],
  "message": "Found 6 group(s)"
})j");
}

// Neither an empty listing nor a reply that is not a list is an error: both give count 0. An HTTP
// failure ends the call with a JSON-RPC -32603 error, not a success:false object.
TEST_F(Groups, EmptyOrFailedListing) {
  ha.set_state(state("light.a"));
  // The only state is a light, so no group passes the filter.
  EXPECT_EQ(answer("ha_config_list_groups"), R"j({"success":true,"count":0,"groups":[],"message":"Found 0 group(s)"})j");
  // The states endpoint now answers with an object, which is read as holding no groups.
  ha.on("GET", "/api/states", FakeHa::HttpReply::json({{"not", "a list"}}));
  EXPECT_EQ(answer("ha_config_list_groups"), R"j({"success":true,"count":0,"groups":[],"message":"Found 0 group(s)"})j");
  ha.on("GET", "/api/states", FakeHa::HttpReply::text("401: Unauthorized", 401));
  // A 401 is reported with a hint about the access token.
  EXPECT_EQ(answer("ha_config_list_groups"), "error -32603: Authentication failed (401) — check your access token");
}

// Each body holds object_id plus only the fields given. updated_fields lists the same fields in
// the body's order.
TEST_F(Groups, CreatesAndChangesGroups) {
  // No wait argument, so the tool reads the new group's state after posting; see the single GET
  // below.
  EXPECT_EQ(answer("ha_config_set_group", {{"object_id", "downstairs"}, {"entities", {"light.a", "light.b"}}}),
            R"j({"success":true,"entity_id":"group.downstairs","object_id":"downstairs","updated_fields":["entities"],)j"
            R"j("message":"Successfully created group: group.downstairs"})j");
  // at(0) is the first recorded group/set post; its body carries object_id and entities and
  // nothing else.
  EXPECT_EQ(ha.requests("POST", "/api/services/group/set").at(0).body,
            R"j({"object_id":"downstairs","entities":["light.a","light.b"]})j");
  // The group showed up at the first poll, so the wait stopped after one GET and gave no warning.
  EXPECT_EQ(ha.requests("GET", "/api/states/group.downstairs").size(), 1u);

  // With a name the same call is an update; every member in its fixed order, texts as given.
  EXPECT_EQ(answer("ha_config_set_group", {{"entities", {"light.c"}}, {"all_on", "false"}, {"icon", ""}, {"name", "Down"},
                                           {"object_id", "downstairs"}, {"wait", false}}),
            R"j({"success":true,"entity_id":"group.downstairs","object_id":"downstairs","updated_fields":["name","icon","all","entities"],)j"
            R"j("message":"Successfully updated group: group.downstairs"})j");
  // all_on arrives as the text "false" and goes out as the boolean all:false. The empty icon is
  // sent as "" rather than dropped. Fields follow the fixed order name, icon, all, entities,
  // whatever order the arguments had.
  EXPECT_EQ(ha.requests("POST", "/api/services/group/set").at(1).body,
            R"j({"object_id":"downstairs","name":"Down","icon":"","all":false,"entities":["light.c"]})j");
  EXPECT_EQ(ha.requests("GET", "/api/states/group.downstairs").size(), 1u);  // wait false: no poll

  // An empty remove_entities list is sent as it is.
  EXPECT_THAT(answer("ha_config_set_group", {{"object_id", "downstairs"}, {"remove_entities", Json::array()}}),
              HasSubstr(R"("updated_fields":["remove_entities"],"message":"Successfully updated group: group.downstairs")"));
  EXPECT_EQ(ha.requests("POST", "/api/services/group/set").at(2).body, R"j({"object_id":"downstairs","remove_entities":[]})j");
  // add_entities is merged with the members set by the earlier call, as the listing below checks.
  EXPECT_THAT(answer("ha_config_set_group", {{"object_id", "downstairs"}, {"add_entities", {"light.d"}}}),
              HasSubstr("Successfully updated group"));
  // groups[0] is group.downstairs, the only group; light.d now follows light.c.
  EXPECT_EQ(text(result_json(call_tool("ha_config_list_groups"))["groups"][0]["entity_ids"]), R"(["light.c","light.d"])");
}

// Each refusal is a success:false object with code VALIDATION_INVALID_PARAMETER, returned before
// any request is sent.
TEST_F(Groups, RefusalsSendNothing) {
  // Builds the expected refusal text. more is spliced in after object_id and before the closing
  // brace, for extra fields such as provided_ops.
  const auto refused = [](const std::string& message, const std::string& suggestion, const std::string& object_id,
                          const std::string& more = "") {
    return R"j({"success":false,"error":{"code":"VALIDATION_INVALID_PARAMETER","message":")j" + message +
           R"j(","suggestion":")j" + suggestion + R"j("},"object_id":")j" + object_id + "\"" + more + "}";
  };
  // set_group's message mentions dots as well as the prefix.
  EXPECT_EQ(answer("ha_config_set_group", {{"object_id", "group.x"}, {"entities", {"a.b"}}}),
            refused("Invalid object_id: 'group.x'. Do not include 'group.' prefix or dots.",
                    "Provide object_id without 'group.' prefix or dots", "group.x"));
  // remove_group's message names only the prefix, while its suggestion matches set_group's.
  EXPECT_EQ(answer("ha_config_remove_group", {{"object_id", "group.x"}}),
            refused("Invalid object_id: 'group.x'. Do not include 'group.' prefix.",
                    "Provide object_id without 'group.' prefix or dots", "group.x"));
  // Two entity operations at once: the message and provided_ops list them in the order entities,
  // add_entities, remove_entities, not in argument order.
  EXPECT_EQ(answer("ha_config_set_group", {{"object_id", "x"}, {"remove_entities", {"a.b"}}, {"entities", {"a.c"}}}),
            refused(R"j(Only one of entities, add_entities, or remove_entities can be provided. Got: [\"entities\", \"remove_entities\"])j",
                    "Use only one of: entities, add_entities, or remove_entities", "x",
                    R"j(,"provided_ops":["entities","remove_entities"])j"));
  // All three are given in reverse, yet the list keeps that fixed order.
  EXPECT_THAT(answer("ha_config_set_group", {{"object_id", "x"}, {"remove_entities", {"a"}}, {"add_entities", {"b"}}, {"entities", {"c"}}}),
              HasSubstr(R"j("provided_ops":["entities","add_entities","remove_entities"])j"));
  // An empty entities or add_entities list is refused, while an empty remove_entities list was
  // sent as it is in the test above.
  EXPECT_EQ(answer("ha_config_set_group", {{"object_id", "x"}, {"entities", Json::array()}}),
            refused("Entities list cannot be empty", "Provide at least one entity ID in the entities list", "x"));
  EXPECT_EQ(answer("ha_config_set_group", {{"object_id", "x"}, {"add_entities", Json::array()}}),
            refused("add_entities list cannot be empty", "Provide at least one entity ID in the add_entities list", "x"));
  // None of the refusals above recorded a request.
  EXPECT_TRUE(ha.requests().empty());
  // Both names of the all-flag at once are refused by the binding.
  EXPECT_THAT(answer("ha_config_set_group", {{"object_id", "x"}, {"all", true}, {"all_on", true}}), ::testing::StartsWith("error -32602"));
}

// group/set is answered with an empty array, so group.late never appears in the states. The wait
// gives up with a warning, and the call still succeeds.
TEST_F(Groups, AGroupThatNeverShowsUpGivesAWarning) {
  ha.on("POST", "/api/services/group/set", FakeHa::HttpReply::json(Json::array()));
  // Only a name is given, so the message says updated while the warning says created.
  EXPECT_EQ(answer("ha_config_set_group", {{"object_id", "late"}, {"name", "Late"}}),
            R"j({"success":true,"entity_id":"group.late","object_id":"late","updated_fields":["name"],)j"
            R"j("message":"Successfully updated group: group.late",)j"
            R"j("warning":"Group created but group.late not yet queryable. It may take a moment to become available."})j");
  // Pins the total time the wait spent on the fixture's clock, so a change to the poll interval or
  // deadline shows up here.
  EXPECT_EQ(clock->elapsed(), std::chrono::milliseconds(10200));
}

// Once Home Assistant accepted the service call, a wait that cannot tell is a warning: an error
// would invite the assistant to send the change again.
TEST_F(Groups, AFailedWaitAfterTheServiceCallIsAWarning) {
  // Every read of group.g's state fails with 401, while the group/set and group/remove calls still
  // succeed.
  ha.on("GET", "/api/states/group.g", FakeHa::HttpReply::text("401: Unauthorized", 401));
  // The poll's error text is carried into the warning after "could not be checked:".
  EXPECT_EQ(answer("ha_config_set_group", {{"object_id", "g"}, {"entities", {"light.a"}}}),
            R"j({"success":true,"entity_id":"group.g","object_id":"g","updated_fields":["entities"],)j"
            R"j("message":"Successfully created group: group.g",)j"
            R"j("warning":"Group created but group.g could not be checked: Authentication failed (401) — check your access token"})j");
  // Removal polls the same state and meets the same failure, again reported as a warning.
  EXPECT_EQ(answer("ha_config_remove_group", {{"object_id", "g"}}),
            R"j({"success":true,"entity_id":"group.g","object_id":"g","message":"Successfully removed group: group.g",)j"
            R"j("warning":"Deletion confirmed by API but group.g could not be checked: Authentication failed (401) — check your access token"})j");
  // Neither service call was repeated because of the failed check.
  EXPECT_EQ(ha.requests("POST", "/api/services/group/set").size(), 1u);
  EXPECT_EQ(ha.requests("POST", "/api/services/group/remove").size(), 1u);
}

// Removal posts group/remove, then polls the group's state until it is gone, unless wait is false.
TEST_F(Groups, RemovesAndWaitsForTheEntityToGo) {
  // Sets the group up without a poll. clear_records then drops these requests, so the counts below
  // cover the removal alone.
  answer("ha_config_set_group", {{"object_id", "g"}, {"entities", {"light.a"}}, {"wait", false}});
  ha.clear_records();
  EXPECT_EQ(answer("ha_config_remove_group", {{"object_id", "g"}}),
            R"j({"success":true,"entity_id":"group.g","object_id":"g","message":"Successfully removed group: group.g"})j");
  // The remove body is just the object_id.
  EXPECT_EQ(ha.requests("POST", "/api/services/group/remove").at(0).body, R"j({"object_id":"g"})j");
  EXPECT_EQ(ha.requests("GET", "/api/states/group.g").size(), 1u);  // gone at the first poll

  // Still there after ten seconds: a warning. wait false: no poll.
  ha.set_state(state("group.stay"));
  // An empty-array reply replaces the fake's handler, so group.stay stays in the states and every
  // poll still finds it.
  ha.on("POST", "/api/services/group/remove", FakeHa::HttpReply::json(Json::array()));
  // After the wait runs out the call still succeeds, with a warning.
  EXPECT_THAT(answer("ha_config_remove_group", {{"object_id", "stay"}}),
              HasSubstr(R"("warning":"Deletion confirmed by API but group.stay may still appear briefly.")"));
  ha.clear_records();
  // wait given as the text "false" is read as false.
  EXPECT_EQ(answer("ha_config_remove_group", {{"object_id", "stay"}, {"wait", "false"}}),
            R"j({"success":true,"entity_id":"group.stay","object_id":"stay","message":"Successfully removed group: group.stay"})j");
  // Only the POST was sent; no state was read.
  EXPECT_EQ(ha.requests().size(), 1u);
}

// HTTP errors from the service calls end the call with -32603, naming method, path and reply body.
TEST_F(Groups, RefusedServiceCallsFailTheCall) {
  ha.on("POST", "/api/services/group/set", FakeHa::HttpReply::text("bad", 400));
  ha.on("POST", "/api/services/group/remove", FakeHa::HttpReply::text("bad", 400));
  // Only object_id is given, which passes validation, so the call is sent and the fake's 400 comes
  // back.
  EXPECT_EQ(answer("ha_config_set_group", {{"object_id", "g"}}), "error -32603: HTTP 400 from POST /api/services/group/set: bad");
  EXPECT_EQ(answer("ha_config_remove_group", {{"object_id", "g"}}),
            "error -32603: HTTP 400 from POST /api/services/group/remove: bad");
  EXPECT_EQ(ha.requests().size(), 2u);  // never sent again
}

}  // namespace
}  // namespace domobridge::testing
