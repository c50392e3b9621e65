#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <sys/inotify.h>
#include <sys/stat.h>
#include <unistd.h>

#include <fstream>

#include "fake_mpv.hpp"
#include "mcp_commands.hpp"
#include "player_input.hpp"
#include "vexa/testing/log_capture.hpp"

namespace cinepane {
namespace {

using namespace std::chrono_literals;
using ::testing::ElementsAre;
using testing::fake_mpv;
using ::testing::IsEmpty;
namespace fs = std::filesystem;

class CommandFileTest : public ::testing::Test {
 protected:
  void SetUp() override {
    testing::reset_fake_mpv();
    char tmpl[] = "/tmp/cinepane-command-XXXXXX";
    ASSERT_NE(mkdtemp(tmpl), nullptr);
    dir = tmpl;
    file.emplace(dir / "pending_command.json");
    player.load = testing::load_fake_mpv;
    now = std::chrono::steady_clock::now();
  }
  void TearDown() override { fs::remove_all(dir); }

  void write(const std::string& text, bool settled = true) {
    std::ofstream(file->path, std::ios::binary) << text;
    // Files are normally complete long before the player looks at them.
    if (settled) fs::last_write_time(file->path, fs::file_time_type::clock::now() - 10s);
  }
  bool poll_after(std::chrono::milliseconds step) {
    now += step;
    return poll_command_file(*file, now, player);
  }
  void make_ready() {
    auto engine = MpvEngine::create(testing::fake_mpv_table(), mpv_opengl_init_params{});
    ASSERT_TRUE(engine.has_value());
    player.engine = EngineReady{std::move(*engine)};
    fake_mpv().calls.clear();
  }

  fs::path dir;
  std::optional<CommandFile> file;
  PlayerState player;
  std::chrono::steady_clock::time_point now;
};

TEST_F(CommandFileTest, PolledAtMostEveryInterval) {
  make_ready();
  file->last_poll = now - 1s;
  EXPECT_FALSE(poll_after(0ms));  // the first poll reads at once, but there is no file yet
  write(R"({"type":"pause"})");
  EXPECT_FALSE(poll_after(100ms));
  EXPECT_TRUE(fs::exists(file->path));
  EXPECT_FALSE(poll_after(149ms));
  EXPECT_TRUE(fs::exists(file->path));
  EXPECT_TRUE(poll_after(1ms));  // 250 ms after the last read attempt
  EXPECT_FALSE(fs::exists(file->path));
  EXPECT_THAT(fake_mpv().actions(), ElementsAre("set pause=1"));

  write(R"({"type":"resume"})");  // a clock that went backwards counts as "not yet"
  now -= 1s;
  EXPECT_FALSE(poll_command_file(*file, now, player));
  EXPECT_TRUE(fs::exists(file->path));
}

TEST_F(CommandFileTest, CommandsBeforeReadyStartLoadingAndAreRemembered) {
  write(R"(["play","av://lavfi:color"])");
  EXPECT_TRUE(poll_after(0ms));
  EXPECT_EQ(player.pending_path, "av://lavfi:color");
  EXPECT_TRUE(std::holds_alternative<EngineLoading>(player.engine));

  write(R"({"type":"stop"})");
  EXPECT_TRUE(poll_after(250ms));
  EXPECT_EQ(player.pending_transport, (TransportCommand{TransportCode::Stop}));

  testing::wait_until_settled(player.engine, player.pending_path, player.pending_transport, testing::load_fake_mpv);
  EXPECT_THAT(fake_mpv().actions(), ElementsAre("command [loadfile, av://lavfi:color, replace]", "command [stop]"));
}

TEST_F(CommandFileTest, FailedEngineDropsCommandsButDeletesTheFile) {
  player.engine = EngineFailed{"gone"};
  write(R"({"type":"toggle_pause"})");
  EXPECT_TRUE(poll_after(0ms));
  EXPECT_FALSE(fs::exists(file->path));
  EXPECT_FALSE(player.pending_transport.has_value());
}

TEST_F(CommandFileTest, BadFileIsDroppedOnceSettled) {
  make_ready();
  write(R"({"type":"play"})");
  EXPECT_FALSE(poll_after(0ms));
  EXPECT_FALSE(fs::exists(file->path));
  EXPECT_THAT(fake_mpv().calls, IsEmpty());
}

TEST_F(CommandFileTest, FileStillBeingWrittenIsReadLater) {
  make_ready();
  write(R"({"type":"play","sou)", /*settled=*/false);
  EXPECT_FALSE(poll_after(0ms));
  EXPECT_TRUE(fs::exists(file->path));  // too young to give up on
  write(R"({"type":"play","source":"/v/a.mp4"})", /*settled=*/false);
  EXPECT_TRUE(poll_after(250ms));
  EXPECT_FALSE(fs::exists(file->path));
  EXPECT_THAT(fake_mpv().actions(), ElementsAre("command [loadfile, /v/a.mp4, replace]"));
}

TEST_F(CommandFileTest, UndeletableFileIsCarriedOutOnce) {
  make_ready();
  file->remove = [](const fs::path&) { return false; };
  write(R"({"type":"toggle_pause"})");
  EXPECT_TRUE(poll_after(0ms));
  EXPECT_FALSE(poll_after(250ms));
  EXPECT_FALSE(poll_after(250ms));
  EXPECT_THAT(fake_mpv().actions(), ElementsAre("set pause=1"));

  // A new command in its place is new, even with the same text.
  fs::remove(file->path);
  write(R"({"type":"toggle_pause"})");
  fs::last_write_time(file->path, fs::file_time_type::clock::now() - 5s);
  EXPECT_TRUE(poll_after(250ms));
  EXPECT_THAT(fake_mpv().actions(), ElementsAre("set pause=1", "set pause=0"));
}

// A file that is not UTF-8 can never parse: like any other bad file it is dropped with a warning
// once its writer has had time to finish it, and the commands after it are read.
TEST_F(CommandFileTest, FileThatIsNotUtf8IsDroppedOnceSettled) {
  make_ready();
  vexa::testing::LogCapture log("cinepane::mcp_commands=warn");
  write("{\"type\":\"play\",\"source\":\"\xc3", /*settled=*/false);  // cut inside a character
  EXPECT_FALSE(poll_after(0ms));
  EXPECT_TRUE(fs::exists(file->path));  // too young to give up on

  write("{\"type\":\"play\",\"source\":\"\xff\"}");
  EXPECT_FALSE(poll_after(250ms));
  EXPECT_FALSE(fs::exists(file->path));
  EXPECT_EQ(log.count("mcp parse failed for " + file->path.string() + ": the file is not valid UTF-8"), 1)
      << log.text();

  write(R"({"type":"pause"})");
  EXPECT_TRUE(poll_after(250ms));
  EXPECT_THAT(fake_mpv().actions(), ElementsAre("set pause=1"));
}

TEST_F(CommandFileTest, OnlyARegularFileIsOpened) {
  make_ready();
  // Every open in the folder is reported by inotify, so an open of the FIFO cannot go unseen.
  const int watch = inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
  ASSERT_GE(watch, 0);
  ASSERT_GE(inotify_add_watch(watch, dir.c_str(), IN_OPEN), 0);
  ASSERT_EQ(mkfifo(file->path.c_str(), 0600), 0);

  EXPECT_FALSE(poll_after(0ms));  // and it must not block the frame loop

  alignas(inotify_event) char events[4096];
  const ssize_t got = ::read(watch, events, sizeof events);
  EXPECT_EQ(got, -1) << "the FIFO was opened";
  ::close(watch);
  EXPECT_TRUE(fs::exists(file->path));
  EXPECT_THAT(fake_mpv().calls, IsEmpty());
}

}  // namespace
}  // namespace cinepane
