/*
 * Tests the libmpv wrapper and its loading state machine against a fake libmpv function table that
 * records each call as a string and can be told to fail at any step. Each test resets that shared
 * fake in SetUp, and looped tables reset it again per case. The engine tests check the order of
 * configuration and teardown, how error text is built, and how transport commands read libmpv
 * state before writing it. The state tests drive `play_file`, `request_transport` and the loader
 * through Idle, Loading, Ready and Failed, including replay of requests held while loading.
 */
#include "mpv_engine.hpp"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "fake_mpv.hpp"

namespace cinepane {
namespace {

using ::testing::ElementsAre;
using testing::fake_mpv;
using testing::fake_mpv_table;
using ::testing::IsEmpty;

class EngineTest : public ::testing::Test {
 protected:
  void SetUp() override { testing::reset_fake_mpv(); }

  // Clears the recorded calls after creation, so later assertions see only what the test itself
  // triggers.
  std::unique_ptr<MpvEngine> make_engine() {
    auto engine = MpvEngine::create(fake_mpv_table(), mpv_opengl_init_params{});
    EXPECT_TRUE(engine.has_value()) << engine.error();
    fake_mpv().calls.clear();
    return std::move(*engine);
  }
};

TEST_F(EngineTest, CreationConfiguresLibmpvAndReleaseUndoesItInOrder) {
  {
    auto engine = MpvEngine::create(fake_mpv_table(), mpv_opengl_init_params{});
    ASSERT_TRUE(engine.has_value()) << engine.error();
    // The redraw flag starts raised, before libmpv has asked for any frame.
    EXPECT_TRUE((*engine)->redraw_flag().load());
    EXPECT_THAT(
        fake_mpv().calls,
        ElementsAre("create", "option vo=libmpv", "option audio-client-name=Tavrin", "option msg-level=all=warn",
                    "option hwdec=auto-safe", "option hwdec-codecs=h264,av1,vp9,hevc", "option keep-open=yes",
                    "initialize", "render_context_create api=opengl gl_init=true", "update_callback set"));
    // libmpv's callback only raises the flag that the frame loop reads.
    (*engine)->redraw_flag().store(false);
    // Invoking the stored callback with its stored user data stands in for libmpv announcing a new
    // frame.
    fake_mpv().update_callback(fake_mpv().update_data);
    EXPECT_TRUE((*engine)->redraw_flag().load());
    fake_mpv().calls.clear();
  }
  // Leaving the scope destroys the engine, which undoes creation in reverse: the update callback
  // is cleared before the render context is freed, and the handle is destroyed last.
  EXPECT_THAT(fake_mpv().calls, ElementsAre("update_callback cleared", "render_context_free", "terminate_destroy"));
}

TEST_F(EngineTest, CreationFailuresReportTheStepAndDestroyTheHandle) {
  struct Case {
    const char* name;
    void (*arrange)(testing::FakeMpv&);
    const char* error;
    bool destroys_handle;
  };
  // Each case fails one creation step. A failed `mpv_create` leaves no handle to destroy, while
  // later failures destroy it exactly once. No case reaches a render context that would need
  // freeing. The render context error has no libmpv text, so it falls back to the numeric form.
  const Case cases[] = {
      {"create", [](testing::FakeMpv& f) { f.create_null = true; }, "mpv_create returned NULL", false},
      {"option", [](testing::FakeMpv& f) { f.property_rc["hwdec"] = -5; },
       "set_property_string hwdec=auto-safe: fake error (code -5)", true},
      {"initialize", [](testing::FakeMpv& f) { f.initialize_rc = -1; }, "mpv_initialize: fake error (code -1)", true},
      {"render context", [](testing::FakeMpv& f) { f.render_create_rc = -99; },
       "mpv_render_context_create: mpv error -99", true},
  };
  for (const auto& c : cases) {
    // The loop reuses one fixture, so the fake is reset for every case.
    testing::reset_fake_mpv();
    c.arrange(fake_mpv());
    auto engine = MpvEngine::create(fake_mpv_table(), mpv_opengl_init_params{});
    ASSERT_FALSE(engine.has_value()) << c.name;
    EXPECT_EQ(engine.error(), c.error) << c.name;
    const auto& calls = fake_mpv().calls;
    EXPECT_EQ(std::count(calls.begin(), calls.end(), "terminate_destroy"), c.destroys_handle ? 1 : 0) << c.name;
    EXPECT_EQ(std::count(calls.begin(), calls.end(), "render_context_free"), 0) << c.name;
  }
}

TEST_F(EngineTest, ErrorTextFallsBackToTheCode) {
  auto engine = make_engine();
  // The fake supplies text for -4, but -99 gives none and -98 gives bytes that are not UTF-8; both
  // of those fall back to "mpv error <code>".
  EXPECT_EQ(engine->mpv_error(-4), "fake error (code -4)");
  EXPECT_EQ(engine->mpv_error(-99), "mpv error -99");  // no text
  EXPECT_EQ(engine->mpv_error(-98), "mpv error -98");  // not UTF-8
}

TEST_F(EngineTest, TransportCommandsReadStateBeforeWriting) {
  struct Case {
    const char* name;
    std::map<std::string, int> flags;
    std::map<std::string, double> doubles;
    TransportCommand command;
    std::vector<std::string> actions;
  };
  // An unknown pause state counts as playing, so Pause writes pause=1 and Resume writes nothing.
  // Volume is clamped to 0..150 (148+5 gives 150, 3-5 gives 0), and an unknown volume is taken as
  // 100 (100+5 gives 105). An unknown mute state counts as unmuted.
  const Case cases[] = {
      {"toggle while playing", {{"pause", 0}}, {}, {TransportCode::TogglePause}, {"set pause=1"}},
      {"toggle while paused", {{"pause", 1}}, {}, {TransportCode::TogglePause}, {"set pause=0"}},
      {"pause while paused", {{"pause", 1}}, {}, {TransportCode::Pause}, {}},
      {"pause, state unknown", {}, {}, {TransportCode::Pause}, {"set pause=1"}},
      {"resume, state unknown", {}, {}, {TransportCode::Resume}, {}},
      {"resume while paused", {{"pause", 1}}, {}, {TransportCode::Resume}, {"set pause=0"}},
      {"stop", {}, {}, {TransportCode::Stop}, {"command [stop]"}},
      {"volume up to the ceiling", {}, {{"volume", 148}}, {TransportCode::VolumeStep, 5}, {"set volume=150"}},
      {"volume down to the floor", {}, {{"volume", 3}}, {TransportCode::VolumeStep, -5}, {"set volume=0"}},
      {"volume unknown", {}, {}, {TransportCode::VolumeStep, 5}, {"set volume=105"}},
      {"mute, state unknown", {}, {}, {TransportCode::ToggleMute}, {"set mute=1"}},
      {"unmute", {{"mute", 1}}, {}, {TransportCode::ToggleMute}, {"set mute=0"}},
  };
  for (const auto& c : cases) {
    testing::reset_fake_mpv();
    auto engine = make_engine();
    fake_mpv().flags = c.flags;
    fake_mpv().doubles = c.doubles;
    apply_transport(*engine, c.command);
    // Only writes and commands are compared, so the reads that decide them are left out.
    EXPECT_EQ(fake_mpv().actions(), c.actions) << c.name;
  }
}

TEST_F(EngineTest, CommandsAndTheirErrors) {
  auto engine = make_engine();
  EXPECT_TRUE(engine->seek_relative(-5).has_value());
  // A negative absolute seek is clamped to 0. Plain seeks use keyframes; only
  // `seek_absolute_exact` asks for an exact position.
  EXPECT_TRUE(engine->seek_absolute(-3).has_value());
  EXPECT_TRUE(engine->seek_absolute_exact(12.25).has_value());
  // The path goes to libmpv as a single argument, spaces included.
  EXPECT_TRUE(engine->load_file("/v/a b.mp4").has_value());
  EXPECT_THAT(fake_mpv().actions(),
              ElementsAre("command [seek, -5, relative+keyframes]", "command [seek, 0, absolute+keyframes]",
                          "command [seek, 12.25, absolute+exact]", "command [loadfile, /v/a b.mp4, replace]"));

  fake_mpv().calls.clear();
  // The string is '/', 'v', '\0', 'x', so the nul is reported at position 2. It is rejected before
  // any call reaches libmpv.
  auto nul = engine->load_file(std::string("/v\0x", 4));
  ASSERT_FALSE(nul.has_value());
  EXPECT_EQ(nul.error(), "command arg: nul byte found in provided data at position: 2");
  EXPECT_THAT(fake_mpv().calls, IsEmpty());

  fake_mpv().command_rc = -4;
  // A failed command quotes its arguments in the error text.
  EXPECT_EQ(engine->stop().error(), R"(mpv command ["stop"]: fake error (code -4))");
  EXPECT_EQ(engine->set_property_string("a", std::string("b\0", 2)).error(),
            "prop value: nul byte found in provided data at position: 1");
  // Failure codes can be set per property name, so only `pause` fails here.
  fake_mpv().property_rc["pause"] = -7;
  EXPECT_EQ(engine->set_flag("pause", true).error(), "set pause=true: fake error (code -7)");
}

TEST_F(EngineTest, RenderTargetsTheFramebufferUnflipped) {
  auto engine = make_engine();
  ASSERT_TRUE(engine->render(7, 960, 540).has_value());
  // The framebuffer id and size pass through unchanged, with format 0 and flip_y 0, so no vertical
  // flip is requested.
  EXPECT_THAT(fake_mpv().calls, ElementsAre("render fbo=7 960x540 format=0 flip_y=0"));
  fake_mpv().render_rc = -3;
  EXPECT_EQ(engine->render(7, 960, 540).error(), "mpv render: fake error (code -3)");
}

TEST_F(EngineTest, DrainEventsTakesEverythingWaiting) {
  auto engine = make_engine();
  mpv_event_end_file end_file{};
  end_file.reason = MPV_END_FILE_REASON_ERROR;
  mpv_event with_data{};
  with_data.event_id = MPV_EVENT_END_FILE;
  with_data.data = &end_file;
  mpv_event without_data{};
  without_data.event_id = MPV_EVENT_END_FILE;
  mpv_event other{};
  other.event_id = MPV_EVENT_FILE_LOADED;
  // The second END_FILE event has null data and must be handled without reading a reason.
  fake_mpv().events = {with_data, without_data, other};
  engine->drain_events();
  EXPECT_TRUE(fake_mpv().events.empty());
  EXPECT_EQ(fake_mpv().wait_event_calls, 4);  // three events and the "none" that ends the drain
}

// --- Engine state: loading, replay, failure -------------------------------------------------

class EngineStateTest : public ::testing::Test {
 protected:
  // The state and both pending requests live in the fixture, as a player would hold them between
  // polls.
  void SetUp() override { testing::reset_fake_mpv(); }
  EngineState state;
  std::optional<std::string> pending_path;
  std::optional<TransportCommand> pending_transport;
};

TEST_F(EngineStateTest, RequestsBeforeReadyAreReplayedPathFirst) {
  play_file(state, pending_path, "/v/first.mp4", testing::load_fake_mpv);
  ASSERT_TRUE(std::holds_alternative<EngineLoading>(state));
  // A second path while loading replaces the first, so only the last path is kept.
  play_file(state, pending_path, "/v/second.mp4", testing::load_fake_mpv);
  request_transport(state, pending_transport, {TransportCode::Pause}, testing::load_fake_mpv);
  testing::wait_until_settled(state, pending_path, pending_transport, testing::load_fake_mpv);

  ASSERT_TRUE(std::holds_alternative<EngineReady>(state));
  // Once Ready, the pending path is loaded before the pending transport command is applied, and
  // both are then cleared.
  EXPECT_THAT(fake_mpv().actions(), ElementsAre("command [loadfile, /v/second.mp4, replace]", "set pause=1"));
  EXPECT_FALSE(pending_path.has_value());
  EXPECT_FALSE(pending_transport.has_value());

  // Once Ready, requests go straight to libmpv.
  fake_mpv().calls.clear();
  play_file(state, pending_path, "/v/third.mp4", testing::load_fake_mpv);
  EXPECT_THAT(fake_mpv().actions(), ElementsAre("command [loadfile, /v/third.mp4, replace]"));
}

TEST_F(EngineStateTest, TransportWhileIdleStartsLoadingAndIsAppliedWhenReady) {
  // A transport request alone is enough to leave Idle and start the loader.
  request_transport(state, pending_transport, {TransportCode::Stop}, testing::load_fake_mpv);
  ASSERT_TRUE(std::holds_alternative<EngineLoading>(state));
  testing::wait_until_settled(state, pending_path, pending_transport, testing::load_fake_mpv);
  ASSERT_TRUE(std::holds_alternative<EngineReady>(state));
  EXPECT_THAT(fake_mpv().actions(), ElementsAre("command [stop]"));
}

TEST_F(EngineStateTest, SpawningTwiceStartsOneLoader) {
  spawn_libmpv_loader(state, testing::load_fake_mpv);
  // The second spawn finds the state already Loading and starts no thread.
  spawn_libmpv_loader(state, testing::load_fake_mpv);
  testing::wait_until_settled(state, pending_path, pending_transport, testing::load_fake_mpv);
  ASSERT_TRUE(std::holds_alternative<EngineReady>(state));
  // One load by the thread, one by the engine's creation, which takes the stored table.
  EXPECT_EQ(testing::fake_load_calls.load(), 2);
}

TEST_F(EngineStateTest, FailedLoadDropsRequestsForGood) {
  play_file(state, pending_path, "/v/a.mp4", testing::load_failing_mpv);
  request_transport(state, pending_transport, {TransportCode::TogglePause}, testing::load_failing_mpv);
  testing::wait_until_settled(state, pending_path, pending_transport, testing::load_failing_mpv);
  ASSERT_TRUE(std::holds_alternative<EngineFailed>(state));
  // The loader's own error text becomes the Failed state's error.
  EXPECT_EQ(std::get<EngineFailed>(state).error, "dlopen libmpv.so.2: not here");
  EXPECT_FALSE(pending_path.has_value());
  EXPECT_FALSE(pending_transport.has_value());

  // After failure, new requests are dropped and the loader is never run again; the single load
  // call shows no retry.
  play_file(state, pending_path, "/v/b.mp4", testing::load_failing_mpv);
  request_transport(state, pending_transport, {TransportCode::Stop}, testing::load_failing_mpv);
  EXPECT_TRUE(std::holds_alternative<EngineFailed>(state));
  EXPECT_FALSE(pending_path.has_value());
  EXPECT_EQ(testing::fake_load_calls.load(), 1);
}

TEST_F(EngineStateTest, EngineCreationFailureIsFinal) {
  // The library loads, but `MpvEngine::create` fails at initialize, and that error ends in Failed
  // just as a load failure does.
  fake_mpv().initialize_rc = -1;
  play_file(state, pending_path, "/v/a.mp4", testing::load_fake_mpv);
  testing::wait_until_settled(state, pending_path, pending_transport, testing::load_fake_mpv);
  ASSERT_TRUE(std::holds_alternative<EngineFailed>(state));
  EXPECT_EQ(std::get<EngineFailed>(state).error, "mpv_initialize: fake error (code -1)");
  EXPECT_FALSE(pending_path.has_value());
}

TEST_F(EngineStateTest, LoaderThatVanishesWithoutAnswerFailsTheEngine) {
  // The sender is destroyed without ever sending, so the receiver sees a closed channel.
  // `on_loader_poll` treats that as a failed load and drops the pending path.
  auto [sender, receiver] = make_one_shot<LoaderOutcome>();
  { auto dropped = std::move(sender); }
  state = EngineLoading{std::chrono::steady_clock::now(), std::move(receiver)};
  pending_path = "/v/a.mp4";
  on_loader_poll(state, pending_path, pending_transport, testing::load_fake_mpv);
  ASSERT_TRUE(std::holds_alternative<EngineFailed>(state));
  EXPECT_EQ(std::get<EngineFailed>(state).error, "loader thread exited unexpectedly");
  EXPECT_FALSE(pending_path.has_value());
}

}  // namespace
}  // namespace cinepane
