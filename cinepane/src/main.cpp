// cinepane: a guest video player. The host starts it, shows the frames it renders into the
// shared surface ring and forwards keyboard and pointer input; playback commands also arrive
// through a JSON file in the application data folder.
#include <cstdio>
#include <string>
#include <vector>

#include "frame_loop.hpp"
#include "vexa/log.hpp"

int main(int argc, char** argv) {
  // Log lines go to standard output; CINEPANE_LOG selects them ("info" when unset).
  vexa::log::Options log_options;
  log_options.filter_env = "CINEPANE_LOG";
  log_options.default_filter = "info";
  log_options.fd = 1;
  vexa::log::init(log_options);

  std::vector<std::string> args;
  for (int i = 1; i < argc; ++i) args.emplace_back(argv[i]);
  auto result = cinepane::run_cinepane(args);
  if (!result) {
    std::fprintf(stderr, "Error: %s\n", result.error().full_text().c_str());
    return 1;
  }
  return 0;
}
