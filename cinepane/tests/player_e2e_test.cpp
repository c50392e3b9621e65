// The player as a process of its own, driven by the test host: what a real host sees.
#include <dlfcn.h>
#include <gtest/gtest.h>
#include <mpv/client.h>

#include <cmath>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iostream>
#include <string>

#include "guest_host/host.hpp"

// The clip encoder inside libmpv leaves a small allocation of its codec library behind; that is not
// this program's to free, so leak checking skips it when the tests run under the sanitizers.
extern "C" const char* __lsan_default_suppressions() { return "leak:libavutil.so\n"; }

namespace {

namespace fs = std::filesystem;
namespace gh = guest_host;
using namespace std::chrono_literals;
using std::chrono::milliseconds;

constexpr milliseconds kWait{20000};

struct Rgb {
  int r, g, b;
};
// The player's colours as the surface holds them (8 bits per channel).
constexpr Rgb kBlack{0, 0, 0};
constexpr Rgb kStrip{18, 20, 28};
constexpr Rgb kLight{242, 242, 242};
constexpr Rgb kTrack{89, 89, 102};
constexpr Rgb kFill{242, 140, 51};

Rgb rgb_at(const gh::Frame& frame, std::uint32_t x, std::uint32_t y) {
  const auto p = frame.bgra(x, y);
  return {p[2], p[1], p[0]};
}
bool near(Rgb got, Rgb want, int tolerance = 2) {
  return std::abs(got.r - want.r) <= tolerance && std::abs(got.g - want.g) <= tolerance &&
         std::abs(got.b - want.b) <= tolerance;
}
std::string text(Rgb c) {
  return "(" + std::to_string(c.r) + ", " + std::to_string(c.g) + ", " + std::to_string(c.b) + ")";
}

#define EXPECT_COLOR(frame, x, y, want) \
  EXPECT_TRUE(near(rgb_at(frame, x, y), want)) << "at (" << (x) << ", " << (y) << "): " << text(rgb_at(frame, x, y))

// Encodes `seconds` of a solid colour into a small lossless clip with libmpv's own encoder, so
// that a test can play a file with a known length without shipping one.
bool make_clip(const fs::path& file, const std::string& color, int seconds) {
  void* lib = dlopen("libmpv.so.2", RTLD_NOW | RTLD_LOCAL);
  if (lib == nullptr) return false;
  auto create = reinterpret_cast<decltype(&mpv_create)>(dlsym(lib, "mpv_create"));
  auto set_option = reinterpret_cast<decltype(&mpv_set_option_string)>(dlsym(lib, "mpv_set_option_string"));
  auto initialize = reinterpret_cast<decltype(&mpv_initialize)>(dlsym(lib, "mpv_initialize"));
  auto command = reinterpret_cast<decltype(&mpv_command)>(dlsym(lib, "mpv_command"));
  auto wait_event = reinterpret_cast<decltype(&mpv_wait_event)>(dlsym(lib, "mpv_wait_event"));
  auto destroy = reinterpret_cast<decltype(&mpv_terminate_destroy)>(dlsym(lib, "mpv_terminate_destroy"));
  mpv_handle* h = create();
  if (h == nullptr) return false;
  set_option(h, "o", file.c_str());
  set_option(h, "ovc", "ffv1");
  set_option(h, "msg-level", "all=no");
  bool ended = false;
  if (initialize(h) >= 0) {
    const std::string source = "av://lavfi:color=c=" + color + ":s=320x240:r=10:d=" + std::to_string(seconds);
    const char* args[] = {"loadfile", source.c_str(), "replace", nullptr};
    if (command(h, args) >= 0) {
      const auto deadline = std::chrono::steady_clock::now() + 20s;
      while (!ended && std::chrono::steady_clock::now() < deadline) {
        ended = wait_event(h, 1.0)->event_id == MPV_EVENT_END_FILE;
      }
    }
  }
  destroy(h);  // finishes the file
  return ended && fs::exists(file);
}

class PlayerTest : public ::testing::Test {
 protected:
  void SetUp() override {
    auto host = gh::TestHost::listen();
    ASSERT_TRUE(host) << host.error();
    host_.emplace(std::move(*host));
    const std::string name = ::testing::UnitTest::GetInstance()->current_test_info()->name();
    dir_ = fs::path(CINEPANE_TEST_OUTPUT_DIR) / ("player-" + name);
    fs::remove_all(dir_);
    fs::create_directories(dir_ / "data");
  }

  void TearDown() override {
    if (HasFailure() && guest_) std::cerr << "player output:\n" << guest_->output();
  }

  fs::path command_file() const { return dir_ / "data" / "pending_command.json"; }
  void write_command(const std::string& json) {
    const fs::path tmp = dir_ / "data" / "command.tmp";
    std::ofstream(tmp) << json;
    fs::rename(tmp, command_file());
  }

  void launch(std::vector<std::string> args = {}, const gh::InitializeSpec& spec = {},
              std::vector<std::pair<std::string, std::string>> env = {}) {
    gh::GuestOptions options;
    options.program = CINEPANE_PROGRAM;
    options.args = std::move(args);
    options.env = {{"TAVRIN_APP_DATA_DIR", (dir_ / "data").string()},
                   {"TAVRIN_DOCUMENTS_DIR", (dir_ / "videos").string()},
                   {"CINEPANE_LOG", "info,cinepane::mcp_commands=debug"}};
    options.env.insert(options.env.end(), env.begin(), env.end());
    options.unset = {"TAVRIN_START_HIDDEN", "TAVRIN_APP_ID", "TAVRIN_APP_NAME", "TAVRIN_VIDEO_FILE"};
    auto guest = host_->spawn(options, dir_ / "player.log");
    ASSERT_TRUE(guest) << guest.error();
    guest_.emplace(std::move(*guest));
    auto start = host_->handshake(spec, kWait);
    ASSERT_TRUE(start) << start.error();
    ack_ = start->ack;
    announce_ = start->announce;
  }

  void send(const gh::Bytes& message) {
    auto sent = host_->send(message);
    ASSERT_TRUE(sent) << sent.error();
  }
  void send_input(const gh::Bytes& event) { send(gh::host_msg::hid_input("main", event)); }

  // The next presented frame and its announcement.
  std::optional<std::pair<gh::Present, gh::Frame>> next_frame(milliseconds timeout = kWait) {
    auto message = host_->receive_until(gh::kPresentFrame, timeout);
    if (!message) return std::nullopt;
    const auto present = std::get<gh::Present>(message->parsed);
    auto frame = host_->read_frame(present);
    if (!frame) {
      ADD_FAILURE() << frame.error();
      return std::nullopt;
    }
    return std::make_pair(present, std::move(*frame));
  }

  // Frames until one satisfies `wanted`; that one, or nothing when none did in time.
  std::optional<gh::Frame> frame_where(const std::function<bool(const gh::Frame&)>& wanted,
                                       milliseconds timeout = kWait) {
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    while (std::chrono::steady_clock::now() < deadline) {
      auto next = next_frame(std::chrono::duration_cast<milliseconds>(deadline - std::chrono::steady_clock::now()));
      if (!next) return std::nullopt;
      if (wanted(next->second)) return std::move(next->second);
    }
    return std::nullopt;
  }

  // Takes messages until none arrives for `quiet`; false when the guest kept sending for `limit`.
  bool drain(milliseconds quiet, milliseconds limit = kWait) {
    const auto deadline = std::chrono::steady_clock::now() + limit;
    while (std::chrono::steady_clock::now() < deadline) {
      if (host_->nothing_within(quiet)) return true;
      if (!host_->receive(quiet)) return false;
    }
    return false;
  }

  std::optional<gh::TestHost> host_;
  std::optional<gh::GuestProcess> guest_;
  gh::Ack ack_;
  gh::Announce announce_;
  fs::path dir_;
};

bool shows_video(const gh::Frame& f, Rgb color) { return near(rgb_at(f, 480, 200), color, 40); }
// Pause bars (playing) light up x = 65..69 at row 508; the play triangle (paused) does not reach it.
bool shows_pause_bars(const gh::Frame& f) { return near(rgb_at(f, 66, 508), kLight); }
bool shows_play_symbol(const gh::Frame& f) {
  return near(rgb_at(f, 63, 516), kLight) && near(rgb_at(f, 66, 508), kStrip);
}

TEST_F(PlayerTest, StartsIdleWithTheStrip) {
  launch();
  auto first = next_frame();
  ASSERT_TRUE(first);
  const auto& [present, frame] = *first;
  EXPECT_EQ(present.epoch, 1u);
  EXPECT_EQ(present.surface_index, 0);
  EXPECT_EQ(present.frame_id, 0u);
  ASSERT_EQ(frame.width, 960u);
  ASSERT_EQ(frame.height, 540u);
  EXPECT_TRUE(frame.write_png(fs::path(CINEPANE_TEST_OUTPUT_DIR) / "cinepane-idle.png"));

  EXPECT_COLOR(frame, 480, 200, kBlack);  // no video
  EXPECT_COLOR(frame, 480, 491, kBlack);  // the row above the strip
  EXPECT_COLOR(frame, 480, 492, kStrip);  // the strip's top row
  EXPECT_COLOR(frame, 500, 539, kStrip);
  EXPECT_COLOR(frame, 11, 506, kLight);  // folder outline
  EXPECT_COLOR(frame, 36, 526, kLight);
  EXPECT_COLOR(frame, 24, 516, kStrip);  // folder hollow
  EXPECT_COLOR(frame, 15, 530, kLight);  // folder tab
  EXPECT_TRUE(shows_play_symbol(frame));
  EXPECT_COLOR(frame, 82, 516, kLight);  // the triangle's tip
  EXPECT_COLOR(frame, 83, 516, kStrip);
  EXPECT_COLOR(frame, 108, 508, kTrack);  // progress track, unfilled
  EXPECT_COLOR(frame, 947, 523, kTrack);
  EXPECT_COLOR(frame, 948, 523, kStrip);
  EXPECT_COLOR(frame, 107, 508, kStrip);
  // Idle: libmpv has not been loaded.
  EXPECT_EQ(guest_->output().find("requesting libmpv dlopen"), std::string::npos);
}

TEST_F(PlayerTest, PlayCommandShowsTheVideoAndKeysPauseIt) {
  write_command(R"({"type":"play","source":"av://lavfi:color=c=red:s=320x240"})");  // before start-up
  launch();
  auto playing = frame_where([](const gh::Frame& f) { return shows_video(f, {255, 0, 0}); });
  ASSERT_TRUE(playing) << "no red frame";
  EXPECT_TRUE(playing->write_png(fs::path(CINEPANE_TEST_OUTPUT_DIR) / "cinepane-playing.png"));
  EXPECT_FALSE(fs::exists(command_file()));
  EXPECT_COLOR(*playing, 60, 200, kBlack);  // 4:3 picture in a 16:9 window: bars at the sides
  EXPECT_NE(guest_->output().find(R"(mcp command: Play { source: "av://lavfi:color=c=red:s=320x240" })"),
            std::string::npos);

  send_input(gh::hid::key_down(61, false, 1));
  auto paused = frame_where(shows_play_symbol);
  ASSERT_TRUE(paused) << "the strip never showed the play symbol";
  EXPECT_TRUE(shows_video(*paused, {255, 0, 0}));

  send_input(gh::hid::key_down(61, false, 2));
  EXPECT_TRUE(frame_where(shows_pause_bars)) << "the strip never showed the pause bars again";
}

TEST_F(PlayerTest, ConfigUpdateWithAStringPlaysIt) {
  launch();
  ASSERT_TRUE(next_frame());
  send(gh::host_msg::config_update("uri", "42"));  // not a string: ignored
  send(gh::host_msg::config_update("title", R"("av://lavfi:color=c=blue:s=320x240")"));  // another key
  EXPECT_TRUE(drain(500ms));
  EXPECT_EQ(guest_->output().find("requesting libmpv dlopen"), std::string::npos);

  send(gh::host_msg::config_update("video_file", R"("av://lavfi:color=c=red:s=320x240")"));
  EXPECT_TRUE(frame_where([](const gh::Frame& f) { return shows_video(f, {255, 0, 0}); })) << "no red frame";
  EXPECT_NE(guest_->output().find("ConfigUpdate: loading av://lavfi:color=c=red:s=320x240"), std::string::npos);
}

TEST_F(PlayerTest, ClickOnTheProgressBarSeeks) {
  const fs::path clip = dir_ / "clip.mkv";
  ASSERT_TRUE(make_clip(clip, "blue", 8));
  launch({clip.string()});
  ASSERT_TRUE(frame_where([](const gh::Frame& f) { return shows_video(f, {0, 0, 255}); })) << "no blue frame";
  send_input(gh::hid::key_down(61, false, 1));
  ASSERT_TRUE(frame_where(shows_play_symbol)) << "not paused";

  // A click in the middle of the bar seeks to the middle of the clip: 4 s of 8, half the track.
  send_input(gh::hid::pointer_down(0, 528, 530, 0, 2));
  send_input(gh::hid::pointer_up(0, 528, 530, 0, 3));
  auto sought = frame_where([](const gh::Frame& f) {
    return near(rgb_at(f, 108 + 378, 515), kFill) && near(rgb_at(f, 108 + 462, 515), kTrack);
  });
  ASSERT_TRUE(sought) << "the bar never showed the middle of the clip";
  EXPECT_TRUE(shows_video(*sought, {0, 0, 255}));
}

// Frames are copied out of the renderer while the next one is drawn; the host still sees them in
// ring order, each surface in turn, one frame id after the other.
TEST_F(PlayerTest, MovingVideoIsPresentedInRingOrder) {
  launch({"av://lavfi:testsrc2=s=320x240:r=60"});
  for (std::uint64_t k = 0; k < 40; ++k) {
    auto message = host_->receive_until(gh::kPresentFrame, kWait);
    ASSERT_TRUE(message) << message.error();
    const auto& present = std::get<gh::Present>(message->parsed);
    EXPECT_EQ(present.epoch, 1u);
    ASSERT_EQ(present.frame_id, k);
    EXPECT_EQ(present.surface_index, k % 3);
  }
}

TEST_F(PlayerTest, ResizeRebindsTheNewSurfaces) {
  launch();
  ASSERT_TRUE(next_frame());
  send(gh::host_msg::resize("main", 640, 360, 640, 360, 1.0f));
  auto message = host_->receive_until(gh::kAnnounceGpuSurfaces, kWait);
  ASSERT_TRUE(message) << message.error();
  EXPECT_EQ(std::get<gh::Announce>(message->parsed).epoch, 2u);
  auto next = next_frame();
  ASSERT_TRUE(next);
  const auto& [present, frame] = *next;
  EXPECT_EQ(present.epoch, 2u);
  EXPECT_EQ(present.surface_index, 0);
  EXPECT_EQ(present.frame_id, 0u);
  ASSERT_EQ(frame.width, 640u);
  ASSERT_EQ(frame.height, 360u);
  EXPECT_COLOR(frame, 300, 311, kBlack);
  EXPECT_COLOR(frame, 300, 312, kStrip);  // the strip follows the new height
  EXPECT_COLOR(frame, 600, 335, kTrack);  // and the track the new width (108 .. 627)
  EXPECT_COLOR(frame, 628, 335, kStrip);
}

TEST_F(PlayerTest, HiddenPlayerPresentsNothing) {
  launch({"av://lavfi:color=c=green:s=320x240"});
  ASSERT_TRUE(frame_where([](const gh::Frame& f) { return shows_video(f, {0, 128, 0}); }));
  send(gh::host_msg::visibility("main", false, false));
  // Frames already under way may still arrive; after that, nothing while the video plays on.
  EXPECT_TRUE(drain(1000ms));
  EXPECT_NE(guest_->output().find("Visibility changed: hidden"), std::string::npos);
  send(gh::host_msg::visibility("main", true, false));
  EXPECT_TRUE(next_frame(kWait));
}

TEST_F(PlayerTest, ShutdownEndsThePlayerAndReleasesTheSurfaces) {
  launch({"av://lavfi:color=c=red:s=320x240"});
  ASSERT_TRUE(frame_where([](const gh::Frame& f) { return shows_video(f, {255, 0, 0}); }));
  send_input(gh::hid::key_down(61, false, 1));
  send(gh::host_msg::shutdown("bye"));
  const auto status = guest_->wait_exit(kWait);
  ASSERT_TRUE(status.has_value());
  EXPECT_EQ(*status, 0);
  EXPECT_NE(guest_->output().find("exit requested"), std::string::npos);
  for (const auto& surface : announce_.surfaces) EXPECT_FALSE(gh::surface_exists(surface.id)) << surface.id;
}

// ---------------------------------------------------------------------------------------------
// A host that follows docs/host-channel.md.

bool every_pixel_opaque(const gh::Frame& f) {
  for (std::uint32_t y = 0; y < f.height; ++y) {
    for (std::uint32_t x = 0; x < f.width; ++x) {
      if (f.bgra(x, y)[3] != 255) return false;
    }
  }
  return true;
}

// The ring is the acknowledged initial window size times the window's scale, and pointer positions
// are in that logical size until a resize to the window's real size takes effect.
TEST_F(PlayerTest, DocumentedRingAndPointerSizes) {
  gh::InitializeSpec spec;
  spec.windows[0].width = 1280;  // the host's window: 1280 x 720 logical units, scale 1.5
  spec.windows[0].height = 720;
  spec.windows[0].physical_width = 1920;
  spec.windows[0].physical_height = 1080;
  spec.windows[0].scale = 1.5f;
  launch({"av://lavfi:color=c=red:s=320x240"}, spec);
  ASSERT_TRUE(ack_.initial_window_size.has_value());
  const auto [guest_width, guest_height] = *ack_.initial_window_size;
  EXPECT_EQ(guest_width, 960u);
  EXPECT_EQ(guest_height, 540u);
  ASSERT_EQ(announce_.surfaces.size(), 3u);
  EXPECT_EQ(announce_.surfaces[0].width, 1440u);  // 960 x 1.5
  EXPECT_EQ(announce_.surfaces[0].height, 810u);  // 540 x 1.5

  // The strip's play/pause button, at scale 1.5 on a 1440 x 810 surface: the pause bars light up
  // x = 96..103 and 112..119 around the button's centre (108, 774); the play triangle fills it.
  auto paused = [](std::uint32_t centre_row) {
    return [centre_row](const gh::Frame& f) { return near(rgb_at(f, 108, centre_row), kLight); };
  };
  auto playing = [](std::uint32_t centre_row) {
    return [centre_row](const gh::Frame& f) {
      return near(rgb_at(f, 98, centre_row), kLight) && near(rgb_at(f, 108, centre_row), kStrip);
    };
  };
  auto first = frame_where(playing(774));
  ASSERT_TRUE(first) << "never played";
  EXPECT_TRUE(every_pixel_opaque(*first));

  // A click on the button at (93, 707) of the host's window, sent in the guest's logical units.
  const float to_guest = static_cast<float>(guest_width) / 1280.0f;
  send_input(gh::hid::pointer_down(0, 93 * to_guest, 707 * to_guest, 0, 1));
  send_input(gh::hid::pointer_up(0, 93 * to_guest, 707 * to_guest, 0, 2));
  EXPECT_TRUE(frame_where(paused(774))) << "the click did not pause";

  // The window's real size: a new ring at its physical size, positions in its logical units.
  send(gh::host_msg::resize("main", 1280, 720, 1920, 1080, 1.5f));
  auto message = host_->receive_until(gh::kAnnounceGpuSurfaces, kWait);
  ASSERT_TRUE(message) << message.error();
  const auto& ring = std::get<gh::Announce>(message->parsed);
  EXPECT_EQ(ring.epoch, 2u);
  EXPECT_EQ(ring.surfaces[0].width, 1920u);
  EXPECT_EQ(ring.surfaces[0].height, 1080u);
  send_input(gh::hid::pointer_down(0, 93, 707, 0, 3));
  send_input(gh::hid::pointer_up(0, 93, 707, 0, 4));
  auto resumed = frame_where(playing(1044));  // the strip's centre row on 1080 rows
  ASSERT_TRUE(resumed) << "the click did not resume";
  EXPECT_EQ(resumed->width, 1920u);
  EXPECT_TRUE(every_pixel_opaque(*resumed));
}

// Alpha is 255 in every pixel, even for a video that is itself translucent.
TEST_F(PlayerTest, DocumentedAlphaIsAlwaysOpaque) {
  launch({"av://lavfi:color=c=red@0.3:s=320x240,format=yuva420p"});
  auto frame = frame_where([](const gh::Frame& f) { return !near(rgb_at(f, 480, 200), kBlack, 10); });
  ASSERT_TRUE(frame) << "no video";
  EXPECT_TRUE(frame->write_png(fs::path(CINEPANE_TEST_OUTPUT_DIR) / "cinepane-translucent.png"));
  EXPECT_TRUE(every_pixel_opaque(*frame));
}

// TAVRIN_START_HIDDEN=1: the handshake and the ring as usual, no frame until the window is shown.
TEST_F(PlayerTest, DocumentedStartHidden) {
  launch({}, {}, {{"TAVRIN_START_HIDDEN", "1"}});
  send(gh::host_msg::health_check(1, 2));
  std::vector<gh::GuestMessage> before;
  auto report = host_->receive_until(gh::kHealthReport, kWait, &before);
  ASSERT_TRUE(report) << report.error();
  EXPECT_TRUE(before.empty());
  EXPECT_TRUE(drain(500ms));
  send(gh::host_msg::visibility("main", true, false));
  auto first = next_frame();
  ASSERT_TRUE(first);
  EXPECT_EQ(first->first.epoch, 1u);
  EXPECT_EQ(first->first.frame_id, 0u);
  EXPECT_EQ(first->first.surface_index, 0);
}

}  // namespace
