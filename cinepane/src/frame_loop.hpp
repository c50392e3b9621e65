#pragma once
// The player's start-up, its frame loop and the ordered release of everything at the end.
#include <chrono>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "tavrin/storage.hpp"
#include "vexa/error.hpp"

namespace cinepane {

using namespace std::chrono_literals;

inline constexpr std::chrono::nanoseconds kFramePeriod = 16ms;
inline constexpr std::chrono::nanoseconds kStripTimeout = 2s;
inline constexpr std::chrono::nanoseconds kStripEraseWindow = 32ms;

// The control strip is shown for 2 s after the last input (a clock that went backwards counts as
// shown); frames are forced during the 32 ms after that so that it is erased.
bool strip_shown(std::chrono::nanoseconds since_last_input);
bool strip_erase_due(std::chrono::nanoseconds since_last_input);

// How long an iteration that took `elapsed` sleeps: what is left of the frame period, or nothing.
std::chrono::nanoseconds pacing_sleep(std::chrono::nanoseconds elapsed);

// The video to play at start: the first argument after the program name (as text, invalid UTF-8
// replaced), else TAVRIN_VIDEO_FILE, else none.
std::optional<std::string> choose_video_path(const std::vector<std::string>& args, const tavrin::EnvReader& env);

// Time spent per part of each presented frame; for benchmarks.
struct FrameSample {
  std::chrono::steady_clock::time_point presented;
  std::chrono::nanoseconds render{0};    // libmpv drawing the video
  std::chrono::nanoseconds strip{0};     // the control strip
  std::chrono::nanoseconds wait{0};      // the frame loop waiting for the renderer, outside its pacing sleep
  std::chrono::nanoseconds copy{0};      // copying the rendered pixels into the surface's shared memory
  std::chrono::nanoseconds present{0};   // telling the host
  std::chrono::nanoseconds latency{0};   // from the start of rendering to telling the host
  std::int64_t dropped = 0;              // frames libmpv had dropped so far ("frame-drop-count")
};
struct FrameStats {
  std::vector<FrameSample> frames;
};

// Runs the player until the host asks it to stop. `args` are the command-line arguments after
// the program name. An error ends the player after everything has been released.
vexa::Result<void> run_cinepane(const std::vector<std::string>& args, FrameStats* stats = nullptr);

}  // namespace cinepane
