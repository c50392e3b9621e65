/*
 * Drives Home Assistant config flows and options flows over REST, either to create or update a
 * config-entry helper or only to describe a flow's first step for ha_get_helper_schema. FlowDriver
 * walks a flow from its first result. A form gets all of the caller's configuration except the
 * menu keys, in one submission. A menu gets one selection key. Each reply becomes the next result
 * until an entry is created, the flow aborts, or the step limit is reached. Every other way out of
 * the driver closes the flow with a DELETE bounded by the abort limit. The schema lookup closes
 * the flow it opened, unless that flow already aborted, using the REST client's own limits.
 */
#include "tools/config/flows.hpp"

#include <array>
#include <utility>

#include "client/rest.hpp"
#include "error.hpp"
#include "tools/bodies.hpp"
#include "tools/handles.hpp"
#include "util/concurrency.hpp"
#include "util/json_members.hpp"
#include "vexa/json_text.hpp"

namespace domobridge::tools::helpers {
namespace {

using util::copy_member;
using util::member;
using util::text_member_or;
using util::text_member;

// The keys of a configuration that answer menus; they are never sent as form input.
constexpr std::array<const char*, 3> kSelectionKeys = {"group_type", "next_step_id", "menu_option"};

// A linear scan of the three keys. The array's order also fixes which key take_menu_answer
// prefers.
bool is_selection_key(std::string_view key) {
  for (const char* k : kSelectionKeys)
    if (key == k) return true;
  return false;
}

// A result's `type`, or "unknown" when it has no text there.
std::string result_type(const Json& result) {
  return text_member_or(result, "type", "unknown");
}

// A result's `reason` when it is a text, else "unknown".
std::string abort_reason(const Json& result) {
  return text_member_or(result, "reason", "unknown");
}

// One flow being driven: a config flow, or with an entry id the options flow of that entry.
class FlowDriver {
 public:
  FlowDriver(const RestClient& rest, std::string_view helper_type, std::optional<std::string> entry_id,
             const FlowOptions& options)
      : rest_(rest), helper_type_(helper_type), entry_id_(std::move(entry_id)), options_(options) {}

  // Invariant: current is the latest flow result, and submitted counts the steps already posted.
  // The limit is checked after create_entry and abort, so a flow that finishes on its last allowed
  // step still succeeds. Example: a form, then a menu, then create_entry posts twice, so
  // steps_completed is 2.
  Json run(const Json& config, Json current) {
    // When the first result has no text flow_id, submit refuses without sending a request, and the
    // aborts send nothing.
    flow_id_ = std::string(text_member(current, "flow_id"));
    // A non-object configuration is treated as empty, so a form is then submitted with no input.
    Json remaining = config.is_object() ? config : Json::object();
    std::uint64_t submitted = 0;
    for (;;) {
      const std::string type = result_type(current);
      if (type == "create_entry") return finished(submitted, std::move(current));
      if (type == "abort") return aborted(submitted, current);
      if (submitted == kFlowStepLimit) return abort_with(step_limit(current));

      Json input = Json::object();
      if (type == "form") {
        // Home Assistant's field errors on the form are reported before anything more is posted.
        // Steps are counted from 1, so the first form is step 1.
        if (auto refused = check_form_errors(helper_type_, current, submitted + 1, entry_id_))
          return abort_with(std::move(*refused));
        // Every non-selection member goes into this form. Remaining is then emptied, selection
        // keys included, so a later form gets an empty object and a later menu ends in
        // menu_unanswered.
        for (const auto& [key, value] : remaining.items())
          if (!is_selection_key(key)) input[key] = value;
        remaining = Json::object();
      } else if (type == "menu") {
        // Each menu uses up one key, so a chain of menus can be answered with different keys,
        // taken in the order group_type, next_step_id, menu_option.
        std::optional<Json> answer = take_menu_answer(remaining);
        if (!answer) return abort_with(menu_unanswered(current));
        input["next_step_id"] = std::move(*answer);
      } else {
        // Any other result type is answered with INTERNAL_ERROR and closes the flow.
        return abort_with(unexpected(type, submitted, current));
      }

      // A reply may carry a new flow id. The latest text id is used for the next post and for any
      // closing abort.
      if (const Json* id = member(current, "flow_id"); id && id->is_string()) flow_id_ = id->get<std::string>();
      auto reply = submit(input);
      // The failure is reported as step submitted + 1, the step that was being posted.
      if (!reply) return abort_with(step_failed(submitted, reply.error()));
      current = std::move(*reply);
      ++submitted;
    }
  }

 private:
  bool options_flow() const { return entry_id_.has_value(); }
  std::string word() const { return options_flow() ? "Options flow" : "Config flow"; }

  // The first selection key present, taken out of the configuration (the last member moves into
  // its place).
  static std::optional<Json> take_menu_answer(Json& remaining) {
    for (const char* key : kSelectionKeys) {
      if (const Json* v = member(remaining, key)) {
        // Copied before the erase, because erasing moves another member into the slot that v
        // points at.
        Json answer = *v;
        vexa::json::erase_member(remaining, key);
        return answer;
      }
    }
    return std::nullopt;
  }

  vexa::Result<Json> submit(const Json& input) const {
    // Never a request to the flow collection itself.
    if (flow_id_.empty()) return vexa::fail("the flow result has no flow_id");
    // A config flow step goes through the client's own method. An options flow step is posted to a
    // path that rest_path builds with the flow id; if the path cannot be built, that error is
    // returned as the step's failure.
    if (!options_flow()) return rest_.submit_config_flow_step(flow_id_, input);
    auto path = rest_path("/api/config/config_entries/options/flow", {flow_id_});
    if (!path) return vexa::fail(path.error());
    return rest_.post(*path, input);
  }

  Json abort_with(Json answer) const {
    // Closes the flow under the latest flow id, bounded by the abort limit, before the error
    // answer is returned.
    if (options_flow()) abort_options_flow(rest_, flow_id_, options_.abort_limit);
    else abort_config_flow(rest_, flow_id_, options_.abort_limit);
    return answer;
  }

  // The details of an error object, from (name, value) pairs in order.
  static Json details(std::initializer_list<std::pair<const char*, Json>> members) {
    Json out = Json::object();
    for (const auto& [name, value] : members) out[name] = value;
    return out;
  }

  Json finished(std::uint64_t submitted, Json result) const {
    Json data = Json::object();
    data["helper_type"] = helper_type_;
    if (options_flow()) data["entry_id"] = *entry_id_;
    data["action"] = options_flow() ? "update" : "create";
    data["steps_completed"] = submitted;
    data["result"] = std::move(result);
    return success_response(std::move(data));
  }

  Json aborted(std::uint64_t submitted, const Json& result) const {
    const std::string reason = abort_reason(result);
    // An options flow abort carries the entry id and the whole result; a config flow abort carries
    // only the reason.
    const Json d = options_flow() ? details({{"helper_type", helper_type_}, {"entry_id", *entry_id_},
                                             {"reason", reason}, {"details", result}})
                                  : details({{"helper_type", helper_type_}, {"reason", reason}});
    return error_response(ToolErrorCode::SERVICE_CALL_FAILED,
                          word() + " aborted after step " + std::to_string(submitted) + ": " + reason,
                          {"Check the helper type configuration"}, d);
  }

  Json step_limit(const Json& result) const {
    Json d = details({{"helper_type", helper_type_}});
    if (options_flow()) d["entry_id"] = *entry_id_;
    // Reports the step that was waiting when the limit was reached, and its schema, so the caller
    // can see what more input is asked for.
    d["next_step"] = copy_member(result, "step_id");
    d["data_schema"] = copy_member(result, "data_schema");
    return error_response(ToolErrorCode::TIMEOUT_OPERATION,
                          word() + " exceeded " + std::to_string(kFlowStepLimit) +
                              " steps. Additional configuration required.",
                          {"Simplify the helper config or contact the addon/integration author"}, d);
  }

  Json menu_unanswered(const Json& result) const {
    Json d = options_flow() ? details({{"entry_id", *entry_id_}}) : details({{"helper_type", helper_type_}});
    d["step_id"] = copy_member(result, "step_id");
    d["menu_options"] = copy_member(result, "menu_options");
    return error_response(ToolErrorCode::CONFIG_MISSING_REQUIRED_FIELDS,
                          "Menu step requires a selection (group_type / next_step_id / menu_option) in config",
                          {"Add 'group_type' or 'next_step_id' to your config"}, d);
  }

  Json step_failed(std::uint64_t submitted, const vexa::Error& error) const {
    Json d = options_flow() ? details({{"entry_id", *entry_id_}}) : details({{"helper_type", helper_type_}});
    d["step"] = submitted + 1;
    return error_response(ToolErrorCode::SERVICE_CALL_FAILED,
                          word() + " step " + std::to_string(submitted + 1) + " failed: " + error.message,
                          {"Check the config values match the expected schema"}, d);
  }

  Json unexpected(const std::string& type, std::uint64_t submitted, const Json& result) const {
    Json d = options_flow() ? details({{"entry_id", *entry_id_}}) : details({{"helper_type", helper_type_}});
    d["step"] = submitted + 1;
    d["details"] = result;
    // Only the wording depends on the kind of flow; the details differ only in entry_id versus
    // helper_type.
    const std::string kind = options_flow() ? "options" : "config";
    return error_response(ToolErrorCode::INTERNAL_ERROR, "Unexpected " + kind + " flow result type: " + type,
                          {"This is likely a Home Assistant version mismatch"}, d);
  }

  const RestClient& rest_;
  std::string helper_type_;
  std::optional<std::string> entry_id_;
  FlowOptions options_;
  std::string flow_id_;
};

}  // namespace

// Runs with no entry id, so the driver posts config flow steps and closes the flow with the config
// flow abort.
Json run_config_flow(const RestClient& rest, std::string_view helper_type, const Json& config, Json first,
                     const FlowOptions& options) {
  return FlowDriver(rest, helper_type, std::nullopt, options).run(config, std::move(first));
}

Json run_options_flow(const RestClient& rest, std::string_view helper_type, std::string_view entry_id,
                      const Json& config, Json first, const FlowOptions& options) {
  return FlowDriver(rest, helper_type, std::string(entry_id), options).run(config, std::move(first));
}

// Returns nothing when errors is absent, null, or an empty object or array. Any other value,
// including a non-empty text, is refused. The message always says 'Config flow', even for an
// options flow, which is told apart only by entry_id in the details.
std::optional<Json> check_form_errors(std::string_view helper_type, const Json& result, std::uint64_t step,
                                      const std::optional<std::string>& entry_id) {
  const Json* errors = member(result, "errors");
  if (!errors || errors->is_null()) return std::nullopt;
  if ((errors->is_object() || errors->is_array()) && errors->empty()) return std::nullopt;
  Json details = Json::object();
  details["helper_type"] = helper_type;
  details["step_number"] = step;
  details["step_id"] = copy_member(result, "step_id");
  details["errors"] = *errors;
  details["data_schema"] = copy_member(result, "data_schema");
  if (entry_id) details["entry_id"] = *entry_id;
  return error_response(ToolErrorCode::VALIDATION_INVALID_PARAMETER,
                        "Config flow step " + std::to_string(step) + " validation failed",
                        {"Check the 'errors' field for which fields failed validation",
                         "Inspect 'data_schema' to see the expected field types and constraints",
                         "Adjust the config and retry"},
                        details);
}

// An empty flow id means there is nothing to close, so no request is made. Whether the DELETE
// succeeded is discarded.
void abort_config_flow(const RestClient& rest, std::string_view flow_id, std::chrono::milliseconds limit) {
  if (flow_id.empty()) return;
  // A DELETE that outlives the limit finishes on its own with a copy of the client, one that the
  // call's cancellation does not stop: the flow is closed even when the call was cancelled.
  (void)util::call_within(limit, [rest = rest.with_cancellation({}), id = std::string(flow_id)] {
    return rest.abort_config_flow(id).has_value();
  });
}

// The same as abort_config_flow, but against the options flow.
void abort_options_flow(const RestClient& rest, std::string_view flow_id, std::chrono::milliseconds limit) {
  if (flow_id.empty()) return;
  (void)util::call_within(limit, [rest = rest.with_cancellation({}), id = std::string(flow_id)] {
    return rest.abort_options_flow(id).has_value();
  });
}

namespace {

// The context sent by every config flow started here.
const Json kUserContext = Json{{"source", "user"}};

// The entry id of a create_entry result (Home Assistant puts the new entry under `result`).
std::optional<std::string> created_entry_id(const Json& result) {
  const Json* entry = member(result, "result");
  // An absent result, or an absent entry_id, gives an empty view and so nullopt.
  const std::string_view id = entry ? text_member(*entry, "entry_id") : std::string_view();
  if (id.empty()) return std::nullopt;
  return std::string(id);
}

// What ha_get_helper_schema reports about one flow result.
Json describe_flow_result(std::string_view helper_type, const Json& result) {
  // The answer always has helper_type, flow_type and step_id. Other members depend on the type,
  // and an unknown type gets only those three.
  const std::string type = result_type(result);
  Json data = Json::object();
  data["helper_type"] = helper_type;
  data["flow_type"] = type;
  data["step_id"] = copy_member(result, "step_id");
  if (type == "menu") {
    const Json* options = member(result, "menu_options");
    data["menu_options"] = options ? *options : Json::array();
    data["description"] =
        "This helper type has sub-types. Use menu_option parameter to see the form for a specific sub-type.";
  } else if (type == "form") {
    data["data_schema"] = copy_member(result, "data_schema");
    data["description_placeholders"] = copy_member(result, "description_placeholders");
  } else if (type == "abort") {
    const Json* reason = member(result, "reason");
    data["reason"] = reason ? *reason : Json("unknown");
    data["description"] = "This helper type is not available or requires additional setup.";
  } else if (type == "create_entry") {
    // A flow that needs no input creates its entry at once: looking at it has changed the home.
    const std::optional<std::string> entry_id = created_entry_id(result);
    data["entry_id"] = entry_id ? Json(*entry_id) : Json(nullptr);
    data["warning"] = entry_id ? "Starting this flow created the config entry " + *entry_id +
                                     " without asking for input; there is no schema to show. Remove it with "
                                     "ha_delete_config_entry if it is not wanted."
                               : std::string("Starting this flow created a config entry without asking for input; "
                                             "there is no schema to show. Remove it with ha_delete_config_entry if "
                                             "it is not wanted.");
  }
  return success_response(std::move(data));
}

// The aborts of ha_get_helper_schema: the REST client's own limits, outcome discarded.
void close_flow(const RestClient& rest, std::string_view flow_id) {
  // Unlike the driver's aborts, this runs inline without call_within and keeps the call's
  // cancellation.
  if (!flow_id.empty()) (void)rest.abort_config_flow(flow_id);
}

// The domain of the config entry with this id, when the entry list names one.
std::optional<std::string> entry_domain(const RestClient& rest, std::string_view entry_id) {
  // Any failure to fetch the entry list gives nullopt, so update_entry_helper skips the domain
  // check and goes on.
  auto entries = rest.get_config_entries();
  if (!entries) return std::nullopt;
  for (const Json& entry : util::as_list(*entries)) {
    const Json* id = member(entry, "entry_id");
    // Only a text entry_id equal to the given id matches, and the first match decides.
    if (!id || !id->is_string() || id->get_ref<const std::string&>() != entry_id) continue;
    const std::string_view domain = text_member(entry, "domain");
    if (domain.empty()) return std::nullopt;
    return std::string(domain);
  }
  return std::nullopt;
}

Json create_entry_helper(const RestClient& rest, const params::SetConfigEntryHelperParams& p, Json first,
                         const FlowOptions& options) {
  // An abort on the very first result is answered here without running the driver, so no DELETE is
  // sent for it.
  if (result_type(first) == "abort") {
    const std::string reason = abort_reason(first);
    Json details = Json::object();
    details["helper_type"] = p.helper_type;
    details["reason"] = reason;
    return error_response(ToolErrorCode::SERVICE_CALL_FAILED, "Config flow aborted: " + reason,
                          {"This helper type may not be available or requires additional setup"}, details);
  }
  return run_config_flow(rest, p.helper_type, p.config, std::move(first), options);
}

Json update_entry_helper(const RestClient& rest, const params::SetConfigEntryHelperParams& p,
                         const std::string& entry_id, const FlowOptions& options) {
  // The mismatch check needs a known domain. An entry that is missing or unreadable passes here
  // and is left for the options flow start to refuse.
  if (auto domain = entry_domain(rest, entry_id); domain && *domain != p.helper_type) {
    Json details = Json::object();
    details["entry_id"] = entry_id;
    details["actual_domain"] = *domain;
    details["expected"] = p.helper_type;
    return error_response(ToolErrorCode::VALIDATION_INVALID_PARAMETER,
                          "Config entry '" + entry_id + "' belongs to domain '" + *domain + "', not '" +
                              p.helper_type + "'",
                          {"Use the correct helper_type for this entry_id"}, details);
  }
  // The first options result is also checked for abort before the driver runs, so the driver
  // starts only on a flow that is still open.
  auto first = rest.start_options_flow(entry_id);
  if (!first)
    return error_response(ToolErrorCode::SERVICE_CALL_FAILED, "Failed to start options flow: " + first.error().message,
                          {"The config entry may not support options editing"}, Json{{"entry_id", entry_id}});
  if (result_type(*first) == "abort") {
    const std::string reason = abort_reason(*first);
    Json details = Json::object();
    details["entry_id"] = entry_id;
    details["reason"] = reason;
    return error_response(ToolErrorCode::SERVICE_CALL_FAILED, "Options flow aborted: " + reason,
                          {"The config entry may not support options editing"}, details);
  }
  return run_options_flow(rest, p.helper_type, entry_id, p.config, std::move(*first), options);
}

}  // namespace

// Fails only when the flow cannot be started; every later problem is returned as an answer object.
vexa::Result<Json> get_helper_schema(const RestClient& rest, const params::GetHelperSchemaParams& p) {
  auto first = rest.start_config_flow(p.helper_type, kUserContext);
  if (!first) return vexa::fail(first.error());
  const std::string flow_id(text_member(*first, "flow_id"));
  const std::string type = result_type(*first);

  // A menu_option given for a flow that is not a menu closes the flow and is refused.
  if (p.menu_option && type != "menu") {
    close_flow(rest, flow_id);
    Json details = Json::object();
    details["helper_type"] = p.helper_type;
    details["flow_type"] = type;
    return error_response(ToolErrorCode::VALIDATION_INVALID_PARAMETER,
                          "menu_option is not applicable for this helper type",
                          {"Helper type '" + p.helper_type + "' uses a " + type + " flow, not a menu flow. Omit menu_option."},
                          details);
  }
  if (p.menu_option) {
    // Without a flow id there is nothing to step into: the menu itself is described.
    auto branch = flow_id.empty() ? vexa::Result<Json>(vexa::fail("the flow result has no flow_id"))
                                  : rest.submit_config_flow_step(flow_id, Json{{"next_step_id", *p.menu_option}});
    // When the branch step fails, the first flow is closed and its menu result is described
    // instead of an error.
    if (!branch) {
      close_flow(rest, flow_id);
      return describe_flow_result(p.helper_type, *first);
    }
    // The branch result may name its own flow id; without one, the first id is closed.
    close_flow(rest, text_member_or(*branch, "flow_id", flow_id));
    return describe_flow_result(p.helper_type, *branch);
  }
  // An aborted flow is not closed again. Any other first result is closed, a created entry
  // included.
  if (type != "abort") close_flow(rest, flow_id);
  return describe_flow_result(p.helper_type, *first);
}

vexa::Result<Json> set_config_entry_helper(const RestClient& rest, const params::SetConfigEntryHelperParams& p,
                                           const FlowOptions& options) {
  // With an entry id this is an update through that entry's options flow; otherwise a new config
  // flow is started and driven.
  if (p.entry_id) return update_entry_helper(rest, p, *p.entry_id, options);
  auto first = rest.start_config_flow(p.helper_type, kUserContext);
  if (!first) return vexa::fail(first.error());
  return create_entry_helper(rest, p, std::move(*first), options);
}

}  // namespace domobridge::tools::helpers

namespace domobridge::tools {

BodyResult run_ha_get_helper_schema(const ToolHandles& h, params::GetHelperSchemaParams&& p) {
  return helpers::get_helper_schema(h.rest, p);
}

BodyResult run_ha_set_config_entry_helper(const ToolHandles& h, params::SetConfigEntryHelperParams&& p) {
  // Passes no FlowOptions, so the declared default of that argument sets the abort limit.
  return helpers::set_config_entry_helper(h.rest, p);
}

}  // namespace domobridge::tools
