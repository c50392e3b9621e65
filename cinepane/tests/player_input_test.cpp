/*
 * Tests how `handle_input` turns keys and pointer events into libmpv actions, pending requests,
 * drag state and file dialogs, depending on the engine's state. The fixture sets up a 960 x 540
 * view, a fresh temporary videos folder, the fake libmpv loader, and a picker runner that records
 * each dialog request and answers with a cancelled result. `enter` puts the player into each
 * engine state, and results are read back from the fake's recorded actions and from the player's
 * fields.
 */
#include "player_input.hpp"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <stdlib.h>

#include <filesystem>
#include <mutex>
#include <thread>

#include "fake_mpv.hpp"

namespace cinepane {
namespace {

using ::testing::ElementsAre;
using testing::fake_mpv;
using ::testing::IsEmpty;

// Selects which engine state `enter` installs.
enum class Mode { Idle, Loading, Ready, Failed };

tavrin::HidEvent key(std::uint32_t index, bool repeat = false) {
  tavrin::KeyDown k;
  k.key.index = index;
  k.repeat = repeat;
  return k;
}
// Button 0 is the one that seeks and presses buttons; other indices are ignored by the player.
tavrin::HidEvent down(float x, float y, std::uint32_t button = 0) {
  tavrin::PointerDown d;
  d.position = {x, y};
  d.button = tavrin::PointerButton{button};
  return d;
}
tavrin::HidEvent move(float x, float y) {
  tavrin::PointerMove m;
  m.position = {x, y};
  return m;
}
tavrin::HidEvent up(float x, float y) {
  tavrin::PointerUp u;
  u.position = {x, y};
  return u;
}

class PlayerInputTest : public ::testing::Test {
 protected:
  void SetUp() override {
    testing::reset_fake_mpv();
    player.view_width = 960;
    player.view_height = 540;
    // The file dialog creates its start folder: a fresh one per test, removed afterwards.
    char tmpl[] = "/tmp/cinepane-input-XXXXXX";
    // `mkdtemp` replaces the XXXXXX in `tmpl` with the name of the folder it creates.
    ASSERT_NE(mkdtemp(tmpl), nullptr);
    dir = tmpl;
    player.videos_folder = dir / "videos";
    player.load = testing::load_fake_mpv;
    // The runner is called from the dialog thread, so the recorded requests are guarded by a
    // mutex.
    player.picker.runner = [this](const tavrin::FilePickerRequest& r) {
      std::lock_guard lock(dialog_mutex);
      dialogs.push_back(r);
      tavrin::DialogRun run;
      run.cancelled = true;
      return run;
    };
  }

  // Loading keeps the sender alive in `held_sender`; if it were dropped, the receiver would see a
  // closed channel and polling would fail the engine. Ready seeds a duration of 120 s, playing
  // state and volume 100 after clearing creation calls, so bar positions map onto 0..120 s.
  void enter(Mode mode) {
    switch (mode) {
      case Mode::Idle:
        player.engine = EngineIdle{};
        break;
      case Mode::Loading: {
        auto [sender, receiver] = make_one_shot<LoaderOutcome>();
        held_sender.emplace(std::move(sender));
        player.engine = EngineLoading{std::chrono::steady_clock::now(), std::move(receiver)};
        break;
      }
      case Mode::Ready: {
        auto engine = MpvEngine::create(testing::fake_mpv_table(), mpv_opengl_init_params{});
        ASSERT_TRUE(engine.has_value());
        player.engine = EngineReady{std::move(*engine)};
        fake_mpv().calls.clear();
        fake_mpv().doubles["duration"] = 120;
        fake_mpv().flags["pause"] = 0;
        fake_mpv().doubles["volume"] = 100;
        break;
      }
      case Mode::Failed:
        player.engine = EngineFailed{"gone"};
        break;
    }
  }

  void TearDown() override {
    // A dialog thread still running may create the folder again; wait for it first.
    for (int i = 0; i < 5000 && player.picker.in_flight; ++i) {
      (void)tavrin::poll_file_picker(player.picker);
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    std::filesystem::remove_all(dir);
  }

  std::filesystem::path dir;
  PlayerState player;
  std::optional<OneShotSender<LoaderOutcome>> held_sender;
  std::mutex dialog_mutex;
  std::vector<tavrin::FilePickerRequest> dialogs;
};

TEST_F(PlayerInputTest, KeysWhileReady) {
  struct Case {
    tavrin::HidEvent event;
    std::vector<std::string> actions;
  };
  // Key 61 toggles pause, 12 toggles mute, 48 and 49 seek by -5 and +5 s, 50 and 51 change the
  // volume by +5 and -5, and 7 does nothing. Auto-repeat is ignored for the toggles but honoured
  // for seeks and volume.
  const Case cases[] = {
      {key(61), {"set pause=1"}},
      {key(61, true), {}},  // no toggling on auto-repeat
      {key(12), {"set mute=1"}},
      {key(12, true), {}},
      {key(48), {"command [seek, -5, relative+keyframes]"}},
      {key(49, true), {"command [seek, 5, relative+keyframes]"}},  // seeks repeat
      {key(50, true), {"set volume=105"}},                         // and so does the volume
      {key(51), {"set volume=95"}},
      {key(7), {}},
  };
  for (const auto& c : cases) {
    testing::reset_fake_mpv();
    enter(Mode::Ready);
    handle_input(player, c.event);
    EXPECT_EQ(fake_mpv().actions(), c.actions) << std::get<tavrin::KeyDown>(c.event).key.index;
  }
}

TEST_F(PlayerInputTest, KeysBeforeReady) {
  enter(Mode::Loading);
  // Only transport commands are kept before Ready, in a single slot that each new request
  // overwrites.
  handle_input(player, key(48));  // a seek is not remembered
  EXPECT_FALSE(player.pending_transport.has_value());
  handle_input(player, key(61));
  EXPECT_EQ(player.pending_transport, (TransportCommand{TransportCode::TogglePause}));
  handle_input(player, key(50));  // the last request wins
  EXPECT_EQ(player.pending_transport, (TransportCommand{TransportCode::VolumeStep, 5}));

  enter(Mode::Idle);
  player.pending_transport.reset();
  // From Idle, a transport key both stores the request and starts the loader.
  handle_input(player, key(12));
  EXPECT_EQ(player.pending_transport, (TransportCommand{TransportCode::ToggleMute}));
  EXPECT_TRUE(std::holds_alternative<EngineLoading>(player.engine));  // and libmpv starts loading

  enter(Mode::Failed);
  player.pending_transport.reset();
  handle_input(player, key(61));
  EXPECT_FALSE(player.pending_transport.has_value());
}

TEST_F(PlayerInputTest, ClicksOnTheProgressBarSeek) {
  // At width 960 the bar maps x = 96..960 onto 0..1 of the 120 s duration: 528 is (528-96)/864 =
  // 0.5, or 60 s. Presses past the surface clamp to the end.
  const std::pair<float, const char*> cases[] = {
      {96, "command [seek, 0, absolute+keyframes]"},
      {528, "command [seek, 60, absolute+keyframes]"},
      {960, "command [seek, 120, absolute+keyframes]"},
      {1200, "command [seek, 120, absolute+keyframes]"},  // past the surface: the end
  };
  for (const auto& [x, action] : cases) {
    testing::reset_fake_mpv();
    enter(Mode::Ready);
    player.dragging = false;
    handle_input(player, down(x, 530));
    EXPECT_THAT(fake_mpv().actions(), ElementsAre(action)) << x;
    EXPECT_TRUE(player.dragging);
  }
}

TEST_F(PlayerInputTest, DragSeeksOnMovesAndExactlyOnRelease) {
  enter(Mode::Ready);
  // Press at 312 gives 216/864 = 0.25, or 30 s; the move to 528 gives 60 s. The release at 744
  // gives 648/864 = 0.75, or 90 s, sought exactly. The y of 10 does not matter once dragging.
  handle_input(player, down(312, 520));
  handle_input(player, move(528, 10));  // a drag goes on wherever the pointer is
  handle_input(player, up(744, 10));
  EXPECT_THAT(fake_mpv().actions(),
              ElementsAre("command [seek, 30, absolute+keyframes]", "command [seek, 60, absolute+keyframes]",
                          "command [seek, 90, absolute+exact]"));
  EXPECT_FALSE(player.dragging);

  fake_mpv().calls.clear();
  handle_input(player, move(528, 520));  // not dragging any more
  handle_input(player, up(528, 520));
  EXPECT_THAT(fake_mpv().actions(), IsEmpty());
}

TEST_F(PlayerInputTest, PressesOutsideTheBarOrWithOtherButtons) {
  enter(Mode::Ready);
  // Row 491 lies above the strip, so nothing happens.
  handle_input(player, down(500, 491));     // above the strip
  handle_input(player, down(500, 520, 1));  // another button
  EXPECT_THAT(fake_mpv().actions(), IsEmpty());
  EXPECT_FALSE(player.dragging);

  // x = 60 hits the play/pause button; with pause seeded to 0, this writes pause=1.
  handle_input(player, down(60, 520));  // the play/pause button
  EXPECT_THAT(fake_mpv().actions(), ElementsAre("set pause=1"));
}

TEST_F(PlayerInputTest, PressInTheBarBeforeReadyOnlyStartsADrag) {
  enter(Mode::Loading);
  // Before Ready a bar press still starts a drag, but no seek is sent or remembered.
  handle_input(player, down(500, 520));
  EXPECT_TRUE(player.dragging);
  handle_input(player, up(500, 520));
  EXPECT_FALSE(player.dragging);
  EXPECT_THAT(fake_mpv().calls, IsEmpty());

  enter(Mode::Failed);
  handle_input(player, down(60, 520));  // play/pause does nothing on a failed engine
  EXPECT_TRUE(std::holds_alternative<EngineFailed>(player.engine));
  EXPECT_FALSE(player.pending_transport.has_value());
}

TEST_F(PlayerInputTest, OpenButtonAndKeyAskForOneDialog) {
  enter(Mode::Failed);  // the dialog works in every engine state
  // x = 10 on the strip is the open button.
  handle_input(player, down(10, 530));
  EXPECT_TRUE(player.picker.in_flight);
  // Key 14 also opens the dialog, but `in_flight` blocks a second one while the first is open.
  handle_input(player, key(14));  // ignored while the first dialog is open
  // Wait for the dialog thread, then take its (cancelled) result.
  for (int i = 0; i < 5000 && player.picker.in_flight; ++i) {
    (void)tavrin::poll_file_picker(player.picker);
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  EXPECT_FALSE(player.picker.in_flight);
  std::lock_guard lock(dialog_mutex);
  ASSERT_EQ(dialogs.size(), 1u);
  EXPECT_EQ(dialogs[0].title, "Open video");
  EXPECT_EQ(dialogs[0].default_dir, dir / "videos");
  ASSERT_EQ(dialogs[0].filters.size(), 1u);
  EXPECT_EQ(dialogs[0].filters[0].name, "Video");
  EXPECT_THAT(dialogs[0].filters[0].extensions, ElementsAre("mp4", "m4v", "mov", "mkv", "webm", "avi", "mpg", "mpeg",
                                                            "3gp", "3gpp", "ts", "mts", "flv", "ogv", "wmv"));
}

TEST(ProgressFraction, ClampedToTheBar) {
  EXPECT_EQ(progress_fraction(96, 960), 0.0);
  // A press left of the bar clamps to 0.
  EXPECT_EQ(progress_fraction(10, 960), 0.0);
  EXPECT_EQ(progress_fraction(528, 960), 0.5);
  EXPECT_EQ(progress_fraction(2000, 960), 1.0);
  // With a width of 50 the bar has no length, and a press just past its start clamps to 1.
  EXPECT_EQ(progress_fraction(97, 50), 1.0);  // a window narrower than the buttons
}

}  // namespace
}  // namespace cinepane
