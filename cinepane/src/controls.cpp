/*
 * Builds the component with fixed values and one binding, the wrapper's clip flag, which is
 * derived from the bar's visibility. Both create and set_bar_visible re-evaluate it, so the flag
 * always follows the bar.
 */
#include "controls.hpp"

namespace cinepane {

ControlsComponent ControlsComponent::create() {
  ControlsComponent c;
  c.window_background_ = {0, 0, 0, 0};
  c.bar_visible_ = true;
  c.flag_b_ = false;
  c.title_ = "Tavrin Video";
  c.wrapper_clips_binding_ = [](const ControlsComponent& self) { return !self.bar_visible_; };
  c.bar_background_ = {0, 0, 0, 128};
  c.bar_corner_radius_ = 6;
  c.reevaluate_bindings();
  return c;
}

vexa::Result<void> ControlsComponent::show() {
  shown_ = true;
  return {};
}

std::array<ControlsItem, 3> ControlsComponent::items() const {
  return {{
      {0, std::nullopt, 0, 0, width_, height_},
      {1, 0, 0, 0, 0, 0},
      {2, 1, 12, height_ - 48 - 12, width_ - 24, 48},
  }};
}

void ControlsComponent::set_bar_visible(bool visible) {
  bar_visible_ = visible;
  reevaluate_bindings();
}

void ControlsComponent::reevaluate_bindings() {
  if (wrapper_clips_binding_) wrapper_clips_ = wrapper_clips_binding_(*this);
}

}  // namespace cinepane
