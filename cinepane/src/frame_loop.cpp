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

  FrameStats* stats_;
  std::optional<tavrin::GuestRuntime> runtime_;
  PlayerState state_;
  std::unique_ptr<GlContext> gl_;
  std::optional<CommandFile> command_file_;
  std::optional<ControlsComponent> controls_;
  Clock::time_point last_input_;
  bool redraw_ = true;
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
  const auto index = static_cast<std::size_t>(ring.current_index);
  if (auto st = gl_->bind_surface(index); !st) return vexa::fail(st.error());
  FrameSample sample;

  if (MpvEngine* engine = ready_engine(state_.engine)) {
    engine->redraw_flag().store(false, std::memory_order_release);
    Status st;
    const auto took = timed([&] {
      st = engine->render(gl_->framebuffers()[index], static_cast<int>(gl_->width()), static_cast<int>(gl_->height()));
    });
    if (!st) return vexa::fail(st.error());
    sample.render = took;
  }
  if (strip_is_shown) {
    GlStatus st;
    const auto took = timed([&] { st = draw_controls(*gl_, index, state_.scale, state_.engine); });
    if (!st) return vexa::fail(st.error());
    sample.strip = took;
  }

  // The host reads the surface's shared memory: copy the finished frame there before presenting.
  GlStatus copied;
  const auto copy_took = timed([&] {
    gl_->gl().Flush();
    const auto& slot = ring.slots[index];
    copied = gl_->copy_to_memory(index, slot.base_address, slot.stride, slot.width, slot.height);
  });
  if (!copied) return vexa::fail(copied.error());

  vexa::Result<void> presented;
  const auto present_took = timed([&] { presented = tavrin::present_frame(*runtime_); });
  if (!presented) return presented;
  if (stats_) {
    sample.copy = copy_took;
    sample.present = present_took;
    sample.presented = Clock::now();
    if (MpvEngine* engine = ready_engine(state_.engine)) {
      sample.dropped = static_cast<std::int64_t>(engine->get_double("frame-drop-count").value_or(0));
    }
    stats_->frames.push_back(sample);
  }
  redraw_ = false;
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

  if (runtime_->rendering && (redraw_ || video_due) && runtime_->surfaces) {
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
    const auto sleep = pacing_sleep(Clock::now() - iteration_start);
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
