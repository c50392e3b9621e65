#pragma once
// The guest runtime: start-up and handshake with the host (`runtime_init`), then, once per frame,
// the host's messages (`pump_host_messages`) and the hand-over of a rendered frame
// (`present_frame`).
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <variant>
#include <vector>

#include "gpu_surface.hpp"
#include "ipc.hpp"
#include "storage.hpp"
#include "vexa/error.hpp"

namespace tavrin {

// The application's fixed configuration, in the order `InitializeAck` reports it. The defaults
// are the video player's values.
struct GuestAppConfig {
  bool ack_flag_1 = true;
  bool ack_flag_2 = false;
  SizeU32 ack_size{8192, 8192};
  Mode ack_mode{0};
  bool ack_flag_3 = false;
  std::uint64_t ack_number = 1;
  std::uint8_t ack_kind = 0;  // sent as a u32 index
  // A fixed render size: the ring is always allocated at this size and resizes do not
  // reallocate it.
  std::optional<SizeU32> native_resolution;
  // The size wanted at start, used when `native_resolution` is absent.
  std::optional<SizeU32> initial_window_size = SizeU32{960, 540};
  std::uint8_t ring_size = 3;  // at least 1
};

// What the runtime keeps of `Initialize`.
struct HostInfo {
  std::string window_id;
  std::optional<std::string> client_id;
  std::optional<std::string> language;
  std::optional<std::string> locale;
  GuestId guest_id;
  std::uint32_t width = 0;
  std::uint32_t height = 0;
  std::uint32_t physical_width = 0;
  std::uint32_t physical_height = 0;
  float scale = 1.0f;
  WindowMode window_mode{};
  ColorScheme color_scheme = ColorScheme::System;
};

// Owned by the application for the rest of its life. Dropping it gives back the surfaces and
// the channel ends.
struct GuestRuntime {
  std::optional<GpuSurfaceRing> surfaces;  // dropped for good when a reallocation fails
  HostInfo host;
  std::filesystem::path app_data_dir;
  std::optional<std::filesystem::path> documents_dir;
  GuestAppConfig app_config;
  Sender to_host;
  Receiver from_host;
  bool exit_requested = false;
  bool rendering = true;
};

// Connects to the host named by TAVRIN_IPC_SERVER, completes the handshake, prepares the
// application data folder, allocates the surface ring and announces it. Blocks until the host
// has sent `Initialize`. The error texts are the fixed step texts ("TAVRIN_IPC_SERVER not set",
// "Failed to connect to IPC server: ...", "No initial window", ...).
[[nodiscard]] vexa::Result<GuestRuntime> runtime_init(GuestAppConfig config);
[[nodiscard]] vexa::Result<GuestRuntime> runtime_init(GuestAppConfig config, const EnvReader& env);

// Application events, in the order the host sent the messages.
struct Input {
  HidEvent event;
};
struct Resized {
  std::uint32_t width = 0;
  std::uint32_t height = 0;
  std::uint32_t physical_width = 0;
  std::uint32_t physical_height = 0;
  float scale = 1.0f;
};
struct Host {
  HostToGuest message;
};
using AppEvent = std::variant<Input, Resized, Host>;

// Takes every waiting host message without blocking, handles shutdown, visibility, resize and
// health checks itself, and returns the rest as events. An error ("IPC error: " + the channel
// layer's text, or a failed health reply "Failed to send IPC message: ...") ends the
// application's loop.
[[nodiscard]] vexa::Result<std::vector<AppEvent>> pump_host_messages(GuestRuntime& runtime);

// Tells the host to show the ring's current surface and moves the ring on. Does nothing while
// rendering is off. Fails with "GPU surfaces not enabled" without a ring, or with the send error.
[[nodiscard]] vexa::Result<void> present_frame(GuestRuntime& runtime);

// The string value of a `ConfigUpdate`, when its JSON value is a string.
[[nodiscard]] std::optional<std::string> config_string_value(const ConfigUpdate& update);

}  // namespace tavrin
