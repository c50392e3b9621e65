/*
 * Turns the engine's state into coloured rectangles and draws the strip by clearing each one
 * through the scissor test. strip_state reads the engine, and while it loads a process-wide
 * spinner clock. strip_geometry derives every size from the framebuffer height and the scale.
 * strip_fills lists the rectangles in drawing order, and draw_controls clears them in that order,
 * so a later fill covers an earlier one.
 */
#include "control_strip.hpp"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <numbers>

namespace cinepane {

namespace {

constexpr unsigned kScissorTest = 0x0C11;
constexpr unsigned kColorBufferBit = 0x4000;

// A float turned into an integer toward zero, saturating at the integer's range (NaN gives 0).
int trunc_to_int(float value) {
  if (std::isnan(value)) return 0;
  // 2147483647.0f rounds up to 2^31 as a float, so this test catches every value whose cast would
  // overflow.
  if (value >= 2147483647.0f) return 2147483647;
  if (value <= -2147483648.0f) return -2147483647 - 1;
  return static_cast<int>(value);
}

constexpr int kMaxButtonWidth = 1 << 20;

// The process-wide start instant of the spinner, taken the first time it is drawn.
std::chrono::steady_clock::time_point spinner_start() {
  // A function-local static is initialised once, on the first call, so the spinner's phase counts
  // from the first time a loading state is drawn.
  static const auto start = std::chrono::steady_clock::now();
  return start;
}

}  // namespace

StripGeometry strip_geometry(int width, int height, float scale) {
  (void)width;
  StripGeometry g;
  // The scale comes from the host. One so large that a button would be wider than any surface is
  // capped, so that the sums and products below stay within int.
  const int b = std::min(trunc_to_int(48.0f * scale), kMaxButtonWidth);
  // At scale 1 and height 540: b = 48, strip height min(180, 48) = 48, top 492, centre row 516,
  // symbol size 48, extent 21, offset 10, centre column 72. At scale 0.3, b = 14, and both sizes
  // are raised to 24.
  g.button_width = std::max(b, 24);
  g.strip_height = std::max(std::min(height / 3, b), 24);
  g.top = height - g.strip_height;
  g.centre_row = g.top + g.strip_height / 2;
  g.symbol_size = std::min(g.strip_height, g.button_width);
  g.symbol_extent = g.symbol_size * 45 / 100;
  g.symbol_offset = g.symbol_size * 45 / 200;
  g.centre_column = g.button_width + g.button_width / 2;
  return g;
}

int spinner_step(std::chrono::nanoseconds elapsed) {
  if (elapsed.count() < 0) return 0;
  const auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(elapsed).count();
  // Twelve steps of 83 ms make one turn of 996 ms, so 996 ms elapsed gives step 0 again.
  return static_cast<int>((ms / 83) % 12);
}

std::vector<Fill> strip_fills(int width, int height, float scale, const StripState& state) {
  const StripGeometry g = strip_geometry(width, height, scale);
  const int bw = g.button_width, s = g.strip_height, y0 = g.top, c = g.centre_row;
  const int m = g.symbol_size, t = g.symbol_extent, h = g.symbol_offset, cx = g.centre_column;
  std::vector<Fill> fills;
  // The full-width background comes first; the button backgrounds repaint parts of it in the same
  // colour.
  fills.push_back({0, y0, width, s, kStripColor});

  // Open button with its folder symbol: body, tab, hollow.
  fills.push_back({0, y0, bw, s, kStripColor});
  const int iw = bw * 55 / 100, ih = s * 45 / 100;
  // The folder body is 55% of the button wide and 45% of the strip high, centred on the button:
  // with bw = 48 and s = 48, it is 26 × 21 at x 11 and y 506.
  const int ix = bw / 2 - bw * 55 / 200, iy = c - s * 45 / 200;
  fills.push_back({ix, iy, iw, ih, kLightColor});
  fills.push_back({ix, iy + ih - 1, iw * 45 / 100, s * 45 / 400, kLightColor});
  // Clearing a 2-pixel inset back to the strip colour leaves only a 2-pixel outline of the body.
  fills.push_back({ix + 2, iy + 2, iw - 4, ih - 4, kStripColor});

  // Second button.
  fills.push_back({bw, y0, bw, s, kStripColor});
  switch (state.symbol) {
    case StripSymbol::Play: {
      // The triangle has one 1-pixel row per unit of extent, and the widths grow linearly to t at
      // the middle row and shrink again. With t = 21 and half = 10, row 10 is 21 wide and row 0 is
      // raised to 1.
      const int rows = std::max(t, 1), half = rows / 2, d = std::max(half, 1);
      for (int i = 0; i < rows; ++i) {
        const int k = i - half;
        const int row_width = std::max(1, t * std::max(half - std::abs(k), 0) / d);
        fills.push_back({cx - h, c - h + i, row_width, 1, kLightColor});
      }
      break;
    }
    case StripSymbol::Pause: {
      // With m = 48, each bar is 5 wide, at cx − 7 and cx + 3, which leaves a 5-pixel gap centred
      // on cx.
      const int pw = std::max(m * 45 / 400, 2);
      const int x1 = cx - (pw + pw / 2);
      fills.push_back({x1, c - h, pw, t, kLightColor});
      fills.push_back({x1 + 2 * pw, c - h, pw, t, kLightColor});
      break;
    }
    case StripSymbol::Spinner: {
      const int dot = std::max(m * 45 / 600, 2), radius = std::max(m * 45 / 200, 4);
      for (int i = 0; i < 12; ++i) {
        const float angle = static_cast<float>(i) * 2.0f * std::numbers::pi_v<float> / 12.0f;
        // Age is how many steps dot i lies behind the head, wrapped into 0..11 even when the
        // difference is negative. For example, step 2 and i = 5 give 9.
        const int age = ((state.spinner_step - i) % 12 + 12) % 12;
        // The head is 0.95, each of the next five is 0.13 darker (down to 0.30), and the six
        // oldest dots are 0.15.
        const float b = age < 6 ? 0.95f - 0.13f * static_cast<float>(age) : 0.15f;
        const int x = cx - dot / 2 + trunc_to_int(std::cos(angle) * static_cast<float>(radius));
        const int y = c - dot / 2 + trunc_to_int(std::sin(angle) * static_cast<float>(radius));
        fills.push_back({x, y, dot, dot, {b, b, b}});
      }
      break;
    }
    case StripSymbol::Warning: {
      const int a = std::max(m * 45 / 500, 2), l = t * 60 / 100, gap = std::max(m * 45 / 800, 2);
      const int xa = cx - a / 2, ya = c - h + t - l;
      fills.push_back({xa, ya, a, l, kWarningColor});
      fills.push_back({xa, ya - gap - a, a, a, kWarningColor});
      break;
    }
  }

  // Progress bar: the track, then the played part.
  const int th = s / 3, ty = c - s / 6, tx = 2 * bw + 12, tw = std::max(width - 2 * bw - 24, 1);
  fills.push_back({tx, ty, tw, th, kTrackColor});
  if (state.progress) {
    // Below 0 (or not a number) counts as 0, above 1 as 1.
    const double p = *state.progress >= 0.0 ? std::min(*state.progress, 1.0) : 0.0;
    const int n = static_cast<int>(std::trunc(p * tw));
    // For example, p = 0.5 and tw = 840 give 420. A fill narrower than one pixel is left out.
    if (n >= 1) fills.push_back({tx, ty, n, th, kFillColor});
  }
  return fills;
}

StripState strip_state(EngineState& state) {
  StripState s;
  if (std::holds_alternative<EngineIdle>(state)) {
    s.symbol = StripSymbol::Play;
  } else if (std::holds_alternative<EngineLoading>(state)) {
    s.symbol = StripSymbol::Spinner;
    s.spinner_step = spinner_step(std::chrono::steady_clock::now() - spinner_start());
  } else if (std::holds_alternative<EngineFailed>(state)) {
    s.symbol = StripSymbol::Warning;
  } else if (MpvEngine* engine = ready_engine(state)) {
    // A set pause flag, or one that cannot be read, shows the play symbol. Progress appears only
    // when both position and a positive duration are known.
    s.symbol = engine->get_flag("pause").value_or(false) ? StripSymbol::Play : StripSymbol::Pause;
    const auto pos = engine->get_double("time-pos");
    const auto duration = engine->get_double("duration");
    if (pos && duration && *duration > 0) s.progress = *pos / *duration;
  }
  return s;
}

GlStatus draw_controls(GlContext& gl, std::size_t surface_index, float scale, EngineState& engine) {
  if (auto st = gl.select_surface(surface_index); !st) return st;
  const auto& f = gl.gl();
  // The scissor test is switched on only around these clears and off afterwards, so later drawing
  // in the context is not clipped to the last rectangle.
  f.Enable(kScissorTest);
  const StripState state = strip_state(engine);
  for (const Fill& fill : strip_fills(static_cast<int>(gl.width()), static_cast<int>(gl.height()), scale, state)) {
    f.Scissor(fill.x, fill.y, fill.width, fill.height);
    f.ClearColor(fill.color.r, fill.color.g, fill.color.b, 1.0f);
    f.Clear(kColorBufferBit);
  }
  f.Disable(kScissorTest);
  return {};
}

}  // namespace cinepane
