#pragma once
// The messages a guest and its host exchange, their compact binary encoding, and the two one-way
// channels that carry them.
//
// Every message is exactly one encoded value: fields written one after another, little-endian,
// no names, no padding. Enumerations are a u32 variant index followed by that variant's fields.
// Fields the guest never interprets are still decoded and kept (so that, for example,
// `InitializeAck` can hand the host's window list back unchanged); enumerations whose meaning is
// the host's own are plain index types (`Mode{2}`, `std::to_underlying(kind)`).
#include <array>
#include <cstddef>
#include <cstdint>
#include <expected>
#include <optional>
#include <span>
#include <string>
#include <utility>
#include <variant>
#include <vector>

#include "unix_channel.hpp"
#include "vexa/error.hpp"

namespace tavrin {

// ---------------------------------------------------------------------------------------------
// Shared records

// The 16-byte UUID the host gives a guest instance. On the wire: u64 length (always 16), then
// the bytes in their standard order.
struct GuestId {
  std::array<std::uint8_t, 16> bytes{};

  // "GuestId(" + lower-case hyphenated UUID + ")".
  [[nodiscard]] std::string log_form() const;
  bool operator==(const GuestId&) const = default;
};

struct SizeU32 {
  std::uint32_t width = 0;
  std::uint32_t height = 0;
  bool operator==(const SizeU32&) const = default;
};

struct PointF32 {
  float x = 0;
  float y = 0;
  bool operator==(const PointF32&) const = default;
};

// Host-defined enumerations: the guest only carries their indices.
enum class WindowKind : std::uint32_t {};     // 6 values
enum class Mode : std::uint32_t {};           // 4 values
enum class WindowMode : std::uint32_t {};     // 2 values (last field of `WindowConfig`)
enum class PointerButton : std::uint32_t {};  // 5 values; index 0 is the primary button
enum class SurfaceFormat : std::uint32_t {};  // 3 values; this guest's surfaces are index 1

inline constexpr PointerButton kPrimaryButton{0};
inline constexpr SurfaceFormat kSurfaceFormatBgra8{1};

enum class ColorScheme : std::uint32_t { System = 0, Light = 1, Dark = 2 };

// "System", "Light" or "Dark".
[[nodiscard]] const char* color_scheme_name(ColorScheme scheme);

// One window of the host: a record of 13 fields in wire order.
struct WindowConfig {
  std::string window_id;
  WindowKind kind{};
  std::string title;
  std::uint32_t width = 0;
  std::uint32_t height = 0;
  std::uint32_t physical_width = 0;
  std::uint32_t physical_height = 0;
  float scale = 1.0f;
  std::optional<SizeU32> min_size;
  std::optional<SizeU32> max_size;
  bool flag_1 = false;
  bool flag_2 = false;
  WindowMode window_mode{};
  bool operator==(const WindowConfig&) const = default;
};

struct HostCapabilities {
  bool flag_1 = false;
  bool flag_2 = false;
  SizeU32 size;
  std::vector<Mode> modes;
  std::optional<std::string> client_id;
  std::optional<std::string> language;
  std::optional<std::string> locale;
  ColorScheme color_scheme = ColorScheme::System;
  bool operator==(const HostCapabilities&) const = default;
};

// ---------------------------------------------------------------------------------------------
// Input events

struct Modifiers {
  bool shift = false;
  bool control = false;
  bool alt = false;
  bool meta = false;
  bool caps_lock = false;
  bool function = false;
  bool operator==(const Modifiers&) const = default;
};

// A key: indices 0..82 carry nothing; index 83 carries the host's code for a key outside the
// table (`other_code`, 0 for every other index).
struct KeyCode {
  static constexpr std::uint32_t kOther = 83;
  static constexpr std::uint32_t kVariantCount = 84;
  std::uint32_t index = 0;
  std::uint32_t other_code = 0;
  bool operator==(const KeyCode&) const = default;
};

// Two variants (index 0 and 1), each carrying an (x, y) pair.
struct ScrollDelta {
  std::uint32_t kind = 0;
  PointF32 delta;
  bool operator==(const ScrollDelta&) const = default;
};

struct PointerDown {
  std::uint32_t pointer_id = 0;
  PointF32 position;
  PointerButton button{};
  Modifiers modifiers;
  std::optional<float> pressure;
  std::uint64_t event_time = 0;
  bool operator==(const PointerDown&) const = default;
};
struct PointerUp {
  std::uint32_t pointer_id = 0;
  PointF32 position;
  PointerButton button{};
  Modifiers modifiers;
  std::uint64_t event_time = 0;
  bool operator==(const PointerUp&) const = default;
};
struct PointerMove {
  std::uint32_t pointer_id = 0;
  PointF32 position;
  Modifiers modifiers;
  std::optional<float> pressure;
  std::uint64_t event_time = 0;
  bool operator==(const PointerMove&) const = default;
};
struct PointerCancel {
  std::uint32_t pointer_id = 0;
  std::uint64_t event_time = 0;
  bool operator==(const PointerCancel&) const = default;
};
struct Scroll {
  PointF32 position;
  ScrollDelta delta;
  Modifiers modifiers;
  std::uint64_t event_time = 0;
  bool operator==(const Scroll&) const = default;
};
struct KeyDown {
  KeyCode key;
  std::uint32_t raw_code = 0;
  Modifiers modifiers;
  std::optional<std::string> text;
  bool repeat = false;
  std::uint64_t event_time = 0;
  bool operator==(const KeyDown&) const = default;
};
struct KeyUp {
  KeyCode key;
  std::uint32_t raw_code = 0;
  Modifiers modifiers;
  std::uint64_t event_time = 0;
  bool operator==(const KeyUp&) const = default;
};
struct PointerLeave {
  std::uint64_t event_time = 0;
  bool operator==(const PointerLeave&) const = default;
};
struct ImePreedit {
  std::string text;
  std::array<std::uint32_t, 2> range{};
  std::uint64_t event_time = 0;
  bool operator==(const ImePreedit&) const = default;
};
struct ImeCommit {
  std::string text;
  std::uint64_t event_time = 0;
  bool operator==(const ImeCommit&) const = default;
};
struct TextInput {
  std::string text;
  std::uint64_t event_time = 0;
  bool operator==(const TextInput&) const = default;
};

// Variant order is wire order.
using HidEvent = std::variant<PointerDown, PointerUp, PointerMove, PointerCancel, Scroll, KeyDown,
                              KeyUp, PointerLeave, ImePreedit, ImeCommit, TextInput>;

// ---------------------------------------------------------------------------------------------
// Host to guest

struct Initialize {
  GuestId guest_id;
  std::vector<WindowConfig> windows;
  float value = 0;
  Mode mode{};
  HostCapabilities capabilities;
  bool operator==(const Initialize&) const = default;
};
struct WindowInfo {
  std::string window_id;
  WindowKind kind{};
  std::string title;
  std::uint32_t width = 0;
  std::uint32_t height = 0;
  std::optional<PointF32> position;
  bool operator==(const WindowInfo&) const = default;
};
struct Shutdown {
  std::string reason;
  bool operator==(const Shutdown&) const = default;
};
struct HidInput {
  std::string window_id;
  HidEvent event;
  bool operator==(const HidInput&) const = default;
};
struct VisibilityChanged {
  std::string window_id;
  bool visible = false;
  bool minimized = false;
  bool focused = false;  // carried, never read
  bool operator==(const VisibilityChanged&) const = default;
};
struct ResizeRequest {
  std::string window_id;
  std::uint32_t width = 0;
  std::uint32_t height = 0;
  std::uint32_t physical_width = 0;
  std::uint32_t physical_height = 0;
  float scale = 1.0f;
  bool operator==(const ResizeRequest&) const = default;
};
struct HealthCheck {
  std::uint64_t a = 0;
  std::uint64_t b = 0;
  bool operator==(const HealthCheck&) const = default;
};
struct Terminate {
  std::string reason;
  std::uint32_t code = 0;
  bool operator==(const Terminate&) const = default;
};
// `value_json` is the value's JSON text. On the wire it is a string (u64 length, UTF-8 JSON
// text); the decoder accepts only text that parses as JSON.
struct ConfigUpdate {
  std::string key;
  std::string value_json;
  bool operator==(const ConfigUpdate&) const = default;
};
struct WindowToggle {
  std::string window_id;
  bool shown = false;
  bool operator==(const WindowToggle&) const = default;
};
struct RequestGpuSurfaces {
  std::uint32_t width = 0;
  std::uint32_t height = 0;
  std::uint32_t physical_width = 0;
  std::uint32_t physical_height = 0;
  std::uint32_t flags = 0;
  std::uint8_t count = 0;
  SurfaceFormat format{};
  bool operator==(const RequestGpuSurfaces&) const = default;
};
struct BinaryPayload {
  std::vector<std::uint8_t> bytes;
  bool operator==(const BinaryPayload&) const = default;
};
struct HostText {
  std::string text;
  bool operator==(const HostText&) const = default;
};

// Variant order is wire order (index 0..12).
using HostToGuest =
    std::variant<Initialize, WindowInfo, Shutdown, HidInput, VisibilityChanged, ResizeRequest,
                 HealthCheck, Terminate, ConfigUpdate, WindowToggle, RequestGpuSurfaces,
                 BinaryPayload, HostText>;

// ---------------------------------------------------------------------------------------------
// Guest to host

// Variant 0 carries the IOSurface-style global id by which the host maps the surface; variant 1
// is never produced by this guest.
struct IoSurface {
  std::uint32_t id = 0;
  bool operator==(const IoSurface&) const = default;
};
struct ExternalSurface {
  std::uint64_t value_1 = 0;
  std::uint32_t value_2 = 0;
  std::uint32_t value_3 = 0;
  std::uint32_t value_4 = 0;
  std::uint32_t value_5 = 0;
  bool operator==(const ExternalSurface&) const = default;
};
using SurfaceHandle = std::variant<IoSurface, ExternalSurface>;

struct SurfaceDescriptor {
  std::uint32_t index = 0;
  std::uint32_t width = 0;
  std::uint32_t height = 0;
  std::uint32_t stride = 0;
  SurfaceHandle handle;
  bool operator==(const SurfaceDescriptor&) const = default;
};

struct DamageRect {
  std::uint32_t x = 0;
  std::uint32_t y = 0;
  std::uint32_t width = 0;
  std::uint32_t height = 0;
  bool operator==(const DamageRect&) const = default;
};

struct InitializeAck {
  GuestId guest_id;
  bool ack_flag_1 = false;
  bool ack_flag_2 = false;
  SizeU32 ack_size;
  Mode ack_mode{};
  bool ack_flag_3 = false;
  std::uint64_t ack_number = 0;
  std::uint32_t ack_kind = 0;
  std::optional<SizeU32> native_resolution;
  std::optional<SizeU32> initial_window_size;
  std::uint8_t ring_size = 0;
  std::vector<WindowConfig> windows;
  bool operator==(const InitializeAck&) const = default;
};
struct RequestWindow {
  WindowKind kind{};
  std::string title;
  std::optional<SizeU32> size;
  std::optional<PointF32> position;
  std::optional<std::string> parent;
  bool operator==(const RequestWindow&) const = default;
};
struct GuestText {
  std::string text;
  bool operator==(const GuestText&) const = default;
};
struct HealthEntry {
  std::string key;
  std::array<std::uint64_t, 3> values{};
  bool operator==(const HealthEntry&) const = default;
};
struct HealthReport {
  std::uint64_t a = 0;  // repeats the check's first value
  std::uint64_t b = 0;  // repeats the check's second value
  std::uint64_t value_3 = 0;
  float value_4 = 0;
  std::uint64_t value_5 = 0;
  std::uint64_t value_6 = 0;
  std::uint64_t value_7 = 0;
  std::vector<HealthEntry> entries;  // a map on the wire, in this order
  bool operator==(const HealthReport&) const = default;
};
struct CursorImage {
  std::uint32_t width = 0;
  std::uint32_t height = 0;
  std::uint32_t hotspot_x = 0;
  std::uint32_t hotspot_y = 0;
  std::vector<std::uint8_t> pixels;
  bool operator==(const CursorImage&) const = default;
};
struct SetCursor {
  std::uint32_t shape = 0;  // 0..33
  std::optional<SizeU32> hotspot;
  std::optional<CursorImage> image;
  bool operator==(const SetCursor&) const = default;
};
// Seven variants: 0 a string; 1 and 2 two i32; 3..6 one bool. Only the fields of `index` count.
struct CustomValue {
  std::uint32_t index = 0;
  std::string text;
  std::int32_t first = 0;
  std::int32_t second = 0;
  bool flag = false;
  bool operator==(const CustomValue&) const = default;
};
struct CustomEvent {
  std::string name;
  CustomValue value;
  std::string data_json;  // written as a string, like `ConfigUpdate::value_json`
  bool operator==(const CustomEvent&) const = default;
};
struct LogRecord {
  std::uint32_t level = 0;  // 0..4
  std::string message;
  std::uint64_t time = 0;
  bool operator==(const LogRecord&) const = default;
};
struct WindowGeometry {
  float x = 0;
  float y = 0;
  float width = 0;
  float height = 0;
  std::uint64_t time = 0;
  bool operator==(const WindowGeometry&) const = default;
};
struct StatusUpdate {
  std::uint32_t status = 0;  // 0..6
  std::string text;
  std::uint8_t value = 0;
  bool operator==(const StatusUpdate&) const = default;
};
struct AnnounceGpuSurfaces {
  std::uint32_t epoch = 0;
  SurfaceFormat format{};
  std::uint8_t count = 0;  // number of entries in `surfaces`
  std::vector<SurfaceDescriptor> surfaces;
  bool operator==(const AnnounceGpuSurfaces&) const = default;
};
struct PresentFrame {
  std::uint32_t epoch = 0;
  std::uint64_t frame_id = 0;
  std::uint8_t surface_index = 0;
  std::vector<DamageRect> damage;
  std::optional<std::uint32_t> extra;
  bool operator==(const PresentFrame&) const = default;
};

// Variant order is wire order (index 0..10).
using GuestToHost =
    std::variant<InitializeAck, RequestWindow, GuestText, HealthReport, SetCursor, CustomEvent,
                 LogRecord, WindowGeometry, StatusUpdate, AnnounceGpuSurfaces, PresentFrame>;

// ---------------------------------------------------------------------------------------------
// Codec

// Decodes one host message from a payload; bytes after the value are ignored. On failure the
// text says what was wrong, for example
// "invalid value: integer `13`, expected variant index 0 <= i < 13".
[[nodiscard]] std::expected<HostToGuest, std::string> decode_host_to_guest(
    std::span<const std::uint8_t> payload);

// Appends the message's bytes to `out`. Cannot fail.
void encode_guest_to_host(const GuestToHost& message, std::vector<std::uint8_t>& out);

// The end-of-input text of the decoder.
inline constexpr const char* kEndOfInputText = "unexpected end of input";

// ---------------------------------------------------------------------------------------------
// Channels

// The sending end of a one-way channel. Owns its socket; move-only.
class Sender {
 public:
  Sender() = default;
  explicit Sender(OwnedFd fd) : fd_(std::move(fd)) {}

  [[nodiscard]] bool valid() const { return fd_.valid(); }
  [[nodiscard]] int fd() const { return fd_.get(); }
  // Gives up ownership of the socket, for carrying this end inside a message.
  [[nodiscard]] OwnedFd release() { return std::move(fd_); }

  // Sends one payload, with `ends` carried in this order.
  std::expected<void, ChannelError> send_payload(std::span<const std::uint8_t> payload,
                                                 std::span<const int> ends = {});

  // The size at or above which payloads travel out of line; lowered when the system refuses a
  // datagram as too large.
  [[nodiscard]] std::size_t inline_limit() const { return inline_limit_; }
  void set_inline_limit(std::size_t limit) { inline_limit_ = limit; }

 private:
  OwnedFd fd_;
  std::size_t inline_limit_ = kDefaultInlineLimit;
};

// The receiving end of a one-way channel carrying host messages. Owns its socket; move-only.
class Receiver {
 public:
  Receiver() = default;
  explicit Receiver(OwnedFd fd) : fd_(std::move(fd)) {}

  [[nodiscard]] bool valid() const { return fd_.valid(); }
  [[nodiscard]] int fd() const { return fd_.get(); }
  [[nodiscard]] OwnedFd release() { return std::move(fd_); }

  // Waits without a time limit for the next message.
  std::expected<HostToGuest, ChannelError> recv();
  // Returns at once: the next message, or nullopt when nothing is waiting.
  std::expected<std::optional<HostToGuest>, ChannelError> try_recv();

 private:
  OwnedFd fd_;
};

// A new channel: (sender end, receiver end). The error text is the system's description.
[[nodiscard]] vexa::Result<std::pair<Sender, Receiver>> create_channel();

// Encodes and sends one message; the error is the channel layer's.
std::expected<void, ChannelError> send_guest_message(Sender& to_host, const GuestToHost& message);

// Sends a copy of `message` to the host. Failure: "Failed to send IPC message: " + the channel
// layer's text.
[[nodiscard]] vexa::Result<void> send_to_host(Sender& to_host, const GuestToHost& message);

}  // namespace tavrin
