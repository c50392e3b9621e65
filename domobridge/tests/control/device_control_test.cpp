// ha_bulk_control and ha_get_operation_status against the fake Home Assistant.
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "support/ha_fixture.hpp"
#include "support/server_process.hpp"

namespace domobridge::testing {
namespace {

using namespace std::chrono_literals;

// Operation ids are random: answers are compared with each id written as <opN>, N its place in the
// answer's operation_ids.
std::string with_named_ids(std::string text, const Json& ids) {
  // Each id is swapped for its placeholder in index order. The next search starts just past the
  // placeholder that was written, so the scan never rereads the text it inserted. For example,
  // with ids ["k3"], the text "k3 and k3" becomes "<op0> and <op0>".
  for (std::size_t i = 0; i < ids.size(); ++i) {
    const std::string id = ids[i].get<std::string>();
    const std::string name = "<op" + std::to_string(i) + ">";
    for (std::size_t at = text.find(id); at != std::string::npos; at = text.find(id, at + name.size()))
      text.replace(at, id.size(), name);
  }
  return text;
}

// A meeting point for handlers that run on the fake's connection threads: each waits until `count`
// have arrived, at most ten seconds, and learns whether they all met.
class Gate {
 public:
  explicit Gate(int count) : count_(count) {}
  // The arrival that brings the count up to count_ wakes every waiter. Each caller then waits up
  // to ten seconds and returns true only if the count was met. Arrivals beyond count_ return true
  // at once, because the predicate tests >= rather than ==.
  bool arrive_and_wait() {
    std::unique_lock lock(mutex_);
    if (++arrived_ >= count_) cv_.notify_all();
    return cv_.wait_for(lock, 10s, [&] { return arrived_ >= count_; });
  }
  // open() forces the count so that current and later waiters return true at once. Tests use it to
  // release a handler held on a gate that too few callers will reach.
  void open() {
    std::lock_guard lock(mutex_);
    arrived_ = count_;
    cv_.notify_all();
  }

 private:
  std::mutex mutex_;
  std::condition_variable cv_;
  // The number of arrivals needed before any waiter is let through.
  int count_;
  // Guarded by mutex_, and only ever raised: by arrivals, or to count_ by open().
  int arrived_ = 0;
};

// The members of an indented bulk answer that follow a single command sent to light.kitchen, named
// <op0>: its id, its result and the follow-up.
const std::string kKitchenCommandSent = R"j(  "operation_ids": [
    "<op0>"
  ],
  "results": [
    {
      "operation_id": "<op0>",
      "entity_id": "light.kitchen",
      "status": "completed",
      "command_sent": true
    }
  ],
  "follow_up": {
    "message": "Use ha_get_operation_status() to check all 1 operations",
    "operation_ids": [
      "<op0>"
    ]
  })j";

// Every test starts with light.kitchen present in the fake, in state off, so existence checks for
// it succeed unless a test overrides them.
class BulkControl : public HaFixture {
 protected:
  BulkControl() { ha.set_state(state("light.kitchen", "Kitchen", "off")); }

  // The ids go in as one comma-separated string. Several ids in a single call each get an entry in
  // the answer, in the order they were asked for.
  Json status_of(const std::string& ids) {
    return result_json(call_tool("ha_get_operation_status", {{"operation_id", ids}}));
  }
};

// A single named action goes through the action table, and the status call then reports the stored
// record.
TEST_F(BulkControl, OneActionThroughTheCatalogueAndItsStatus) {
  auto outcome = call_tool("ha_bulk_control",
                           {{"operations", {{{"entity_id", "light.kitchen"}, {"action", "on"},
                                             {"parameters", {{"brightness", 128}, {"transition", 2}}}}}}});
  // The ids are random, so they are read back from the answer before the exact text can be
  // compared.
  const Json ids = result_json(outcome)["operation_ids"];
  // This is the indented form of the answer, built from this test's header members followed by the
  // shared kitchen members.
  EXPECT_EQ(with_named_ids(result_text(outcome), ids), R"j({
  "success": true,
  "total_operations": 1,
  "successful_commands": 1,
  "failed_commands": 0,
  "skipped_operations": 0,
  "execution_mode": "parallel",
)j" + kKitchenCommandSent + "\n}");
  // The transition parameter is not forwarded: the body carries only the entity id and the
  // brightness.
  const auto posts = ha.requests("POST", "/api/services/light/turn_on");
  ASSERT_EQ(posts.size(), 1u);
  EXPECT_EQ(posts[0].body, R"({"entity_id":"light.kitchen","brightness":128})");

  // The fixture's clock is not advanced between the call and this report, which is why duration_ms
  // reads 0.0.
  auto status = call_tool("ha_get_operation_status", {{"operation_id", ids[0]}, {"timeout_seconds", 99}});
  EXPECT_EQ(with_named_ids(result_text(status), ids), R"j({
  "success": true,
  "operations": [
    {
      "operation_id": "<op0>",
      "entity_id": "light.kitchen",
      "action": "light.turn_on",
      "status": "completed",
      "success": true,
      "duration_ms": 0.0,
      "verification_method": "websocket_state_change",
      "final_state": null,
      "message": "Device light.kitchen successfully light.turn_on",
      "details": {
        "service_call": {
          "domain": "light",
          "service": "turn_on",
          "data": {
            "entity_id": "light.kitchen",
            "brightness": 128
          }
        },
        "expected_state": {
          "state": "on",
          "brightness": 128
        },
        "actual_state": null
      }
    }
  ]
})j");
}

// Four operations are sent. Index 0 lacks fields, index 1 names an unknown entity, and indexes 2
// and 3 use the explicit domain-and-service path. Index 3 has an empty action and skips
// validation.
TEST_F(BulkControl, RefusedOperationsAreSkippedAndTheOthersRun) {
  ha.set_state(state("switch.a", "A"));
  const Json operations = Json::parse(R"j([
    {"entity_id": ""},
    {"entity_id": "light.missing", "action": "on"},
    {"entity_id": "switch.a", "domain": "switch", "service": "turn_on", "data": {"entity_id": "x", "a": null}},
    {"entity_id": "switch.b", "action": "", "domain": "switch", "service": "toggle", "validate_first": false}
  ])j");
  // Any parallel value other than the ones that select parallel mode gives "sequential" here; the
  // text "no" is one such value.
  auto outcome = call_tool("ha_bulk_control", {{"operations", operations}, {"parallel", "no"}});
  const Json ids = result_json(outcome)["operation_ids"];
  // failed_commands counts the two skipped operations, so the totals come to 2 successful, 2
  // failed, 2 skipped, 4 in all. Only the sent operations get ids.
  EXPECT_EQ(with_named_ids(text(result_json(outcome)), ids),
            R"j({"success":true,"total_operations":4,"successful_commands":2,"failed_commands":2,"skipped_operations":2,)j"
            R"j("execution_mode":"sequential","operation_ids":["<op0>","<op1>"],"results":[)j"
            R"j({"operation_id":"<op0>","entity_id":"switch.a","status":"completed","command_sent":true},)j"
            R"j({"operation_id":"<op1>","entity_id":"switch.b","status":"completed","command_sent":true}],)j"
            R"j("follow_up":{"message":"Use ha_get_operation_status() to check all 2 operations","operation_ids":["<op0>","<op1>"]},)j"
            R"j("skipped_details":[{"index":0,"operation":"","error":{"code":"VALIDATION_MISSING_PARAMETER",)j"
            R"j("message":"Operation at index 0 missing required fields: entity_id, action","context":{"index":0}}},)j"
            R"j({"index":1,"operation":"light.missing","error":{"code":"ENTITY_NOT_FOUND",)j"
            R"j("message":"Entity 'light.missing' not found","context":{"index":1,"entity_id":"light.missing"}}}],)j"
            R"j("suggestions":["Review skipped_details for per-op validation errors",)j"
            R"j("Ensure each operation has entity_id and either action or domain+service"]})j");
  // The domain-and-service path sends its data with the entity id in place, nulls included.
  EXPECT_EQ(ha.requests("POST", "/api/services/switch/turn_on").at(0).body, R"({"entity_id":"switch.a","a":null})");
  // switch.b was sent with only its service and no data, so the body holds just its own entity id.
  EXPECT_EQ(ha.requests("POST", "/api/services/switch/toggle").at(0).body, R"({"entity_id":"switch.b"})");
  // validate_first false: no existence check for switch.b.
  EXPECT_TRUE(ha.requests("GET", "/api/states/switch.b").empty());

  // Only refusals: success all the same, nothing to follow up.
  outcome = call_tool("ha_bulk_control", {{"operations", {{{"entity_id", ""}}}}});
  // When every operation is refused, success stays true, operation_ids is an empty list, follow_up
  // is null, and each refusal still counts as a failed command.
  const Json out = result_json(outcome);
  EXPECT_EQ(text(out["operation_ids"]), "[]");
  EXPECT_EQ(out["follow_up"], nullptr);
  EXPECT_EQ(out["failed_commands"], 1);

  // An empty list is answered with an error object instead of a bulk report.
  EXPECT_EQ(result_text(call_tool("ha_bulk_control", {{"operations", Json::array()}})), R"j({
  "success": false,
  "error": {
    "code": "VALIDATION_MISSING_PARAMETER",
    "message": "No operations provided",
    "suggestion": "Provide a list of device control operations"
  }
})j");
}

// The first operation's check passes and the second's gets a 500. The whole call fails anyway, so
// the existence checks all run before any command is recorded or sent.
TEST_F(BulkControl, AFailedExistenceCheckEndsTheCallBeforeAnythingIsRecordedOrSent) {
  // "404" in the text (the entity's own name, the server's words) is not a missing entity: only the
  // status says that.
  ha.on("GET", "/api/states/sensor.room_404", FakeHa::HttpReply::text("upstream said 404", 500));
  auto outcome = call_tool("ha_bulk_control", {{"operations",
                                                {{{"entity_id", "light.kitchen"}, {"action", "on"}},
                                                 {{"entity_id", "sensor.room_404"}, {"action", "on"}}}}});
  // The HTTP failure comes back as the tool's JSON-RPC internal error -32603. Its message carries
  // the status, the method, the path and the body.
  EXPECT_EQ(result_text(outcome), "error -32603: HTTP 500 from GET /api/states/sensor.room_404: upstream said 404");
  // No operation record exists, so a later status call has nothing to report for this call.
  EXPECT_TRUE(operations->lock()->records.empty());
  EXPECT_TRUE(ha.requests("POST", "/api/services/light/turn_on").empty());

  // An id that cannot name a state is a missing entity, and it is never put into a path.
  outcome = call_tool("ha_bulk_control", {{"operations", {{{"entity_id", ".."}, {"action", "on"}}}}});
  EXPECT_EQ(result_json(outcome)["skipped_details"][0]["error"]["code"], "ENTITY_NOT_FOUND");
}

// One command fails with a 500. The other times out while its request is still held open in the
// fake.
TEST_F(BulkControl, FailedAndTimedOutCallsAreRecordedAndNeverSentAgain) {
  ha.on("POST", "/api/services/light/turn_on", FakeHa::HttpReply::text("bad data", 500));
  // Only the switch handler ever arrives, so a count of 2 keeps it blocked until release.open()
  // below, or for at most ten seconds.
  Gate release(2);
  std::mutex done_mutex;
  std::condition_variable done_cv;
  bool late_call_done = false;
  // This handler runs on a fake connection thread. It signals done_cv once it has been released,
  // so the test can wait for the late request to finish.
  ha.on("POST", "/api/services/switch/turn_on", [&](const FakeHa::HttpRequest&) {
    release.arrive_and_wait();
    {
      std::lock_guard lock(done_mutex);
      late_call_done = true;
    }
    done_cv.notify_all();
    return FakeHa::HttpReply::json(Json::array());
  });
  // timeout_seconds 0 gives a zero-millisecond limit. switch.slow is reported as timed out while
  // its request is still blocked.
  auto outcome = call_tool("ha_bulk_control",
                           {{"operations", {{{"entity_id", "light.a"}, {"action", "on"}, {"validate_first", false}},
                                            {{"entity_id", "switch.slow"}, {"action", "on"}, {"timeout_seconds", 0},
                                             {"validate_first", false}}}}});
  const Json ids = result_json(outcome)["operation_ids"];
  // The HTTP failure text is stored as the result's error, and the timeout gets a fixed message.
  EXPECT_EQ(with_named_ids(text(result_json(outcome)["results"]), ids),
            R"j([{"operation_id":"<op0>","entity_id":"light.a","status":"failed",)j"
            R"j("error":"HTTP 500 from POST /api/services/light/turn_on: bad data"},)j"
            R"j({"operation_id":"<op1>","entity_id":"switch.slow","status":"timeout","error":"Operation timed out"}])j");
  // Both a failed call and a timed-out call count among failed_commands.
  EXPECT_EQ(result_json(outcome)["failed_commands"], 2);

  // The late call ends on its own and is not repeated.
  release.open();
  {
    // The test waits for the released handler to return, so the count below includes any retry
    // that might follow it.
    std::unique_lock lock(done_mutex);
    ASSERT_TRUE(done_cv.wait_for(lock, 10s, [&] { return late_call_done; }));
  }
  // Exactly one request reached the fake, so the timed-out call was neither repeated nor cancelled
  // into a second attempt.
  EXPECT_EQ(ha.requests("POST", "/api/services/switch/turn_on").size(), 1u);

  // Two commas in a row ask for an empty id.
  const Json status = status_of(ids[0].get<std::string>() + ",, " + ids[1].get<std::string>());
  // "A,, B" splits into "A", "" and " B". The empty id gets a not-found entry in its place, and
  // the space before B is dropped. The report's error gives the timeout in milliseconds from
  // timeout_ms.
  EXPECT_EQ(with_named_ids(text(status), ids),
            R"j({"success":true,"operations":[)j"
            R"j({"operation_id":"<op0>","entity_id":"light.a","action":"light.turn_on","status":"failed","success":false,)j"
            R"j("duration_ms":0.0,"error":"HTTP 500 from POST /api/services/light/turn_on: bad data",)j"
            R"j("suggestions":["Check if device is available and responding","Verify device supports the requested action",)j"
            R"j("Check Home Assistant logs for error details"]},)j"
            R"j({"operation_id":"","error":"Operation not found",)j"
            R"j("suggestions":["Operation may have been cleaned up after completion","Check operation ID spelling"]},)j"
            R"j({"operation_id":"<op1>","entity_id":"switch.slow","action":"switch.turn_on","status":"timeout","success":false,)j"
            R"j("elapsed_ms":0.0,"timeout_ms":0,"error":"Operation timed out after 0ms",)j"
            R"j("suggestions":["Device may be slow to respond or offline","Check device connectivity",)j"
            R"j("Try increasing timeout for slow devices"]}]})j");
}

// The record is inserted by hand with a 10000 ms limit, so the report's handling of elapsed time
// can be traced with the fixture's clock.
TEST_F(BulkControl, PendingOperationsTimeOutInTheReport) {
  OperationRecord record;
  record.operation_id = "op-1";
  record.entity_id = "light.kitchen";
  record.action = "light.turn_on";
  record.domain = "light";
  record.service = "turn_on";
  record.started_at = operations->now_ms();
  record.timeout_ms = 10000;
  {
    // insert takes the held lock guard, so the record goes in under the same lock that lock()
    // returns.
    auto held = operations->lock();
    operations->insert(held, record);
  }
  // After 4000 ms the report gives elapsed 4000 and remaining 10000 - 4000 = 6000, and the status
  // stays pending.
  clock->advance(4000ms);
  EXPECT_EQ(text(status_of("op-1")),
            R"j({"success":true,"operations":[{"operation_id":"op-1","entity_id":"light.kitchen","action":"light.turn_on",)j"
            R"j("status":"pending","elapsed_ms":4000.0,"timeout_ms":10000,"time_remaining_ms":6000.0,"expected_state":null,)j"
            R"j("monitoring":"websocket_state_changes","message":"Waiting for light.kitchen to respond to light.turn_on...",)j"
            R"j("tips":["Operation will auto-complete when device state changes","Physical devices may take 1-3 seconds to respond",)j"
            R"j("Call this function again to check for updates"]}]})j");
  // At 4000 + 6001 = 10001 ms the elapsed time passes the 10000 ms limit.
  clock->advance(6001ms);
  EXPECT_EQ(status_of("op-1")["operations"][0]["error"], "Operation timed out after 10000ms");
  // The status call itself moved the stored record to Timeout. The stored error is the short form,
  // without the milliseconds shown in the report.
  const OperationRecord stored = operations->lock()->records.at("op-1");
  EXPECT_EQ(stored.status, OperationStatus::Timeout);
  EXPECT_EQ(stored.error, "Operation timed out");
}

// Each handler waits at all_three until all three have arrived. A call that met no partners within
// ten seconds gets a 500 reply, so three completed results show the calls overlapped.
TEST_F(BulkControl, ParallelCallsRunTogetherAndAnswerInOperationOrder) {
  Gate all_three(3);
  Gate third_answered(1);
  ha.on("POST", "/api/services/switch/turn_on", [&](const FakeHa::HttpRequest& r) {
    const std::string id = Json::parse(r.body)["entity_id"];
    const bool met = all_three.arrive_and_wait();
    // The first call ends last.
    if (id == "switch.a") third_answered.arrive_and_wait();
    if (id == "switch.c") third_answered.open();
    return met ? FakeHa::HttpReply::json(Json::array()) : FakeHa::HttpReply::text("not concurrent", 500);
  });
  Json operations_list = Json::array();
  for (const char* id : {"switch.a", "switch.b", "switch.c"})
    operations_list.push_back({{"entity_id", id}, {"action", "on"}, {"validate_first", false}});
  // No parallel flag is given, so the operations run in parallel.
  const Json out = result_json(call_tool("ha_bulk_control", {{"operations", operations_list}}));
  ASSERT_EQ(out["results"].size(), 3u);
  // Results are checked position by position against the operations list: same entity, completed,
  // and the same id as in operation_ids.
  for (std::size_t i = 0; i < 3; ++i) {
    EXPECT_EQ(out["results"][i]["entity_id"], operations_list[i]["entity_id"]);
    EXPECT_EQ(out["results"][i]["status"], "completed") << out["results"][i];
    EXPECT_EQ(out["results"][i]["operation_id"], out["operation_ids"][i]);
  }
}

// The handler counts concurrent requests under a single mutex and records the highest count in
// most.
TEST_F(BulkControl, AtMostTenCallsAreInFlight) {
  std::mutex mutex;
  std::condition_variable cv;
  int in_flight = 0;
  int most = 0;
  int arrived = 0;
  ha.on("POST", "/api/services/switch/turn_on", [&](const FakeHa::HttpRequest&) {
    std::unique_lock lock(mutex);
    // most keeps the peak of in_flight across all twelve requests.
    most = std::max(most, ++in_flight);
    ++arrived;
    cv.notify_all();
    // The first ten stay until all ten are in; a bound above ten would let more in meanwhile.
    cv.wait_for(lock, 10s, [&] { return arrived >= 10; });
    --in_flight;
    return FakeHa::HttpReply::json(Json::array());
  });
  Json operations_list = Json::array();
  // Twelve operations are two more than the limit, and validation is off, so only the service
  // calls reach the fake.
  for (int i = 0; i < 12; ++i)
    operations_list.push_back({{"entity_id", "switch.s" + std::to_string(i)}, {"action", "on"}, {"validate_first", false}});
  const Json out = result_json(call_tool("ha_bulk_control", {{"operations", operations_list}}));
  EXPECT_EQ(out["successful_commands"], 12);
  // A peak of exactly 10 shows the limit was reached and not exceeded.
  EXPECT_EQ(most, 10);
}

// The same tools are exercised through a separate server process that uses the same fake.
TEST_F(BulkControl, OverPipesTheProgramControlsAndReports) {
  // The process is given the fixture's fake, so its requests appear in ha.requests.
  ServerProcess program(ha);
  const Json answer = program.call_tool(
      "ha_bulk_control", {{"operations", {{{"entity_id", "light.kitchen"}, {"action", "set"}, {"data", {{"kelvin", 3000}}}},
                                          {{"entity_id", "light.nowhere"}, {"action", "off"}}}}});
  // The result text is JSON, and the ids are read from it before the exact comparison.
  const Json out = Json::parse(ServerProcess::result_text(answer));
  const Json ids = out["operation_ids"];
  EXPECT_EQ(with_named_ids(ServerProcess::result_text(answer), ids), R"j({
  "success": true,
  "total_operations": 2,
  "successful_commands": 1,
  "failed_commands": 1,
  "skipped_operations": 1,
  "execution_mode": "parallel",
)j" + kKitchenCommandSent + R"j(,
  "skipped_details": [
    {
      "index": 1,
      "operation": "light.nowhere",
      "error": {
        "code": "ENTITY_NOT_FOUND",
        "message": "Entity 'light.nowhere' not found",
        "context": {
          "index": 1,
          "entity_id": "light.nowhere"
        }
      }
    }
  ],
  "suggestions": [
    "Review skipped_details for per-op validation errors",
    "Ensure each operation has entity_id and either action or domain+service"
  ]
})j");
  // An operation's "data" member is read like "parameters" here: kelvin 3000 is sent as
  // color_temp_kelvin.
  EXPECT_EQ(ha.requests("POST", "/api/services/light/turn_on").at(0).body,
            R"({"entity_id":"light.kitchen","color_temp_kelvin":3000})");

  // The known id gets its record. "nope" gets a not-found entry after it, in request order.
  Json status = Json::parse(ServerProcess::result_text(
      program.call_tool("ha_get_operation_status", {{"operation_id", ids[0].get<std::string>() + ",nope"}})));
  // The process runs on real time, so the duration is only checked to be a number and is then set
  // to 0.0 for the exact comparison.
  ASSERT_TRUE(status["operations"][0]["duration_ms"].is_number());
  status["operations"][0]["duration_ms"] = 0.0;  // real time passed
  EXPECT_EQ(with_named_ids(text(status), ids),
            R"j({"success":true,"operations":[{"operation_id":"<op0>","entity_id":"light.kitchen","action":"light.turn_on",)j"
            R"j("status":"completed","success":true,"duration_ms":0.0,"verification_method":"websocket_state_change",)j"
            R"j("final_state":null,"message":"Device light.kitchen successfully light.turn_on","details":{"service_call":)j"
            R"j({"domain":"light","service":"turn_on","data":{"entity_id":"light.kitchen","color_temp_kelvin":3000}},)j"
            R"j("expected_state":null,"actual_state":null}},{"operation_id":"nope","error":"Operation not found",)j"
            R"j("suggestions":["Operation may have been cleaned up after completion","Check operation ID spelling"]}]})j");

  // A failed existence check is the JSON-RPC error -32603.
  ha.on("GET", "/api/states/light.kitchen", FakeHa::HttpReply::text("down", 503));
  // A 503 from the existence check fails the whole call with -32603, just as it did in process
  // above.
  EXPECT_EQ(ServerProcess::result_text(program.call_tool(
                "ha_bulk_control", {{"operations", {{{"entity_id", "light.kitchen"}, {"action", "on"}}}}})),
            "error -32603: HTTP 503 from GET /api/states/light.kitchen: down");
}

}  // namespace
}  // namespace domobridge::testing
