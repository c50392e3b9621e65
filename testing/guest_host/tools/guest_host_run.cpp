// Runs a guest application under the test host, for trying a guest by hand: starts the guest,
// completes the handshake with one 960x540 window, and keeps taking its frames. Once a second the
// latest frame is written to <out>/frame.png; Ctrl-C (or --seconds) sends Shutdown and waits for
// the guest to end.
//
//   guest_host_run <guest program> [video file] [--seconds N] [--out DIR]
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <variant>

#include "guest_host/host.hpp"

namespace {

volatile std::sig_atomic_t g_stop = 0;
constexpr std::chrono::seconds kWait{10};
void on_signal(int) { g_stop = 1; }

int usage() {
  std::fprintf(stderr, "usage: guest_host_run <guest program> [video file] [--seconds N] [--out DIR]\n");
  return 2;
}

}  // namespace

int main(int argc, char** argv) {
  using namespace std::chrono;
  using namespace guest_host;
  if (argc < 2) return usage();
  std::filesystem::path program = argv[1];
  std::string video;
  std::filesystem::path out = "guest-run";
  double run_seconds = 0;
  for (int i = 2; i < argc; ++i) {
    std::string arg = argv[i];
    if (arg == "--seconds" && i + 1 < argc) {
      run_seconds = std::atof(argv[++i]);
    } else if (arg == "--out" && i + 1 < argc) {
      out = argv[++i];
    } else if (video.empty() && !arg.starts_with("--")) {
      video = arg;
    } else {
      return usage();
    }
  }
  std::signal(SIGINT, on_signal);
  std::signal(SIGTERM, on_signal);
  std::filesystem::create_directories(out);

  auto host = TestHost::listen();
  if (!host) {
    std::fprintf(stderr, "cannot listen: %s\n", host.error().c_str());
    return 1;
  }
  GuestOptions options{.program = program, .args = {}, .env = {}, .unset = {}};
  if (!video.empty()) options.env.emplace_back("TAVRIN_VIDEO_FILE", video);
  auto guest = host->spawn(options, out / "guest.log");
  if (!guest) {
    std::fprintf(stderr, "cannot start %s: %s\n", program.c_str(), guest.error().c_str());
    return 1;
  }
  auto handshake = host->handshake(InitializeSpec{}, kWait);
  if (!handshake) {
    std::fprintf(stderr, "handshake failed: %s\n%s", handshake.error().c_str(), guest->output().c_str());
    return 1;
  }
  std::fprintf(stderr, "guest running; frames go to %s/frame.png, its log to %s/guest.log; Ctrl-C ends it\n",
               out.c_str(), out.c_str());

  const auto started = steady_clock::now();
  auto last_write = started;
  unsigned presented = 0;
  while (!g_stop) {
    if (run_seconds > 0 && steady_clock::now() - started >= duration<double>(run_seconds)) break;
    if (guest->wait_exit(milliseconds(0))) break;
    auto message = host->receive(milliseconds(100));
    if (!message) continue;
    const auto* present = std::get_if<Present>(&message->parsed);
    if (!present) continue;
    ++presented;
    if (steady_clock::now() - last_write >= seconds(1)) {
      if (auto frame = host->read_frame(*present)) (void)frame->write_png(out / "frame.png");
      last_write = steady_clock::now();
    }
  }
  (void)host->send(host_msg::shutdown("host closed"));
  auto status = guest->wait_exit(kWait);
  std::fprintf(stderr, "%u frames presented; guest ended with status %d\n", presented, status ? *status : -1);
  return status && *status == 0 ? 0 : 1;
}
