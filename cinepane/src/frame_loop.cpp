#include "frame_loop.hpp"

#include <memory>
#include <thread>
#include <variant>

#include "control_strip.hpp"
#include "controls.hpp"
#include "gl_context.hpp"
#include "mcp_commands.hpp"
#include "mpv_engine.hpp"
#include "player_input.hpp"
#include "tavrin/framework.hpp"
#include "vexa/log.hpp"
#include "vexa/utf8.hpp"

namespace cinepane {

namespace {

constexpr const char* kTarget = "cinepane";
using Clock = std::chrono::steady_clock;

tavrin::GuestAppConfig player_config() {
  tavrin::GuestAppConfig c;
  c.ack_flag_1 = true;
  c.ack_flag_2 = false;
  c.ack_size = {8192, 8192};
  c.ack_mode = tavrin::Mode{0};
  c.ack_flag_3 = false;
  c.ack_number = 1;
  c.ack_kind = 0;
  c.native_resolution = std::nullopt;
  c.initial_window_size = tavrin::SizeU32{960, 540};
  c.ring_size = 3;
  return c;
}

template <class F>
std::chrono::nanoseconds timed(F&& f) {
  const auto start = Clock::now();
  f();
  return Clock::now() - start;
}

// Everything the player owns between start-up and exit. The destructor releases it in order:
// controls, file picker, command file, pending path, engine (before the OpenGL context its
// render context uses), OpenGL context, videos folder, and last the runtime with its surfaces
// and channel ends.
class Player {
 public:
  explicit Player(FrameStats* stats) : stats_(stats) {}
  ~Player() { release(); }

  vexa::Result<void> start(const std::vector<std::string>& args);
  vexa::Result<void> run();

 private:
  void release();
  // One iteration; true when the host asked the player to stop.
  vexa::Result<bool> iterate();
  void handle_event(const tavrin::AppEvent& event);
  vexa::Result<void> render_frame(bool strip_is_shown);
  // Copies the frame the renderer was finishing into the ring's current surface and presents
  // it: when the renderer has finished it within `wait_at_most`, or, without a limit, once it
  // has. A frame drawn for a ring that has since been replaced or dropped, or one the window was
  // hidden for meanwhile, is dropped and drawn again when it can be.
  // Time spent waiting counts as the frame's wait unless it is part of the pacing sleep.
  vexa::Result<void> finish_pending(std::optional<std::chrono::nanoseconds> wait_at_most,
                                    bool in_pacing_sleep = false);

  // A frame handed to the renderer and not presented yet.
  struct PendingFrame {
    std::uint32_t epoch = 0;  // of the ring it was drawn for
    std::size_t target = 0;   // the framebuffer that holds it
    Clock::time_point started;
    FrameSample sample;
  };

  FrameStats* stats_;
  std::optional<tavrin::GuestRuntime> runtime_;
  PlayerState state_;
  std::unique_ptr<GlContext> gl_;
  std::optional<CommandFile> command_file_;
  std::optional<ControlsComponent> controls_;
  Clock::time_point last_input_;
  bool redraw_ = true;
  std::optional<PendingFrame> pending_;
};

vexa::Result<void> Player::start(const std::vector<std::string>& args) {
  auto runtime = tavrin::runtime_init(player_config());
  if (!runtime) return std::unexpected(runtime.error());
  runtime_.emplace(std::move(*runtime));

  state_.videos_folder = tavrin::enable_documents_dir(*runtime_);
  VLOG_INFO(kTarget, "videos folder: {}", state_.videos_folder.string());

  const auto video_path = choose_video_path(args, tavrin::process_env);

  if (!runtime_->surfaces) return vexa::fail("no IOSurface ring available");
  const auto& ring = *runtime_->surfaces;
  auto gl = GlContext::create(ring.allocated_width, ring.allocated_height, ring.slots.size());
  if (!gl) return vexa::fail(gl.error());
  gl_ = std::move(*gl);

  if (video_path) play_file(state_, *video_path);

  command_file_.emplace(runtime_->app_data_dir / "pending_command.json");
  state_.picker = tavrin::FilePicker{};

  // The component draws nothing the host sees; a player without it runs just the same.
  controls_.emplace(ControlsComponent::create());
  controls_->set_window_size(static_cast<float>(runtime_->host.width), static_cast<float>(runtime_->host.height));
  if (!controls_->show()) controls_.reset();

  last_input_ = Clock::now();
  state_.view_width = static_cast<float>(runtime_->host.width);
  state_.view_height = static_cast<float>(runtime_->host.height);
  state_.scale = runtime_->host.scale;
  redraw_ = true;
  state_.dragging = false;
  return {};
}

void Player::release() {
  controls_.reset();
  state_.picker = tavrin::FilePicker{};
  command_file_.reset();
  state_.pending_path.reset();
  if (gl_) (void)gl_->make_current();  // libmpv frees its render context with our context current
  state_.engine = EngineIdle{};
  gl_.reset();
  state_.videos_folder.clear();
  runtime_.reset();
}

void Player::handle_event(const tavrin::AppEvent& event) {
  if (const auto* input = std::get_if<tavrin::Input>(&event)) {
    last_input_ = Clock::now();
    handle_input(state_, input->event);
    redraw_ = true;
  } else if (const auto* resized = std::get_if<tavrin::Resized>(&event)) {
    state_.view_width = static_cast<float>(resized->width);
    state_.view_height = static_cast<float>(resized->height);
    state_.scale = resized->scale;
    if (runtime_->surfaces) {
      auto st =
          gl_->rebind_surfaces(resized->physical_width, resized->physical_height, runtime_->surfaces->slots.size());
      if (!st) VLOG_WARN(kTarget, "rebind_surfaces failed: {}", st.error());
    }
    redraw_ = true;
  } else if (const auto* host = std::get_if<tavrin::Host>(&event)) {
    const auto* update = std::get_if<tavrin::ConfigUpdate>(&host->message);
    if (update == nullptr || (update->key != "uri" && update->key != "video_file")) return;
    if (auto value = tavrin::config_string_value(*update)) {
      VLOG_INFO(kTarget, "ConfigUpdate: loading {}", *value);
      play_file(state_, *value);
      redraw_ = true;
    }
  }
}

vexa::Result<void> Player::render_frame(bool strip_is_shown) {
  auto& ring = *runtime_->surfaces;
  // The host reads a frame from the surface's shared memory, so a frame is copied there from its
  // framebuffer once the renderer has finished it, and only then presented. A frame the renderer
  // has not finished yet is presented while it draws this one, which therefore goes to the
  // framebuffer after it.
  std::size_t target = ring.current_index;
  if (pending_ && !ring.slots.empty()) target = (target + 1) % ring.slots.size();
  PendingFrame frame;
  frame.started = Clock::now();
  if (auto st = gl_->bind_surface(target); !st) return vexa::fail(st.error());

  if (MpvEngine* engine = ready_engine(state_.engine)) {
    engine->redraw_flag().store(false, std::memory_order_release);
    Status st;
    frame.sample.render = timed([&] {
      st = engine->render(gl_->framebuffers()[target], static_cast<int>(gl_->width()), static_cast<int>(gl_->height()));
    });
    if (!st) return vexa::fail(st.error());
  }
  if (strip_is_shown) {
    GlStatus st;
    frame.sample.strip = timed([&] { st = draw_controls(*gl_, target, state_.scale, state_.engine); });
    if (!st) return vexa::fail(st.error());
  }
  if (auto st = gl_->mark_rendered(target); !st) return vexa::fail(st.error());  // glFlush

  if (auto st = finish_pending(std::nullopt); !st) return st;
  frame.epoch = runtime_->surfaces->epoch;
  frame.target = target;
  pending_ = frame;
  redraw_ = false;
  return {};
}

vexa::Result<void> Player::finish_pending(std::optional<std::chrono::nanoseconds> wait_at_most,
                                          bool in_pacing_sleep) {
  if (!pending_) return {};
  if (!runtime_->surfaces || runtime_->surfaces->epoch != pending_->epoch || !runtime_->rendering) {
    gl_->forget_mark(pending_->target);
    pending_.reset();
    redraw_ = true;
    return {};
  }
  PendingFrame& frame = *pending_;
  const auto wait_start = Clock::now();
  bool finished = gl_->rendered(frame.target, wait_at_most.value_or(1s));
  while (!finished && !wait_at_most) finished = gl_->rendered(frame.target, 1s);
  if (!in_pacing_sleep) frame.sample.wait += Clock::now() - wait_start;
  if (!finished) return {};

  auto& ring = *runtime_->surfaces;
  const auto& slot = ring.slots[ring.current_index];
  GlStatus copied;
  frame.sample.copy =
      timed([&] { copied = gl_->copy_to_memory(frame.target, slot.base_address, slot.stride, slot.width, slot.height); });
  const PendingFrame done = frame;
  pending_.reset();
  if (!copied) return vexa::fail(copied.error());
  vexa::Result<void> presented;
  const auto present_took = timed([&] { presented = tavrin::present_frame(*runtime_); });
  if (!presented) return presented;
  if (stats_) {
    FrameSample sample = done.sample;
    sample.present = present_took;
    sample.presented = Clock::now();
    sample.latency = sample.presented - done.started;
    if (MpvEngine* engine = ready_engine(state_.engine)) {
      sample.dropped = static_cast<std::int64_t>(engine->get_double("frame-drop-count").value_or(0));
    }
    stats_->frames.push_back(sample);
  }
  return {};
}

vexa::Result<bool> Player::iterate() {
  auto events = tavrin::pump_host_messages(*runtime_);
  if (!events) return std::unexpected(events.error());
  for (const auto& event : *events) handle_event(event);

  if (runtime_->exit_requested) {
    VLOG_INFO(kTarget, "exit requested");
    return true;
  }

  if (std::holds_alternative<EngineLoading>(state_.engine)) {
    on_loader_poll(state_.engine, state_.pending_path, state_.pending_transport, state_.load);
    redraw_ = true;  // the spinner moves while the strip is shown
  }
  if (MpvEngine* engine = ready_engine(state_.engine)) engine->drain_events();

  if (poll_command_file(*command_file_, Clock::now(), state_)) redraw_ = true;

  if (auto picked = tavrin::poll_file_picker(state_.picker); picked && *picked) {
    play_file(state_, vexa::utf8_lossy((*picked)->string()));
    redraw_ = true;
  }

  const auto since_input = Clock::now() - last_input_;
  const bool shown = strip_shown(since_input);
  if (!shown && strip_erase_due(since_input)) redraw_ = true;

  bool video_due = false;
  if (std::holds_alternative<EngineLoading>(state_.engine)) {
    video_due = shown;
  } else if (MpvEngine* engine = ready_engine(state_.engine)) {
    video_due = engine->redraw_flag().load(std::memory_order_acquire);
  }

  const bool frame_due = runtime_->rendering && (redraw_ || video_due) && runtime_->surfaces;
  // The frame the renderer was given last is presented first: at once when it is finished, or,
  // when a new frame is due, once the renderer finishes it within a frame period. A renderer
  // slower than that finishes it while the new frame is drawn.
  if (auto st = finish_pending(frame_due ? kFramePeriod : 0ns); !st) return std::unexpected(st.error());
  if (frame_due) {
    if (auto st = render_frame(shown); !st) return std::unexpected(st.error());
  }
  return false;
}

vexa::Result<void> Player::run() {
  while (true) {
    const auto iteration_start = Clock::now();
    auto done = iterate();
    if (!done) return std::unexpected(done.error());
    if (*done) return {};
    auto sleep = pacing_sleep(Clock::now() - iteration_start);
    // The frame drawn in this iteration is presented as soon as its pixels are in, within the
    // time the loop sleeps anyway; one that takes longer is presented in the next iteration.
    if (pending_ && sleep.count() > 0) {
      if (auto st = finish_pending(sleep, /*in_pacing_sleep=*/true); !st) return st;
      sleep = pacing_sleep(Clock::now() - iteration_start);
    }
    if (sleep.count() > 0) std::this_thread::sleep_for(sleep);
  }
}

}  // namespace

bool strip_shown(std::chrono::nanoseconds since_last_input) { return since_last_input < kStripTimeout; }

bool strip_erase_due(std::chrono::nanoseconds since_last_input) {
  return since_last_input >= kStripTimeout && since_last_input < kStripTimeout + kStripEraseWindow;
}

std::chrono::nanoseconds pacing_sleep(std::chrono::nanoseconds elapsed) {
  if (elapsed.count() < 0) elapsed = 0ns;
  return elapsed < kFramePeriod ? kFramePeriod - elapsed : 0ns;
}

std::optional<std::string> choose_video_path(const std::vector<std::string>& args, const tavrin::EnvReader& env) {
  if (!args.empty()) return vexa::utf8_lossy(args.front());
  return env("TAVRIN_VIDEO_FILE");
}

vexa::Result<void> run_cinepane(const std::vector<std::string>& args, FrameStats* stats) {
  VLOG_INFO(kTarget, "cinepane starting");
  Player player(stats);
  if (auto st = player.start(args); !st) return st;
  return player.run();
}

}  // namespace cinepane
