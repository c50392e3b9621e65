/*
 * Checks the frame loop's timing helpers, and how choose_video_path picks a path from the
 * arguments or the environment.
 */
#include "frame_loop.hpp"

#include <gtest/gtest.h>

#include <map>

namespace cinepane {
namespace {

TEST(FrameLoopTiming, PacingSleepsWhatIsLeftOfTheFrame) {
  // The sleep is 16 ms minus the time already spent, clamped at zero; 5 ms spent leaves 11 ms.
  EXPECT_EQ(pacing_sleep(5ms), 11ms);
  EXPECT_EQ(pacing_sleep(0ms), 16ms);
  EXPECT_EQ(pacing_sleep(16ms), 0ns);
  EXPECT_EQ(pacing_sleep(20ms), 0ns);
  EXPECT_EQ(pacing_sleep(3s), 0ns);
}

TEST(FrameLoopTiming, StripShowsForTwoSecondsThenIsErased) {
  EXPECT_TRUE(strip_shown(0ns));
  EXPECT_TRUE(strip_shown(1999ms));
  EXPECT_TRUE(strip_shown(-5ms));
  EXPECT_FALSE(strip_shown(2s));
  EXPECT_FALSE(strip_erase_due(1999ms));
  EXPECT_TRUE(strip_erase_due(2s));
  // Erasing is due only from 2 s up to 2031 ms inclusive, a window that opens exactly when
  // strip_shown turns false.
  EXPECT_TRUE(strip_erase_due(2031ms));
  EXPECT_FALSE(strip_erase_due(2032ms));
}

TEST(ChooseVideoPath, ArgumentFirstThenEnvironment) {
  std::map<std::string, std::string> vars{{"TAVRIN_VIDEO_FILE", "/from/env.mp4"}};
  tavrin::EnvReader env = [&](const std::string& name) -> std::optional<std::string> {
    auto it = vars.find(name);
    if (it == vars.end()) return std::nullopt;
    return it->second;
  };
  EXPECT_EQ(choose_video_path({"/from/arg.mp4", "ignored"}, env), "/from/arg.mp4");
  EXPECT_EQ(choose_video_path({}, env), "/from/env.mp4");
  // A byte that is not valid UTF-8 is replaced by the UTF-8 encoding of U+FFFD.
  EXPECT_EQ(choose_video_path({"bad\xff.mp4"}, env), "bad\xef\xbf\xbd.mp4");
  vars.clear();
  EXPECT_EQ(choose_video_path({}, env), std::nullopt);
}

}  // namespace
}  // namespace cinepane
