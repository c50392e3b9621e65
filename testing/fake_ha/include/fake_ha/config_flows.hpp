#pragma once
// ConfigFlows: Home Assistant's config and options flows on a FakeHa, answering from scripts.
//
// Installs on the fake:
//   POST   /api/config/config_entries/flow                 {"handler": ...}: starts a config flow
//   POST   /api/config/config_entries/flow/<flow id>       a step input: the flow's next result
//   DELETE /api/config/config_entries/flow/<flow id>       aborts the flow
//   POST   /api/config/config_entries/options/flow         {"handler": <entry id>}: an options flow
//   POST   /api/config/config_entries/options/flow/<id>    a step input
//   DELETE /api/config/config_entries/options/flow/<id>    aborts it
//   GET    /api/config/config_entries/entry                the entries of `set_entries`
//   DELETE /api/config/config_entries/entry/<entry id>     removes that entry: {"require_restart": ...}
//   WS     config_entries/disable                          sets the entry's `disabled_by` (null or
//                                                          "user"): {"require_restart": ...}
//
// An unknown entry answers 404 {"message":"Invalid entry specified"} to the DELETE and the error
// `not_found` ("Config entry not found") to the command; `set_require_restart` sets the flag both
// answer (default false).
//
// Each flow gets the id "flow-1", "flow-2", ... and plays its script from the start: the first result
// answers the start, each next one a step. Object results get the flow's id as `flow_id` (a result
// whose `flow_id` is null is sent without one). A create_entry or abort result ends the flow; steps
// and aborts of an ended or unknown flow answer 404, a step beyond the script 500, an unknown handler
// 404 {"message":"Invalid handler specified"}. Install one ConfigFlows per FakeHa (the fake's first
// prefix route wins).
//
//   ConfigFlows flows(ha);
//   flows.script("template", {form, create_entry});
//   ... the tool call ...
//   EXPECT_EQ(ha.requests("POST", "/api/config/config_entries/flow/flow-1").at(0).body, R"({"name":"a"})");
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

#include "fake_ha/fake_ha.hpp"

namespace vexa::testing {

class ConfigFlows {
 public:
  using Json = nlohmann::ordered_json;

  explicit ConfigFlows(FakeHa& ha);

  // The results of every config flow of this handler, in order.
  void script(std::string handler, std::vector<Json> results);
  // The results of every options flow of this config entry, in order.
  void script_options(std::string entry_id, std::vector<Json> results);
  // The answer of GET /api/config/config_entries/entry.
  void set_entries(Json entries);
  // The `require_restart` of the answers to entry deletes and config_entries/disable.
  void set_require_restart(bool require_restart);
  // The entries as they are now (after deletes and disables).
  Json entries() const;
  // When true, every abort (DELETE) hangs without an answer.
  void set_aborts_hang(bool hang);
  // Forgets scripts, entries and flows, and numbers flows from flow-1 again.
  void reset();
  // The ids of the flows still open (started and not ended or aborted), in order of start.
  std::vector<std::string> open_flows() const;

 private:
  struct State;
  std::shared_ptr<State> state_;
};

}  // namespace vexa::testing
