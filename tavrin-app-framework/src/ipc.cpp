/*
 * Implements the binary codec for host and guest messages and the channel calls built on it. A
 * `Reader` walks a borrowed byte span with a cursor and throws `DecodeFailure` on the first bad or
 * missing byte; the `read_*` functions pull each message's fields in wire order, and
 * `decode_host_to_guest` catches the throw and returns its text. For sending, a `Writer` appends
 * little-endian fields to a caller's vector, and `encode_guest_to_host` writes the u32 variant
 * index before visiting the message with `GuestToHostWriter`. `send_guest_message` hands the
 * encoded bytes to a `Sender`, while `Receiver::recv` and `try_recv` fetch one raw frame and run
 * it through the same decoder.
 */
#include "ipc.hpp"

#include <fmt/format.h>

#include <algorithm>
#include <bit>
#include <cstring>
#include <nlohmann/json.hpp>

#include "log.hpp"
#include "vexa/utf8.hpp"

namespace tavrin {

// Each byte is written high nibble first, so 0xAB becomes "ab". A hyphen goes before bytes 4, 6, 8
// and 10, which gives the 8-4-4-4-12 grouping of a UUID.
std::string GuestId::log_form() const {
  std::string out = "GuestId(";
  static constexpr char kHex[] = "0123456789abcdef";
  for (std::size_t i = 0; i < bytes.size(); ++i) {
    if (i == 4 || i == 6 || i == 8 || i == 10) out += '-';
    out += kHex[bytes[i] >> 4];
    out += kHex[bytes[i] & 0x0F];
  }
  out += ')';
  return out;
}

// Each of the three named values has its own case, so the switch returns before falling through.
const char* color_scheme_name(ColorScheme scheme) {
  switch (scheme) {
    case ColorScheme::System:
      return "System";
    case ColorScheme::Light:
      return "Light";
    case ColorScheme::Dark:
      return "Dark";
  }
  // Reached only for a value outside 0..2 cast into the enum; such a value is named "System".
  return "System";
}

namespace {

// ---------------------------------------------------------------------------------------------
// Decoding. A failure throws `DecodeFailure`, which `decode_host_to_guest` turns into its text;
// nothing read before the failure survives.

struct DecodeFailure {
  std::string text;
};

// Throwing instead of returning lets every reader chain field reads without checking each one. The
// exception unwinds straight to `decode_host_to_guest`, which drops the partly built message.
[[noreturn]] void fail_decode(std::string text) { throw DecodeFailure{std::move(text)}; }

// Most bytes reserved in advance for the elements of one decoded list.
constexpr std::size_t kListReserveBytes = 1'048'576;

// Borrows the span, so the payload must outlive the reader. `pos_` never passes `bytes_.size()`,
// because every read goes through `take`, which checks first.
class Reader {
 public:
  explicit Reader(std::span<const std::uint8_t> bytes) : bytes_(bytes) {}

  [[nodiscard]] std::size_t remaining() const { return bytes_.size() - pos_; }

  // The bounds check comes before `subspan` so the cursor cannot move past the end. A request for
  // zero bytes returns an empty span and leaves the cursor where it is.
  std::span<const std::uint8_t> take(std::size_t n) {
    if (n > remaining()) fail_decode(kEndOfInputText);
    auto out = bytes_.subspan(pos_, n);
    pos_ += n;
    return out;
  }

  template <class T>
  T little_endian() {
    auto raw = take(sizeof(T));
    T value = 0;
    // Byte i is shifted left by 8*i, so the bytes 01 02 00 00 give 0x0201 = 513. `T{raw[i]}`
    // widens the byte to T before the shift, so the 56-bit shift of a u64 does not overflow an
    // int.
    for (std::size_t i = 0; i < sizeof(T); ++i) value |= static_cast<T>(T{raw[i]} << (8 * i));
    return value;
  }

  std::uint8_t u8() { return take(1)[0]; }
  std::uint32_t u32() { return little_endian<std::uint32_t>(); }
  std::uint64_t u64() { return little_endian<std::uint64_t>(); }
  // Reinterprets the four decoded bytes as the float's bit pattern; no numeric conversion takes
  // place.
  float f32() { return std::bit_cast<float>(u32()); }

  // Only the bytes 0 and 1 are accepted; any byte above 1 fails with the boolean text.
  bool boolean() {
    const std::uint8_t b = u8();
    if (b > 1) fail_decode(fmt::format("invalid value: integer `{}`, expected a boolean", b));
    return b == 1;
  }

  // Tag 0 means absent and tag 1 means present; any other byte fails.
  bool option_tag() {
    const std::uint8_t b = u8();
    if (b > 1) fail_decode(fmt::format("invalid value: integer `{}`, expected an option tag", b));
    return b == 1;
  }

  // A u64 count, checked against what remains: every element takes at least one byte, so a count
  // beyond the remaining bytes can only end at the end of input.
  std::size_t count() {
    const std::uint64_t n = u64();
    // The check runs on the 64-bit value before the cast, so a count too large for `size_t` is
    // rejected instead of being truncated.
    if (n > remaining()) fail_decode(kEndOfInputText);
    return static_cast<std::size_t>(n);
  }

  // Reads a u64 length, then that many bytes, and keeps them only if they are valid UTF-8. A
  // length of 0 gives an empty string.
  std::string string() {
    const std::size_t n = count();
    auto raw = take(n);
    std::string text(reinterpret_cast<const char*>(raw.data()), raw.size());
    if (!vexa::is_valid_utf8(text)) fail_decode("invalid value: string is not valid UTF-8");
    return text;
  }

  std::vector<std::uint8_t> byte_list() {
    const std::size_t n = count();
    auto raw = take(n);
    return {raw.begin(), raw.end()};
  }

  // The index must be below `variant_count`. For example, with 13 variants the index 13 fails with
  // "expected variant index 0 <= i < 13".
  std::uint32_t variant_index(std::uint32_t variant_count) {
    const std::uint32_t index = u32();
    if (index >= variant_count) {
      fail_decode(fmt::format("invalid value: integer `{}`, expected variant index 0 <= i < {}",
                              index, variant_count));
    }
    return index;
  }

  template <class E>
  E enumeration(std::uint32_t variant_count) {
    // The cast happens only after the range check, so every decoded E lies below `variant_count`.
    return static_cast<E>(variant_index(variant_count));
  }

  template <class T, class F>
  std::optional<T> optional(F&& read) {
    // The tag is read first; `read` runs only when the tag is 1, so an absent value uses no
    // further bytes.
    if (!option_tag()) return std::nullopt;
    return read();
  }

  template <class T, class F>
  std::vector<T> list(F&& read) {
    const std::size_t n = count();
    std::vector<T> out;
    // `count` only proves one byte per element, but each element may be much larger than one byte.
    // The reservation is therefore capped at 1 MiB of elements (262,144 for a 4-byte `Mode`), and
    // any later elements grow the vector as they are read.
    out.reserve(std::min(n, kListReserveBytes / sizeof(T)));
    for (std::size_t i = 0; i < n; ++i) out.push_back(read());
    return out;
  }

 private:
  std::span<const std::uint8_t> bytes_;
  std::size_t pos_ = 0;
};

// Width comes before height, the same order `Writer::size` uses.
SizeU32 read_size(Reader& r) {
  SizeU32 s;
  s.width = r.u32();
  s.height = r.u32();
  return s;
}

PointF32 read_point(Reader& r) {
  PointF32 p;
  p.x = r.f32();
  p.y = r.f32();
  return p;
}

// The length is checked against the remaining bytes before it is compared with 16. A huge length
// therefore reports end of input, while a length of 15 with enough bytes reports "found 15".
GuestId read_guest_id(Reader& r) {
  const std::uint64_t length = r.u64();
  if (length > r.remaining()) fail_decode(kEndOfInputText);
  if (length != 16) {
    fail_decode(
        fmt::format("UUID parsing failed: invalid length: expected 16 bytes, found {}", length));
  }
  GuestId id;
  auto raw = r.take(16);
  std::copy(raw.begin(), raw.end(), id.bytes.begin());
  return id;
}

// Reads the 13 fields in the order `write_window_config` writes them. The two must stay in step,
// because `InitializeAck` sends the decoded list back through the writer.
WindowConfig read_window_config(Reader& r) {
  WindowConfig w;
  w.window_id = r.string();
  w.kind = r.enumeration<WindowKind>(6);
  w.title = r.string();
  w.width = r.u32();
  w.height = r.u32();
  w.physical_width = r.u32();
  w.physical_height = r.u32();
  w.scale = r.f32();
  w.min_size = r.optional<SizeU32>([&] { return read_size(r); });
  w.max_size = r.optional<SizeU32>([&] { return read_size(r); });
  w.flag_1 = r.boolean();
  w.flag_2 = r.boolean();
  w.window_mode = r.enumeration<WindowMode>(2);
  return w;
}

// The `Mode` list uses 4 variants and the color scheme uses 3; each of the three optional strings
// has its own tag.
HostCapabilities read_capabilities(Reader& r) {
  HostCapabilities c;
  c.flag_1 = r.boolean();
  c.flag_2 = r.boolean();
  c.size = read_size(r);
  c.modes = r.list<Mode>([&] { return r.enumeration<Mode>(4); });
  c.client_id = r.optional<std::string>([&] { return r.string(); });
  c.language = r.optional<std::string>([&] { return r.string(); });
  c.locale = r.optional<std::string>([&] { return r.string(); });
  c.color_scheme = r.enumeration<ColorScheme>(3);
  return c;
}

Modifiers read_modifiers(Reader& r) {
  Modifiers m;
  m.shift = r.boolean();
  m.control = r.boolean();
  m.alt = r.boolean();
  m.meta = r.boolean();
  m.caps_lock = r.boolean();
  m.function = r.boolean();
  return m;
}

KeyCode read_key(Reader& r) {
  KeyCode k;
  k.index = r.variant_index(KeyCode::kVariantCount);
  // The extra u32 follows only index 83; every other index leaves `other_code` at 0.
  if (k.index == KeyCode::kOther) k.other_code = r.u32();
  return k;
}

std::optional<float> read_pressure(Reader& r) {
  return r.optional<float>([&] { return r.f32(); });
}

HidEvent read_hid_event(Reader& r) {
  // The index is already checked to be below 11, so `default` only ever sees index 10,
  // `TextInput`. `PointerUp` has no pressure field, unlike down and move.
  switch (r.variant_index(11)) {
    case 0: {
      PointerDown e;
      e.pointer_id = r.u32();
      e.position = read_point(r);
      e.button = r.enumeration<PointerButton>(5);
      e.modifiers = read_modifiers(r);
      e.pressure = read_pressure(r);
      e.event_time = r.u64();
      return e;
    }
    case 1: {
      PointerUp e;
      e.pointer_id = r.u32();
      e.position = read_point(r);
      e.button = r.enumeration<PointerButton>(5);
      e.modifiers = read_modifiers(r);
      e.event_time = r.u64();
      return e;
    }
    case 2: {
      PointerMove e;
      e.pointer_id = r.u32();
      e.position = read_point(r);
      e.modifiers = read_modifiers(r);
      e.pressure = read_pressure(r);
      e.event_time = r.u64();
      return e;
    }
    case 3: {
      PointerCancel e;
      e.pointer_id = r.u32();
      e.event_time = r.u64();
      return e;
    }
    case 4: {
      Scroll e;
      e.position = read_point(r);
      // Both delta kinds are followed by the same (x, y) pair; the kind is only checked to be 0 or
      // 1.
      e.delta.kind = r.variant_index(2);
      e.delta.delta = read_point(r);
      e.modifiers = read_modifiers(r);
      e.event_time = r.u64();
      return e;
    }
    case 5: {
      KeyDown e;
      e.key = read_key(r);
      e.raw_code = r.u32();
      e.modifiers = read_modifiers(r);
      e.text = r.optional<std::string>([&] { return r.string(); });
      e.repeat = r.boolean();
      e.event_time = r.u64();
      return e;
    }
    case 6: {
      KeyUp e;
      e.key = read_key(r);
      e.raw_code = r.u32();
      e.modifiers = read_modifiers(r);
      e.event_time = r.u64();
      return e;
    }
    case 7:
      // The pointer-leave event carries nothing but its time.
      return PointerLeave{r.u64()};
    case 8: {
      ImePreedit e;
      e.text = r.string();
      e.range[0] = r.u32();
      e.range[1] = r.u32();
      e.event_time = r.u64();
      return e;
    }
    case 9: {
      ImeCommit e;
      e.text = r.string();
      e.event_time = r.u64();
      return e;
    }
    default: {
      TextInput e;
      e.text = r.string();
      e.event_time = r.u64();
      return e;
    }
  }
}

// The wire form of a JSON value: its text, as a string. Only text that parses is accepted.
std::string read_json_text(Reader& r) {
  // The text is checked as UTF-8 by `string` and then checked for JSON syntax without building a
  // value. It is kept exactly as received.
  std::string text = r.string();
  if (!nlohmann::json::accept(text)) fail_decode("invalid value: expected JSON text");
  return text;
}

HostToGuest read_host_to_guest(Reader& r) {
  // The 13 cases follow the `HostToGuest` variant order. Index 12 falls to `default` as
  // `HostText`, and bytes left after the value are never looked at.
  switch (r.variant_index(13)) {
    case 0: {
      Initialize m;
      m.guest_id = read_guest_id(r);
      m.windows = r.list<WindowConfig>([&] { return read_window_config(r); });
      m.value = r.f32();
      m.mode = r.enumeration<Mode>(4);
      m.capabilities = read_capabilities(r);
      return m;
    }
    case 1: {
      WindowInfo m;
      m.window_id = r.string();
      m.kind = r.enumeration<WindowKind>(6);
      m.title = r.string();
      m.width = r.u32();
      m.height = r.u32();
      m.position = r.optional<PointF32>([&] { return read_point(r); });
      return m;
    }
    case 2:
      return Shutdown{r.string()};
    case 3: {
      HidInput m;
      m.window_id = r.string();
      m.event = read_hid_event(r);
      return m;
    }
    case 4: {
      VisibilityChanged m;
      m.window_id = r.string();
      m.visible = r.boolean();
      m.minimized = r.boolean();
      m.focused = r.boolean();
      return m;
    }
    case 5: {
      ResizeRequest m;
      m.window_id = r.string();
      m.width = r.u32();
      m.height = r.u32();
      m.physical_width = r.u32();
      m.physical_height = r.u32();
      m.scale = r.f32();
      return m;
    }
    case 6: {
      HealthCheck m;
      m.a = r.u64();
      m.b = r.u64();
      return m;
    }
    case 7: {
      Terminate m;
      m.reason = r.string();
      m.code = r.u32();
      return m;
    }
    case 8: {
      ConfigUpdate m;
      m.key = r.string();
      m.value_json = read_json_text(r);
      return m;
    }
    case 9: {
      WindowToggle m;
      m.window_id = r.string();
      m.shown = r.boolean();
      return m;
    }
    case 10: {
      RequestGpuSurfaces m;
      m.width = r.u32();
      m.height = r.u32();
      m.physical_width = r.u32();
      m.physical_height = r.u32();
      m.flags = r.u32();
      m.count = r.u8();
      m.format = r.enumeration<SurfaceFormat>(3);
      return m;
    }
    case 11:
      // The bytes are copied out as a u64-prefixed list, with no UTF-8 check.
      return BinaryPayload{r.byte_list()};
    default:
      return HostText{r.string()};
  }
}

// ---------------------------------------------------------------------------------------------
// Encoding

class Writer {
 public:
  // Writes onto a borrowed vector and never clears it, so any earlier contents stay in front of
  // the new bytes.
  explicit Writer(std::vector<std::uint8_t>& out) : out_(out) {}

  template <class T>
  void little_endian(T value) {
    // Low byte first, so 513 becomes the bytes 01 02 00 00, which is what `Reader::little_endian`
    // expects.
    for (std::size_t i = 0; i < sizeof(T); ++i) out_.push_back(static_cast<std::uint8_t>(value >> (8 * i)));
  }
  void u8(std::uint8_t v) { out_.push_back(v); }
  void u32(std::uint32_t v) { little_endian(v); }
  void u64(std::uint64_t v) { little_endian(v); }
  void f32(float v) { u32(std::bit_cast<std::uint32_t>(v)); }
  void boolean(bool v) { u8(v ? 1 : 0); }
  // A u64 length prefix, the form `Reader::count` reads back.
  void count(std::size_t n) { u64(static_cast<std::uint64_t>(n)); }
  void string(std::string_view s) {
    count(s.size());
    out_.insert(out_.end(), s.begin(), s.end());
  }
  void bytes(const std::vector<std::uint8_t>& b) {
    count(b.size());
    out_.insert(out_.end(), b.begin(), b.end());
  }
  template <class E>
  void enumeration(E e) {
    // An enum goes out as its underlying value, taken as a u32 variant index.
    u32(static_cast<std::uint32_t>(e));
  }
  template <class T, class F>
  void optional(const std::optional<T>& value, F&& write) {
    // The presence tag is always written; the value follows only when there is one.
    boolean(value.has_value());
    if (value) write(*value);
  }
  void size(const SizeU32& s) {
    u32(s.width);
    u32(s.height);
  }
  void point(const PointF32& p) {
    f32(p.x);
    f32(p.y);
  }

 private:
  std::vector<std::uint8_t>& out_;
};

void write_guest_id(Writer& w, const GuestId& id) {
  // Mirrors `read_guest_id`: the length prefix is always 16 because `bytes` is a fixed array.
  w.count(id.bytes.size());
  for (auto b : id.bytes) w.u8(b);
}

void write_window_config(Writer& w, const WindowConfig& c) {
  w.string(c.window_id);
  w.enumeration(c.kind);
  w.string(c.title);
  w.u32(c.width);
  w.u32(c.height);
  w.u32(c.physical_width);
  w.u32(c.physical_height);
  w.f32(c.scale);
  w.optional(c.min_size, [&](const SizeU32& s) { w.size(s); });
  w.optional(c.max_size, [&](const SizeU32& s) { w.size(s); });
  w.boolean(c.flag_1);
  w.boolean(c.flag_2);
  w.enumeration(c.window_mode);
}

// Has one overload per message type, and each overload writes only that message's fields. The
// variant index comes first and is written by `encode_guest_to_host`.
struct GuestToHostWriter {
  Writer& w;

  void operator()(const InitializeAck& m) const {
    write_guest_id(w, m.guest_id);
    w.boolean(m.ack_flag_1);
    w.boolean(m.ack_flag_2);
    w.size(m.ack_size);
    w.enumeration(m.ack_mode);
    w.boolean(m.ack_flag_3);
    w.u64(m.ack_number);
    w.u32(m.ack_kind);
    w.optional(m.native_resolution, [&](const SizeU32& s) { w.size(s); });
    w.optional(m.initial_window_size, [&](const SizeU32& s) { w.size(s); });
    w.u8(m.ring_size);
    // The window list is a u64 count followed by each config in the same form as the host's
    // `Initialize`.
    w.count(m.windows.size());
    for (const auto& c : m.windows) write_window_config(w, c);
  }
  void operator()(const RequestWindow& m) const {
    w.enumeration(m.kind);
    w.string(m.title);
    w.optional(m.size, [&](const SizeU32& s) { w.size(s); });
    w.optional(m.position, [&](const PointF32& p) { w.point(p); });
    w.optional(m.parent, [&](const std::string& s) { w.string(s); });
  }
  void operator()(const GuestText& m) const { w.string(m.text); }
  void operator()(const HealthReport& m) const {
    w.u64(m.a);
    w.u64(m.b);
    w.u64(m.value_3);
    w.f32(m.value_4);
    w.u64(m.value_5);
    w.u64(m.value_6);
    w.u64(m.value_7);
    w.count(m.entries.size());
    for (const auto& e : m.entries) {
      w.string(e.key);
      // Exactly three u64 values follow each key, with no length prefix, because `values` is a
      // fixed array.
      for (auto v : e.values) w.u64(v);
    }
  }
  void operator()(const SetCursor& m) const {
    w.u32(m.shape);
    w.optional(m.hotspot, [&](const SizeU32& s) { w.size(s); });
    w.optional(m.image, [&](const CursorImage& i) {
      w.u32(i.width);
      w.u32(i.height);
      w.u32(i.hotspot_x);
      w.u32(i.hotspot_y);
      w.bytes(i.pixels);
    });
  }
  void operator()(const CustomEvent& m) const {
    w.string(m.name);
    // The value's index is written as it is, followed only by the fields that index uses. Every
    // index from 3 up writes the bool.
    w.u32(m.value.index);
    switch (m.value.index) {
      case 0:
        w.string(m.value.text);
        break;
      case 1:
      case 2:
        // The cast keeps the two's-complement bits, so -1 goes out as 0xFFFFFFFF.
        w.u32(static_cast<std::uint32_t>(m.value.first));
        w.u32(static_cast<std::uint32_t>(m.value.second));
        break;
      default:
        w.boolean(m.value.flag);
        break;
    }
    w.string(m.data_json);
  }
  void operator()(const LogRecord& m) const {
    w.u32(m.level);
    w.string(m.message);
    w.u64(m.time);
  }
  void operator()(const WindowGeometry& m) const {
    w.f32(m.x);
    w.f32(m.y);
    w.f32(m.width);
    w.f32(m.height);
    w.u64(m.time);
  }
  void operator()(const StatusUpdate& m) const {
    w.u32(m.status);
    w.string(m.text);
    w.u8(m.value);
  }
  void operator()(const AnnounceGpuSurfaces& m) const {
    w.u32(m.epoch);
    w.enumeration(m.format);
    // The u8 comes from the `count` field, and the u64 length that follows comes from the vector
    // itself.
    w.u8(m.count);
    w.count(m.surfaces.size());
    for (const auto& d : m.surfaces) {
      w.u32(d.index);
      w.u32(d.width);
      w.u32(d.height);
      w.u32(d.stride);
      // Handle index 0, `IoSurface`, writes one u32 id. Index 1, `ExternalSurface`, writes a u64
      // followed by four u32.
      w.u32(static_cast<std::uint32_t>(d.handle.index()));
      if (const auto* io = std::get_if<IoSurface>(&d.handle)) {
        w.u32(io->id);
      } else {
        const auto& ext = std::get<ExternalSurface>(d.handle);
        w.u64(ext.value_1);
        w.u32(ext.value_2);
        w.u32(ext.value_3);
        w.u32(ext.value_4);
        w.u32(ext.value_5);
      }
    }
  }
  void operator()(const PresentFrame& m) const {
    w.u32(m.epoch);
    w.u64(m.frame_id);
    w.u8(m.surface_index);
    w.count(m.damage.size());
    for (const auto& d : m.damage) {
      w.u32(d.x);
      w.u32(d.y);
      w.u32(d.width);
      w.u32(d.height);
    }
    // A present `extra` writes tag 1 and the u32; an absent one writes only tag 0.
    w.optional(m.extra, [&](std::uint32_t v) { w.u32(v); });
  }
};

}  // namespace

// Catches `bad_alloc` as well as `DecodeFailure`, so a failed allocation while building strings or
// lists also becomes an error text instead of an exception.
std::expected<HostToGuest, std::string> decode_host_to_guest(std::span<const std::uint8_t> payload) {
  Reader reader(payload);
  try {
    return read_host_to_guest(reader);
  } catch (DecodeFailure& failure) {
    return std::unexpected(std::move(failure.text));
  } catch (const std::bad_alloc&) {
    return std::unexpected(std::string("out of memory while decoding"));
  }
}

void encode_guest_to_host(const GuestToHost& message, std::vector<std::uint8_t>& out) {
  Writer w(out);
  // `std::variant` index order is the wire order, so the variant index serves directly as the
  // message tag.
  w.u32(static_cast<std::uint32_t>(message.index()));
  std::visit(GuestToHostWriter{w}, message);
}

// ---------------------------------------------------------------------------------------------
// Channels

std::expected<void, ChannelError> Sender::send_payload(std::span<const std::uint8_t> payload,
                                                       std::span<const int> ends) {
  // A default-constructed or released sender reports `disconnected` before any system call.
  // Otherwise the frame goes out with the current `inline_limit_`.
  if (!fd_.valid()) return std::unexpected(ChannelError::disconnected());
  return send_frame(fd_.get(), payload, ends, inline_limit_);
}

namespace {

std::expected<HostToGuest, ChannelError> decode_frame(const RawMessage& raw) {
  // Host messages carry no channel ends; any that came along are closed with `raw`.
  auto decoded = decode_host_to_guest(raw.payload);
  // The decoder's text is wrapped as a decode error, which keeps it apart from transport errors.
  if (!decoded) return std::unexpected(ChannelError::decode(std::move(decoded.error())));
  return std::move(*decoded);
}

}  // namespace

std::expected<HostToGuest, ChannelError> Receiver::recv() {
  if (!fd_.valid()) return std::unexpected(ChannelError::disconnected());
  auto raw = receive_frame(fd_.get(), /*wait=*/true);
  if (!raw) return std::unexpected(std::move(raw.error()));
  // A blocking receive is expected to produce a message, so an empty result is reported as a
  // system error.
  if (!*raw) return std::unexpected(ChannelError::system("no message after a blocking receive"));
  return decode_frame(**raw);
}

std::expected<std::optional<HostToGuest>, ChannelError> Receiver::try_recv() {
  if (!fd_.valid()) return std::unexpected(ChannelError::disconnected());
  auto raw = receive_frame(fd_.get(), /*wait=*/false);
  if (!raw) return std::unexpected(std::move(raw.error()));
  // An empty optional means nothing was waiting. A frame that fails to decode is reported as an
  // error instead.
  if (!*raw) return std::optional<HostToGuest>{};
  auto decoded = decode_frame(**raw);
  if (!decoded) return std::unexpected(std::move(decoded.error()));
  return std::optional<HostToGuest>{std::move(*decoded)};
}

vexa::Result<std::pair<Sender, Receiver>> create_channel() {
  auto pair = make_socket_pair();
  if (!pair) return std::unexpected(std::move(pair.error()));
  // The first socket of the pair becomes the sending end and the second the receiving end.
  return std::pair<Sender, Receiver>{Sender(std::move(pair->first)),
                                     Receiver(std::move(pair->second))};
}

std::expected<void, ChannelError> send_guest_message(Sender& to_host, const GuestToHost& message) {
  std::vector<std::uint8_t> buffer;
  // The 4096-byte reservation covers typical messages without regrowth; larger messages simply
  // grow the buffer. The buffer is new on each call.
  buffer.reserve(4096);
  encode_guest_to_host(message, buffer);
  return to_host.send_payload(buffer);
}

vexa::Result<void> send_to_host(Sender& to_host, const GuestToHost& message) {
  if (auto sent = send_guest_message(to_host, message); !sent) {
    // Wraps the channel error's text with a fixed prefix.
    return vexa::fail("Failed to send IPC message: " + sent.error().text());
  }
  return {};
}

}  // namespace tavrin
