/*
 * Encodes host-to-guest messages and decodes guest-to-host messages in a compact binary form:
 * little-endian fixed-width integers, floats as their raw 32-bit pattern, strings and byte lists
 * as a u64 length followed by the bytes, and booleans and option tags as one byte. WireWriter
 * appends to a growing buffer through chainable calls, and the host_msg and hid builders use it to
 * lay out their fields, each message starting with a u32 index. WireReader walks a byte buffer
 * with a position that every read advances, and it throws WireError when a read would pass the
 * end. decode_guest_message reads the leading index and hands the rest to the reader for that kind
 * of message. from_hex and to_hex turn byte lists into readable text and back.
 */
#include "guest_host/wire.hpp"

#include <cstring>

namespace guest_host {

// Pairs hex digits into bytes in order and ignores spaces, tabs, newlines and '|' anywhere, even
// between the two digits of one byte, so "0A f|f" gives {0x0a, 0xff}. Any other character throws
// invalid_argument, and empty input gives an empty list.
Bytes from_hex(std::string_view hex) {
  Bytes out;
  // Holds the first digit of a pending pair, or -1 when no digit is pending.
  int high = -1;
  for (char c : hex) {
    int v = -1;
    if (c >= '0' && c <= '9') v = c - '0';
    else if (c >= 'a' && c <= 'f') v = c - 'a' + 10;
    else if (c >= 'A' && c <= 'F') v = c - 'A' + 10;
    else if (c == ' ' || c == '\n' || c == '\t' || c == '|') continue;
    else throw std::invalid_argument("bad hex digit");
    if (high < 0) {
      high = v;
    } else {
      out.push_back(static_cast<std::uint8_t>(high * 16 + v));
      high = -1;
    }
  }
  // A digit left without its partner, as in "abc", is an error; it is not silently dropped.
  if (high >= 0) throw std::invalid_argument("odd number of hex digits");
  return out;
}

// Writes two lowercase digits per byte with one space between bytes, so {0x0a, 0xff} becomes "0a
// ff", which from_hex reads back to the same bytes.
std::string to_hex(const Bytes& bytes) {
  static constexpr char kHex[] = "0123456789abcdef";
  std::string out;
  for (std::size_t i = 0; i < bytes.size(); ++i) {
    if (i > 0) out += ' ';
    out += kHex[bytes[i] >> 4];
    out += kHex[bytes[i] & 15];
  }
  return out;
}

WireWriter& WireWriter::u8(std::uint8_t v) {
  data_.push_back(v);
  return *this;
}

// Writes the least significant byte first, so 0x01020304 is appended as 04 03 02 01.
WireWriter& WireWriter::u32(std::uint32_t v) {
  for (int i = 0; i < 4; ++i) data_.push_back(static_cast<std::uint8_t>((v >> (8 * i)) & 0xff));
  return *this;
}

WireWriter& WireWriter::u64(std::uint64_t v) {
  for (int i = 0; i < 8; ++i) data_.push_back(static_cast<std::uint8_t>((v >> (8 * i)) & 0xff));
  return *this;
}

// Sends the float's bit pattern unchanged, so 1.0f travels as 0x3f800000, bytes 00 00 80 3f.
// WireReader::f32 reverses this with the same copy.
WireWriter& WireWriter::f32(float v) {
  std::uint32_t bits = 0;
  std::memcpy(&bits, &v, 4);
  return u32(bits);
}

// A u64 byte count comes before the characters, with no terminator: "hi" is 02, then seven zero
// bytes, then 68 69.
WireWriter& WireWriter::string(std::string_view s) {
  u64(s.size());
  data_.insert(data_.end(), s.begin(), s.end());
  return *this;
}

WireWriter& WireWriter::bytes(const Bytes& b) {
  u64(b.size());
  return raw(b);
}

// Unlike bytes(), this adds no length, so the reader must know the extent from context. It is used
// to splice in records that are already encoded.
WireWriter& WireWriter::raw(const Bytes& b) {
  data_.insert(data_.end(), b.begin(), b.end());
  return *this;
}

// Every multi-byte read is built from this one, so a message that ends inside a number throws here
// instead of reading past the buffer.
std::uint8_t WireReader::u8() {
  if (remaining() < 1) throw WireError("end of guest message");
  return bytes_[pos_++];
}

std::uint32_t WireReader::u32() {
  std::uint32_t v = 0;
  for (int i = 0; i < 4; ++i) v |= std::uint32_t{u8()} << (8 * i);
  return v;
}

std::uint64_t WireReader::u64() {
  std::uint64_t v = 0;
  for (int i = 0; i < 8; ++i) v |= std::uint64_t{u8()} << (8 * i);
  return v;
}

float WireReader::f32() {
  const std::uint32_t bits = u32();
  float v = 0;
  std::memcpy(&v, &bits, 4);
  return v;
}

// Accepts only 0 and 1; any other byte rejects the message instead of being taken as true.
bool WireReader::boolean() {
  const std::uint8_t b = u8();
  if (b > 1) throw WireError("bad bool in guest message");
  return b == 1;
}

bool WireReader::option() {
  const std::uint8_t b = u8();
  if (b > 1) throw WireError("bad option tag in guest message");
  return b == 1;
}

std::string WireReader::string() {
  const std::uint64_t n = u64();
  // Checks the declared length against what is left before copying, so a huge or corrupt length
  // throws instead of allocating memory or reading beyond the end.
  if (n > remaining()) throw WireError("string beyond guest message");
  std::string s(reinterpret_cast<const char*>(bytes_.data() + pos_), n);
  pos_ += n;
  return s;
}

Bytes WireReader::bytes() {
  const std::uint64_t n = u64();
  if (n > remaining()) throw WireError("byte list beyond guest message");
  Bytes b(bytes_.begin() + static_cast<std::ptrdiff_t>(pos_),
          bytes_.begin() + static_cast<std::ptrdiff_t>(pos_ + n));
  pos_ += n;
  return b;
}

// skip_window reads the same field order, so the two must change together. Each optional size is a
// presence tag, and its two u32 values follow only when it is present.
Bytes encode_window(const WindowSpec& w) {
  WireWriter out;
  out.string(w.window_id).u32(w.kind).string(w.title);
  out.u32(w.width).u32(w.height).u32(w.physical_width).u32(w.physical_height).f32(w.scale);
  for (const auto* pair : {&w.min_size, &w.max_size}) {
    if (*pair) out.some().u32((**pair)[0]).u32((**pair)[1]);
    else out.none();
  }
  out.boolean(w.flag_1).boolean(w.flag_2).u32(w.window_mode);
  return out.take();
}

namespace host_msg {

namespace {
void optional_string(WireWriter& out, const std::optional<std::string>& s) {
  if (s) out.some().string(*s);
  else out.none();
}
}  // namespace

Bytes initialize(const InitializeSpec& spec) {
  WireWriter out;
  // Index 0 is Initialize. The u64 16 is the length prefix for the guest id bytes that follow, the
  // same shape that read_ack requires on the reply.
  out.u32(0).u64(16);
  for (auto b : spec.guest_id) out.u8(b);
  out.u64(spec.windows.size());
  // Writes a u64 window count, then splices in each record raw, because encode_window already
  // produced complete bytes.
  for (const auto& w : spec.windows) out.raw(encode_window(w));
  out.f32(spec.value).u32(spec.mode);
  out.boolean(spec.cap_flag_1).boolean(spec.cap_flag_2).u32(spec.cap_size[0]).u32(spec.cap_size[1]);
  out.u64(spec.modes.size());
  for (auto m : spec.modes) out.u32(m);
  optional_string(out, spec.client_id);
  optional_string(out, spec.language);
  optional_string(out, spec.locale);
  out.u32(spec.color_scheme);
  return out.take();
}

Bytes window_info(std::string_view window_id, std::uint32_t kind, std::string_view title,
                  std::uint32_t width, std::uint32_t height) {
  WireWriter out;
  out.u32(1).string(window_id).u32(kind).string(title).u32(width).u32(height).none();
  return out.take();
}

Bytes shutdown(std::string_view reason) { return WireWriter().u32(2).string(reason).take(); }

Bytes terminate(std::string_view reason, std::uint32_t code) {
  return WireWriter().u32(7).string(reason).u32(code).take();
}

Bytes hid_input(std::string_view window_id, const Bytes& event) {
  return WireWriter().u32(3).string(window_id).raw(event).take();
}

Bytes visibility(std::string_view window_id, bool visible, bool minimized, bool focused) {
  return WireWriter().u32(4).string(window_id).boolean(visible).boolean(minimized).boolean(focused).take();
}

Bytes resize(std::string_view window_id, std::uint32_t width, std::uint32_t height,
             std::uint32_t physical_width, std::uint32_t physical_height, float scale) {
  WireWriter out;
  out.u32(5).string(window_id).u32(width).u32(height).u32(physical_width).u32(physical_height);
  return out.f32(scale).take();
}

Bytes health_check(std::uint64_t a, std::uint64_t b) { return WireWriter().u32(6).u64(a).u64(b).take(); }

Bytes config_update(std::string_view key, std::string_view json_text) {
  return WireWriter().u32(8).string(key).string(json_text).take();
}

Bytes window_toggle(std::string_view window_id, bool shown) {
  return WireWriter().u32(9).string(window_id).boolean(shown).take();
}

Bytes request_gpu_surfaces(std::uint32_t width, std::uint32_t height, std::uint32_t count) {
  WireWriter out;
  // The width and height go out twice, then a 0. The count is sent as a single byte, so only its
  // low 8 bits travel: 300 arrives as 44.
  out.u32(10).u32(width).u32(height).u32(width).u32(height).u32(0);
  return out.u8(static_cast<std::uint8_t>(count)).u32(1).take();
}

Bytes binary_payload(const Bytes& payload) { return WireWriter().u32(11).bytes(payload).take(); }

Bytes host_text(std::string_view text) { return WireWriter().u32(12).string(text).take(); }

}  // namespace host_msg

namespace hid {

namespace {
// Writes six false booleans, the modifier block that each event here includes before its trailing
// fields.
void no_modifiers(WireWriter& out) {
  for (int i = 0; i < 6; ++i) out.boolean(false);
}
}  // namespace

Bytes pointer_down(std::uint32_t id, float x, float y, std::uint32_t button, std::uint64_t time) {
  WireWriter out;
  out.u32(0).u32(id).f32(x).f32(y).u32(button);
  no_modifiers(out);
  return out.none().u64(time).take();
}

Bytes pointer_up(std::uint32_t id, float x, float y, std::uint32_t button, std::uint64_t time) {
  WireWriter out;
  out.u32(1).u32(id).f32(x).f32(y).u32(button);
  no_modifiers(out);
  return out.u64(time).take();
}

Bytes pointer_move(std::uint32_t id, float x, float y, std::uint64_t time) {
  WireWriter out;
  out.u32(2).u32(id).f32(x).f32(y);
  no_modifiers(out);
  return out.none().u64(time).take();
}

Bytes key_down(std::uint32_t key_index, bool repeat, std::uint64_t time) {
  WireWriter out;
  out.u32(5).u32(key_index);
  if (key_index == 83) out.u32(0);
  out.u32(0);  // raw code
  no_modifiers(out);
  return out.none().boolean(repeat).u64(time).take();
}

}  // namespace hid

namespace {

// Reads a presence tag, then two u32 values only when the tag is 1. A tag of 0 uses one byte and
// yields nullopt.
std::optional<std::array<std::uint32_t, 2>> optional_pair(WireReader& in) {
  if (!in.option()) return std::nullopt;
  std::array<std::uint32_t, 2> p{};
  p[0] = in.u32();
  p[1] = in.u32();
  return p;
}

// Skips one WindowConfig record.
void skip_window(WireReader& in) {
  // Reads and discards the fields in encode_window's order: id, kind, title, four sizes, scale,
  // two optional pairs, two booleans and a final u32. Any short field throws through the reader.
  in.string();
  in.u32();
  in.string();
  for (int i = 0; i < 4; ++i) in.u32();
  in.f32();
  optional_pair(in);
  optional_pair(in);
  in.boolean();
  in.boolean();
  in.u32();
}

// Decodes the fixed fields in order but leaves the window list undecoded. skip_window walks each
// record only to find where the list ends, and the raw bytes from the count through the last
// record are copied into ack.windows.
Ack read_ack(WireReader& in, const Bytes& payload) {
  Ack ack;
  // The guest id must arrive as a byte list of exactly 16; any other length rejects the message
  // before the id is read.
  if (in.u64() != 16) throw WireError("guest id length");
  for (auto& b : ack.guest_id) b = in.u8();
  ack.flag_1 = in.boolean();
  ack.flag_2 = in.boolean();
  ack.size[0] = in.u32();
  ack.size[1] = in.u32();
  ack.mode = in.u32();
  ack.flag_3 = in.boolean();
  ack.number = in.u64();
  ack.kind = in.u32();
  ack.native_resolution = optional_pair(in);
  ack.initial_window_size = optional_pair(in);
  ack.ring_size = in.u8();
  // start is taken before the u64 count, so the copied slice begins with the count itself.
  const std::size_t start = in.position();
  const std::uint64_t n = in.u64();
  for (std::uint64_t i = 0; i < n; ++i) skip_window(in);
  ack.windows.assign(payload.begin() + static_cast<std::ptrdiff_t>(start),
                     payload.begin() + static_cast<std::ptrdiff_t>(in.position()));
  return ack;
}

// Each entry's string and numbers are read only to move past them. The entry count is kept, but
// the entries are dropped.
Health read_health(WireReader& in) {
  Health h;
  h.a = in.u64();
  h.b = in.u64();
  h.v3 = in.u64();
  h.v4 = in.f32();
  h.v5 = in.u64();
  h.v6 = in.u64();
  h.v7 = in.u64();
  h.entries = in.u64();
  for (std::uint64_t i = 0; i < h.entries; ++i) {
    in.string();
    in.u64();
    in.u64();
    in.u64();
  }
  return h;
}

Announce read_announce(WireReader& in) {
  Announce a;
  a.epoch = in.u32();
  a.format = in.u32();
  a.count = in.u8();
  const std::uint64_t n = in.u64();
  // Bounds the count by the bytes left before the loop, so a corrupt count cannot drive an
  // enormous loop. Each surface still throws on its own if the message runs short.
  if (n > in.remaining()) throw WireError("surface count beyond guest message");
  for (std::uint64_t i = 0; i < n; ++i) {
    SurfaceInfo s;
    s.index = in.u32();
    s.width = in.u32();
    s.height = in.u32();
    s.stride = in.u32();
    s.handle_kind = in.u32();
    // Kind 0 carries one u32 id. Any other kind carries a u64 and four u32 values, which are read
    // and discarded, and s.id is not assigned.
    if (s.handle_kind == 0) {
      s.id = in.u32();
    } else {
      in.u64();
      for (int k = 0; k < 4; ++k) in.u32();
    }
    a.surfaces.push_back(s);
  }
  return a;
}

Present read_present(WireReader& in) {
  Present p;
  p.epoch = in.u32();
  p.frame_id = in.u64();
  p.surface_index = in.u8();
  p.damage_count = in.u64();
  // Each damage entry is four u32 values, which are read and discarded.
  for (std::uint64_t i = 0; i < p.damage_count * 4; ++i) in.u32();
  if (in.option()) p.extra = in.u32();
  return p;
}

}  // namespace

// Stores the payload in the message before reading, so the reader and the ack's window slice both
// work on the message's own buffer.
GuestMessage decode_guest_message(Bytes payload) {
  GuestMessage message;
  message.payload = std::move(payload);
  WireReader in(message.payload);
  message.index = in.u32();
  switch (message.index) {
    case kInitializeAck:
      message.parsed = read_ack(in, message.payload);
      break;
    case kGuestText:
      message.parsed = Text{in.string()};
      break;
    case kHealthReport:
      message.parsed = read_health(in);
      break;
    case kAnnounceGpuSurfaces:
      message.parsed = read_announce(in);
      break;
    case kPresentFrame:
      message.parsed = read_present(in);
      break;
    default:
      // An index of 10 or below with no reader here is accepted with only index and payload
      // filled; anything higher throws.
      if (message.index > 10) throw WireError("unknown guest message index");
      break;
  }
  return message;
}

}  // namespace guest_host
