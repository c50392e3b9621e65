/*
 * Turns host input events into playback actions: keys and the bottom control strip's two buttons
 * become transport requests or open the file picker, and the progress bar seeks a Ready engine
 * directly. The dragging flag links the pointer handlers: a press on the bar sets it, moves seek
 * only while it is set, and a primary release makes a final exact seek and clears it.
 */
#include "player_input.hpp"

#include <variant>

namespace cinepane {

namespace {

constexpr std::uint32_t kKeyToggleMute = 12;
constexpr std::uint32_t kKeyOpen = 14;
constexpr std::uint32_t kKeySeekBack = 48;
constexpr std::uint32_t kKeySeekForward = 49;
constexpr std::uint32_t kKeyVolumeUp = 50;
constexpr std::uint32_t kKeyVolumeDown = 51;
constexpr std::uint32_t kKeyTogglePause = 61;

void open_file_dialog(PlayerState& p) { tavrin::request_file_picker(p.picker, open_video_dialog(p.videos_folder)); }

void on_key_down(PlayerState& p, const tavrin::KeyDown& key) {
  // Toggles and the open dialog skip auto-repeats so a held key does not flip state back and
  // forth; volume steps and seeks act on each repeat.
  const bool repeat = key.repeat;
  switch (key.key.index) {
    case kKeyToggleMute:
      if (!repeat) request_transport(p, {TransportCode::ToggleMute});
      break;
    case kKeyOpen:
      if (!repeat) open_file_dialog(p);
      break;
    case kKeySeekBack:
    case kKeySeekForward:
      // Seeks need a running player; they are neither remembered nor reported when they fail.
      if (MpvEngine* engine = ready_engine(p.engine)) {
        (void)engine->seek_relative(key.key.index == kKeySeekBack ? -5.0 : 5.0);
      }
      break;
    case kKeyVolumeUp:
      request_transport(p, {TransportCode::VolumeStep, 5});
      break;
    case kKeyVolumeDown:
      request_transport(p, {TransportCode::VolumeStep, -5});
      break;
    case kKeyTogglePause:
      if (!repeat) request_transport(p, {TransportCode::TogglePause});
      break;
    default:
      break;
  }
}

// Null when the engine is not Ready or the duration property cannot be read; the pointer handlers
// then skip their seek.
std::optional<double> ready_duration(PlayerState& p) {
  MpvEngine* engine = ready_engine(p.engine);
  return engine != nullptr ? engine->get_double("duration") : std::nullopt;
}

void on_pointer_down(PlayerState& p, const tavrin::PointerDown& down) {
  if (down.button != tavrin::kPrimaryButton) return;
  const float x = down.position.x, y = down.position.y;
  // Only the bottom kStripHitHeight units count: with view_height 540 a press needs y >= 492.
  if (y < p.view_height - kStripHitHeight) return;
  if (x < kButtonHitWidth) {
    open_file_dialog(p);
  } else if (x < 2 * kButtonHitWidth) {
    request_transport(p, {TransportCode::TogglePause});
  } else {
    if (auto duration = ready_duration(p)) {
      (void)ready_engine(p.engine)->seek_absolute(*duration * progress_fraction(x, p.view_width));
    }
    // Set even when no seek was possible, so later moves still retry once a duration can be read.
    p.dragging = true;
  }
}

void on_pointer_move(PlayerState& p, const tavrin::PointerMove& move) {
  if (!p.dragging) return;
  if (auto duration = ready_duration(p)) {
    (void)ready_engine(p.engine)->seek_absolute(*duration * progress_fraction(move.position.x, p.view_width));
  }
}

void on_pointer_up(PlayerState& p, const tavrin::PointerUp& up) {
  if (up.button != tavrin::kPrimaryButton) return;
  if (p.dragging) {
    if (auto duration = ready_duration(p)) {
      const double target = std::max(*duration * progress_fraction(up.position.x, p.view_width), 0.0);
      (void)ready_engine(p.engine)->seek_absolute_exact(target);
    }
  }
  // Cleared on every primary release, whether or not a drag was under way.
  p.dragging = false;
}

}  // namespace

tavrin::FilePickerRequest open_video_dialog(const std::filesystem::path& videos_folder) {
  return {
      "Open video",
      {{"Video",
        {"mp4", "m4v", "mov", "mkv", "webm", "avi", "mpg", "mpeg", "3gp", "3gpp", "ts", "mts", "flv", "ogv", "wmv"}}},
      videos_folder};
}

double progress_fraction(float x, float view_width) {
  // The bar starts after the two buttons at x = 96, and the divisor is held at 1 or more so a
  // narrow view cannot divide by zero. With view_width 960 and x 528: (528 - 96) / 864 = 0.5. The
  // result is clamped to [0, 1].
  float f = (x - 2 * kButtonHitWidth) / std::max(view_width - 2 * kButtonHitWidth, 1.0f);
  if (f <= 0) f = 0;
  double d = f;
  if (d > 1) d = 1;
  return d;
}

void request_transport(PlayerState& p, const TransportCommand& command) {
  cinepane::request_transport(p.engine, p.pending_transport, command, p.load);
}

void play_file(PlayerState& p, const std::string& path) { cinepane::play_file(p.engine, p.pending_path, path, p.load); }

void handle_input(PlayerState& p, const tavrin::HidEvent& event) {
  if (const auto* key = std::get_if<tavrin::KeyDown>(&event)) {
    on_key_down(p, *key);
  } else if (const auto* down = std::get_if<tavrin::PointerDown>(&event)) {
    on_pointer_down(p, *down);
  } else if (const auto* move = std::get_if<tavrin::PointerMove>(&event)) {
    on_pointer_move(p, *move);
  } else if (const auto* up = std::get_if<tavrin::PointerUp>(&event)) {
    on_pointer_up(p, *up);
  }
}

}  // namespace cinepane
