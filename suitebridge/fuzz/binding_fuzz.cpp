// Fuzz target of suitebridge's argument binding: the input is the `params` of a tools/call request,
// answered by the server's own request handler with the real catalogue, whose routes bind every
// tool's record. The server has no Google credentials and cannot get any, so a call whose arguments
// bind stops at the missing client before anything is sent (the one tool that needs no client only
// writes text). Whatever the input, the answer is a JSON-RPC answer that reads back.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

#include "server.hpp"
#include "vexa/json_text.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  static suitebridge::SuitebridgeServer server(
      std::nullopt, [] { return vexa::Result<suitebridge::google::GoogleClient>(vexa::fail("no credentials")); });
  auto params = vexa::json::parse_ordered(std::string_view(reinterpret_cast<const char*>(data), size));
  // The framework hands on only an object (or no params at all) with a request.
  if (!params || !(params->is_object() || params->is_null())) return 0;
  vexa::mcp::Request request{"tools/call", "1", nullptr};
  if (params->is_object()) request.params = std::make_shared<nlohmann::ordered_json>(std::move(*params));
  const vexa::mcp::Outcome outcome = server.dispatch_request(std::move(request), {});
  const std::string line = vexa::mcp::answer_line("1", outcome);
  if (!vexa::json::parse_ordered(line)) {
    std::fprintf(stderr, "an answer that does not read back: %s\n", line.c_str());
    std::abort();
  }
  return 0;
}
