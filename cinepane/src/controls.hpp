#pragma once
// The player's controls component: a window titled "Tavrin Video" with a control bar along its
// bottom edge. The player creates and shows it once at start-up and releases it first at exit;
// what the host sees is drawn with OpenGL by the frame loop, and nothing reads the component's
// values after start-up.
#include <array>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>

#include "vexa/error.hpp"

namespace cinepane {

struct Rgba8 {
  std::uint8_t r = 0, g = 0, b = 0, a = 0;
  friend bool operator==(const Rgba8&, const Rgba8&) = default;
};

// One item of the component's tree, in logical pixels.
struct ControlsItem {
  int index = 0;
  std::optional<int> parent;
  float x = 0, y = 0, width = 0, height = 0;
  friend bool operator==(const ControlsItem&, const ControlsItem&) = default;
};

class ControlsComponent {
 public:
  // Builds the instance: sets its values in order and installs the binding of the wrapper's clip
  // flag to the negation of the bar's visibility.
  static ControlsComponent create();

  // Shows the window. The component draws nothing itself, so showing only marks it shown.
  vexa::Result<void> show();
  bool shown() const { return shown_; }

  // The item tree for a window of width w and height h: the window, the visibility wrapper of
  // the control bar and the bar itself, each the parent of the next.
  std::array<ControlsItem, 3> items() const;
  void set_window_size(float w, float h) {
    width_ = w;
    height_ = h;
  }

  Rgba8 window_background() const { return window_background_; }
  bool bar_visible() const { return bar_visible_; }
  bool flag_b() const { return flag_b_; }
  const std::string& title() const { return title_; }
  bool wrapper_clips() const { return wrapper_clips_; }
  Rgba8 bar_background() const { return bar_background_; }
  float bar_corner_radius() const { return bar_corner_radius_; }

  // Changing the bar's visibility re-evaluates the bindings that depend on it.
  void set_bar_visible(bool visible);

 private:
  ControlsComponent() = default;
  void reevaluate_bindings();

  float width_ = 960, height_ = 540;
  bool shown_ = false;
  Rgba8 window_background_;
  bool bar_visible_ = false;
  bool flag_b_ = false;
  std::string title_;
  bool wrapper_clips_ = false;
  std::function<bool(const ControlsComponent&)> wrapper_clips_binding_;
  Rgba8 bar_background_;
  float bar_corner_radius_ = 0;
};

}  // namespace cinepane
