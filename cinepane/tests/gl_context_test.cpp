#include "gl_context.hpp"

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

namespace cinepane {
namespace {

constexpr unsigned kScissorTest = 0x0C11;
constexpr unsigned kColorBufferBit = 0x4000;

std::unique_ptr<GlContext> make_context(std::uint32_t w, std::uint32_t h, std::size_t count) {
  auto gl = GlContext::create(w, h, count);
  EXPECT_TRUE(gl.has_value()) << gl.error();
  return gl ? std::move(*gl) : nullptr;
}

TEST(GlContext, RendersIntoSurfaceMemoryTopRowFirst) {
  auto gl = make_context(64, 32, 3);
  ASSERT_TRUE(gl);
  EXPECT_EQ(gl->framebuffers().size(), 3u);
  EXPECT_EQ(gl->textures().size(), 3u);
  ASSERT_TRUE(gl->bind_surface(1).has_value());
  // A red block over rows 0..3 and columns 8..15, the rest cleared to black by bind_surface.
  const auto& f = gl->gl();
  f.Enable(kScissorTest);
  f.Scissor(8, 0, 8, 4);
  f.ClearColor(1, 0, 0, 1);
  f.Clear(kColorBufferBit);
  f.Disable(kScissorTest);

  const std::uint32_t stride = 320;  // wider than a row, as ring strides are
  std::vector<std::uint8_t> mem(stride * 32, 0xAB);
  ASSERT_TRUE(gl->copy_to_memory(1, mem.data(), stride, 64, 32).has_value());
  auto px = [&](int x, int y) { return &mem[static_cast<std::size_t>(y) * stride + static_cast<std::size_t>(x) * 4]; };
  EXPECT_EQ(std::vector<std::uint8_t>(px(8, 0), px(8, 0) + 4), (std::vector<std::uint8_t>{0, 0, 255, 255}));  // BGRA
  EXPECT_EQ(std::vector<std::uint8_t>(px(15, 3), px(15, 3) + 4), (std::vector<std::uint8_t>{0, 0, 255, 255}));
  EXPECT_EQ(std::vector<std::uint8_t>(px(8, 4), px(8, 4) + 4), (std::vector<std::uint8_t>{0, 0, 0, 255}));
  EXPECT_EQ(std::vector<std::uint8_t>(px(7, 0), px(7, 0) + 4), (std::vector<std::uint8_t>{0, 0, 0, 255}));
  EXPECT_EQ(mem[256], 0xAB);  // padding after the row is left alone
}

// The frame loop copies a finished frame out while the next one is being drawn into another
// surface. The copy must bind the finished surface for reading only: Mesa makes a read of a
// framebuffer that is also bound for drawing wait for all drawing queued so far.
TEST(GlContext, CopyOfAFinishedFrameLeavesTheDrawingInProgressBound) {
  constexpr unsigned kDrawFramebufferBinding = 0x8CA6;
  auto get_integer = reinterpret_cast<void (*)(unsigned, int*)>(gl_proc_address("glGetIntegerv"));
  ASSERT_NE(get_integer, nullptr);
  auto gl = make_context(16, 8, 2);
  ASSERT_TRUE(gl);
  const auto& f = gl->gl();
  EXPECT_TRUE(gl->rendered(0, std::chrono::nanoseconds(0)));  // nothing marked: nothing to wait for

  ASSERT_TRUE(gl->bind_surface(0).has_value());
  f.ClearColor(1, 0, 0, 1);
  f.Clear(kColorBufferBit);
  ASSERT_TRUE(gl->mark_rendered(0).has_value());
  EXPECT_TRUE(gl->rendered(0, std::chrono::seconds(30)));  // returns once the renderer is done

  ASSERT_TRUE(gl->bind_surface(1).has_value());  // the next frame, still being drawn
  f.ClearColor(0, 1, 0, 1);
  f.Clear(kColorBufferBit);
  std::vector<std::uint8_t> mem(16 * 4 * 8, 0);
  ASSERT_TRUE(gl->copy_to_memory(0, mem.data(), 16 * 4, 16, 8).has_value());
  EXPECT_EQ(std::vector<std::uint8_t>(mem.begin(), mem.begin() + 4), (std::vector<std::uint8_t>{0, 0, 255, 255}));
  int drawing = 0;
  get_integer(kDrawFramebufferBinding, &drawing);
  EXPECT_EQ(static_cast<unsigned>(drawing), gl->framebuffers()[1]);

  ASSERT_TRUE(gl->mark_rendered(1).has_value());
  ASSERT_TRUE(gl->copy_to_memory(1, mem.data(), 16 * 4, 16, 8).has_value());
  EXPECT_EQ(std::vector<std::uint8_t>(mem.begin(), mem.begin() + 4), (std::vector<std::uint8_t>{0, 255, 0, 255}));
  EXPECT_EQ(gl->mark_rendered(2).error(), "surface_index 2 out of range");
}

TEST(GlContext, RebindReplacesEveryObject) {
  auto gl = make_context(16, 16, 3);
  ASSERT_TRUE(gl);
  ASSERT_TRUE(gl->rebind_surfaces(32, 8, 2).has_value());
  EXPECT_EQ(gl->framebuffers().size(), 2u);
  EXPECT_EQ(gl->textures().size(), 2u);
  EXPECT_EQ(gl->width(), 32u);
  EXPECT_EQ(gl->height(), 8u);
  EXPECT_TRUE(gl->bind_surface(1).has_value());
  EXPECT_EQ(gl->bind_surface(2).error(), "surface_index 2 out of range");
}

TEST(GlContext, NoSurfacesMeansNothingToBind) {
  auto gl = make_context(16, 16, 0);
  ASSERT_TRUE(gl);
  EXPECT_TRUE(gl->framebuffers().empty());
  EXPECT_EQ(gl->bind_surface(0).error(), "surface_index 0 out of range");
}

TEST(GlContext, ZeroSizedSurfaceIsAnIncompleteFramebuffer) {
  auto gl = make_context(16, 16, 1);
  ASSERT_TRUE(gl);
  auto st = gl->rebind_surfaces(0, 0, 2);
  ASSERT_FALSE(st.has_value());
  EXPECT_EQ(st.error().rfind("FBO incomplete: status=0x", 0), 0u) << st.error();
  EXPECT_TRUE(gl->framebuffers().empty());
}

TEST(MpvGetProcAddress, RefusesNullAndMalformedNames) {
  const auto params = mpv_gl_init_params();
  void* ctx = params.get_proc_address_ctx;
  EXPECT_EQ(params.get_proc_address, &mpv_get_proc_address);
  EXPECT_EQ(mpv_get_proc_address(nullptr, "glClear"), nullptr);
  EXPECT_EQ(mpv_get_proc_address(ctx, nullptr), nullptr);
  EXPECT_EQ(mpv_get_proc_address(ctx, "gl\xff"), nullptr);
  EXPECT_NE(mpv_get_proc_address(ctx, "glClear"), nullptr);
}

}  // namespace
}  // namespace cinepane
