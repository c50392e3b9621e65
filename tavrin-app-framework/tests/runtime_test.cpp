// The runtime in this process against the test host: start-up and handshake, then the per-frame
// handling of host messages and the presentation of frames.
#include <sys/resource.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <future>
#include <limits>
#include <map>
#include <string>

#include "guest_host/host.hpp"
#include "tavrin/runtime.hpp"
#include "vexa/testing/log_capture.hpp"

namespace tavrin {
namespace {

namespace fs = std::filesystem;
namespace gh = guest_host;
using std::chrono::milliseconds;

// Bound on every blocking wait the host side does here: the handshake, `receive` and
// `accept_guest`.
constexpr milliseconds kWait{5000};

// Each test gets a fresh listening host, a data directory of its own and the variables the reader
// serves. The loop tests call `SetUp` and `TearDown` themselves once per case.
class RuntimeTest : public ::testing::Test {
 protected:
  void SetUp() override {
    auto host = gh::TestHost::listen();
    ASSERT_TRUE(host) << host.error();
    // `emplace` replaces any host left from an earlier `SetUp` call, so each case starts with a
    // new server.
    host_.emplace(std::move(*host));
    // The pid and test name keep the directory apart from other test processes and other tests.
    // Removing it first means a leftover from an earlier run cannot satisfy the check that
    // start-up creates `databases`.
    data_dir_ = fs::temp_directory_path() /
                ("tavrin-runtime-" + std::to_string(::getpid()) + "-" +
                 ::testing::UnitTest::GetInstance()->current_test_info()->name());
    fs::remove_all(data_dir_);
    // Assigning the whole map drops anything an earlier case added, such as `TAVRIN_START_HIDDEN`.
    vars_ = {{"TAVRIN_IPC_SERVER", host_->server_name()},
             {"TAVRIN_APP_DATA_DIR", data_dir_.string()}};
  }
  void TearDown() override { fs::remove_all(data_dir_); }

  EnvReader env() const {
    // The lambda captures a copy of `vars_`. Edits made to `vars_` after this call do not reach a
    // reader already handed out, and the reader can be used on the guest's thread without sharing
    // the map.
    return [vars = vars_](const std::string& name) -> std::optional<std::string> {
      auto it = vars.find(name);
      if (it == vars.end()) return std::nullopt;
      return it->second;
    };
  }

  // Runs `runtime_init` on a thread of its own while this thread plays the host.
  std::future<vexa::Result<GuestRuntime>> start_guest(GuestAppConfig config = {}) {
    // `std::launch::async` forces a real thread. `runtime_init` waits on messages that only this
    // thread sends as the host.
    return std::async(std::launch::async,
                      [config, env = env()] { return runtime_init(config, env); });
  }

  // A complete start with the handshake; the runtime is kept in `runtime_`.
  void start(GuestAppConfig config = {}, const gh::InitializeSpec& spec = {}) {
    // The guest starts connecting before the host handshake begins, so the handshake has a guest
    // to accept within `kWait`.
    auto guest = start_guest(config);
    auto handshake = host_->handshake(spec, kWait);
    // If this assertion returns early, the future's destructor still blocks until `runtime_init`
    // finishes.
    ASSERT_TRUE(handshake) << handshake.error();
    handshake_ = *handshake;
    auto runtime = guest.get();
    ASSERT_TRUE(runtime) << runtime.error().message;
    // The runtime is kept only when both the host side and the guest side succeeded.
    runtime_.emplace(std::move(*runtime));
  }

  // An ASSERT inside a helper returns only from the helper, and the test body carries on.
  void send(const gh::Bytes& message) { ASSERT_TRUE(host_->send(message)); }

  // On a failed receive this returns a default message, so callers can compare its `index` without
  // crashing while the failure is still recorded.
  gh::GuestMessage receive() {
    auto message = host_->receive(kWait);
    EXPECT_TRUE(message) << message.error();
    return message ? *message : gh::GuestMessage{};
  }

  // An error yields an empty vector, so size checks fail instead of crashing. Tests that check the
  // error message call `pump_host_messages` directly.
  std::vector<AppEvent> pump() {
    auto events = pump_host_messages(*runtime_);
    EXPECT_TRUE(events) << events.error().message;
    return events ? *events : std::vector<AppEvent>{};
  }

  // Presents and returns what the host received next. A marker sent right after proves that a
  // hidden guest sent nothing.
  std::optional<gh::Present> present() {
    // The marker goes through the same guest-to-host channel right after the frame. If it arrives
    // first, the guest sent no `Present`.
    EXPECT_TRUE(present_frame(*runtime_));
    EXPECT_TRUE(send_to_host(runtime_->to_host, GuestText{"marker"}));
    auto first = receive();
    if (first.index == gh::kGuestText) return std::nullopt;
    // When a `Present` did arrive, the marker must follow it. Reading the marker here keeps the
    // channel in step for the next `receive`.
    EXPECT_EQ(receive().index, gh::kGuestText);
    return std::get<gh::Present>(first.parsed);
  }

  // Optional so that `SetUp` can replace the host and a test can drop the runtime with `reset()`
  // before `TearDown`.
  std::optional<gh::TestHost> host_;
  fs::path data_dir_;
  std::map<std::string, std::string> vars_;
  gh::TestHost::Handshake handshake_;
  std::optional<GuestRuntime> runtime_;
};

// ---------------------------------------------------------------------------------------------
// Start-up

TEST_F(RuntimeTest, HandshakeAcknowledgesAndAnnouncesTheRing) {
  // Only the first window and a few host fields are set; everything else keeps the
  // `InitializeSpec` defaults.
  gh::InitializeSpec spec;
  spec.windows[0].window_id = "win-7";
  spec.client_id = "client";
  spec.locale = "fr_FR";
  spec.color_scheme = 2;
  start({}, spec);

  const gh::Ack& ack = handshake_.ack;
  EXPECT_EQ(ack.guest_id, spec.guest_id);
  EXPECT_TRUE(ack.flag_1);
  EXPECT_FALSE(ack.flag_2);
  EXPECT_EQ(ack.size, (std::array<std::uint32_t, 2>{8192, 8192}));
  EXPECT_EQ(ack.mode, 0u);
  EXPECT_FALSE(ack.flag_3);
  EXPECT_EQ(ack.number, 1u);
  EXPECT_EQ(ack.kind, 0u);
  EXPECT_FALSE(ack.native_resolution);
  // No configuration is given, so this is the size the guest reports on its own.
  EXPECT_EQ(ack.initial_window_size, (std::array<std::uint32_t, 2>{960, 540}));
  EXPECT_EQ(ack.ring_size, 3);
  // The expected window list is a u64 count of 1 followed by the encoded window. It is compared as
  // hex so that a mismatch prints readable bytes.
  gh::WireWriter windows;
  windows.u64(1).raw(gh::encode_window(spec.windows[0]));
  EXPECT_EQ(gh::to_hex(ack.windows), gh::to_hex(windows.data()));

  const gh::Announce& announce = handshake_.announce;
  EXPECT_EQ(announce.epoch, 1u);
  EXPECT_EQ(announce.format, 1u);
  EXPECT_EQ(announce.count, 3);
  ASSERT_EQ(announce.surfaces.size(), 3u);
  for (std::uint32_t i = 0; i < 3; ++i) {
    const auto& s = announce.surfaces[i];
    EXPECT_EQ(s.index, i);
    EXPECT_EQ(s.width, 960u);
    EXPECT_EQ(s.height, 540u);
    // The stride is the width times 4 bytes: 960 * 4 = 3840.
    EXPECT_EQ(s.stride, 3840u);
    EXPECT_EQ(s.handle_kind, 0u);
    EXPECT_TRUE(gh::surface_exists(s.id));
  }

  const HostInfo& info = runtime_->host;
  EXPECT_EQ(info.window_id, "win-7");
  EXPECT_EQ(info.client_id, "client");
  // The spec sets no language, so none reaches `HostInfo`.
  EXPECT_EQ(info.language, std::nullopt);
  EXPECT_EQ(info.locale, "fr_FR");
  EXPECT_EQ(info.color_scheme, ColorScheme::Dark);
  EXPECT_EQ(runtime_->surfaces->window_id, "win-7");
  EXPECT_TRUE(runtime_->rendering);
  EXPECT_FALSE(runtime_->exit_requested);
  // No documents variable is set in `vars_`, so no documents directory is configured.
  EXPECT_FALSE(runtime_->documents_dir);
  EXPECT_EQ(runtime_->app_data_dir, data_dir_);
  // Start-up creates this subdirectory under `TAVRIN_APP_DATA_DIR`.
  EXPECT_TRUE(fs::is_directory(data_dir_ / "databases"));
}

TEST_F(RuntimeTest, WindowSizeFollowsTheConfigurationAndTheScale) {
  struct Case {
    const char* name;
    std::optional<SizeU32> native;
    std::optional<SizeU32> initial;
    float scale;
    SizeU32 logical;
    SizeU32 physical;
    SizeU32 ring;
  };
  // Worked cases: 961 * 1.5 = 1441.5 and 541 * 1.5 = 811.5 round up to 1442 and 812. A native
  // 1280x720 at scale 2 gives a physical 2560x1440, but the ring stays 1280x720. With no
  // configured size, the host's 800x600 and 1000x750 are used as given.
  const Case cases[] = {
      {"initial size at scale 2", std::nullopt, SizeU32{960, 540}, 2.0f, {960, 540}, {1920, 1080},
       {1920, 1080}},
      {"rounded up", std::nullopt, SizeU32{961, 541}, 1.5f, {961, 541}, {1442, 812}, {1442, 812}},
      {"native resolution is not scaled for the ring", SizeU32{1280, 720}, SizeU32{960, 540}, 2.0f,
       {1280, 720}, {2560, 1440}, {1280, 720}},
      {"host window sizes", std::nullopt, std::nullopt, 1.25f, {800, 600}, {1000, 750}, {1000, 750}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // This call replaces the fixture's automatic `SetUp` for the first case. The last `TearDown`
    // runs a second time after the loop, which only removes a directory that is already gone.
    SetUp();
    GuestAppConfig config;
    config.native_resolution = c.native;
    config.initial_window_size = c.initial;
    gh::InitializeSpec spec;
    spec.windows[0].width = 800;
    spec.windows[0].height = 600;
    spec.windows[0].physical_width = 1000;
    spec.windows[0].physical_height = 750;
    spec.windows[0].scale = c.scale;
    start(config, spec);
    ASSERT_TRUE(runtime_);
    EXPECT_EQ(runtime_->host.width, c.logical.width);
    EXPECT_EQ(runtime_->host.height, c.logical.height);
    EXPECT_EQ(runtime_->host.physical_width, c.physical.width);
    EXPECT_EQ(runtime_->host.physical_height, c.physical.height);
    EXPECT_EQ(runtime_->host.scale, c.scale);
    EXPECT_EQ(handshake_.announce.surfaces[0].width, c.ring.width);
    EXPECT_EQ(handshake_.announce.surfaces[0].height, c.ring.height);
    // The runtime is dropped before its data directory is removed and before the next `SetUp`
    // replaces the host it is connected to.
    runtime_.reset();
    TearDown();
  }
}

TEST_F(RuntimeTest, StartHiddenOnlyForExactlyOne) {
  struct Case {
    std::optional<std::string> value;
    bool rendering;
  };
  // Only the exact text "1" starts hidden. "true", "0", "1 " with a trailing space, and an unset
  // variable all start rendering.
  for (const auto& c : {Case{"1", false}, Case{"true", true}, Case{"0", true}, Case{"1 ", true},
                        Case{std::nullopt, true}}) {
    SCOPED_TRACE(c.value.value_or("<unset>"));
    SetUp();
    if (c.value) vars_["TAVRIN_START_HIDDEN"] = *c.value;
    start();
    ASSERT_TRUE(runtime_);
    EXPECT_EQ(runtime_->rendering, c.rendering);
    runtime_.reset();
    TearDown();
  }
}

TEST_F(RuntimeTest, StartFailsWithoutServer) {
  // First failure: the variable is missing entirely.
  vars_.erase("TAVRIN_IPC_SERVER");
  auto missing = runtime_init({}, env());
  ASSERT_FALSE(missing);
  EXPECT_EQ(missing.error().message, "TAVRIN_IPC_SERVER not set");

  // Second failure: the name is set, but nothing listens on it.
  vars_["TAVRIN_IPC_SERVER"] = "@tavrin-runtime-test-nobody-" + std::to_string(::getpid());
  auto refused = runtime_init({}, env());
  ASSERT_FALSE(refused);
  EXPECT_EQ(refused.error().message, "Failed to connect to IPC server: Connection refused");
}

TEST_F(RuntimeTest, HandshakeFailures) {
  struct Case {
    const char* name;
    std::optional<gh::Bytes> first;  // nullopt: the host hangs up instead
    std::string error;
  };
  // Clearing the windows makes an `Initialize` that is well formed but has no initial window.
  gh::InitializeSpec no_windows;
  no_windows.windows.clear();
  const Case cases[] = {
      {"first message not Initialize", gh::host_msg::health_check(1, 2),
       "Expected Initialize message, got something else"},
      {"no window", gh::host_msg::initialize(no_windows), "No initial window"},
      {"undecodable", gh::from_hex("0d000000"),
       "Failed to receive init message: decode error: invalid value: integer `13`, expected "
       "variant index 0 <= i < 13"},
      {"host hangs up", std::nullopt, "Failed to receive init message: disconnected"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    SetUp();
    auto guest = start_guest();
    // Accepting without the handshake lets each case choose the first message itself.
    ASSERT_TRUE(host_->accept_guest(kWait));
    if (c.first) {
      send(*c.first);
    } else {
      // Closing without sending anything stands for a host that hangs up before `Initialize`.
      host_->close_channels();
    }
    auto result = guest.get();
    ASSERT_FALSE(result);
    EXPECT_EQ(result.error().message, c.error);
    // When a message was sent, the guest must have rejected it and closed its end rather than
    // reply.
    if (c.first) {
      // No InitializeAck: the guest's end closes without a message.
      auto next = host_->receive(kWait);
      ASSERT_FALSE(next);
      EXPECT_EQ(next.error(), "disconnected");
    }
    TearDown();
  }
}

TEST_F(RuntimeTest, HostScalesThatMakeNoSurfaceFailTheStart) {
  // NaN, a negative scale and a huge scale each make the surface creation fail, as the expected
  // error shows.
  for (float scale : {std::numeric_limits<float>::quiet_NaN(), -1.0f, 1e30f}) {
    SCOPED_TRACE(scale);
    SetUp();
    gh::InitializeSpec spec;
    spec.windows[0].scale = scale;
    auto guest = start_guest();
    ASSERT_TRUE(host_->accept_guest(kWait));
    send(gh::host_msg::initialize(spec));
    auto result = guest.get();
    ASSERT_FALSE(result);
    EXPECT_EQ(result.error().message, "Failed to create IOSurface");
    TearDown();
  }
}

// ---------------------------------------------------------------------------------------------
// Per frame

TEST_F(RuntimeTest, EmptyChannelGivesNoEventsAndLogsNothing) {
  start();
  // The capture starts after `start`, so handshake logs are excluded. The empty text shows an idle
  // pump logs nothing even at trace level.
  vexa::testing::LogCapture log("tavrin_app_framework=trace");
  EXPECT_TRUE(pump().empty());
  EXPECT_EQ(log.text(), "");
}

TEST_F(RuntimeTest, BurstsOfMoreThanTenMessagesAreCountedAtDebug) {
  start();
  vexa::testing::LogCapture log("tavrin_app_framework::runtime=debug");
  // Ten messages stay under the threshold, so no count line is logged.
  for (int i = 0; i < 10; ++i) send(gh::host_msg::host_text("x"));
  EXPECT_EQ(pump().size(), 10u);
  // Matching only the tail of the line catches a count line with any number.
  EXPECT_EQ(log.count("IPC messages this frame"), 0);
  for (int i = 0; i < 11; ++i) send(gh::host_msg::host_text("x"));
  EXPECT_EQ(pump().size(), 11u);
  // Eleven messages produce exactly one count line, which carries that number.
  EXPECT_EQ(log.count("Processed 11 IPC messages this frame"), 1);
}

// `Shutdown` only sets `exit_requested` and yields no event. Messages after it in the same batch
// are still decoded and delivered.
TEST_F(RuntimeTest, ShutdownIsFlaggedAndLaterInputStillDelivered) {
  start();
  send(gh::host_msg::shutdown());
  send(gh::host_msg::hid_input("main", gh::hid::key_down(61, false, 5)));
  auto events = pump();
  EXPECT_TRUE(runtime_->exit_requested);
  ASSERT_EQ(events.size(), 1u);
  const auto* input = std::get_if<Input>(&events[0]);
  ASSERT_NE(input, nullptr);
  EXPECT_EQ(std::get<KeyDown>(input->event).key.index, 61u);
}

TEST_F(RuntimeTest, TerminateIsHandledLikeShutdown) {
  start();
  send(gh::host_msg::terminate("stop", 9));
  EXPECT_TRUE(pump().empty());
  EXPECT_TRUE(runtime_->exit_requested);
}

TEST_F(RuntimeTest, OtherMessagesReachTheApplicationInOrder) {
  start();
  send(gh::host_msg::window_info("main", 1, "t", 3, 4));
  // The value is JSON text, so the string is quoted; `config_string_value` returns it without the
  // quotes.
  send(gh::host_msg::config_update("uri", R"("/v/a.mp4")"));
  send(gh::host_msg::window_toggle("main", true));
  send(gh::host_msg::request_gpu_surfaces(10, 10, 2));
  send(gh::host_msg::binary_payload({1, 2}));
  send(gh::host_msg::host_text("hello"));
  auto events = pump();
  ASSERT_EQ(events.size(), 6u);
  std::vector<std::size_t> kinds;
  for (const auto& e : events) kinds.push_back(std::get<Host>(e).message.index());
  EXPECT_EQ(kinds, (std::vector<std::size_t>{1, 8, 9, 10, 11, 12}));
  const auto& update = std::get<ConfigUpdate>(std::get<Host>(events[1]).message);
  EXPECT_EQ(config_string_value(update), "/v/a.mp4");
  // A JSON value that is not a string, here the number 42, reads as no string.
  EXPECT_EQ(config_string_value(ConfigUpdate{"uri", "42"}), std::nullopt);
}

// Limits this process's address space to what it uses now plus `room` bytes; false when it cannot.
bool limit_address_space(rlim_t room) {
  // The first field of `/proc/self/statm` is the total program size in pages. If it cannot be
  // read, `pages` stays 0.
  long pages = 0;
  if (std::FILE* statm = std::fopen("/proc/self/statm", "r")) {
    if (std::fscanf(statm, "%ld", &pages) != 1) pages = 0;
    std::fclose(statm);
  }
  // The current size in bytes is pages times page size, plus the extra `room`.
  const rlim_t size = static_cast<rlim_t>(pages) * static_cast<rlim_t>(::sysconf(_SC_PAGESIZE)) + room;
  const rlimit limit{size, size};
  // `setrlimit` is called only when the size was read. Soft and hard limits are equal, so the
  // process cannot raise the limit again.
  return pages > 0 && ::setrlimit(RLIMIT_AS, &limit) == 0;
}

// In a child process: 0 when the update's string value is read as none within 96 MiB more address
// space, 2 when the limit could not be set, else the process dies of the exhausted memory.
// (Unused where the address sanitizer skips the test below.)
[[noreturn, maybe_unused]] void read_config_value_in_bounded_memory(const ConfigUpdate& update) {
  // `96 << 20` is 100,663,296 bytes, that is 96 MiB.
  if (!limit_address_space(rlim_t{96} << 20)) std::_Exit(2);
  // `_Exit` skips destructors and exit handlers, so the exit code carries only the result.
  std::_Exit(config_string_value(update) == std::nullopt ? 0 : 1);
}

// A host may send a configuration value that nests arrays millions of levels deep: the decoder
// takes any JSON text (its check keeps one bit per level), and reading the value's string must not
// build a tree of every level only to find no string in it.
TEST(ConfigValue, DeeplyNestedValueDecodesAndReadsAsNoStringWithinBoundedMemory) {
#if defined(__SANITIZE_ADDRESS__)
  // The skip keeps the test from failing under that sanitizer only because of its own
  // address-space use.
  GTEST_SKIP() << "the address sanitizer reserves more address space than the limit allows";
#else
  // 4,000,000 opening and 4,000,000 closing brackets make 8,000,000 bytes of text.
  constexpr std::size_t kLevels = 4'000'000;  // 8 MB of text; a tree of every level takes hundreds of MB
  const std::string text = std::string(kLevels, '[') + std::string(kLevels, ']');
  const auto decoded = decode_host_to_guest(gh::host_msg::config_update("uri", text));
  ASSERT_TRUE(decoded) << decoded.error();
  const auto& update = std::get<ConfigUpdate>(*decoded);
  // The decoded update keeps the full JSON text rather than a parsed tree.
  ASSERT_EQ(update.value_json.size(), text.size());
  // The death test runs the read in a child process, so the address limit never applies to the
  // test process itself. The empty pattern accepts any error output.
  EXPECT_EXIT(read_config_value_in_bounded_memory(update), ::testing::ExitedWithCode(0), "");
#endif
}

// The reply is sent during the pump and no event is produced. `a` and `b` echo the request's 7 and
// 9.
TEST_F(RuntimeTest, HealthCheckIsAnsweredWithinTheFrame) {
  start();
  send(gh::host_msg::health_check(7, 9));
  EXPECT_TRUE(pump().empty());
  auto report = receive();
  ASSERT_EQ(report.index, gh::kHealthReport);
  const auto& h = std::get<gh::Health>(report.parsed);
  EXPECT_EQ(h.a, 7u);
  EXPECT_EQ(h.b, 9u);
  EXPECT_EQ(h.v3, 0u);
  EXPECT_EQ(h.v4, 0.0f);
  EXPECT_EQ(h.v5, 0u);
  EXPECT_EQ(h.v6, 0u);
  EXPECT_EQ(h.v7, 1u);
  EXPECT_EQ(h.entries, 0u);
}

TEST_F(RuntimeTest, HealthReplyThatCannotBeSentFailsThePump) {
  start();
  // After this the guest's sends fail with "disconnected", as the expected error shows. The host
  // can still send to the guest.
  host_->close_from_guest();
  send(gh::host_msg::host_text("before"));
  // The text before the health check decodes fine, but the reply that cannot be sent fails the
  // whole pump.
  send(gh::host_msg::health_check(1, 2));
  auto events = pump_host_messages(*runtime_);
  ASSERT_FALSE(events);
  EXPECT_EQ(events.error().message, "Failed to send IPC message: disconnected");
}

// With a ring of 3, frames 0 to 3 use surfaces 0, 1, 2 and then 0 again.
TEST_F(RuntimeTest, FramesGoRoundTheRing) {
  start();
  for (std::uint64_t frame = 0; frame < 4; ++frame) {
    auto presented = present();
    ASSERT_TRUE(presented);
    EXPECT_EQ(presented->epoch, 1u);
    EXPECT_EQ(presented->frame_id, frame);
    EXPECT_EQ(presented->surface_index, frame % 3);
    EXPECT_EQ(presented->damage_count, 0u);
    EXPECT_FALSE(presented->extra);
  }
}

TEST_F(RuntimeTest, VisibilityStopsAndStartsPresentation) {
  start();
  // After this message rendering stops, `present` sends nothing, and the frame counter does not
  // advance.
  send(gh::host_msg::visibility("main", true, true));  // minimized
  pump();
  EXPECT_FALSE(runtime_->rendering);
  EXPECT_FALSE(present());
  EXPECT_EQ(runtime_->surfaces->frame_id, 0u);

  // This second combination of flags still leaves rendering off.
  send(gh::host_msg::visibility("main", false, false));
  pump();
  EXPECT_FALSE(runtime_->rendering);

  // Rendering resumes, and because no frame was counted while hidden, the first frame shown is
  // frame 0 on surface 0.
  send(gh::host_msg::visibility("main", true, false));
  pump();
  EXPECT_TRUE(runtime_->rendering);
  auto presented = present();
  ASSERT_TRUE(presented);
  EXPECT_EQ(presented->frame_id, 0u);
  EXPECT_EQ(presented->surface_index, 0);
}

TEST_F(RuntimeTest, ResizeReallocatesOnlyForANewPhysicalSize) {
  start();
  const auto old = handshake_.announce.surfaces;
  present();

  // The physical size 960x540 matches the ring, so there is no event, no new announce, and the
  // epoch stays 1.
  send(gh::host_msg::resize("main", 480, 270, 960, 540, 2.0f));
  EXPECT_TRUE(pump().empty());
  EXPECT_EQ(runtime_->surfaces->epoch, 1u);

  // A new physical size produces one `Resized` event and a new ring: epoch 2, stride 1280 * 4 =
  // 5120.
  send(gh::host_msg::resize("main", 640, 360, 1280, 720, 2.0f));
  auto events = pump();
  ASSERT_EQ(events.size(), 1u);
  const auto& resized = std::get<Resized>(events[0]);
  EXPECT_EQ(resized.width, 640u);
  EXPECT_EQ(resized.physical_width, 1280u);
  EXPECT_EQ(resized.scale, 2.0f);

  auto announce = receive();
  ASSERT_EQ(announce.index, gh::kAnnounceGpuSurfaces);
  const auto& a = std::get<gh::Announce>(announce.parsed);
  EXPECT_EQ(a.epoch, 2u);
  ASSERT_EQ(a.surfaces.size(), 3u);
  EXPECT_EQ(a.surfaces[0].width, 1280u);
  EXPECT_EQ(a.surfaces[0].height, 720u);
  EXPECT_EQ(a.surfaces[0].stride, 5120u);
  // The surfaces of the first ring must be released once the new ring is announced.
  for (const auto& s : old) EXPECT_FALSE(gh::surface_exists(s.id)) << s.id;

  auto presented = present();
  ASSERT_TRUE(presented);
  EXPECT_EQ(presented->epoch, 2u);
  EXPECT_EQ(presented->frame_id, 0u);
  // Frame numbering and the surface index restart at 0 in the new epoch.
  EXPECT_EQ(presented->surface_index, 0);
}

TEST_F(RuntimeTest, NativeResolutionIsNeverReallocated) {
  GuestAppConfig config;
  // With a native resolution the ring keeps that size, so a resize produces no event and no
  // reallocation.
  config.native_resolution = SizeU32{320, 200};
  start(config);
  send(gh::host_msg::resize("main", 640, 360, 1280, 720, 2.0f));
  EXPECT_TRUE(pump().empty());
  EXPECT_EQ(runtime_->surfaces->epoch, 1u);
  EXPECT_EQ(runtime_->surfaces->allocated_width, 320u);
}

TEST_F(RuntimeTest, FailedReallocationDropsTheRingForGood) {
  start();
  const auto old = handshake_.announce.surfaces;
  vexa::testing::LogCapture log("tavrin_app_framework=info");
  // A physical size of 40000x40000 makes surface creation fail during the resize.
  send(gh::host_msg::resize("main", 20000, 20000, 40000, 40000, 2.0f));
  auto events = pump();
  EXPECT_EQ(log.count("IOSurface creation returned null"), 1);
  EXPECT_EQ(log.count("Failed to reallocate GPU surfaces: Failed to create IOSurface"), 1);
  ASSERT_EQ(events.size(), 1u);
  // The application still gets the `Resized` event, but the ring is gone and its old surfaces are
  // released.
  EXPECT_TRUE(std::holds_alternative<Resized>(events[0]));
  EXPECT_FALSE(runtime_->surfaces);
  for (const auto& s : old) EXPECT_FALSE(gh::surface_exists(s.id)) << s.id;

  auto presented = present_frame(*runtime_);
  ASSERT_FALSE(presented);
  EXPECT_EQ(presented.error().message, "GPU surfaces not enabled");

  // Later resizes only produce events.
  send(gh::host_msg::resize("main", 100, 100, 100, 100, 1.0f));
  // Once the ring is gone it is not rebuilt; a later resize yields only the event.
  EXPECT_EQ(pump().size(), 1u);
  EXPECT_FALSE(runtime_->surfaces);
}

TEST_F(RuntimeTest, UndecodableMessageDropsTheWholeBatch) {
  start();
  send(gh::host_msg::shutdown());
  send(gh::host_msg::host_text("before"));
  // This message fails to decode, so the pump returns an error for the whole batch.
  send(gh::from_hex("04000000 0100000000000000 77 02 00 00"));
  send(gh::host_msg::host_text("after"));
  auto events = pump_host_messages(*runtime_);
  ASSERT_FALSE(events);
  EXPECT_EQ(events.error().message,
            "IPC error: decode error: invalid value: integer `2`, expected a boolean");
  // The earlier `Shutdown` in the same batch is not applied.
  EXPECT_FALSE(runtime_->exit_requested);
}

TEST_F(RuntimeTest, HostHangingUpEndsThePump) {
  start();
  // Closing the host's channels makes the next pump fail with "disconnected".
  host_->close_channels();
  auto events = pump_host_messages(*runtime_);
  ASSERT_FALSE(events);
  EXPECT_EQ(events.error().message, "IPC error: disconnected");
}

TEST_F(RuntimeTest, DroppingTheRuntimeReleasesEverySurface) {
  start();
  // Destroying the runtime must release every surface of its ring.
  runtime_.reset();
  for (const auto& s : handshake_.announce.surfaces) EXPECT_FALSE(gh::surface_exists(s.id)) << s.id;
}

}  // namespace
}  // namespace tavrin
