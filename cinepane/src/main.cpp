// cinepane: a guest video player. The host starts it, shows the frames it renders into the
// shared surface ring and forwards keyboard and pointer input; playback commands also arrive
// through a JSON file in the application data folder.
#include <cstdio>
#include <string>
#include <vector>

#include "frame_loop.hpp"

int main(int argc, char** argv) {
  std::vector<std::string> args;
  for (int i = 1; i < argc; ++i) args.emplace_back(argv[i]);
  auto result = cinepane::run_cinepane(args);
  if (!result) {
    std::fprintf(stderr, "Error: %s\n", result.error().full_text().c_str());
    return 1;
  }
  return 0;
}
