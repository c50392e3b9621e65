// The test guest as a process of its own, driven by the test host: what a real host sees.
#include <unistd.h>

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <thread>

#include "guest_host/host.hpp"

namespace {

namespace fs = std::filesystem;
namespace gh = guest_host;
using std::chrono::milliseconds;

// Shared limit for every wait on the guest or host; a hung guest fails the test after ten seconds
// instead of blocking it.
constexpr milliseconds kWait{10000};

// Each test gets its own listening TestHost and an output folder named after the test. launch must
// come before any handshake, send or receive.
class GuestProcessTest : public ::testing::Test {
 protected:
  void SetUp() override {
    auto host = gh::TestHost::listen();
    ASSERT_TRUE(host) << host.error();
    // host_ is optional because listen can fail; the host is stored only after the ASSERT passes.
    host_.emplace(std::move(*host));
    const std::string name = ::testing::UnitTest::GetInstance()->current_test_info()->name();
    // Cleared and recreated, so files from an earlier run of the same test cannot satisfy its
    // checks.
    dir_ = fs::path(TAVRIN_TEST_OUTPUT_DIR) / ("guest-" + name);
    fs::remove_all(dir_);
    fs::create_directories(dir_);
  }

  void TearDown() override {
    // The guest's output is printed only when a check failed, and only if a guest was launched.
    if (HasFailure() && guest_) std::cerr << "guest output:\n" << guest_->output();
  }

  // Points the guest's data and documents folders into the test folder, and names
  // TAVRIN_START_HIDDEN, TAVRIN_APP_ID and TAVRIN_APP_NAME to unset, so the calling shell cannot
  // change the guest's behaviour. Variables passed in env are sent as well, and the guest's output
  // goes to guest.log.
  void launch(std::vector<std::pair<std::string, std::string>> env = {}) {
    env.emplace_back("TAVRIN_APP_DATA_DIR", (dir_ / "data").string());
    env.emplace_back("TAVRIN_DOCUMENTS_DIR", (dir_ / "documents").string());
    gh::GuestOptions options;
    options.program = TAVRIN_TEST_GUEST;
    options.env = std::move(env);
    options.unset = {"TAVRIN_START_HIDDEN", "TAVRIN_APP_ID", "TAVRIN_APP_NAME"};
    auto guest = host_->spawn(options, dir_ / "guest.log");
    ASSERT_TRUE(guest) << guest.error();
    guest_.emplace(std::move(*guest));
  }

  // Uses EXPECT rather than ASSERT so the helper can still return. On failure it returns an empty
  // Handshake, and the test then fails at its later checks.
  gh::TestHost::Handshake handshake(const gh::InitializeSpec& spec = {}) {
    auto result = host_->handshake(spec, kWait);
    EXPECT_TRUE(result) << result.error();
    return result ? *result : gh::TestHost::Handshake{};
  }

  // An ASSERT inside a helper returns only from the helper, so the calling test keeps running
  // after a failed send.
  void send(const gh::Bytes& message) { ASSERT_TRUE(host_->send(message)); }

  // The next guest message, which must be the text report `text`; earlier messages are kept in
  // `before`.
  void expect_report(const std::string& text, std::vector<gh::GuestMessage>* before = nullptr) {
    // Skips ahead to the next guest text message, storing the messages received before it in
    // before when that is given.
    auto report = host_->receive_until(gh::kGuestText, kWait, before);
    ASSERT_TRUE(report) << report.error();
    EXPECT_EQ(std::get<gh::Text>(report->parsed).text, text);
  }

  std::optional<gh::TestHost> host_;
  std::optional<gh::GuestProcess> guest_;
  fs::path dir_;
};

// Runs the handshake by hand to see the raw acknowledgement. Its bytes must match exactly,
// including the echoed default window, and the next message must announce the GPU surfaces.
TEST_F(GuestProcessTest, AcknowledgesInitializeWithTheExactBytes) {
  launch();
  ASSERT_TRUE(host_->accept_guest(kWait));
  send(gh::host_msg::initialize({}));
  auto ack = host_->receive(kWait);
  ASSERT_TRUE(ack) << ack.error();
  EXPECT_EQ(gh::to_hex(ack->payload),
            gh::to_hex(gh::from_hex(
                "00000000 1000000000000000 123456789abcdef00123456789abcdef"  // InitializeAck, id
                " 01 00 00200000 00200000 00000000 00 0100000000000000 00000000"
                " 00 01 c0030000 1c020000 03"  // no native size, 960x540, ring of 3
                " 0100000000000000 0400000000000000 6d61696e 00000000 0500000000000000 4775657374"
                " c0030000 1c020000 c0030000 1c020000 0000803f 00 00 01 00 00000000")));
  auto announce = host_->receive(kWait);
  ASSERT_TRUE(announce) << announce.error();
  EXPECT_EQ(announce->index, gh::kAnnounceGpuSurfaces);
}

// The colour after "present" is four bytes in BGRA order. The frame is read back from the surface
// named in the PresentFrame and checked at two corners and the centre. The first frame uses epoch
// 1 and surface 0.
TEST_F(GuestProcessTest, PresentsFramesTheHostCanRead) {
  launch();
  auto start = handshake();
  ASSERT_EQ(start.announce.surfaces.size(), 3u);

  send(gh::host_msg::host_text("present 3366ccff"));  // blue 0x33, green 0x66, red 0xcc
  std::vector<gh::GuestMessage> before;
  expect_report("presented", &before);
  ASSERT_EQ(before.size(), 1u);
  ASSERT_EQ(before[0].index, gh::kPresentFrame);
  const auto& present = std::get<gh::Present>(before[0].parsed);
  EXPECT_EQ(present.epoch, 1u);
  EXPECT_EQ(present.surface_index, 0);

  auto frame = host_->read_frame(present);
  ASSERT_TRUE(frame) << frame.error();
  EXPECT_EQ(frame->width, 960u);
  EXPECT_EQ(frame->height, 540u);
  for (auto [x, y] : std::initializer_list<std::pair<unsigned, unsigned>>{{0, 0}, {959, 539}, {480, 270}}) {
    EXPECT_EQ(frame->bgra(x, y), (std::array<std::uint8_t, 4>{0x33, 0x66, 0xcc, 0xff}));
  }
  EXPECT_TRUE(frame->write_png(dir_ / "frame.png"));
  // The PNG must be larger than 960 × 540 × 4 = 2,073,600 bytes, the size of the raw pixels.
  EXPECT_GT(fs::file_size(dir_ / "frame.png"), 960u * 540u * 4u);
}

// At scale 2 the default 960x540 window gives 1920x1080 surfaces with a stride of 1920 × 4 = 7680
// bytes.
TEST_F(GuestProcessTest, ScaleTwoDoublesTheRing) {
  launch();
  gh::InitializeSpec spec;
  spec.windows[0].scale = 2.0f;
  auto start = handshake(spec);
  ASSERT_EQ(start.announce.surfaces.size(), 3u);
  EXPECT_EQ(start.announce.surfaces[0].width, 1920u);
  EXPECT_EQ(start.announce.surfaces[0].height, 1080u);
  EXPECT_EQ(start.announce.surfaces[0].stride, 7680u);
}

// The report carries back the check's 7 and 9, with the same bytes as the HealthReport in the
// codec tests.
TEST_F(GuestProcessTest, HealthCheckIsAnswered) {
  launch();
  handshake();
  send(gh::host_msg::health_check(7, 9));
  auto report = host_->receive(kWait);
  ASSERT_TRUE(report) << report.error();
  ASSERT_EQ(report->index, gh::kHealthReport);
  EXPECT_EQ(gh::to_hex(report->payload),
            gh::to_hex(gh::from_hex("03000000 0700000000000000 0900000000000000 0000000000000000 "
                                    "00000000 0000000000000000 0000000000000000 0100000000000000 "
                                    "0000000000000000")));
}

// A resize to physical 1280x720 announces epoch 2 before the guest replies, and by then the epoch
// 1 surfaces are gone. Frame ids restart at 0 in the new epoch, and pixel (1279, 719) is the last
// of the larger frame.
TEST_F(GuestProcessTest, ResizeAnnouncesANewEpochAndRemovesTheOldSurfaces) {
  launch();
  auto start = handshake();
  send(gh::host_msg::resize("main", 640, 360, 1280, 720, 2.0f));
  std::vector<gh::GuestMessage> before;
  expect_report("resized 640 360 1280 720", &before);
  ASSERT_EQ(before.size(), 1u);
  ASSERT_EQ(before[0].index, gh::kAnnounceGpuSurfaces);
  const auto& announce = std::get<gh::Announce>(before[0].parsed);
  EXPECT_EQ(announce.epoch, 2u);
  EXPECT_EQ(announce.count, 3);
  EXPECT_EQ(announce.surfaces[2].width, 1280u);
  for (const auto& s : start.announce.surfaces) EXPECT_FALSE(gh::surface_exists(s.id)) << s.id;
  for (const auto& s : announce.surfaces) EXPECT_TRUE(gh::surface_exists(s.id)) << s.id;

  send(gh::host_msg::host_text("present 00ff00ff"));
  before.clear();
  expect_report("presented", &before);
  ASSERT_EQ(before.size(), 1u);
  const auto& present = std::get<gh::Present>(before[0].parsed);
  EXPECT_EQ(present.epoch, 2u);
  EXPECT_EQ(present.frame_id, 0u);
  auto frame = host_->read_frame(present);
  ASSERT_TRUE(frame) << frame.error();
  EXPECT_EQ(frame->width, 1280u);
  EXPECT_EQ(frame->bgra(1279, 719), (std::array<std::uint8_t, 4>{0x00, 0xff, 0x00, 0xff}));
}

// While hidden, "present" still answers "presented" but sends no PresentFrame; showing the window
// again brings frames back.
TEST_F(GuestProcessTest, HiddenGuestPresentsNothing) {
  launch();
  handshake();
  send(gh::host_msg::visibility("main", false, false));
  send(gh::host_msg::host_text("present"));
  std::vector<gh::GuestMessage> before;
  expect_report("presented", &before);
  EXPECT_TRUE(before.empty());

  send(gh::host_msg::visibility("main", true, false));
  send(gh::host_msg::host_text("present"));
  before.clear();
  expect_report("presented", &before);
  ASSERT_EQ(before.size(), 1u);
  EXPECT_EQ(before[0].index, gh::kPresentFrame);
}

// TAVRIN_START_HIDDEN=1 gives the same result as a visibility message hiding the window right
// after the handshake.
TEST_F(GuestProcessTest, StartsHiddenWhenAsked) {
  launch({{"TAVRIN_START_HIDDEN", "1"}});
  handshake();
  send(gh::host_msg::host_text("present"));
  std::vector<gh::GuestMessage> before;
  expect_report("presented", &before);
  EXPECT_TRUE(before.empty());
}

// Each reply names the index of what arrived, matching the codec tests: "input 0" for a
// PointerDown, "host 8" for ConfigUpdate and "host 11" for BinaryPayload. The 300,000-byte payload
// goes out of line, and "documents" replies with the documents folder, which the guest has created
// along with data/cache.
TEST_F(GuestProcessTest, InputAndHostMessagesReachTheApplication) {
  launch();
  handshake();
  send(gh::host_msg::hid_input("main", gh::hid::pointer_down(1, 10, 20, 0, 1)));
  send(gh::host_msg::config_update("video_file", R"("/v/a.mp4")"));
  // A message too large for one datagram arrives out of line.
  ASSERT_TRUE(host_->send(gh::host_msg::binary_payload(gh::Bytes(300'000, 7)), /*out_of_line=*/true));
  send(gh::host_msg::host_text("documents"));
  expect_report("input 0");
  expect_report("host 8");
  expect_report("host 11");
  expect_report((dir_ / "documents").string());
  EXPECT_TRUE(fs::is_directory(dir_ / "documents"));
  EXPECT_TRUE(fs::is_directory(dir_ / "data" / "cache"));
}

// A shutdown message makes the guest exit with status 0 after removing its surfaces. Its log names
// the guest id in log form.
TEST_F(GuestProcessTest, ShutdownEndsTheGuestCleanly) {
  launch();
  auto start = handshake();
  send(gh::host_msg::shutdown("done"));
  EXPECT_EQ(guest_->wait_exit(kWait), 0);
  for (const auto& s : start.announce.surfaces) EXPECT_FALSE(gh::surface_exists(s.id)) << s.id;
  const std::string log = guest_->output();
  EXPECT_NE(log.find("Received initialization for guest GuestId(12345678-9abc-def0-0123-456789abcdef), windows=1"),
            std::string::npos)
      << log;
  EXPECT_NE(log.find("Received shutdown signal"), std::string::npos) << log;
}

// The starting size 961x541 at scale 1.5 gives 1441.5x811.5, which the log shows as 1442x812. The
// first resize keeps that physical size, so reallocation is skipped; the second changes it and
// announces epoch 2. As the zero counts show, the default spec leads to no client_id or locale
// line.
TEST_F(GuestProcessTest, LogsTheHandshakeAndTheFrameHandling) {
  launch({{"TEST_GUEST_INITIAL", "961x541"}});
  gh::InitializeSpec spec;
  spec.windows[0].scale = 1.5f;
  spec.language = "de";
  handshake(spec);
  // The same visibility twice logs one change.
  send(gh::host_msg::visibility("main", true, true));
  send(gh::host_msg::visibility("main", true, true));
  send(gh::host_msg::resize("main", 640, 360, 1442, 812, 1.5f));
  send(gh::host_msg::resize("main", 640, 360, 1280, 720, 2.0f));
  send(gh::host_msg::shutdown());
  ASSERT_EQ(guest_->wait_exit(kWait), 0);

  const std::string log = guest_->output();
  // Counts every occurrence, starting each search one character past the last match, so a line
  // logged twice counts as 2.
  auto count = [&](const std::string& line) {
    std::size_t n = 0;
    for (auto at = log.find(line); at != std::string::npos; at = log.find(line, at + 1)) ++n;
    return n;
  };
  for (const char* line : {
           "Connecting to host IPC server: @",
           "IPC channels established, waiting for initialization...",
           "Host provided language: de",
           "Host color_scheme: System",
           "Sending InitializeAck to host...",
           "InitializeAck sent successfully",
           "Using initial_window_size 961x541 -> physical 1442x812 (scale=1.5)",
           "Allocating GPU surfaces: 1442x812, ring_size=3",
           "Announced GPU surfaces to host (epoch 1)",
           "Visibility changed: hidden (visible=true, minimized=true)",
           "Received resize request: 640x360 (physical: 1442x812, DSF: 1.5)",
           "Skipping GPU surface reallocation (size unchanged: 1442x812)",
           "Received resize request: 640x360 (physical: 1280x720, DSF: 2)",
           "Announced resized GPU surfaces (epoch 2)",
           "Received shutdown signal",
       }) {
    EXPECT_EQ(count(line), 1u) << line << "\n" << log;
  }
  EXPECT_EQ(count("Host provided client_id"), 0u);
  EXPECT_EQ(count("Host provided locale"), 0u);
}

// "exit-now" makes the guest exit with status 3 without releasing its surfaces, yet they are gone
// afterwards.
TEST_F(GuestProcessTest, SurfacesAreRemovedEvenWhenTheGuestExitsWithoutReleasing) {
  launch();
  auto start = handshake();
  send(gh::host_msg::host_text("exit-now"));
  EXPECT_EQ(guest_->wait_exit(kWait), 3);
  for (const auto& s : start.announce.surfaces) EXPECT_FALSE(gh::surface_exists(s.id)) << s.id;
}

// A guest killed by a signal cannot unlink its surfaces; the host does, including those of an
// announcement it had not read yet, which it still gets to read.
TEST_F(GuestProcessTest, SurfacesOfAKilledGuestAreRemovedByTheHost) {
  // Polls the guest's output every 5 ms until the epoch 2 announcement is logged. This makes the
  // kill land after that ring exists but before the host has read its announcement.
  launch();
  auto start = handshake();
  send(gh::host_msg::resize("main", 640, 360, 640, 360, 1.0f));
  const auto deadline = std::chrono::steady_clock::now() + kWait;
  while (guest_->output().find("Announced resized GPU surfaces (epoch 2)") == std::string::npos) {
    ASSERT_LT(std::chrono::steady_clock::now(), deadline) << guest_->output();
    std::this_thread::sleep_for(milliseconds(5));
  }
  guest_->kill();

  // The announcement can still be read after the guest died, yet its surfaces, like those of epoch
  // 1, are already removed.
  auto announce = host_->receive_until(gh::kAnnounceGpuSurfaces, kWait);
  ASSERT_TRUE(announce) << announce.error();
  const auto& ring = std::get<gh::Announce>(announce->parsed);
  EXPECT_EQ(ring.epoch, 2u);
  ASSERT_EQ(ring.surfaces.size(), 3u);
  for (const auto& s : ring.surfaces) EXPECT_FALSE(gh::surface_exists(s.id)) << s.id;
  for (const auto& s : start.announce.surfaces) EXPECT_FALSE(gh::surface_exists(s.id)) << s.id;
}

// Closing the host's channels after the handshake makes the guest exit with status 1 and log the
// disconnect.
TEST_F(GuestProcessTest, HostThatHangsUpEndsTheGuestWithAnError) {
  launch();
  handshake();
  host_->close_channels();
  EXPECT_EQ(guest_->wait_exit(kWait), 1);
  EXPECT_NE(guest_->output().find("Error: IPC error: disconnected"), std::string::npos)
      << guest_->output();
}

// The decoder accepts an Initialize without windows; it is the guest that rejects it, exiting with
// status 1.
TEST_F(GuestProcessTest, StartFailureIsReported) {
  launch();
  ASSERT_TRUE(host_->accept_guest(kWait));
  gh::InitializeSpec spec;
  spec.windows.clear();
  send(gh::host_msg::initialize(spec));
  EXPECT_EQ(guest_->wait_exit(kWait), 1);
  EXPECT_NE(guest_->output().find("Error: No initial window"), std::string::npos) << guest_->output();
}

// ---------------------------------------------------------------------------------------------
// A host that follows docs/host-channel.md.

// Fields the guest does not act on are still decoded and checked: a value out of its range ends
// the guest with the decoder's text.
TEST_F(GuestProcessTest, DocumentedChecksOfFieldsTheGuestDoesNotRead) {
  // Each case needs a fresh host and guest, because the guest ends after the spoiled Initialize.
  // Every expected text has variant_error's form with the index equal to the count; for example,
  // Mode 4 fails where 0 to 3 are valid.
  struct Case {
    const char* name;
    void (*spoil)(gh::InitializeSpec&);
    const char* error;
  };
  const Case cases[] = {
      {"Mode", [](gh::InitializeSpec& s) { s.mode = 4; },
       "Error: Failed to receive init message: decode error: invalid value: integer `4`, expected variant index 0 <= "
       "i < 4"},
      {"WindowKind", [](gh::InitializeSpec& s) { s.windows[0].kind = 6; },
       "Error: Failed to receive init message: decode error: invalid value: integer `6`, expected variant index 0 <= "
       "i < 6"},
      {"ColorScheme", [](gh::InitializeSpec& s) { s.color_scheme = 3; },
       "Error: Failed to receive init message: decode error: invalid value: integer `3`, expected variant index 0 <= "
       "i < 3"},
      {"window mode", [](gh::InitializeSpec& s) { s.windows[0].window_mode = 2; },
       "Error: Failed to receive init message: decode error: invalid value: integer `2`, expected variant index 0 <= "
       "i < 2"},
      {"capability mode", [](gh::InitializeSpec& s) { s.modes = {0, 4}; },
       "Error: Failed to receive init message: decode error: invalid value: integer `4`, expected variant index 0 <= "
       "i < 4"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    auto host = gh::TestHost::listen();
    ASSERT_TRUE(host) << host.error();
    host_.emplace(std::move(*host));
    launch();
    ASSERT_TRUE(host_->accept_guest(kWait));
    gh::InitializeSpec spec;
    c.spoil(spec);
    send(gh::host_msg::initialize(spec));
    EXPECT_EQ(guest_->wait_exit(kWait), 1);
    EXPECT_NE(guest_->output().find(c.error), std::string::npos) << guest_->output();
    // A zero timeout reads only what is already there: the guest closed without sending an
    // InitializeAck, so the host sees the disconnect.
    EXPECT_EQ(host_->receive(milliseconds(0)).error(), "disconnected");  // no InitializeAck
  }

  // After the handshake the same check ends the guest's frame loop.
  auto host = gh::TestHost::listen();
  // The same range check applies to a WindowInfo during the frame loop. The handshake's surfaces
  // are removed on that error exit too.
  ASSERT_TRUE(host) << host.error();
  host_.emplace(std::move(*host));
  launch();
  auto start = handshake();
  send(gh::host_msg::window_info("main", 6, "Guest", 960, 540));
  EXPECT_EQ(guest_->wait_exit(kWait), 1);
  EXPECT_NE(guest_->output().find("Error: IPC error: decode error: invalid value: integer `6`, expected variant "
                                  "index 0 <= i < 6"),
            std::string::npos)
      << guest_->output();
  for (const auto& s : start.announce.surfaces) EXPECT_FALSE(gh::surface_exists(s.id)) << s.id;
}

// Several resizes in one go: every ring is announced, but all except the last are unlinked by the
// time the host reads their announcements. The host maps only the latest ring.
TEST_F(GuestProcessTest, DocumentedOnlyTheLatestRingOfABurstOfResizes) {
  // receive_until stops at the first text, the reply to the first resize. The loop then keeps
  // every message up to "presented", so messages holds three announcements (epochs 2, 3 and 4) and
  // the PresentFrame. Only epoch 4's surfaces still exist, and the red frame it presents is 320
  // wide.
  launch();
  auto start = handshake();
  send(gh::host_msg::resize("main", 640, 360, 640, 360, 1.0f));
  send(gh::host_msg::resize("main", 800, 450, 800, 450, 1.0f));
  send(gh::host_msg::resize("main", 320, 180, 320, 180, 1.0f));
  send(gh::host_msg::host_text("present 0000ffff"));  // red

  std::vector<gh::GuestMessage> messages;
  auto presented = host_->receive_until(gh::kGuestText, kWait, &messages);
  ASSERT_TRUE(presented) << presented.error();
  ASSERT_EQ(std::get<gh::Text>(presented->parsed).text, "resized 640 360 640 360");
  std::vector<gh::Announce> rings;
  for (;;) {
    auto message = host_->receive(kWait);
    ASSERT_TRUE(message) << message.error();
    if (const auto* text = std::get_if<gh::Text>(&message->parsed); text && text->text == "presented") break;
    messages.push_back(std::move(*message));
  }
  std::optional<gh::Present> present;
  for (const auto& m : messages) {
    if (const auto* a = std::get_if<gh::Announce>(&m.parsed)) rings.push_back(*a);
    if (const auto* p = std::get_if<gh::Present>(&m.parsed)) present = *p;
  }
  ASSERT_EQ(rings.size(), 3u);
  for (std::size_t i = 0; i < 3; ++i) EXPECT_EQ(rings[i].epoch, i + 2);
  for (const auto& ring : {start.announce, rings[0], rings[1]}) {
    for (const auto& s : ring.surfaces) EXPECT_FALSE(gh::surface_exists(s.id)) << "epoch " << ring.epoch;
  }
  for (const auto& s : rings[2].surfaces) EXPECT_TRUE(gh::surface_exists(s.id)) << s.id;

  ASSERT_TRUE(present.has_value());
  EXPECT_EQ(present->epoch, 4u);
  auto frame = host_->read_frame(*present);
  ASSERT_TRUE(frame) << frame.error();
  EXPECT_EQ(frame->width, 320u);
  EXPECT_EQ(frame->bgra(319, 179), (std::array<std::uint8_t, 4>{0x00, 0x00, 0xff, 0xff}));
}

// A host that stops reading: the guest blocks in its send once about 280 small messages wait, and
// goes on when the host reads again; nothing is lost or reordered.
TEST_F(GuestProcessTest, DocumentedFlowControlLosesNothing) {
  // All 400 health checks are sent before any reply is read. Report i must carry a equal to i and
  // b equal to 400 − i, and a present sent afterwards must still produce exactly one PresentFrame.
  launch();
  handshake();
  // More checks than the guest's sending socket holds answers for; the host's own sends cannot
  // block for good, as the guest has taken every check it answered.
  constexpr std::uint64_t kChecks = 400;
  for (std::uint64_t i = 0; i < kChecks; ++i) send(gh::host_msg::health_check(i, kChecks - i));
  for (std::uint64_t i = 0; i < kChecks; ++i) {
    auto report = host_->receive(kWait);
    ASSERT_TRUE(report) << report.error();
    ASSERT_EQ(report->index, gh::kHealthReport);
    const auto& health = std::get<gh::Health>(report->parsed);
    ASSERT_EQ(health.a, i);
    ASSERT_EQ(health.b, kChecks - i);
  }
  send(gh::host_msg::host_text("present"));
  std::vector<gh::GuestMessage> before;
  expect_report("presented", &before);
  ASSERT_EQ(before.size(), 1u);
  EXPECT_EQ(before[0].index, gh::kPresentFrame);
}

}  // namespace
