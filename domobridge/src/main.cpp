// domobridge: an MCP server over standard input and output for a Home Assistant installation.
#include <chrono>
#include <csignal>
#include <cstdio>
#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <string>
#include <string_view>

#include "client/pool.hpp"
#include "client/rest.hpp"
#include "config.hpp"
#include "server.hpp"
#include "tools/catalog.hpp"
#include "tools/operation_store.hpp"
#include "util/clock.hpp"
#include "vexa/error.hpp"
#include "vexa/http.hpp"
#include "vexa/log.hpp"
#include "vexa/mcp/server.hpp"

namespace {

constexpr std::string_view kTarget = "domobridge";
constexpr std::string_view kVersion = "0.1.0";

constexpr std::string_view kHelp =
    "Domobridge Server\n"
    "\n"
    "Usage: domobridge [OPTIONS]\n"
    "\n"
    "Options:\n"
    "      --serve    Run in MCP server mode (stdio JSON-RPC)\n"
    "  -h, --help     Print help\n"
    "  -V, --version  Print version\n";

struct Cli {
  bool serve = false;
};

enum class ParseOutcome { Run, Exit0, Exit2 };

void print_parse_error(const std::string& message) {
  std::fprintf(stderr, "error: %s\n\nUsage: domobridge [OPTIONS]\n\nFor more information, try '--help'.\n",
               message.c_str());
}

// The command line: `--serve`, plus help and version. Anything else is a parse error.
ParseOutcome parse_cli(int argc, char** argv, Cli& cli) {
  for (int i = 1; i < argc; ++i) {
    const std::string_view arg = argv[i];
    if (arg == "--serve") {
      if (cli.serve) {
        print_parse_error("the argument '--serve' cannot be used multiple times");
        return ParseOutcome::Exit2;
      }
      cli.serve = true;
    } else if (arg == "-h" || arg == "--help") {
      std::fwrite(kHelp.data(), 1, kHelp.size(), stdout);
      return ParseOutcome::Exit0;
    } else if (arg == "-V" || arg == "--version") {
      std::printf("domobridge %.*s\n", static_cast<int>(kVersion.size()), kVersion.data());
      return ParseOutcome::Exit0;
    } else if (arg.starts_with("--serve=")) {
      print_parse_error("unexpected value '" + std::string(arg.substr(8)) + "' for '--serve' found; no more were expected");
      return ParseOutcome::Exit2;
    } else {
      print_parse_error("unexpected argument '" + std::string(arg) + "' found");
      return ParseOutcome::Exit2;
    }
  }
  return ParseOutcome::Run;
}

void install_logging() {
  vexa::log::Options options;
  options.filter_env = "DOMOBRIDGE_LOG";
  options.default_filter = "";
  options.on_invalid = vexa::log::InvalidDirectives::SkipAndReport;
  options.forced_directives = {"domobridge=info"};
  vexa::log::init(options);
}

// Start-up, serving and shutdown.
vexa::Result<void> async_main() {
  VLOG_INFO(kTarget, "Starting Domobridge Server v{}", kVersion);

  auto config = domobridge::HaConfig::from_env();
  if (!config) return std::unexpected(config.error());
  if (config->ha_url.empty() || config->ha_token.empty()) {
    VLOG_WARN(kTarget,
              "Home Assistant not configured (missing URL or token) \u2014 starting without client. Configure via "
              "Vexa Integrations; tool calls will succeed once credentials are injected.");
  } else {
    VLOG_INFO(kTarget, "Connecting to Home Assistant at {}", domobridge::redact_url(config->ha_url));
  }

  auto server = std::make_shared<domobridge::DomobridgeServer>();
  const auto& c = *config;

  // The HTTP client bounds each request by HA_TIMEOUT (capped where milliseconds would overflow).
  constexpr std::uint64_t kMaxTimeoutSecs = 1'000'000'000;
  vexa::http::ClientOptions http_options;
  http_options.default_timeout = std::chrono::seconds(std::min(c.timeout_secs, kMaxTimeoutSecs));
  auto http = std::make_shared<const vexa::http::Client>(http_options);

  server->rest = std::make_shared<domobridge::RestClient>(c.ha_url, c.ha_token, c.timeout_secs, http, c.max_retries);
  server->ws = std::make_shared<domobridge::WsPool>(domobridge::websocket_url(c.ha_url), c.ha_token);
  server->config = std::make_shared<const domobridge::HaConfig>(std::move(*config));
  server->clock = domobridge::util::system_clock_handle();
  server->operations = std::make_shared<domobridge::OperationStore>(server->clock);
  server->tools = std::make_shared<const domobridge::tools::ToolCatalog>(domobridge::tools::build_tool_catalog());

  vexa::mcp::ServeOptions options;
  options.negotiate_version = domobridge::negotiate_protocol_version;
  // A tool call that finds every call thread busy waits for one at most as long as its own time limit.
  options.call_queue_limit = http_options.default_timeout;
  // Fixed answers, given at once by the reading thread whatever the tool calls are doing.
  options.inline_methods = {"initialize", "ping", "tools/list"};
  // The handler holds the server, so calls abandoned at the end of input never outlive it.
  vexa::mcp::Service service(
      0, 1,
      [server](vexa::mcp::Request request, vexa::mcp::RequestContext context) {
        return server->dispatch_request(std::move(request), std::move(context));
      },
      options);
  if (auto handshake = service.handshake(); !handshake) {
    VLOG_ERROR(kTarget, "MCP server error: {}", handshake.error().message);
    return std::unexpected(handshake.error());
  }
  const std::string reason = service.run();
  VLOG_DEBUG(kTarget, "MCP service ended: {}", reason);
  VLOG_INFO(kTarget, "Domobridge Server shutting down");
  return {};
}

}  // namespace

int main(int argc, char** argv) {
  vexa::mcp::limit_allocator_growth();
  // A vanished client turns writes into errors instead of ending the process.
  std::signal(SIGPIPE, SIG_IGN);
  install_logging();

  Cli cli;
  switch (parse_cli(argc, argv, cli)) {
    case ParseOutcome::Exit0:
      return 0;
    case ParseOutcome::Exit2:
      return 2;
    case ParseOutcome::Run:
      break;
  }
  if (!cli.serve) {
    std::fputs("Usage: domobridge --serve\nStarts the MCP server on stdio (JSON-RPC).\n", stderr);
    return 1;
  }

  int status = 0;
  try {
    if (auto result = async_main(); !result) {
      std::fprintf(stderr, "Error: %s\n", result.error().full_text().c_str());
      status = 1;
    }
  } catch (const std::exception& e) {
    std::fprintf(stderr, "Error: %s\n", e.what());
    status = 1;
  }
  // Calls still running when the input ended are abandoned: end the process without running static
  // destructors under their feet.
  std::fflush(stdout);
  std::fflush(stderr);
  std::_Exit(status);
}
