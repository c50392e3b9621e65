// suitebridge: Google Workspace tools for an AI assistant over the Model Context Protocol (standard
// input and output), or, with --auth, the OAuth 2.0 authorisation flow that stores the credentials
// with the host.
#include <unistd.h>

#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "auth/oauth.hpp"
#include "fmt/format.h"
#include "google/client.hpp"
#include "server.hpp"
#include "tools/catalog.hpp"
#include "vexa/utf8.hpp"
#include "vexa/log.hpp"
#include "vexa/mcp/server.hpp"

namespace {

using suitebridge::google::GoogleClient;

constexpr const char* kTarget = "suitebridge";
constexpr std::string_view kVersion = "0.1.0";

// The parsed command line.
struct Args {
  bool serve = false;  // accepted; serving is what the program does without --auth
  bool auth = false;
};

std::string program_name(const char* argv0) {
  std::string_view path = argv0 != nullptr ? argv0 : "suitebridge";
  if (auto slash = path.rfind('/'); slash != std::string_view::npos) path.remove_prefix(slash + 1);
  return path.empty() ? std::string("suitebridge") : std::string(path);
}

void write_out(int fd, std::string_view text) {
  while (!text.empty()) {
    ssize_t n = ::write(fd, text.data(), text.size());
    if (n <= 0) return;
    text.remove_prefix(static_cast<std::size_t>(n));
  }
}

std::string help_text(const std::string& name) {
  return fmt::format(
      "Google Workspace tools via Model Context Protocol\n"
      "\n"
      "Usage: {} [OPTIONS]\n"
      "\n"
      "Options:\n"
      "      --serve    Run as MCP server (used by integrations framework)\n"
      "      --auth     Run OAuth 2.0 authorization flow\n"
      "  -h, --help     Print help\n"
      "  -V, --version  Print version\n",
      name);
}

[[noreturn]] void usage_error(const std::string& name, const std::string& message) {
  write_out(2, fmt::format("error: {}\n\nUsage: {} [OPTIONS]\n\nFor more information, try '--help'.\n", message, name));
  std::exit(2);
}

// Parses the command line; --help and --version print and end the process with 0, other mistakes
// print to standard error and end it with 2.
Args parse_args(int argc, char** argv) {
  const std::string name = program_name(argc > 0 ? argv[0] : nullptr);
  Args args;
  bool only_positionals = false;
  for (int i = 1; i < argc; ++i) {
    const std::string_view arg = argv[i];
    if (!only_positionals && arg == "--") {
      only_positionals = true;
      continue;
    }
    if (only_positionals || !arg.starts_with("-") || arg == "-") {
      usage_error(name, fmt::format("unexpected argument '{}' found", arg));
    }
    if (arg == "-h" || arg == "--help") {
      write_out(1, help_text(name));
      std::exit(0);
    }
    if (arg == "-V" || arg == "--version") {
      write_out(1, fmt::format("suitebridge {}\n", kVersion));
      std::exit(0);
    }
    bool* flag = arg == "--serve" ? &args.serve : arg == "--auth" ? &args.auth : nullptr;
    if (flag != nullptr) {
      if (*flag) usage_error(name, fmt::format("the argument '{}' cannot be used multiple times", arg));
      *flag = true;
      continue;
    }
    if (const auto eq = arg.find('='); arg.starts_with("--") && eq != std::string_view::npos) {
      const std::string_view option = arg.substr(0, eq);
      if (option == "--serve" || option == "--auth") {
        usage_error(name, fmt::format("unexpected value '{}' for '{}' found; no more were expected",
                                      arg.substr(eq + 1), option));
      }
    }
    usage_error(name, fmt::format("unexpected argument '{}' found", arg));
  }
  return args;
}

// "Error: " and the error, with its causes below "Caused by:" (numbered when there are several).
std::string error_report(const vexa::Error& error) {
  std::string out = "Error: " + error.message + "\n";
  std::vector<std::string> causes;
  for (auto c = error.cause; c; c = c->cause) causes.push_back(c->message);
  if (!causes.empty()) {
    out += "\nCaused by:\n";
    for (std::size_t i = 0; i < causes.size(); ++i) {
      out += causes.size() == 1 ? fmt::format("    {}\n", causes[i]) : fmt::format("    {}: {}\n", i, causes[i]);
    }
  }
  return out;
}

// The loopback fake that process-level tests name, if any.
std::optional<std::string> test_loopback() {
  const char* value = std::getenv(suitebridge::google::kTestLoopbackVariable);
  if (value == nullptr) return std::nullopt;
  auto base = vexa::http::loopback_base(value);
  if (!base) {
    VLOG_WARN(kTarget, "{} ignored: only http://127.0.0.1:<port>, localhost or [::1] is accepted",
              suitebridge::google::kTestLoopbackVariable);
  }
  return base;
}

vexa::Result<void> run_auth() {
  suitebridge::auth::OAuthOptions options;
  if (auto base = test_loopback()) {
    options.endpoints = suitebridge::google::GoogleEndpoints::at(*base);
    options.credential_service_url = *base;
    options.listen_port = 0;
  }
  return suitebridge::auth::run_oauth_flow(options);
}

vexa::Result<void> serve() {
  VLOG_INFO(kTarget, "Starting Suitebridge Server v0.1.0");

  suitebridge::google::GoogleClientOptions client_options;
  if (auto base = test_loopback()) client_options.endpoints = suitebridge::google::GoogleEndpoints::at(*base);

  std::optional<GoogleClient> client;
  if (auto built = GoogleClient::from_env(client_options)) {
    VLOG_INFO(kTarget, "Google client initialized with credentials");
    client = std::move(*built);
  } else {
    VLOG_WARN(kTarget, "No Google credentials available: {} \u2014 starting without client", built.error().message);
  }

  static suitebridge::SuitebridgeServer server(
      std::move(client), [client_options] { return GoogleClient::from_env(client_options); },
      &suitebridge::tools::tool_catalog());

  VLOG_INFO(kTarget, "MCP server ready, waiting for connections...");
  vexa::mcp::ServeOptions options;
  // A tool call that finds every call thread busy waits for one at most as long as its own time limit.
  options.call_queue_limit = client_options.request_timeout;
  // Fixed answers, given at once by the reading thread whatever the tool calls are doing.
  options.inline_methods = {"initialize", "ping", "tools/list"};
  vexa::mcp::Service service(
      STDIN_FILENO, STDOUT_FILENO,
      [](vexa::mcp::Request request, vexa::mcp::RequestContext context) {
        return server.dispatch_request(std::move(request), std::move(context));
      },
      options);
  if (auto handshake = service.handshake(); !handshake) {
    VLOG_ERROR(kTarget, "Error starting MCP server: {}", handshake.error().message);
    return std::unexpected(handshake.error());
  }
  // Why the service ended (its input closed, most often) does not change the outcome.
  (void)service.run();
  VLOG_INFO(kTarget, "Suitebridge Server shutting down");
  return {};
}

}  // namespace

int main(int argc, char** argv) {
  vexa::mcp::limit_allocator_growth();
  // A vanished client turns into write errors rather than ending the process.
  std::signal(SIGPIPE, SIG_IGN);

  const Args args = parse_args(argc, argv);

  vexa::log::Options log;
  log.filter_env = "SUITEBRIDGE_LOG";
  log.default_filter = "info";
  log.on_invalid = vexa::log::InvalidDirectives::UseDefault;
  // Colour goes off only for a NO_COLOR that is set, not empty and valid UTF-8.
  const char* no_color = std::getenv("NO_COLOR");
  log.color = no_color == nullptr || *no_color == '\0' || !vexa::is_valid_utf8(no_color);
  vexa::log::init(log);

  const vexa::Result<void> result = args.auth ? run_auth() : serve();
  std::fflush(stderr);
  if (!result) {
    write_out(2, error_report(result.error()));
    std::_Exit(1);
  }
  // Tool calls still running when the client left are abandoned: end without running destructors
  // that they might still depend on.
  std::_Exit(0);
}
