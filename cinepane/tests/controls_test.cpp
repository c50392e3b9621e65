/*
 * Checks what ControlsComponent::create() starts with, that show() succeeds and flips shown(), how
 * the three-item tree is sized from the window, and that wrapper_clips() is the inverse of
 * bar_visible().
 */
#include "controls.hpp"

#include <gtest/gtest.h>

namespace cinepane {
namespace {

TEST(ControlsComponent, InitialValues) {
  auto c = ControlsComponent::create();
  EXPECT_EQ(c.title(), "Tavrin Video");
  EXPECT_EQ(c.window_background(), (Rgba8{0, 0, 0, 0}));
  EXPECT_TRUE(c.bar_visible());
  EXPECT_FALSE(c.flag_b());
  EXPECT_FALSE(c.wrapper_clips());
  EXPECT_EQ(c.bar_background(), (Rgba8{0, 0, 0, 128}));
  EXPECT_EQ(c.bar_corner_radius(), 6);
  EXPECT_FALSE(c.shown());
  ASSERT_TRUE(c.show().has_value());
  EXPECT_TRUE(c.shown());
}

TEST(ControlsComponent, ItemTreeFollowsTheWindowSize) {
  auto c = ControlsComponent::create();
  c.set_window_size(960, 540);
  const auto items = c.items();
  EXPECT_EQ(items[0], (ControlsItem{0, std::nullopt, 0, 0, 960, 540}));
  EXPECT_EQ(items[1], (ControlsItem{1, 0, 0, 0, 0, 0}));
  // The third item is a 48-high bar inset 12 from the sides and bottom. At 960×540, y = 540 − 12 −
  // 48 = 480 and width = 960 − 24 = 936. At 400×100 the same rule gives 40 and 376.
  EXPECT_EQ(items[2], (ControlsItem{2, 1, 12, 480, 936, 48}));
  c.set_window_size(400, 100);
  EXPECT_EQ(c.items()[2], (ControlsItem{2, 1, 12, 40, 376, 48}));
}

TEST(ControlsComponent, WrapperClipFollowsBarVisibility) {
  auto c = ControlsComponent::create();
  c.set_bar_visible(false);
  EXPECT_TRUE(c.wrapper_clips());
  c.set_bar_visible(true);
  EXPECT_FALSE(c.wrapper_clips());
}

}  // namespace
}  // namespace cinepane
