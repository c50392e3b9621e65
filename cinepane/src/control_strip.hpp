#pragma once
// The control strip drawn over the video at the bottom edge of the picture: an open button with a
// folder symbol, a button whose symbol follows the engine (play triangle, pause bars, loading
// spinner or warning mark) and a progress bar. Everything is a scissored clear of a rectangle;
// no textures, shaders or geometry.
#include <chrono>
#include <cstddef>
#include <optional>
#include <vector>

#include "gl_context.hpp"
#include "mpv_engine.hpp"

namespace cinepane {

struct StripColor {
  float r = 0, g = 0, b = 0;
  friend bool operator==(const StripColor&, const StripColor&) = default;
};

inline constexpr StripColor kStripColor{0.07f, 0.08f, 0.11f};
inline constexpr StripColor kLightColor{0.95f, 0.95f, 0.95f};
inline constexpr StripColor kTrackColor{0.35f, 0.35f, 0.40f};
inline constexpr StripColor kFillColor{0.95f, 0.55f, 0.20f};
inline constexpr StripColor kWarningColor{0.95f, 0.35f, 0.30f};

// A scissor rectangle in framebuffer pixels (y counted from row 0) and its clear colour.
struct Fill {
  int x = 0, y = 0, width = 0, height = 0;
  StripColor color;
  friend bool operator==(const Fill&, const Fill&) = default;
};

// The strip's sizes for a W × H framebuffer at scale s.
struct StripGeometry {
  int button_width = 0;   // bw
  int strip_height = 0;   // S
  int top = 0;            // Y0
  int centre_row = 0;     // C
  int symbol_size = 0;    // m
  int symbol_extent = 0;  // T
  int symbol_offset = 0;  // h
  int centre_column = 0;  // cx of the second button
};
StripGeometry strip_geometry(int width, int height, float scale);

enum class StripSymbol { Play, Pause, Spinner, Warning };

// What the strip shows; read from the engine at draw time.
struct StripState {
  StripSymbol symbol = StripSymbol::Play;
  int spinner_step = 0;            // 0..11, the brightest dot
  std::optional<double> progress;  // played fraction in 0..1, when known
};

// The rectangles of the strip, in drawing order.
std::vector<Fill> strip_fills(int width, int height, float scale, const StripState& state);

// The spinner's head after `elapsed` since its start: one dot every 83 ms, twelve dots a turn.
int spinner_step(std::chrono::nanoseconds elapsed);

// The strip's state for the engine as it is now (reads "pause", "time-pos" and "duration").
StripState strip_state(EngineState& engine);

// Draws the strip into surface `surface_index` of `gl`. The error (the context could not be made
// current) ends the program.
GlStatus draw_controls(GlContext& gl, std::size_t surface_index, float scale, EngineState& engine);

}  // namespace cinepane
