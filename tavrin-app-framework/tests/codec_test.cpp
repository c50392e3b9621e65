// Host message decoding and guest message encoding against hand-written byte fixtures.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "guest_host/wire.hpp"
#include "tavrin/ipc.hpp"

namespace tavrin {
namespace {

using guest_host::from_hex;
using guest_host::to_hex;

// One window: id "w1", kind 2, title "T", 800x600, physical 1600x1200, scale 2, min (1, 2),
// no max, flags true/false, window mode 1.
constexpr const char* kWindowHex =
    "0200000000000000 7731 02000000 0100000000000000 54 20030000 58020000 40060000 b0040000 "
    "00000040 01 01000000 02000000 00 01 00 01000000";

// Builds the WindowConfig that kWindowHex must decode to. Fields not assigned here keep their
// defaults, so the equality checks require the fixture to encode those defaults, such as the
// absent maximum size.
WindowConfig expected_window() {
  WindowConfig w;
  w.window_id = "w1";
  w.kind = WindowKind{2};
  w.title = "T";
  // Numbers are written little-endian at full width. 800 is 0x320, which appears in kWindowHex as
  // "20030000", and 600 is 0x258, which appears as "58020000".
  w.width = 800;
  w.height = 600;
  w.physical_width = 1600;
  w.physical_height = 1200;
  w.scale = 2.0f;
  w.min_size = SizeU32{1, 2};
  w.flag_1 = true;
  w.window_mode = WindowMode{1};
  return w;
}

// The leading "00000000" selects message index 0. The 16-byte guest id is preceded by its length
// as an eight-byte count ("1000000000000000"), and the window list by its count of 1 before
// kWindowHex. The 15-byte id and oversized-length error cases below rely on this length-first
// layout.
const std::string kInitializeHex = std::string("00000000 1000000000000000 00112233445566778899aabbccddeeff ") +
                                   "0100000000000000 " + kWindowHex +
                                   " 0000003f 03000000"                 // f32 0.5, mode 3
                                   " 01 00 03000000 04000000"           // flags, size (3, 4)
                                   " 0200000000000000 01000000 02000000"  // modes [1, 2]
                                   " 01 0100000000000000 63"            // client_id "c"
                                   " 00"                                // no language
                                   " 01 0200000000000000 6465"          // locale "de"
                                   " 02000000";                         // Dark

// The value kInitializeHex decodes to. Nothing assigns a language here, which matches the
// fixture's "00" tag for an absent language.
Initialize expected_initialize() {
  Initialize m;
  m.guest_id.bytes = {0x00, 0x11, 0x22, 0x33, 0x44, 0x55, 0x66, 0x77,
                      0x88, 0x99, 0xaa, 0xbb, 0xcc, 0xdd, 0xee, 0xff};
  m.windows = {expected_window()};
  m.value = 0.5f;
  m.mode = Mode{3};
  m.capabilities.flag_1 = true;
  m.capabilities.size = {3, 4};
  m.capabilities.modes = {Mode{1}, Mode{2}};
  m.capabilities.client_id = "c";
  m.capabilities.locale = "de";
  m.capabilities.color_scheme = ColorScheme::Dark;
  return m;
}

// Decodes the hex and records a non-fatal failure that carries the input and the decoder's error
// text. On failure it returns a HostText placeholder, so the caller's EXPECT_EQ fails with a
// readable value instead of dereferencing an empty result.
HostToGuest decode_ok(const std::string& hex) {
  auto bytes = from_hex(hex);
  auto decoded = decode_host_to_guest(bytes);
  EXPECT_TRUE(decoded.has_value()) << hex << " -> " << (decoded ? "" : decoded.error());
  return decoded ? *decoded : HostToGuest{HostText{"<failed>"}};
}

struct HostCase {
  const char* name;
  std::string hex;
  HostToGuest expected;
};

// Covers each host message index from 0 through 12 once, in order; index 13 is rejected in
// FailuresNameWhatWasWrong. The last case shows that bytes left over after a complete message
// ("ffff") are ignored rather than reported.
TEST(HostToGuestDecode, EveryVariant) {
  WindowInfo info;
  info.window_id = "x";
  info.kind = WindowKind{5};
  info.width = 10;
  info.height = 20;
  info.position = PointF32{1.5f, -2.0f};

  // The fields are written in declaration order, and the sixth appears in its fixture as the
  // single byte "06".
  RequestGpuSurfaces request{1, 2, 3, 4, 5, 6, SurfaceFormat{2}};

  const std::vector<HostCase> cases = {
      {"Initialize", kInitializeHex, expected_initialize()},
      {"WindowInfo",
       "01000000 0100000000000000 78 05000000 0000000000000000 0a000000 14000000 01 0000c03f 000000c0",
       info},
      {"Shutdown", "02000000 0300000000000000 627965", Shutdown{"bye"}},
      {"HidInput", "03000000 0100000000000000 77 07000000 2a00000000000000",
       HidInput{"w", PointerLeave{42}}},
      {"VisibilityChanged", "04000000 0100000000000000 77 01 00 01",
       VisibilityChanged{"w", true, false, true}},
      {"ResizeRequest",
       "05000000 0100000000000000 77 c0030000 1c020000 80070000 38040000 00000040",
       ResizeRequest{"w", 960, 540, 1920, 1080, 2.0f}},
      {"HealthCheck", "06000000 0700000000000000 0900000000000000", HealthCheck{7, 9}},
      {"Terminate", "07000000 0000000000000000 05000000", Terminate{"", 5}},
      {"ConfigUpdate", "08000000 0300000000000000 757269 0700000000000000 22612e6d703422",
       ConfigUpdate{"uri", "\"a.mp4\""}},
      {"WindowToggle", "09000000 0100000000000000 77 01", WindowToggle{"w", true}},
      {"RequestGpuSurfaces", "0a000000 01000000 02000000 03000000 04000000 05000000 06 02000000",
       request},
      {"BinaryPayload", "0b000000 0300000000000000 010203", BinaryPayload{{1, 2, 3}}},
      {"HostText", "0c000000 0200000000000000 6869", HostText{"hi"}},
      {"HostText with trailing bytes", "0c000000 0200000000000000 6869 ffff", HostText{"hi"}},
  };
  for (const auto& c : cases) {
    // Tags every failure in this iteration with the case name, since the hex fixtures alone are
    // hard to tell apart.
    SCOPED_TRACE(c.name);
    EXPECT_EQ(decode_ok(c.hex), c.expected);
  }
}

// The decoder accepts a window count of zero. No window bytes are read, and the remaining zero
// bytes decode as the fields that follow, each at its first value or absent. Rejecting an empty
// list is left to the guest, as StartFailureIsReported in the guest process tests shows.
TEST(HostToGuestDecode, EmptyWindowListDecodes) {
  auto m = decode_ok(
      "00000000 1000000000000000 00112233445566778899aabbccddeeff 0000000000000000 00000000 "
      "00000000 00 00 00000000 00000000 0000000000000000 00 00 00 00000000");
  ASSERT_TRUE(std::holds_alternative<Initialize>(m));
  EXPECT_TRUE(std::get<Initialize>(m).windows.empty());
}

struct HidCase {
  const char* name;
  std::string hex;
  HidEvent expected;
};

// Each case holds only the event bytes; the loop adds the HidInput header. Modifier sets are six
// one-byte booleans. Traced from these cases, shift is the first byte, control the second, meta
// the fourth, caps_lock the fifth and function the sixth.
TEST(HostToGuestDecode, EveryHidEvent) {
  Modifiers shift_fn;
  shift_fn.shift = true;
  shift_fn.function = true;
  Modifiers control;
  control.control = true;
  Modifiers meta;
  meta.meta = true;
  Modifiers caps;
  caps.caps_lock = true;

  // In "KeyDown outside the table", code 83 is the highest the decoder accepts (84 fails below).
  // The second value, written "39300000", is 0x3039 and is carried through as 12345.
  const std::vector<HidCase> cases = {
      {"PointerDown",
       "00000000 01000000 0000803f 00000040 00000000 010000000001 01 0000003f 0100000000000000",
       PointerDown{1, {1.0f, 2.0f}, PointerButton{0}, shift_fn, 0.5f, 1}},
      {"PointerUp", "01000000 02000000 00004040 00008040 01000000 000000000000 0200000000000000",
       PointerUp{2, {3.0f, 4.0f}, PointerButton{1}, {}, 2}},
      {"PointerMove", "02000000 03000000 0000a040 0000c040 000100000000 00 0300000000000000",
       PointerMove{3, {5.0f, 6.0f}, control, std::nullopt, 3}},
      {"PointerCancel", "03000000 04000000 0400000000000000", PointerCancel{4, 4}},
      {"Scroll",
       "04000000 0000e040 00000041 01000000 0000803f 000080bf 000000000000 0500000000000000",
       Scroll{{7.0f, 8.0f}, {1, {1.0f, -1.0f}}, {}, 5}},
      {"KeyDown", "05000000 3d000000 24000000 000000010000 01 0100000000000000 20 01 0600000000000000",
       KeyDown{{61, 0}, 36, meta, " ", true, 6}},
      {"KeyDown outside the table",
       "05000000 53000000 39300000 00000000 000000000000 00 00 0700000000000000",
       KeyDown{{83, 12345}, 0, {}, std::nullopt, false, 7}},
      {"KeyUp", "06000000 0c000000 07000000 000000000100 0800000000000000",
       KeyUp{{12, 0}, 7, caps, 8}},
      {"PointerLeave", "07000000 0900000000000000", PointerLeave{9}},
      {"ImePreedit", "08000000 0200000000000000 6162 01000000 02000000 0a00000000000000",
       ImePreedit{"ab", {1, 2}, 10}},
      {"ImeCommit", "09000000 0100000000000000 63 0b00000000000000", ImeCommit{"c", 11}},
      {"TextInput", "0a000000 0100000000000000 64 0c00000000000000", TextInput{"d", 12}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // Prefixes message index 3 and a one-byte window id; only the event is compared afterwards.
    auto m = decode_ok("03000000 0100000000000000 77 " + c.hex);
    ASSERT_TRUE(std::holds_alternative<HidInput>(m));
    EXPECT_EQ(std::get<HidInput>(m).event, c.expected);
  }
}

// The test host's encoder is written apart from this decoder; the two must agree on the input
// events other tests send.
TEST(HostToGuestDecode, TestHostInputEventsDecode) {
  namespace hid = guest_host::hid;
  // The hid:: builders belong to the test host and are separate from the decoder. Passing their
  // output through hid_input and decode_host_to_guest catches any layout the two sides disagree
  // on, such as the default primary button and the empty optional value.
  struct Case {
    const char* name;
    guest_host::Bytes event;
    HidEvent expected;
  };
  const std::vector<Case> cases = {
      {"press", hid::pointer_down(1, 96.0f, 500.5f, 0, 10),
       PointerDown{1, {96.0f, 500.5f}, kPrimaryButton, {}, std::nullopt, 10}},
      {"move", hid::pointer_move(1, 97.0f, 1.0f, 11), PointerMove{1, {97.0f, 1.0f}, {}, std::nullopt, 11}},
      {"release", hid::pointer_up(1, 98.0f, 2.0f, 1, 12), PointerUp{1, {98.0f, 2.0f}, PointerButton{1}, {}, 12}},
      {"key", hid::key_down(61, true, 13), KeyDown{{61, 0}, 0, {}, std::nullopt, true, 13}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    auto m = decode_host_to_guest(guest_host::host_msg::hid_input("main", c.event));
    ASSERT_TRUE(m) << m.error();
    EXPECT_EQ(*m, HostToGuest(HidInput{"main", c.expected}));
  }
}

struct ErrorCase {
  const char* name;
  std::string hex;
  std::string text;
};

// Reproduces the decoder's text for an index out of range. For example, variant_error(13, 13)
// gives "invalid value: integer `13`, expected variant index 0 <= i < 13". Every case below passes
// the first index past the last valid one, so index equals count.
std::string variant_error(int index, int count) {
  return "invalid value: integer `" + std::to_string(index) + "`, expected variant index 0 <= i < " +
         std::to_string(count);
}

// Each fixture is valid up to one spoiled point, and the decoder must fail there with the exact
// text. All truncations give kEndOfInputText rather than a separate message, including lengths and
// counts far larger than the bytes present.
TEST(HostToGuestDecode, FailuresNameWhatWasWrong) {
  const std::string id = "1000000000000000 00112233445566778899aabbccddeeff ";
  const std::string hid = "03000000 0100000000000000 77 ";
  const std::string end = kEndOfInputText;
  const std::vector<ErrorCase> cases = {
      {"message index 13", "0d000000", variant_error(13, 13)},
      {"message index cut short", "000000", end},
      {"guest id of 15 bytes", "00000000 0f00000000000000 00112233445566778899aabbccddee",
       "UUID parsing failed: invalid length: expected 16 bytes, found 15"},
      {"bool byte 2", "04000000 0100000000000000 77 02 00 00",
       "invalid value: integer `2`, expected a boolean"},
      {"option tag 2", "01000000 0100000000000000 78 05000000 0000000000000000 0a000000 14000000 02",
       "invalid value: integer `2`, expected an option tag"},
      {"key code 84", hid + "05000000 54000000", variant_error(84, 84)},
      {"input event 11", hid + "0b000000", variant_error(11, 11)},
      {"window kind 6", "01000000 0100000000000000 78 06000000", variant_error(6, 6)},
      {"pointer button 5", hid + "00000000 01000000 0000803f 00000040 05000000", variant_error(5, 5)},
      {"mode 4", "00000000 " + id + "0000000000000000 00000000 04000000", variant_error(4, 4)},
      {"color scheme 3",
       "00000000 " + id + "0000000000000000 00000000 00000000 00 00 00000000 00000000 "
       "0000000000000000 00 00 00 03000000",
       variant_error(3, 3)},
      {"surface format 3", "0a000000 01000000 02000000 03000000 04000000 05000000 06 03000000",
       variant_error(3, 3)},
      {"scroll delta 2", hid + "04000000 0000e040 00000041 02000000", variant_error(2, 2)},
      {"window mode 2",
       "00000000 " + id + "0100000000000000 0200000000000000 7731 02000000 0100000000000000 54 "
       "20030000 58020000 40060000 b0040000 00000040 00 00 01 00 02000000",
       variant_error(2, 2)},
      {"invalid UTF-8", "0c000000 0100000000000000 ff", "invalid value: string is not valid UTF-8"},
      {"string longer than the message", "0c000000 ffffffffffffff7f 41", end},
      {"window count far beyond the message", "00000000 " + id + "ffffffffffffffff 00", end},
      {"byte list beyond the message", "0b000000 00000000000001 00 0102", end},
      {"value cut short", "06000000 0700000000000000 09", end},
      {"configuration value that is not JSON", "08000000 0100000000000000 6b 0100000000000000 7b",
       "invalid value: expected JSON text"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    auto bytes = from_hex(c.hex);
    auto decoded = decode_host_to_guest(bytes);
    // A case that unexpectedly decodes ends the whole test here, before error() is read.
    ASSERT_FALSE(decoded.has_value());
    EXPECT_EQ(decoded.error(), c.text);
  }
}

// Encodes into a fresh buffer and returns hex. The expected side goes through
// to_hex(from_hex(...)), so the spacing of the hand-written fixture does not matter and mismatches
// show as hex.
std::string encoded(const GuestToHost& message) {
  std::vector<std::uint8_t> out;
  encode_guest_to_host(message, out);
  return to_hex(out);
}

// The ack's numbers can be traced into the fixture. 8192 is 0x2000, written "00200000" twice. The
// initial size 960x540 gives "c0030000 1c020000", and ring_size 3 is the single byte "03". The
// one-window list then ends the message as "0100000000000000" followed by kWindowHex.
TEST(GuestToHostEncode, MessagesTheGuestSends) {
  InitializeAck ack;
  ack.guest_id = expected_initialize().guest_id;
  ack.ack_flag_1 = true;
  ack.ack_size = {8192, 8192};
  ack.ack_number = 1;
  ack.initial_window_size = SizeU32{960, 540};
  ack.ring_size = 3;
  ack.windows = {expected_window()};
  EXPECT_EQ(encoded(ack),
            to_hex(from_hex(std::string("00000000 1000000000000000 00112233445566778899aabbccddeeff "
                                        "01 00 00200000 00200000 00000000 00 0100000000000000 "
                                        "00000000 00 01 c0030000 1c020000 03 0100000000000000 ") +
                            kWindowHex)));

  // Only a, b and value_7 are set. After index 3, the values 7 and 9 fill the first two eight-byte
  // groups, value_7's 1 is the second-to-last group, and every other field encodes as zero.
  HealthReport report;
  report.a = 7;
  report.b = 9;
  report.value_7 = 1;
  EXPECT_EQ(encoded(report),
            to_hex(from_hex("03000000 0700000000000000 0900000000000000 0000000000000000 00000000 "
                            "0000000000000000 0000000000000000 0100000000000000 0000000000000000")));

  AnnounceGpuSurfaces announce;
  announce.epoch = 1;
  announce.format = kSurfaceFormatBgra8;
  announce.count = 3;
  // Surface i gets id i, 960x540, and a stride of 3840 bytes (960 × 4, written "000f0000"). Its
  // IoSurface is 11 × (i + 1), giving 11, 22 and 33: the "0b", "16" and "21" that end each surface
  // row.
  for (std::uint32_t i = 0; i < 3; ++i) {
    announce.surfaces.push_back({i, 960, 540, 3840, IoSurface{11 * (i + 1)}});
  }
  EXPECT_EQ(encoded(announce),
            to_hex(from_hex("09000000 01000000 01000000 03 0300000000000000 "
                            "00000000 c0030000 1c020000 000f0000 00000000 0b000000 "
                            "01000000 c0030000 1c020000 000f0000 00000000 16000000 "
                            "02000000 c0030000 1c020000 000f0000 00000000 21000000")));

  PresentFrame present;
  present.epoch = 2;
  present.frame_id = 5;
  present.surface_index = 1;
  EXPECT_EQ(encoded(present),
            to_hex(from_hex("0a000000 02000000 0500000000000000 01 0000000000000000 00")));
}

// Decodes kInitializeHex and puts its windows into an otherwise default ack. The ack must end with
// exactly the window count and kWindowHex, so windows come last and survive a decode-encode round
// trip unchanged.
TEST(GuestToHostEncode, AcknowledgementEchoesTheHostWindowsByteForByte) {
  auto init = std::get<Initialize>(decode_ok(kInitializeHex));
  InitializeAck ack;
  ack.windows = init.windows;
  std::vector<std::uint8_t> out;
  encode_guest_to_host(ack, out);
  const auto windows = from_hex(std::string("0100000000000000 ") + kWindowHex);
  ASSERT_GE(out.size(), windows.size());
  // Compares only the trailing windows.size() bytes, so the ack's leading default fields do not
  // affect this check. ASSERT_GE keeps the iterator subtraction inside the buffer.
  EXPECT_EQ(to_hex({out.end() - static_cast<std::ptrdiff_t>(windows.size()), out.end()}),
            to_hex(windows));
}

// log_form groups the 16 id bytes 4-2-2-2-6 in lower-case hex inside GuestId(...), the form the
// guest writes to its log.
TEST(GuestIdLogForm, IsLowerCaseHyphenated) {
  EXPECT_EQ(expected_initialize().guest_id.log_form(),
            "GuestId(00112233-4455-6677-8899-aabbccddeeff)");
}

}  // namespace
}  // namespace tavrin
