// ha_eval_template: Home Assistant renders a template once; the first rendering and the template's
// listeners are returned.
#include <string>
#include <utility>

#include "client/commands/template.hpp"
#include "client/pool.hpp"
#include "error.hpp"
#include "tools/bodies.hpp"
#include "util/json_members.hpp"
#include "vexa/json_text.hpp"

namespace domobridge::tools {

namespace {

using Json = nlohmann::ordered_json;

// With report_errors, Home Assistant also sends events holding `error` and `level` (before and after
// the rendering). A warning (an undefined variable, for example) is passed over: the rendering
// follows it. An error is what the template gave instead of a rendering.
bool is_report(const Json& event) { return util::member(event, "error") != nullptr; }

bool is_error_report(const Json& event) {
  const Json* level = util::member(event, "level");
  return !level || !level->is_string() || level->get_ref<const std::string&>() == "ERROR";
}

}  // namespace

BodyResult run_ha_eval_template(const ToolHandles& h, params::EvalTemplateParams&& p) {
  auto answer = h.ws.command_with_event(ha::commands::render_template(p.template_, p.timeout, p.report_errors),
                                        [](const Json& event) { return !is_report(event) || is_error_report(event); });
  if (!answer) return vexa::fail(answer.error());
  const Json& event = answer->second;
  if (is_report(event)) {
    const Json& error = *util::member(event, "error");
    return vexa::fail("Template error: " + (error.is_string() ? error.get<std::string>() : vexa::json::dump(error)));
  }
  Json data = Json::object();
  data["template"] = p.template_;
  data["result"] = util::copy_member(event, "result");
  if (const Json* listeners = util::member(event, "listeners")) data["listeners"] = *listeners;
  return success_response(std::move(data));
}

}  // namespace domobridge::tools
