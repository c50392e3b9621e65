/*
 * Checks the control strip: the sizes strip_geometry derives from window size and scale, the exact
 * rectangles and colours strip_fills gives for each symbol and progress, spinner timing, that
 * extreme host scales stay in range, and that draw_controls paints those colours into a GL
 * surface.
 */
#include "control_strip.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <limits>

namespace cinepane {
namespace {

using namespace std::chrono_literals;

// Keeps the fills of one colour in their original order, so a test can compare one part of the
// strip without the rest.
std::vector<Fill> with_color(const std::vector<Fill>& fills, StripColor color) {
  std::vector<Fill> out;
  std::copy_if(fills.begin(), fills.end(), std::back_inserter(out), [&](const Fill& f) { return f.color == color; });
  return out;
}

TEST(StripGeometry, SizesFollowScaleAndHeight) {
  struct Case {
    int w, h;
    float scale;
    int bw, s, y0, c, m, t, h_off;
  };
  // In every case top is the window height less the strip height and centre_row is halfway down
  // the strip: 540 - 48 = 492, then 492 + 24 = 516.
  const Case cases[] = {
      {960, 540, 1.0f, 48, 48, 492, 516, 48, 21, 10},
      {1920, 1080, 2.0f, 96, 96, 984, 1032, 96, 43, 21},
      {960, 60, 1.0f, 48, 24, 36, 48, 24, 10, 5},  // a low window keeps the buttons wide
      {960, 540, 0.25f, 24, 24, 516, 528, 24, 10, 5},
  };
  for (const auto& c : cases) {
    const auto g = strip_geometry(c.w, c.h, c.scale);
    EXPECT_EQ(g.button_width, c.bw) << c.w << "x" << c.h << "@" << c.scale;
    EXPECT_EQ(g.strip_height, c.s);
    EXPECT_EQ(g.top, c.y0);
    EXPECT_EQ(g.centre_row, c.c);
    EXPECT_EQ(g.symbol_size, c.m);
    EXPECT_EQ(g.symbol_extent, c.t);
    EXPECT_EQ(g.symbol_offset, c.h_off);
  }
}

TEST(StripFills, AnyHostScaleGivesRectanglesInsideTheIntRange) {
  // The scale is the host's: absurd values must not overflow the strip's arithmetic.
  const float scales[] = {std::numeric_limits<float>::infinity(), 1e30f, 5e7f, std::nanf(""), -3.0f, 0.0f};
  const StripSymbol symbols[] = {StripSymbol::Play, StripSymbol::Pause, StripSymbol::Spinner, StripSymbol::Warning};
  for (float scale : scales) {
    for (StripSymbol symbol : symbols) {
      // Every symbol is drawn at every scale, and each fill is checked for a non-negative origin
      // and a size of at least 1.
      for (const Fill& f : strip_fills(960, 540, scale, {symbol, 3, 0.5})) {
        EXPECT_GE(f.x, 0) << "scale " << scale;
        EXPECT_GE(f.y, 0) << "scale " << scale;
        EXPECT_GE(f.width, 1) << "scale " << scale;
        EXPECT_GE(f.height, 1) << "scale " << scale;
      }
    }
  }
}

TEST(StripFills, IdleStripAt960x540) {
  const auto fills = strip_fills(960, 540, 1.0f, {StripSymbol::Play, 0, std::nullopt});
  // Background, open button, folder body, tab, hollow, second button; then the triangle rows.
  ASSERT_GE(fills.size(), 6u);
  EXPECT_EQ(fills[0], (Fill{0, 492, 960, 48, kStripColor}));
  EXPECT_EQ(fills[1], (Fill{0, 492, 48, 48, kStripColor}));
  EXPECT_EQ(fills[2], (Fill{11, 506, 26, 21, kLightColor}));
  EXPECT_EQ(fills[3], (Fill{11, 526, 11, 5, kLightColor}));
  EXPECT_EQ(fills[4], (Fill{13, 508, 22, 17, kStripColor}));
  EXPECT_EQ(fills[5], (Fill{48, 492, 48, 48, kStripColor}));
  // The track is the last fill: it starts 12 pixels past the two 48-pixel buttons (108) and ends
  // 12 before the right edge (960 - 108 - 12 = 840).
  EXPECT_EQ(fills.back(), (Fill{108, 508, 840, 16, kTrackColor}));

  // The play triangle: 21 one-pixel rows sharing their left edge, widest in the middle.
  std::vector<Fill> rows(fills.begin() + 6, fills.end() - 1);
  ASSERT_EQ(rows.size(), 21u);
  for (std::size_t i = 0; i < rows.size(); ++i) {
    EXPECT_EQ(rows[i].x, 62);
    EXPECT_EQ(rows[i].y, 506 + static_cast<int>(i));
    EXPECT_EQ(rows[i].height, 1);
  }
  EXPECT_EQ(rows[0].width, 1);
  EXPECT_EQ(rows[5].width, 10);
  EXPECT_EQ(rows[10].width, 21);
  EXPECT_EQ(rows[20].width, 1);
}

TEST(StripFills, ScaledTrack) {
  const auto fills = strip_fills(1920, 1080, 2.0f, {StripSymbol::Play, 0, std::nullopt});
  const auto track = with_color(fills, kTrackColor);
  ASSERT_EQ(track.size(), 1u);
  // At scale 2 the same 12-pixel margins give 192 + 12 = 204 and 1920 - 204 - 12 = 1704.
  EXPECT_EQ(track[0].x, 204);
  EXPECT_EQ(track[0].width, 1704);
}

TEST(StripFills, StateSymbols) {
  const auto pause = strip_fills(960, 540, 1.0f, {StripSymbol::Pause, 0, std::nullopt});
  // The folder's hollow uses the strip colour, so the light fills are the folder body and tab
  // followed by two 5-pixel pause bars 10 apart.
  EXPECT_EQ(with_color(pause, kLightColor), (std::vector<Fill>{{11, 506, 26, 21, kLightColor},
                                                               {11, 526, 11, 5, kLightColor},
                                                               {65, 506, 5, 21, kLightColor},
                                                               {75, 506, 5, 21, kLightColor}}));
  const auto warning = strip_fills(960, 540, 1.0f, {StripSymbol::Warning, 0, std::nullopt});
  // The warning sign is a 4 by 12 bar with a 4 by 4 dot above it.
  EXPECT_EQ(with_color(warning, kWarningColor),
            (std::vector<Fill>{{70, 515, 4, 12, kWarningColor}, {70, 509, 4, 4, kWarningColor}}));
}

TEST(StripFills, ProgressFill) {
  // Widths are 840 times the progress, cut down to a whole pixel: 0.002 gives 1.68 and so 1,
  // 0.0005 gives 0.42 and so no fill. Values above 1 stop at 840; values below 0, NaN or no
  // progress draw nothing.
  const std::pair<std::optional<double>, int> cases[] = {
      {30.0 / 120.0, 210}, {0.0, 0}, {1.5, 840}, {-0.5, 0}, {std::nullopt, 0}, {0.0005, 0}, {0.002, 1},
      {std::nan(""), 0},
  };
  for (const auto& [progress, width] : cases) {
    const auto fill = with_color(strip_fills(960, 540, 1.0f, {StripSymbol::Pause, 0, progress}), kFillColor);
    if (width == 0) {
      EXPECT_TRUE(fill.empty()) << progress.value_or(-1);
    } else {
      ASSERT_EQ(fill.size(), 1u) << *progress;
      EXPECT_EQ(fill[0], (Fill{108, 508, width, 16, kFillColor}));
    }
  }
}

TEST(Spinner, HeadMovesEvery83Milliseconds) {
  EXPECT_EQ(spinner_step(0ms), 0);
  EXPECT_EQ(spinner_step(82ms), 0);
  EXPECT_EQ(spinner_step(83ms), 1);
  EXPECT_EQ(spinner_step(500ms), 6);
  // 83 ms per step over 12 steps: 996 ms is 12 steps, back to 0, and 500 ms is 6.
  EXPECT_EQ(spinner_step(996ms), 0);  // a full turn
  EXPECT_EQ(spinner_step(-5ms), 0);   // a clock that went backwards
}

TEST(Spinner, DotsFadeBehindTheHead) {
  const auto fills = strip_fills(960, 540, 1.0f, {StripSymbol::Spinner, 6, std::nullopt});
  // Background, button, folder (3), second button, 12 dots, track.
  ASSERT_EQ(fills.size(), 19u);
  std::vector<Fill> dots(fills.begin() + 6, fills.begin() + 18);
  // The head (dot 6) is brightest, each dot behind it darker by 0.13 until dot 1 at 0.30, with dot
  // 0 and the dots ahead of the head at 0.15.
  const float expected[12] = {0.15f, 0.30f, 0.43f, 0.56f, 0.69f, 0.82f, 0.95f, 0.15f, 0.15f, 0.15f, 0.15f, 0.15f};
  for (int i = 0; i < 12; ++i) {
    EXPECT_NEAR(dots[static_cast<std::size_t>(i)].color.r, expected[i], 1e-5) << "dot " << i;
    EXPECT_EQ(dots[static_cast<std::size_t>(i)].width, 3);
  }
  // Dot 0 sits on the right of the centre, dot 3 below it (larger y).
  EXPECT_EQ(dots[0].x, 72 - 1 + 10);
  // The centre is (72, 516), the middle of the second button on the strip's centre row; the -1
  // centres a 3-pixel dot, and the dots sit 10 from the centre.
  EXPECT_EQ(dots[0].y, 516 - 1);
  EXPECT_EQ(dots[3].x, 72 - 1);
  EXPECT_EQ(dots[3].y, 516 - 1 + 10);
}

TEST(DrawControls, PaintsTheStripIntoTheSurface) {
  auto gl = GlContext::create(960, 540, 1);
  ASSERT_TRUE(gl.has_value()) << gl.error();
  ASSERT_TRUE((*gl)->bind_surface(0).has_value());
  // A default EngineState is EngineIdle, so the strip shows the idle layout checked above.
  EngineState idle;
  ASSERT_TRUE(draw_controls(**gl, 0, 1.0f, idle).has_value());
  const std::uint32_t stride = 960 * 4;
  std::vector<std::uint8_t> mem(stride * 540);
  ASSERT_TRUE((*gl)->copy_to_memory(0, mem.data(), stride, 960, 540).has_value());
  // Each 4-byte pixel is stored blue, green, red, so bytes 2, 1, 0 give red, green, blue.
  auto rgb = [&](int x, int y) {
    const auto* p = &mem[static_cast<std::size_t>(y) * stride + static_cast<std::size_t>(x) * 4];
    return std::array<int, 3>{p[2], p[1], p[0]};
  };
  auto near = [](std::array<int, 3> got, StripColor want) {
    return std::abs(got[0] - std::lround(want.r * 255)) <= 1 && std::abs(got[1] - std::lround(want.g * 255)) <= 1 &&
           std::abs(got[2] - std::lround(want.b * 255)) <= 1;
  };
  EXPECT_TRUE(near(rgb(500, 100), {0, 0, 0}));    // above the strip: the cleared surface
  EXPECT_TRUE(near(rgb(500, 495), kStripColor));  // strip background
  EXPECT_TRUE(near(rgb(11, 506), kLightColor));   // folder outline
  EXPECT_TRUE(near(rgb(20, 515), kStripColor));   // folder hollow
  EXPECT_TRUE(near(rgb(62, 516), kLightColor));   // play triangle, widest row
  EXPECT_TRUE(near(rgb(500, 515), kTrackColor));  // progress track
}

}  // namespace
}  // namespace cinepane
