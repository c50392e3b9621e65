#pragma once
// The test host's own encoder and decoder of the host channel messages, written from
// docs/host-channel.md and sharing no code with the guest framework, so that a mistake in one
// codec cannot hide behind the same mistake in the other.
#include <array>
#include <cstdint>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

namespace guest_host {

using Bytes = std::vector<std::uint8_t>;

// "0a 0b0c" -> {0x0a, 0x0b, 0x0c}; blanks and line breaks are ignored.
Bytes from_hex(std::string_view hex);
// Bytes as lower-case hex pairs separated by blanks.
std::string to_hex(const Bytes& bytes);

// Appends values in the wire encoding.
class WireWriter {
 public:
  WireWriter& u8(std::uint8_t v);
  WireWriter& u32(std::uint32_t v);
  WireWriter& i32(std::int32_t v) { return u32(static_cast<std::uint32_t>(v)); }
  WireWriter& u64(std::uint64_t v);
  WireWriter& f32(float v);
  WireWriter& boolean(bool v) { return u8(v ? 1 : 0); }
  WireWriter& string(std::string_view s);
  WireWriter& bytes(const Bytes& b);  // byte list: count, then the bytes
  WireWriter& raw(const Bytes& b);    // appended as they are
  WireWriter& none() { return u8(0); }
  WireWriter& some() { return u8(1); }

  [[nodiscard]] const Bytes& data() const { return data_; }
  [[nodiscard]] Bytes take() { return std::move(data_); }

 private:
  Bytes data_;
};

// Reads values in the wire encoding; throws `WireError` when the bytes run out.
struct WireError : std::runtime_error {
  using std::runtime_error::runtime_error;
};

class WireReader {
 public:
  explicit WireReader(const Bytes& bytes) : bytes_(bytes) {}
  std::uint8_t u8();
  std::uint32_t u32();
  std::uint64_t u64();
  float f32();
  bool boolean();
  std::string string();
  Bytes bytes();
  bool option();
  [[nodiscard]] std::size_t position() const { return pos_; }
  [[nodiscard]] std::size_t remaining() const { return bytes_.size() - pos_; }

 private:
  const Bytes& bytes_;
  std::size_t pos_ = 0;
};

// ---------------------------------------------------------------------------------------------
// Host to guest

struct WindowSpec {
  std::string window_id = "main";
  std::uint32_t kind = 0;
  std::string title = "Guest";
  std::uint32_t width = 960;
  std::uint32_t height = 540;
  std::uint32_t physical_width = 960;
  std::uint32_t physical_height = 540;
  float scale = 1.0f;
  std::optional<std::array<std::uint32_t, 2>> min_size;
  std::optional<std::array<std::uint32_t, 2>> max_size;
  bool flag_1 = true;
  bool flag_2 = false;
  std::uint32_t window_mode = 0;
};

struct InitializeSpec {
  std::array<std::uint8_t, 16> guest_id{0x12, 0x34, 0x56, 0x78, 0x9a, 0xbc, 0xde, 0xf0,
                                        0x01, 0x23, 0x45, 0x67, 0x89, 0xab, 0xcd, 0xef};
  std::vector<WindowSpec> windows{WindowSpec{}};
  float value = 1.0f;
  std::uint32_t mode = 0;
  bool cap_flag_1 = false;
  bool cap_flag_2 = false;
  std::array<std::uint32_t, 2> cap_size{1920, 1080};
  std::vector<std::uint32_t> modes{0};
  std::optional<std::string> client_id;
  std::optional<std::string> language;
  std::optional<std::string> locale;
  std::uint32_t color_scheme = 0;
};

// The encoded bytes of one WindowConfig record.
Bytes encode_window(const WindowSpec& window);

// Encoded host messages.
namespace host_msg {
Bytes initialize(const InitializeSpec& spec);
Bytes window_info(std::string_view window_id, std::uint32_t kind, std::string_view title,
                  std::uint32_t width, std::uint32_t height);
Bytes shutdown(std::string_view reason = "bye");
Bytes terminate(std::string_view reason, std::uint32_t code);
Bytes hid_input(std::string_view window_id, const Bytes& event);
Bytes visibility(std::string_view window_id, bool visible, bool minimized, bool focused = true);
Bytes resize(std::string_view window_id, std::uint32_t width, std::uint32_t height,
             std::uint32_t physical_width, std::uint32_t physical_height, float scale);
Bytes health_check(std::uint64_t a, std::uint64_t b);
Bytes config_update(std::string_view key, std::string_view json_text);
Bytes window_toggle(std::string_view window_id, bool shown);
Bytes request_gpu_surfaces(std::uint32_t width, std::uint32_t height, std::uint32_t count);
Bytes binary_payload(const Bytes& payload);
Bytes host_text(std::string_view text);
}  // namespace host_msg

// Encoded input events (the event part of `hid_input`).
namespace hid {
Bytes pointer_down(std::uint32_t id, float x, float y, std::uint32_t button, std::uint64_t time);
Bytes pointer_up(std::uint32_t id, float x, float y, std::uint32_t button, std::uint64_t time);
Bytes pointer_move(std::uint32_t id, float x, float y, std::uint64_t time);
Bytes key_down(std::uint32_t key_index, bool repeat, std::uint64_t time);
}  // namespace hid

// ---------------------------------------------------------------------------------------------
// Guest to host

struct SurfaceInfo {
  std::uint32_t index = 0;
  std::uint32_t width = 0;
  std::uint32_t height = 0;
  std::uint32_t stride = 0;
  std::uint32_t handle_kind = 0;
  std::uint32_t id = 0;  // for handle kind 0
};

struct Ack {
  std::array<std::uint8_t, 16> guest_id{};
  bool flag_1 = false;
  bool flag_2 = false;
  std::array<std::uint32_t, 2> size{};
  std::uint32_t mode = 0;
  bool flag_3 = false;
  std::uint64_t number = 0;
  std::uint32_t kind = 0;
  std::optional<std::array<std::uint32_t, 2>> native_resolution;
  std::optional<std::array<std::uint32_t, 2>> initial_window_size;
  std::uint8_t ring_size = 0;
  Bytes windows;  // the list's bytes, count included
};

struct Health {
  std::uint64_t a = 0;
  std::uint64_t b = 0;
  std::uint64_t v3 = 0;
  float v4 = 0;
  std::uint64_t v5 = 0;
  std::uint64_t v6 = 0;
  std::uint64_t v7 = 0;
  std::uint64_t entries = 0;
};

struct Announce {
  std::uint32_t epoch = 0;
  std::uint32_t format = 0;
  std::uint8_t count = 0;
  std::vector<SurfaceInfo> surfaces;
};

struct Present {
  std::uint32_t epoch = 0;
  std::uint64_t frame_id = 0;
  std::uint8_t surface_index = 0;
  std::uint64_t damage_count = 0;
  std::optional<std::uint32_t> extra;
};

struct Text {
  std::string text;
};

// One guest message: its variant index, its payload, and the parsed fields of the messages
// the tests look at (monostate for the others).
struct GuestMessage {
  std::uint32_t index = 0;
  Bytes payload;
  std::variant<std::monostate, Ack, Health, Announce, Present, Text> parsed;
};

inline constexpr std::uint32_t kInitializeAck = 0;
inline constexpr std::uint32_t kGuestText = 2;
inline constexpr std::uint32_t kHealthReport = 3;
inline constexpr std::uint32_t kAnnounceGpuSurfaces = 9;
inline constexpr std::uint32_t kPresentFrame = 10;

// Decodes a guest payload; throws `WireError` on malformed bytes.
GuestMessage decode_guest_message(Bytes payload);

}  // namespace guest_host
