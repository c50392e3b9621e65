// Fuzz target of domobridge's argument binding: the input is the `params` of a tools/call request,
// answered by the server's own request handler with the real catalogue of names and parameter
// records, whose routes bind the arguments and stop there (no tool body runs, nothing is sent).
// Whatever the input, the answer is a JSON-RPC answer that reads back; arguments that bind give a
// record that, written as JSON, binds again to the same record.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

#include "server.hpp"
#include "tools/binding.hpp"
#include "tools/catalog.hpp"
#include "tools/params.hpp"
#include "vexa/json_text.hpp"

namespace {

using namespace domobridge::tools;
using params::Json;

[[noreturn]] void fail(const char* what, const std::string& detail) {
  std::fprintf(stderr, "%s: %s\n", what, detail.c_str());
  std::abort();
}

// The route of every tool here: binds as the real route does, then checks the bound record.
template <class P>
vexa::mcp::Outcome bind_only(ToolCallContext ctx) {
  auto bound = bind_arguments<P>(ctx.arguments.get());
  if (!bound) {
    return std::unexpected(vexa::mcp::RpcError{-32602, "failed to deserialize parameters: " + bound.error(), {}});
  }
  const Json written = record_to_json(*bound);
  auto again = bind_arguments<P>(&written);
  if (!again) fail("a bound record does not bind again", vexa::json::dump(written) + " -> " + again.error());
  if (record_to_json(*again) != written) fail("a bound record binds again differently", vexa::json::dump(written));
  return vexa::json::dump(written);
}

struct Binder {
  const params::RecordSpec& (*spec)();
  vexa::mcp::Outcome (*route)(ToolCallContext);
};

// Every parameter record, from its one declaration.
#define DOMO_RECORD_BEGIN(Name) Binder{&params::Name::spec, &bind_only<params::Name>},
#define DOMO_FIELD_AS(member, json_name, kind, def, alias, description)
#define DOMO_FIELD(member, kind, def, alias, description)
#define DOMO_RECORD_END(Name)
const Binder kBinders[] = {
#include "tools/params_records.hpp"
};
#undef DOMO_RECORD_BEGIN
#undef DOMO_FIELD_AS
#undef DOMO_FIELD
#undef DOMO_RECORD_END

// The real catalogue with each route replaced by the binder of the tool's record.
std::shared_ptr<const ToolCatalog> binding_catalog() {
  const ToolCatalog real = build_tool_catalog();
  auto catalog = std::make_shared<ToolCatalog>();
  for (const ToolEntry& entry : real.entries()) {
    ToolEntry copy = entry;
    copy.route.reset();
    for (const Binder& binder : kBinders) {
      if (&binder.spec() == entry.record) copy.route = std::make_shared<const RouteAdapter>(binder.route);
    }
    if (!copy.route) fail("a tool whose record has no binder", entry.name);
    catalog->add(std::move(copy));
  }
  return catalog;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  static const domobridge::DomobridgeServer server = [] {
    domobridge::DomobridgeServer s;
    s.tools = binding_catalog();
    return s;
  }();
  auto params = vexa::json::parse_ordered(std::string_view(reinterpret_cast<const char*>(data), size));
  // The framework hands on only an object (or no params at all) with a request.
  if (!params || !(params->is_object() || params->is_null())) return 0;
  vexa::mcp::Request request{"tools/call", "1", nullptr};
  if (params->is_object()) request.params = std::make_shared<Json>(std::move(*params));
  const vexa::mcp::Outcome outcome = server.dispatch_request(std::move(request), {});
  const std::string line = vexa::mcp::answer_line("1", outcome);
  if (!vexa::json::parse_ordered(line)) fail("an answer that does not read back", line);
  return 0;
}
