// The player's frame loop at full work: a generated source (30 fps at 960x540 and 1920x1080, and
// 60 fps at 960x540) plays for a few seconds into a test host in this process, with the control
// strip kept on screen. Reports the frames presented per second, the frames libmpv dropped, and
// the median per frame of: libmpv's rendering call (which waits for the frame's display time),
// the strip, the frame loop's wait for the renderer outside its pacing sleep, the copy into the
// shared surface, presenting, and the time from the start of rendering to presenting.
//
//   cinepane_bench [--play-seconds=N] [benchmark flags]
#include <benchmark/benchmark.h>
#include <stdlib.h>

#include <algorithm>
#include <cmath>
#include <atomic>
#include <chrono>
#include <cstring>
#include <filesystem>
#include <string>
#include <thread>

#include "frame_loop.hpp"
#include "guest_host/host.hpp"
#include "vexa/log.hpp"

namespace {

namespace gh = guest_host;
using namespace std::chrono_literals;

int g_play_seconds = 6;

// Host side: handshake, then read every message, keep the strip shown with a key press that does
// nothing else, and ask the player to stop after the playing time.
void run_host(gh::TestHost& host, float scale, std::atomic<bool>& failed) {
  gh::InitializeSpec spec;
  spec.windows[0].scale = scale;
  spec.windows[0].physical_width = static_cast<std::uint32_t>(960 * scale);
  spec.windows[0].physical_height = static_cast<std::uint32_t>(540 * scale);
  if (!host.handshake(spec, 20s)) {
    failed = true;
    return;
  }
  const auto start = std::chrono::steady_clock::now();
  auto next_input = start;
  std::uint64_t t = 0;
  bool stopping = false;
  while (true) {
    const auto now = std::chrono::steady_clock::now();
    if (!stopping && now - start >= std::chrono::seconds(g_play_seconds)) {
      (void)host.send(gh::host_msg::shutdown("done"));
      stopping = true;
    }
    if (!stopping && now >= next_input) {
      (void)host.send(gh::host_msg::hid_input("main", gh::hid::key_down(7, false, ++t)));
      next_input = now + 500ms;
    }
    auto message = host.receive(100ms);
    if (!message && message.error() != "timed out") return;  // the player has gone
  }
}

void BM_FrameLoop(benchmark::State& state, float scale, const char* source, double source_fps) {
  for (auto _ : state) {
    auto host = gh::TestHost::listen();
    if (!host) {
      state.SkipWithError(host.error().c_str());
      return;
    }
    setenv("TAVRIN_IPC_SERVER", host->server_name().c_str(), 1);
    char dir[] = "/tmp/cinepane-bench-XXXXXX";
    if (mkdtemp(dir) == nullptr) {
      state.SkipWithError("mkdtemp failed");
      return;
    }
    setenv("TAVRIN_APP_DATA_DIR", dir, 1);
    setenv("TAVRIN_DOCUMENTS_DIR", dir, 1);
    unsetenv("TAVRIN_START_HIDDEN");

    std::atomic<bool> host_failed{false};
    std::thread host_thread(run_host, std::ref(*host), scale, std::ref(host_failed));
    cinepane::FrameStats stats;
    const auto start = std::chrono::steady_clock::now();
    auto result = cinepane::run_cinepane({source}, &stats);
    host_thread.join();
    std::filesystem::remove_all(dir);
    if (!result || host_failed) {
      state.SkipWithError(result ? "host handshake failed" : result.error().message.c_str());
      return;
    }
    // Steady state only: the first two seconds load libmpv, compile shaders and fill its queues.
    std::vector<cinepane::FrameSample> steady;
    for (const auto& f : stats.frames) {
      if (f.presented - start >= 2s) steady.push_back(f);
    }
    if (steady.size() < 2) {
      state.SkipWithError("too few frames");
      return;
    }
    const double window = std::chrono::duration<double>(steady.back().presented - steady.front().presented).count();
    auto median_ms = [&](auto field) {
      std::vector<double> v;
      for (const auto& f : steady) v.push_back(std::chrono::duration<double, std::milli>(f.*field).count());
      std::nth_element(v.begin(), v.begin() + static_cast<std::ptrdiff_t>(v.size() / 2), v.end());
      return v[v.size() / 2];
    };
    state.counters["frames"] = static_cast<double>(stats.frames.size());
    state.counters["fps"] = static_cast<double>(steady.size() - 1) / window;
    // Frames of the source that fell due while the player ran steadily, and those libmpv dropped.
    state.counters["source_frames"] = std::floor(window * source_fps);
    state.counters["dropped"] = static_cast<double>(steady.back().dropped - steady.front().dropped);
    state.counters["render_ms"] = median_ms(&cinepane::FrameSample::render);
    state.counters["strip_ms"] = median_ms(&cinepane::FrameSample::strip);
    state.counters["wait_ms"] = median_ms(&cinepane::FrameSample::wait);
    state.counters["copy_ms"] = median_ms(&cinepane::FrameSample::copy);
    state.counters["present_ms"] = median_ms(&cinepane::FrameSample::present);
    state.counters["latency_ms"] = median_ms(&cinepane::FrameSample::latency);
  }
}

}  // namespace

int main(int argc, char** argv) {
  // Our own flag first; the rest belongs to Google Benchmark.
  int kept = 1;
  for (int i = 1; i < argc; ++i) {
    if (std::strncmp(argv[i], "--play-seconds=", 15) == 0) {
      g_play_seconds = std::max(1, std::atoi(argv[i] + 15));
    } else {
      argv[kept++] = argv[i];
    }
  }
  argc = kept;

  vexa::log::Options log_options;
  log_options.filter_env = "CINEPANE_LOG";
  log_options.default_filter = "warn";
  vexa::log::init(log_options);

  struct Run {
    const char* name;
    float scale;
    const char* source;
    double fps;
  };
  static constexpr Run kRuns[] = {
      {"FrameLoop/960x540/30fps", 1.0f, "av://lavfi:testsrc2=s=960x540:r=30", 30},
      {"FrameLoop/960x540/60fps", 1.0f, "av://lavfi:testsrc2=s=960x540:r=60", 60},
      {"FrameLoop/1920x1080/30fps", 2.0f, "av://lavfi:testsrc2=s=1920x1080:r=30", 30},
  };
  for (const auto& run : kRuns) {
    benchmark::RegisterBenchmark(run.name, BM_FrameLoop, run.scale, run.source, run.fps)
        ->Iterations(1)
        ->Unit(benchmark::kSecond);
  }
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
