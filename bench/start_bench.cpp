// Process-level start-up of the MCP servers, as the host sees it: spawn the program, send `initialize`,
// then the initialized notification and `tools/list`, and time both answers. After `tools/list` the
// child's peak resident memory (VmHWM), its thread count and the number of shared libraries it has
// mapped are read from /proc before its input is closed.
//
//   start_bench [--runs=N] <program> [<program>...]
//
// Each program is started with `--serve`, an empty HOME and no credentials. Prints the median, the
// fastest and the slowest run of each figure. Exits with 1 when a program does not answer; the
// figures themselves are never checked here (this is a benchmark, not a test).
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "vexa/testing/process.hpp"

namespace {

using Clock = std::chrono::steady_clock;
using namespace std::chrono_literals;

constexpr auto kAnswerWait = 20s;  // only reached when a program is broken

constexpr std::string_view kInitialize =
    R"({"jsonrpc":"2.0","id":0,"method":"initialize","params":{"protocolVersion":"2025-03-26",)"
    R"("capabilities":{},"clientInfo":{"name":"start_bench","version":"1"}}})";
constexpr std::string_view kInitializedAndList =
    "{\"jsonrpc\":\"2.0\",\"method\":\"notifications/initialized\"}\n"
    "{\"jsonrpc\":\"2.0\",\"id\":1,\"method\":\"tools/list\"}\n";

struct Run {
  double spawn_to_initialize_ms = 0;
  double initialize_to_list_ms = 0;
  double peak_rss_kib = 0;
  double threads = 0;
  double libraries = 0;
};

// A numeric field ("VmHWM:", "Threads:") of /proc/<pid>/status, or -1.
double proc_status_field(pid_t pid, std::string_view field) {
  std::ifstream in("/proc/" + std::to_string(pid) + "/status");
  std::string line;
  while (std::getline(in, line)) {
    if (line.starts_with(field)) return std::strtod(line.c_str() + field.size(), nullptr);
  }
  return -1;
}

// The number of distinct shared libraries in /proc/<pid>/maps.
double mapped_libraries(pid_t pid) {
  std::ifstream in("/proc/" + std::to_string(pid) + "/maps");
  std::set<std::string> libraries;
  std::string line;
  while (std::getline(in, line)) {
    const auto slash = line.find('/');
    if (slash == std::string::npos) continue;
    const std::string path = line.substr(slash);
    if (path.find(".so") != std::string::npos) libraries.insert(path);
  }
  return static_cast<double>(libraries.size());
}

double ms_between(Clock::time_point a, Clock::time_point b) {
  return std::chrono::duration<double, std::milli>(b - a).count();
}

bool is_answer_to(const std::optional<std::string>& line, std::string_view id) {
  return line && line->find("\"id\":" + std::string(id) + ",") != std::string::npos;
}

bool run_once(const std::string& program, const std::string& home, Run& run) {
  vexa::testing::ProcessOptions options;
  options.program = program;
  options.args = {"--serve"};
  options.inherit_env = false;
  options.env_set = {{"HOME", home}, {"NO_COLOR", "1"}, {"PATH", "/usr/bin:/bin"}};

  const auto spawned = Clock::now();
  vexa::testing::Process child(options);
  child.write_line(kInitialize);
  auto init = child.read_line(kAnswerWait);
  const auto initialized = Clock::now();
  if (!is_answer_to(init, "0")) {
    std::fprintf(stderr, "%s: no answer to initialize\n%s", program.c_str(), child.stderr_text().c_str());
    return false;
  }
  child.write(kInitializedAndList);
  auto list = child.read_line(kAnswerWait);
  const auto listed = Clock::now();
  if (!is_answer_to(list, "1")) {
    std::fprintf(stderr, "%s: no answer to tools/list\n%s", program.c_str(), child.stderr_text().c_str());
    return false;
  }
  run.spawn_to_initialize_ms = ms_between(spawned, initialized);
  run.initialize_to_list_ms = ms_between(initialized, listed);
  run.peak_rss_kib = proc_status_field(child.pid(), "VmHWM:");
  run.threads = proc_status_field(child.pid(), "Threads:");
  run.libraries = mapped_libraries(child.pid());
  child.close_stdin();
  if (child.wait(kAnswerWait) != 0) {
    std::fprintf(stderr, "%s: did not end with status 0 after its input closed\n", program.c_str());
    return false;
  }
  return true;
}

struct Spread {
  double median, low, high;
};

Spread spread(std::vector<Run>& runs, double Run::*field) {
  std::vector<double> v;
  for (const auto& r : runs) v.push_back(r.*field);
  std::sort(v.begin(), v.end());
  return {v[v.size() / 2], v.front(), v.back()};
}

void print_row(std::string_view label, Spread s, std::string_view unit) {
  std::printf("  %-28s median %9.2f %-4s (min %.2f, max %.2f)\n", std::string(label).c_str(), s.median,
              std::string(unit).c_str(), s.low, s.high);
}

}  // namespace

int main(int argc, char** argv) {
  int runs = 20;
  std::vector<std::string> programs;
  for (int i = 1; i < argc; ++i) {
    const std::string_view arg = argv[i];
    if (arg.starts_with("--runs=")) {
      runs = std::max(1, std::atoi(argv[i] + 7));
    } else {
      programs.emplace_back(arg);
    }
  }
  if (programs.empty()) {
    std::fprintf(stderr, "usage: start_bench [--runs=N] <program> [<program>...]\n");
    return 2;
  }

  char tmpl[] = "/tmp/start-bench-XXXXXX";
  const char* home = ::mkdtemp(tmpl);
  if (home == nullptr) {
    std::perror("mkdtemp");
    return 1;
  }
  // Runs alternate between the programs, so that a change in the machine's load weighs on all alike.
  int status = 0;
  std::vector<std::vector<Run>> results(programs.size());
  std::vector<bool> failed(programs.size(), false);
  for (int i = 0; i < runs; ++i) {
    for (std::size_t p = 0; p < programs.size(); ++p) {
      if (failed[p]) continue;
      Run run;
      if (run_once(programs[p], home, run)) {
        results[p].push_back(run);
      } else {
        failed[p] = true;
        status = 1;
      }
    }
  }
  for (std::size_t p = 0; p < programs.size(); ++p) {
    if (results[p].empty()) continue;
    std::printf("%s (%zu runs)\n", programs[p].c_str(), results[p].size());
    print_row("spawn -> initialize answered", spread(results[p], &Run::spawn_to_initialize_ms), "ms");
    print_row("initialize -> tools/list", spread(results[p], &Run::initialize_to_list_ms), "ms");
    print_row("peak RSS after tools/list", spread(results[p], &Run::peak_rss_kib), "KiB");
    print_row("threads after tools/list", spread(results[p], &Run::threads), "");
    print_row("shared libraries mapped", spread(results[p], &Run::libraries), "");
  }
  std::filesystem::remove_all(home);
  return status;
}
