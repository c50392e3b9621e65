/*
 * Wraps one libmpv player handle and its OpenGL render context in MpvEngine, whose setters,
 * getters and commands reject strings holding a NUL, call through the loaded function table and
 * turn negative return codes into error text. The free functions below move an EngineState from
 * idle to loading, where a detached thread opens the library and sends its outcome over a one-shot
 * channel, and then to ready or failed. A play request or transport command that arrives before
 * the engine is ready is kept in one pending slot each, later requests overwriting earlier ones,
 * and is replayed once the engine exists. on_loader_poll must be called repeatedly for a loading
 * state to advance.
 */
#include "mpv_engine.hpp"

#include <algorithm>
#include <thread>
#include <utility>

#include "gl_context.hpp"
#include "text_format.hpp"
#include "vexa/log.hpp"
#include "vexa/text.hpp"
#include "vexa/utf8.hpp"

namespace cinepane {

namespace {

constexpr int kEventNone = 0;
constexpr int kEventEndFile = 7;

// A NUL-terminated copy of `text`; libmpv cannot take a string with a NUL inside.
std::expected<std::string, std::string> c_string(std::string_view text, std::string_view what) {
  // The string is copied only after this check, so the error names the first NUL's offset,
  // prefixed by what.
  const auto nul = text.find('\0');
  if (nul != std::string_view::npos) {
    return std::unexpected(std::string(what) + "nul byte found in provided data at position: " + std::to_string(nul));
  }
  return std::string(text);
}

// ["seek", "5", "relative+keyframes"]
std::string argument_list(const std::vector<std::string>& args) {
  std::string out = "[";
  for (std::size_t i = 0; i < args.size(); ++i) {
    if (i > 0) out += ", ";
    out += vexa::text::debug_quoted(args[i]);
  }
  return out + "]";
}

}  // namespace

extern "C" void on_mpv_render_update(void* user_data) {
  // Called by libmpv when a new frame can be drawn; it only raises the shared flag, with release
  // ordering, for the render loop to read.
  if (user_data != nullptr) static_cast<std::atomic<bool>*>(user_data)->store(true, std::memory_order_release);
}

std::expected<std::unique_ptr<MpvEngine>, std::string> MpvEngine::create(const MpvDylib& lib,
                                                                         const mpv_opengl_init_params& gl_init) {
  std::unique_ptr<MpvEngine> engine(new MpvEngine(lib));
  engine->handle_ = lib.create();
  // Before the handle exists there is nothing to release, so the early return here leaks nothing.
  if (engine->handle_ == nullptr) return std::unexpected("mpv_create returned NULL");

  // From here on a failure releases the engine, which destroys the handle.
  static constexpr std::pair<const char*, const char*> kOptions[] = {
      {"vo", "libmpv"},       {"audio-client-name", "Tavrin"},       {"msg-level", "all=warn"},
      {"hwdec", "auto-safe"}, {"hwdec-codecs", "h264,av1,vp9,hevc"}, {"keep-open", "yes"},
  };
  for (const auto& [name, value] : kOptions) {
    // Options are set in table order before mpv_initialize; the first failure aborts creation with
    // that option's message.
    if (auto st = engine->set_property_string(name, value); !st) return std::unexpected(st.error());
  }
  if (int rc = lib.initialize(engine->handle_); rc < 0) {
    return std::unexpected("mpv_initialize: " + engine->mpv_error(rc));
  }

  // A local copy is passed, and the API type string sits in a writable array, because
  // mpv_render_param holds a non-const pointer.
  mpv_opengl_init_params init = gl_init;
  char api_type[] = "opengl";
  mpv_render_param params[] = {
      {MPV_RENDER_PARAM_API_TYPE, api_type},
      {MPV_RENDER_PARAM_OPENGL_INIT_PARAMS, &init},
      {MPV_RENDER_PARAM_INVALID, nullptr},
  };
  mpv_render_context* context = nullptr;
  const int rc = lib.render_context_create(&context, engine->handle_, params);
  // A null context is treated as a failure even when the code is not negative.
  if (rc < 0 || context == nullptr) return std::unexpected("mpv_render_context_create: " + engine->mpv_error(rc));
  engine->render_context_ = context;

  // The flag starts true so the first frame is drawn; callback_data_ holds a second reference to
  // the same atomic, whose raw pointer libmpv receives.
  engine->redraw_flag_ = std::make_shared<std::atomic<bool>>(true);
  engine->callback_data_ = engine->redraw_flag_;
  lib.render_context_set_update_callback(context, on_mpv_render_update, engine->callback_data_.get());
  return engine;
}

MpvEngine::~MpvEngine() {
  if (render_context_ != nullptr) {
    // The callback is detached before the context is freed, and the context is freed before the
    // handle it was created on; the flag is released last, after libmpv can no longer call into
    // it.
    lib_->render_context_set_update_callback(render_context_, nullptr, nullptr);
    lib_->render_context_free(render_context_);
  }
  if (handle_ != nullptr) lib_->terminate_destroy(handle_);
  callback_data_.reset();
  redraw_flag_.reset();
}

std::string MpvEngine::mpv_error(int code) const {
  const char* text = lib_->error_string(code);
  // Text that is null or not valid UTF-8 is replaced by the bare code, so error messages stay
  // printable.
  if (text == nullptr || !vexa::is_valid_utf8(text)) return "mpv error " + std::to_string(code);
  return std::string(text) + " (code " + std::to_string(code) + ")";
}

Status MpvEngine::set_property_string(std::string_view name, std::string_view value) {
  auto n = c_string(name, "prop name: ");
  if (!n) return std::unexpected(n.error());
  auto v = c_string(value, "prop value: ");
  if (!v) return std::unexpected(v.error());
  // Both copies from c_string stay alive for the call, so the pointers passed to libmpv remain
  // valid.
  const int rc = lib_->set_property_string(handle_, n->c_str(), v->c_str());
  if (rc < 0) {
    return std::unexpected("set_property_string " + std::string(name) + "=" + std::string(value) + ": " +
                           mpv_error(rc));
  }
  return {};
}

Status MpvEngine::set_flag(std::string_view name, bool value) {
  auto n = c_string(name, "prop name: ");
  if (!n) return std::unexpected(n.error());
  // MPV_FORMAT_FLAG takes an int, so the bool is widened to 0 or 1.
  int flag = value ? 1 : 0;
  const int rc = lib_->set_property(handle_, n->c_str(), MPV_FORMAT_FLAG, &flag);
  if (rc < 0) {
    return std::unexpected("set " + std::string(name) + "=" + (value ? "true" : "false") + ": " + mpv_error(rc));
  }
  return {};
}

Status MpvEngine::set_double(std::string_view name, double value) {
  auto n = c_string(name, "prop name: ");
  if (!n) return std::unexpected(n.error());
  const int rc = lib_->set_property(handle_, n->c_str(), MPV_FORMAT_DOUBLE, &value);
  if (rc < 0) {
    return std::unexpected("set " + std::string(name) + "=" + format_plain_number(value) + ": " + mpv_error(rc));
  }
  return {};
}

std::optional<bool> MpvEngine::get_flag(std::string_view name) const {
  // The NUL error text is discarded: a name that cannot be passed simply reads as absent.
  auto n = c_string(name, "");
  if (!n) return std::nullopt;
  int flag = 0;
  // Any read failure, such as a missing property or no file loaded, becomes nullopt; callers
  // choose the default.
  if (lib_->get_property(handle_, n->c_str(), MPV_FORMAT_FLAG, &flag) < 0) return std::nullopt;
  return flag != 0;
}

std::optional<double> MpvEngine::get_double(std::string_view name) const {
  auto n = c_string(name, "");
  if (!n) return std::nullopt;
  double value = 0;
  if (lib_->get_property(handle_, n->c_str(), MPV_FORMAT_DOUBLE, &value) < 0) return std::nullopt;
  return value;
}

Status MpvEngine::run_command(const std::vector<std::string>& args) {
  std::vector<const char*> argv;
  argv.reserve(args.size() + 1);
  for (const auto& a : args) {
    // The checked copy is thrown away; argv points into the caller's strings, which outlive the
    // call.
    if (auto c = c_string(a, "command arg: "); !c) return std::unexpected(c.error());
    argv.push_back(a.c_str());
  }
  // libmpv expects the argument array to end with a null pointer.
  argv.push_back(nullptr);
  const int rc = lib_->command(handle_, argv.data());
  if (rc < 0) return std::unexpected("mpv command " + argument_list(args) + ": " + mpv_error(rc));
  return {};
}

Status MpvEngine::load_file(std::string_view path) {
  VLOG_INFO("cinepane::mpv_engine", "mpv loadfile: {}", path);
  // replace drops whatever is playing and starts this file at once.
  return run_command({"loadfile", std::string(path), "replace"});
}

Status MpvEngine::stop() {
  VLOG_INFO("cinepane::mpv_engine", "mpv stop");
  return run_command({"stop"});
}

Status MpvEngine::seek_relative(double seconds) {
  return run_command({"seek", format_plain_number(seconds), "relative+keyframes"});
}

Status MpvEngine::seek_absolute(double seconds) {
  // Negative targets are clamped to 0, so seeking to -3 goes to the start.
  return run_command({"seek", format_plain_number(std::max(seconds, 0.0)), "absolute+keyframes"});
}

Status MpvEngine::seek_absolute_exact(double seconds) {
  return run_command({"seek", format_plain_number(std::max(seconds, 0.0)), "absolute+exact"});
}

Status MpvEngine::render(unsigned framebuffer, int width, int height) {
  // The internal format field is 0 and flip_y is 0, so libmpv draws into the given framebuffer
  // without flipping it.
  mpv_opengl_fbo fbo{static_cast<int>(framebuffer), width, height, 0};
  int flip_y = 0;
  mpv_render_param params[] = {
      {MPV_RENDER_PARAM_OPENGL_FBO, &fbo},
      {MPV_RENDER_PARAM_FLIP_Y, &flip_y},
      {MPV_RENDER_PARAM_INVALID, nullptr},
  };
  const int rc = lib_->render_context_render(render_context_, params);
  if (rc < 0) return std::unexpected("mpv render: " + mpv_error(rc));
  return {};
}

void MpvEngine::drain_events() {
  while (true) {
    // A timeout of 0 makes each call return at once; the loop empties the queue and ends on the
    // first empty event, so it never blocks the caller.
    const mpv_event* event = lib_->wait_event(handle_, 0.0);
    if (event == nullptr || event->event_id == kEventNone) return;
    if (event->event_id == kEventEndFile) {
      // The end-file payload's first int is logged as the reason; -1 marks a missing payload.
      const int reason = event->data != nullptr ? *static_cast<const int*>(event->data) : -1;
      VLOG_DEBUG("cinepane::mpv_engine", "mpv EndFile: reason={}", reason);
    } else {
      VLOG_DEBUG("cinepane::mpv_engine", "mpv event: id={}", static_cast<int>(event->event_id));
    }
  }
}

// ---------------------------------------------------------------------------------------------

void libmpv_loader_thread(LibmpvLoadFn load, OneShotSender<LoaderOutcome> sender) {
  const auto start = std::chrono::steady_clock::now();
  auto loaded = load();
  // Timing covers only the load call, so a slow library search shows up in the log.
  const auto elapsed = format_elapsed(std::chrono::steady_clock::now() - start);
  LoaderOutcome outcome;
  if (loaded) {
    VLOG_INFO("cinepane", "libmpv dlopen complete in {}", elapsed);
  } else {
    VLOG_WARN("cinepane", "libmpv dlopen failed after {}: {}", elapsed, loaded.error());
    outcome.error = loaded.error();
  }
  // send consumes the sender; the receiver sees either this outcome or, if the thread dies before
  // it, a closed channel.
  std::move(sender).send(std::move(outcome));
}

void spawn_libmpv_loader(EngineState& state, LibmpvLoadFn load) {
  // Only an idle state starts a loader, so a second request while loading or after failure starts
  // nothing.
  if (!std::holds_alternative<EngineIdle>(state)) return;
  VLOG_INFO("cinepane", "requesting libmpv dlopen");
  auto [sender, receiver] = make_one_shot<LoaderOutcome>();
  try {
    std::thread(libmpv_loader_thread, load, std::move(sender)).detach();
  } catch (const std::system_error& e) {
    // Without a loader thread there is no libmpv for this process: playback stays off.
    VLOG_WARN("cinepane", "mpv load failed: could not start the loader thread: {}", e.what());
    // A failed thread start moves straight to failed, so later requests are not retried.
    state = EngineFailed{std::string("could not start the loader thread: ") + e.what()};
    return;
  }
  state = EngineLoading{std::chrono::steady_clock::now(), std::move(receiver)};
}

void apply_transport(MpvEngine& engine, const TransportCommand& command) {
  // An unreadable pause state counts as playing: Pause then sets pause, Resume does nothing.
  const bool paused = engine.get_flag("pause").value_or(false);
  // A default Status is success, so cases that change nothing log no warning.
  Status st;
  switch (command.code) {
    case TransportCode::TogglePause:
      st = engine.set_flag("pause", !paused);
      break;
    case TransportCode::Pause:
      if (!paused) st = engine.set_flag("pause", true);
      break;
    case TransportCode::Resume:
      if (paused) st = engine.set_flag("pause", false);
      break;
    case TransportCode::Stop:
      st = engine.stop();
      break;
    case TransportCode::VolumeStep: {
      // A missing volume is read as 100; the result is clamped to 0–150, so 140 plus a step of 20
      // sets 150 and 5 minus 10 sets 0.
      const double next = std::clamp(engine.get_double("volume").value_or(100.0) + command.delta, 0.0, 150.0);
      st = engine.set_double("volume", next);
      break;
    }
    case TransportCode::ToggleMute:
      st = engine.set_flag("mute", !engine.get_flag("mute").value_or(false));
      break;
  }
  if (!st) VLOG_WARN("cinepane", "transport cmd failed: {}", st.error());
}

void request_transport(EngineState& state, std::optional<TransportCommand>& pending_transport,
                       const TransportCommand& command, LibmpvLoadFn load) {
  if (auto* engine = ready_engine(state)) {
    apply_transport(*engine, command);
  } else if (std::holds_alternative<EngineLoading>(state)) {
    // Only the latest command is kept while loading; an earlier pending one is overwritten.
    pending_transport = command;
  } else if (std::holds_alternative<EngineIdle>(state)) {
    pending_transport = command;
    // The command is stored before the loader starts, so it survives to the replay in
    // on_loader_poll; in the failed state it is dropped.
    spawn_libmpv_loader(state, load);
  }
}

void play_file(EngineState& state, std::optional<std::string>& pending_path, const std::string& path,
               LibmpvLoadFn load) {
  if (auto* engine = ready_engine(state)) {
    if (auto st = engine->load_file(path); !st) VLOG_WARN("cinepane", "mpv load_file failed: {}", st.error());
  } else if (std::holds_alternative<EngineLoading>(state)) {
    // The newest path replaces any earlier one, so only the last file asked for is played once
    // ready.
    pending_path = path;
  } else if (std::holds_alternative<EngineIdle>(state)) {
    pending_path = path;
    spawn_libmpv_loader(state, load);
  }
}

void on_loader_poll(EngineState& state, std::optional<std::string>& pending_path,
                    std::optional<TransportCommand>& pending_transport, LibmpvLoadFn load) {
  auto* loading = std::get_if<EngineLoading>(&state);
  if (loading == nullptr) return;
  std::optional<LoaderOutcome> outcome;
  const auto status = loading->receiver.try_receive(outcome);
  // Nothing arrived yet: the state stays loading until a later poll.
  if (status == PollStatus::Empty) return;

  // Every failure also clears both pending slots, so nothing is replayed in the failed state.
  auto fail = [&](std::string error) {
    state = EngineFailed{std::move(error)};
    pending_path.reset();
    pending_transport.reset();
  };
  // A closed channel with no outcome means the thread ended without sending.
  if (status == PollStatus::Closed) {
    fail("loader thread exited unexpectedly");
    return;
  }
  if (outcome->error) {
    VLOG_WARN("cinepane", "mpv load failed: {}", *outcome->error);
    fail(*outcome->error);
    return;
  }

  const auto received = std::chrono::steady_clock::now();
  // The outcome carries only an error, so load is called again to get the table reference itself.
  auto lib = load();
  std::expected<std::unique_ptr<MpvEngine>, std::string> engine =
      lib ? MpvEngine::create(lib->get(), mpv_gl_init_params()) : std::unexpected(lib.error());
  if (!engine) {
    VLOG_WARN("cinepane", "mpv engine init failed: {}", engine.error());
    fail(engine.error());
    return;
  }
  VLOG_INFO("cinepane", "libmpv engine ready in {}", format_elapsed(std::chrono::steady_clock::now() - received));
  // The reference is taken before the pointer moves into the state; the engine object does not
  // move, so it stays valid.
  MpvEngine& ready = **engine;
  state = EngineReady{std::move(*engine)};
  // A pending file is loaded before a pending transport command, so a queued pause applies to the
  // newly loaded file.
  if (pending_path) {
    const std::string path = std::move(*pending_path);
    // The slot is cleared explicitly, since a moved-from optional still holds a value.
    pending_path.reset();
    if (auto st = ready.load_file(path); !st) VLOG_WARN("cinepane", "replay load_file failed: {}", st.error());
  }
  if (pending_transport) {
    const TransportCommand command = *pending_transport;
    pending_transport.reset();
    apply_transport(ready, command);
  }
}

}  // namespace cinepane
