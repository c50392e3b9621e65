#pragma once
// The player's wrapper around libmpv: the engine state (not started, loading, ready, failed), the
// creation of a configured libmpv instance with an OpenGL render context, and the operations the
// rest of the player uses. Requests made before libmpv is ready are remembered and replayed.
// Everything here runs on the main thread except the render-update callback.
#include <mpv/render_gl.h>

#include <atomic>
#include <chrono>
#include <expected>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "mpv_dylib.hpp"
#include "one_shot.hpp"

namespace cinepane {

using Status = std::expected<void, std::string>;

enum class TransportCode { TogglePause = 0, Pause = 1, Resume = 2, Stop = 3, VolumeStep = 4, ToggleMute = 5 };

struct TransportCommand {
  TransportCode code = TransportCode::TogglePause;
  double delta = 0;  // VolumeStep only
  friend bool operator==(const TransportCommand&, const TransportCommand&) = default;
};

class MpvEngine {
 public:
  // Creates the libmpv handle with the player's options, initialises it and creates the OpenGL
  // render context. The player's OpenGL context must be current.
  static std::expected<std::unique_ptr<MpvEngine>, std::string> create(const MpvDylib& lib,
                                                                       const mpv_opengl_init_params& gl_init);
  ~MpvEngine();
  MpvEngine(const MpvEngine&) = delete;
  MpvEngine& operator=(const MpvEngine&) = delete;

  // libmpv's text for `code` followed by " (code N)", or "mpv error N" when it gives none.
  std::string mpv_error(int code) const;

  Status set_property_string(std::string_view name, std::string_view value);
  Status set_flag(std::string_view name, bool value);
  std::optional<bool> get_flag(std::string_view name) const;
  std::optional<double> get_double(std::string_view name) const;
  Status set_double(std::string_view name, double value);
  Status run_command(const std::vector<std::string>& args);

  Status load_file(std::string_view path);
  Status stop();
  Status seek_relative(double seconds);
  Status seek_absolute(double seconds);
  Status seek_absolute_exact(double seconds);

  // Renders the current video frame into `framebuffer` (width × height pixels), top row first.
  Status render(unsigned framebuffer, int width, int height);

  // Takes every waiting libmpv event without blocking and logs it.
  void drain_events();

  // Set by libmpv's threads when a new frame is available; read with acquire ordering and cleared
  // with release ordering by the frame loop just before it renders.
  std::atomic<bool>& redraw_flag() { return *redraw_flag_; }

 private:
  explicit MpvEngine(const MpvDylib& lib) : lib_(&lib) {}

  const MpvDylib* lib_;
  std::shared_ptr<std::atomic<bool>> redraw_flag_;
  mpv_handle* handle_ = nullptr;
  mpv_render_context* render_context_ = nullptr;
  // libmpv's reference to the redraw flag, handed over as the update callback's user data.
  std::shared_ptr<std::atomic<bool>> callback_data_;
};

// libmpv's render-update callback: stores true into the flag that `user_data` points to.
extern "C" void on_mpv_render_update(void* user_data);

struct EngineIdle {};
struct EngineLoading {
  std::chrono::steady_clock::time_point start;
  OneShotReceiver<LoaderOutcome> receiver;
};
struct EngineReady {
  std::unique_ptr<MpvEngine> engine;
};
struct EngineFailed {
  std::string error;
};
using EngineState = std::variant<EngineIdle, EngineLoading, EngineReady, EngineFailed>;

inline MpvEngine* ready_engine(EngineState& state) {
  auto* ready = std::get_if<EngineReady>(&state);
  return ready != nullptr ? ready->engine.get() : nullptr;
}

// Where the loader thread and the engine take the libmpv table from; tests substitute a fake.
using LibmpvLoadFn = LibmpvLoad (*)();

// Starts the loader thread when the engine is Idle and makes the state Loading; otherwise does
// nothing, so libmpv is opened at most once per process.
void spawn_libmpv_loader(EngineState& state, LibmpvLoadFn load = load_libmpv);

// The loader thread's body: loads the table and sends the outcome.
void libmpv_loader_thread(LibmpvLoadFn load, OneShotSender<LoaderOutcome> sender);

// The playback requests of the rest of the player.
void apply_transport(MpvEngine& engine, const TransportCommand& command);
// Applies `command` when Ready; remembers it (and starts loading when Idle) otherwise; drops it
// when Failed.
void request_transport(EngineState& state, std::optional<TransportCommand>& pending_transport,
                       const TransportCommand& command, LibmpvLoadFn load = load_libmpv);
void play_file(EngineState& state, std::optional<std::string>& pending_path, const std::string& path,
               LibmpvLoadFn load = load_libmpv);

// Takes the loader's outcome when it has arrived and turns it into a Ready or Failed engine,
// replaying the remembered path and transport command. Call once per frame while Loading, with
// the player's OpenGL context current.
void on_loader_poll(EngineState& state, std::optional<std::string>& pending_path,
                    std::optional<TransportCommand>& pending_transport, LibmpvLoadFn load = load_libmpv);

}  // namespace cinepane
