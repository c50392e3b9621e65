/*
 * Starts a guest application and keeps it talking to its host. runtime_init connects to the server
 * named in the environment, creates two channels and hands their far ends over, then blocks for
 * the host's Initialize, answers with InitializeAck, sizes the window, allocates the GPU surface
 * ring and announces it. After that, pump_host_messages drains the host-to-guest channel once per
 * frame, handling shutdown, visibility, resize and health checks itself, and present_frame sends
 * the current ring slot and moves the ring on. Both read and change the one GuestRuntime, whose
 * rendering flag and optional ring tie them together: a failed reallocation drops the ring, after
 * which present_frame fails.
 */
#include "runtime.hpp"

#include <cmath>
#include <cstdint>
#include <limits>
#include <nlohmann/json.hpp>

#include "log.hpp"
#include "vexa/json_text.hpp"

namespace tavrin {

namespace {

// A host-supplied float as an unsigned size: NaN and negatives give 0, values beyond the range
// give the largest u32, instead of an undefined conversion.
std::uint32_t saturating_u32(float value) {
  // NaN fails every comparison, so it is tested on its own; -3.5 and 0 both give 0.
  if (std::isnan(value) || value <= 0.0f) return 0;
  // 4294967296 is 2^32, the first value a u32 cannot hold, so 1e10 gives 4294967295.
  if (value >= 4294967296.0f) return std::numeric_limits<std::uint32_t>::max();
  // Truncates toward zero, so 1439.7 gives 1439; physical_size applies ceil first to round up.
  return static_cast<std::uint32_t>(value);
}

// A logical size times the scale, in single precision, rounded up.
std::uint32_t physical_size(std::uint32_t logical, float scale) {
  // Example: 960 at scale 1.5 is 1440.0, giving 1440; 961 at scale 1.25 is 1201.25, rounded up to
  // 1202.
  return saturating_u32(std::ceil(static_cast<float>(logical) * scale));
}

// The first message to the connection server: the sending end of the host-to-guest channel and
// the receiving end of the guest-to-host channel, whose payload is their positions 0 and 1.
vexa::Result<void> send_guest_channels(int connection, Sender host_to_guest_end,
                                       Receiver guest_to_host_end) {
  // Sixteen bytes hold two u64 positions, both zero to start, so only the second needs setting.
  std::vector<std::uint8_t> payload(16, 0);
  payload[8] = 1;  // second u64: position 1
  // The ends follow the order of the positions in the payload: the host-to-guest sender first, the
  // guest-to-host receiver second.
  const int ends[2] = {host_to_guest_end.fd(), guest_to_host_end.fd()};
  std::size_t inline_limit = kDefaultInlineLimit;
  auto sent = send_frame(connection, payload, ends, inline_limit);
  // Both ends now belong to the host; our copies close when the arguments are dropped.
  if (!sent) return vexa::fail(sent.error().text());
  return {};
}

// Needs a non-empty init.windows, since front() on an empty vector is undefined; runtime_init
// checks this before calling. Only the first window's sizes, scale and mode are kept.
void fill_host_info(HostInfo& host, const Initialize& init) {
  const WindowConfig& first = init.windows.front();
  host.window_id = first.window_id;
  host.client_id = init.capabilities.client_id;
  host.language = init.capabilities.language;
  host.locale = init.capabilities.locale;
  host.guest_id = init.guest_id;
  host.width = first.width;
  host.height = first.height;
  host.physical_width = first.physical_width;
  host.physical_height = first.physical_height;
  host.scale = first.scale;
  host.window_mode = first.window_mode;
  host.color_scheme = init.capabilities.color_scheme;
}

// Echoes guest_id and the host's window list unchanged and copies every other field from the
// configuration, so the host sees the fixed configuration rather than sizes settled later.
InitializeAck make_ack(const GuestAppConfig& config, const Initialize& init) {
  InitializeAck ack;
  ack.guest_id = init.guest_id;
  ack.ack_flag_1 = config.ack_flag_1;
  ack.ack_flag_2 = config.ack_flag_2;
  ack.ack_size = config.ack_size;
  ack.ack_mode = config.ack_mode;
  ack.ack_flag_3 = config.ack_flag_3;
  ack.ack_number = config.ack_number;
  ack.ack_kind = config.ack_kind;
  ack.native_resolution = config.native_resolution;
  ack.initial_window_size = config.initial_window_size;
  ack.ring_size = config.ring_size;
  ack.windows = init.windows;
  return ack;
}

// Sizes the window from the configuration, when it names a size.
void settle_size(HostInfo& host, const GuestAppConfig& config) {
  // Reads the scale the host reported, so settle_size must run after fill_host_info.
  const float scale = host.scale;
  auto apply = [&](const SizeU32& size, const char* which) {
    host.width = size.width;
    host.height = size.height;
    host.physical_width = physical_size(size.width, scale);
    host.physical_height = physical_size(size.height, scale);
    VLOG_INFO(log_target::kRuntime, "Using {} {}x{} -> physical {}x{} (scale={})", which,
              size.width, size.height, host.physical_width, host.physical_height, scale);
  };
  // native_resolution wins over initial_window_size; with neither, the host's sizes stand. With
  // the default 960x540 and a scale of 2, the window becomes 1920x1080 physical.
  if (config.native_resolution) {
    apply(*config.native_resolution, "native_resolution");
  } else if (config.initial_window_size) {
    apply(*config.initial_window_size, "initial_window_size");
  }
}

// Takes epoch and format from the ring, so it may only run while runtime.surfaces is set and after
// allocate_ring succeeded. The surface count is narrowed to one byte.
vexa::Result<void> announce(GuestRuntime& runtime, std::vector<SurfaceDescriptor> descriptors) {
  AnnounceGpuSurfaces message;
  message.epoch = runtime.surfaces->epoch;
  message.format = runtime.surfaces->format;
  message.count = static_cast<std::uint8_t>(descriptors.size());
  message.surfaces = std::move(descriptors);
  return send_to_host(runtime.to_host, message);
}

}  // namespace

vexa::Result<GuestRuntime> runtime_init(GuestAppConfig config) {
  return runtime_init(std::move(config), process_env);
}

// Each step returns its fixed error text on failure, and no later step runs.
vexa::Result<GuestRuntime> runtime_init(GuestAppConfig config, const EnvReader& env) {
  const char* ipc = log_target::kIpc;
  const char* rt = log_target::kRuntime;

  auto server = env("TAVRIN_IPC_SERVER");
  if (!server) return vexa::fail("TAVRIN_IPC_SERVER not set");
  VLOG_INFO(ipc, "Connecting to host IPC server: {}", *server);

  auto connection = connect_to_server(*server);
  if (!connection) return vexa::fail("Failed to connect to IPC server: " + connection.error().message);

  auto guest_to_host = create_channel();
  if (!guest_to_host) {
    return vexa::fail("Failed to create guest->host channel: " + guest_to_host.error().message);
  }
  auto host_to_guest = create_channel();
  if (!host_to_guest) {
    return vexa::fail("Failed to create host->guest channel: " + host_to_guest.error().message);
  }

  // The guest keeps the sender of guest-to-host and the receiver of host-to-guest; the other two
  // ends go to the host.
  GuestRuntime runtime;
  runtime.to_host = std::move(guest_to_host->first);
  runtime.from_host = std::move(host_to_guest->second);
  // This must come before waiting for Initialize: the host can only send on the host-to-guest
  // channel once it holds that channel's sending end.
  if (auto sent = send_guest_channels(connection->get(), std::move(host_to_guest->first),
                                      std::move(guest_to_host->second));
      !sent) {
    return vexa::fail("Failed to send channels to host: " + sent.error().message);
  }
  // The connection served only to pass the channel ends and is released here.
  connection->reset();
  VLOG_INFO(ipc, "IPC channels established, waiting for initialization...");

  // Blocks until the host's first message arrives; anything other than Initialize ends start-up.
  auto first = runtime.from_host.recv();
  if (!first) return vexa::fail("Failed to receive init message: " + first.error().text());
  auto* init = std::get_if<Initialize>(&*first);
  if (init == nullptr) return vexa::fail("Expected Initialize message, got something else");
  VLOG_INFO(ipc, "Received initialization for guest {}, windows={}", init->guest_id.log_form(),
            init->windows.size());
  if (init->windows.empty()) return vexa::fail("No initial window");

  fill_host_info(runtime.host, *init);
  if (runtime.host.client_id) VLOG_INFO(ipc, "Host provided client_id: {}", *runtime.host.client_id);
  if (runtime.host.language) VLOG_INFO(ipc, "Host provided language: {}", *runtime.host.language);
  if (runtime.host.locale) VLOG_INFO(ipc, "Host provided locale: {}", *runtime.host.locale);
  VLOG_INFO(ipc, "Host color_scheme: {}", color_scheme_name(runtime.host.color_scheme));

  VLOG_INFO(ipc, "Sending InitializeAck to host...");
  if (auto sent = send_guest_message(runtime.to_host, make_ack(config, *init)); !sent) {
    return vexa::fail("Failed to send InitializeAck: " + sent.error().text());
  }
  VLOG_INFO(ipc, "InitializeAck sent successfully");

  // From here on, host.width, height and the physical sizes may be the configured ones rather than
  // the host's.
  settle_size(runtime.host, config);

  runtime.rendering = true;
  // Only the exact value 1 pauses rendering; any other value, or none, leaves it on.
  if (auto hidden = env("TAVRIN_START_HIDDEN"); hidden && *hidden == "1") {
    runtime.rendering = false;
    VLOG_INFO(rt, "TAVRIN_START_HIDDEN=1 - starting with rendering paused");
  }

  runtime.app_data_dir = choose_app_data_dir(env, find_home(env));
  prepare_app_data_dir(runtime.app_data_dir);

  VLOG_INFO(rt, "Initializing GPU surface allocator");
  runtime.surfaces.emplace(runtime.host.window_id);
  // A native_resolution ring takes that size as given, unscaled; otherwise the ring uses the
  // physical size settle_size just computed.
  const SizeU32 ring_size = config.native_resolution
                                ? *config.native_resolution
                                : SizeU32{runtime.host.physical_width, runtime.host.physical_height};
  VLOG_INFO(rt, "Allocating GPU surfaces: {}x{}, ring_size={}", ring_size.width, ring_size.height,
            config.ring_size);
  auto descriptors =
      allocate_ring(*runtime.surfaces, ring_size.width, ring_size.height, config.ring_size);
  // Allocation and announce errors are passed on without a step prefix.
  if (!descriptors) return std::unexpected(std::move(descriptors.error()));
  if (auto sent = announce(runtime, std::move(*descriptors)); !sent) {
    return std::unexpected(std::move(sent.error()));
  }
  VLOG_INFO(rt, "Announced GPU surfaces to host (epoch {})", runtime.surfaces->epoch);

  // Moved in last because config is still read above; handle_resize later reads native_resolution
  // and ring_size from here.
  runtime.app_config = std::move(config);
  runtime.exit_requested = false;
  runtime.documents_dir.reset();
  return runtime;
}

namespace {

void handle_visibility(GuestRuntime& runtime, const VisibilityChanged& message) {
  // Rendering runs only when the window is visible and not minimized; the flag is always written,
  // but the log fires only on a change.
  const bool now = message.visible && !message.minimized;
  const bool before = runtime.rendering;
  runtime.rendering = now;
  if (now != before) {
    VLOG_INFO(log_target::kRuntime, "Visibility changed: {} (visible={}, minimized={})",
              now ? "visible" : "hidden", message.visible, message.minimized);
  }
}

// Reallocates the ring for a new window size when that is needed; true when the application
// should hear about the resize.
bool handle_resize(GuestRuntime& runtime, const ResizeRequest& message) {
  const char* rt = log_target::kRuntime;
  VLOG_INFO(rt, "Received resize request: {}x{} (physical: {}x{}, DSF: {})", message.width,
            message.height, message.physical_width, message.physical_height, message.scale);
  // A native_resolution ring keeps its size, and the application gets no Resized event.
  if (runtime.app_config.native_resolution) {
    VLOG_INFO(rt, "Skipping GPU surface reallocation (native_resolution app)");
    return false;
  }
  // Without a ring there is nothing to reallocate, but the application still hears of the resize.
  if (!runtime.surfaces) return true;

  GpuSurfaceRing& ring = *runtime.surfaces;
  // Only physical sizes are compared, so a new logical size or scale with the same physical size
  // produces no event.
  if (ring.allocated_width == message.physical_width &&
      ring.allocated_height == message.physical_height) {
    VLOG_INFO(rt, "Skipping GPU surface reallocation (size unchanged: {}x{})",
              message.physical_width, message.physical_height);
    return false;
  }

  auto descriptors = allocate_ring(ring, message.physical_width, message.physical_height,
                                   runtime.app_config.ring_size);
  if (!descriptors) {
    VLOG_ERROR(rt, "Failed to reallocate GPU surfaces: {}", descriptors.error().message);
    // Dropping the ring gives back every surface it still holds.
    runtime.surfaces.reset();
    // The resize is still reported; with the ring gone, every later present_frame fails.
    return true;
  }
  // An announce failure is only logged, and the resize is still reported.
  if (auto sent = announce(runtime, std::move(*descriptors)); !sent) {
    VLOG_ERROR(rt, "Failed to announce resized GPU surfaces: {}", sent.error().message);
  } else {
    VLOG_INFO(rt, "Announced resized GPU surfaces (epoch {})", ring.epoch);
  }
  return true;
}

// Echoes a and b from the check; every other field is a constant.
HealthReport health_report(const HealthCheck& check) {
  HealthReport report;
  report.a = check.a;
  report.b = check.b;
  report.value_3 = 0;
  report.value_4 = 0.0f;
  report.value_5 = 0;
  report.value_6 = 0;
  report.value_7 = 1;
  return report;
}

}  // namespace

vexa::Result<std::vector<AppEvent>> pump_host_messages(GuestRuntime& runtime) {
  const char* rt = log_target::kRuntime;
  std::vector<HostToGuest> batch;
  for (;;) {
    // try_recv gives an error, an empty optional when nothing waits, or a message; the loop ends
    // at the first empty one.
    auto received = runtime.from_host.try_recv();
    if (!received) return vexa::fail("IPC error: " + received.error().text());
    if (!*received) break;
    batch.push_back(std::move(**received));
  }
  if (batch.size() > 10) VLOG_DEBUG(rt, "Processed {} IPC messages this frame", batch.size());

  std::vector<AppEvent> events;
  // Messages are handled in arrival order, so a resize followed by input yields Resized, then
  // Input.
  for (auto& message : batch) {
    // Shutdown and Terminate produce no event; the application learns of them only through
    // exit_requested.
    if (std::holds_alternative<Shutdown>(message) || std::holds_alternative<Terminate>(message)) {
      VLOG_INFO(rt, "Received shutdown signal");
      runtime.exit_requested = true;
    } else if (auto* input = std::get_if<HidInput>(&message)) {
      events.emplace_back(Input{std::move(input->event)});
    } else if (auto* visibility = std::get_if<VisibilityChanged>(&message)) {
      handle_visibility(runtime, *visibility);
    } else if (auto* resize = std::get_if<ResizeRequest>(&message)) {
      if (handle_resize(runtime, *resize)) {
        events.emplace_back(Resized{resize->width, resize->height, resize->physical_width,
                                    resize->physical_height, resize->scale});
      }
    } else if (auto* check = std::get_if<HealthCheck>(&message)) {
      // A failed health reply returns at once: events gathered from this batch are not returned
      // and later messages in it are not handled.
      if (auto sent = send_to_host(runtime.to_host, health_report(*check)); !sent) {
        return std::unexpected(std::move(sent.error()));
      }
    } else {
      events.emplace_back(Host{std::move(message)});
    }
  }
  return events;
}

vexa::Result<void> present_frame(GuestRuntime& runtime) {
  // Paused rendering counts as success, and neither the slot nor frame_id moves.
  if (!runtime.rendering) return {};
  if (!runtime.surfaces) return vexa::fail("GPU surfaces not enabled");
  GpuSurfaceRing& ring = *runtime.surfaces;

  PresentFrame frame;
  frame.epoch = ring.epoch;
  frame.frame_id = ring.frame_id;
  frame.surface_index = static_cast<std::uint8_t>(ring.current_index);
  // On a send failure the ring is not advanced, so the same slot and frame id go out next time.
  if (auto sent = send_to_host(runtime.to_host, frame); !sent) return sent;

  // With three slots current_index runs 0, 1, 2, 0; the guard avoids a modulo by zero.
  if (!ring.slots.empty()) ring.current_index = (ring.current_index + 1) % ring.slots.size();
  ring.frame_id += 1;
  return {};
}

std::optional<std::string> config_string_value(const ConfigUpdate& update) {
  // The host may nest a value as deep as it likes (the decoder takes any JSON text). A string nests
  // nothing, so the depth-bounded parser refuses a deep value from its text, before building a tree
  // of every level only to find no string in it.
  auto value = vexa::json::parse_sorted(update.value_json);
  // Invalid text, nesting too deep for the parser and any non-string value all give nullopt.
  if (!value || !value->is_string()) return std::nullopt;
  return value->get<std::string>();
}

}  // namespace tavrin
