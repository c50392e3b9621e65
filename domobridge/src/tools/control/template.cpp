// ha_eval_template: Home Assistant renders a template once; the first rendering and the template's
// listeners are returned.
#include <utility>

#include "client/commands/template.hpp"
#include "client/pool.hpp"
#include "error.hpp"
#include "tools/bodies.hpp"
#include "util/json_members.hpp"

namespace domobridge::tools {

BodyResult run_ha_eval_template(const ToolHandles& h, params::EvalTemplateParams&& p) {
  using Json = nlohmann::ordered_json;
  auto answer = h.ws.command_with_event(ha::commands::render_template(p.template_, p.timeout, p.report_errors));
  if (!answer) return vexa::fail(answer.error());
  const Json& event = answer->second;
  Json data = Json::object();
  data["template"] = p.template_;
  data["result"] = util::copy_member(event, "result");
  if (const Json* listeners = util::member(event, "listeners")) data["listeners"] = *listeners;
  return success_response(std::move(data));
}

}  // namespace domobridge::tools
