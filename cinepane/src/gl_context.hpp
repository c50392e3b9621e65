#pragma once
// The player's offscreen OpenGL context: EGL on the surfaceless Mesa platform (software
// rendering; no display or GPU needed). Each surface of the host's ring gets a rectangle texture
// with its own framebuffer; a frame is rendered into the framebuffer of the ring's current
// surface and then copied into that surface's shared memory as BGRA rows, top row first. A fence
// per surface tells when the renderer (Mesa's threads) has finished a frame, so that the copy
// never waits for it.
#include <mpv/render_gl.h>

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <expected>
#include <memory>
#include <string>
#include <vector>

namespace cinepane {

using GlStatus = std::expected<void, std::string>;

// The OpenGL functions the player calls, loaded through gl_proc_address once the context is
// current.
struct GlFunctions {
  void (*ClearColor)(float, float, float, float) = nullptr;
  void (*BindTexture)(unsigned, unsigned) = nullptr;
  void (*GenTextures)(int, unsigned*) = nullptr;
  void (*TexParameteri)(unsigned, unsigned, int) = nullptr;
  void (*TexImage2D)(unsigned, int, int, int, int, int, unsigned, unsigned, const void*) = nullptr;
  void (*DeleteTextures)(int, const unsigned*) = nullptr;
  void (*BindFramebuffer)(unsigned, unsigned) = nullptr;
  void (*GenFramebuffers)(int, unsigned*) = nullptr;
  void (*DeleteFramebuffers)(int, const unsigned*) = nullptr;
  void (*FramebufferTexture2D)(unsigned, unsigned, unsigned, unsigned, int) = nullptr;
  unsigned (*CheckFramebufferStatus)(unsigned) = nullptr;
  void (*Clear)(unsigned) = nullptr;
  void (*Flush)() = nullptr;
  void (*Enable)(unsigned) = nullptr;
  void (*Disable)(unsigned) = nullptr;
  void (*Scissor)(int, int, int, int) = nullptr;
  void (*Viewport)(int, int, int, int) = nullptr;
  void (*PixelStorei)(unsigned, int) = nullptr;
  void (*ReadPixels)(int, int, int, int, unsigned, unsigned, void*) = nullptr;
  unsigned (*GetError)() = nullptr;
  void* (*FenceSync)(unsigned, unsigned) = nullptr;
  unsigned (*ClientWaitSync)(void*, unsigned, std::uint64_t) = nullptr;
  void (*DeleteSync)(void*) = nullptr;
};

class GlContext {
 public:
  // Creates and makes current the context, loads the OpenGL functions and binds
  // `surface_count` surfaces of width × height pixels.
  static std::expected<std::unique_ptr<GlContext>, std::string> create(std::uint32_t width, std::uint32_t height,
                                                                       std::size_t surface_count);
  ~GlContext();
  GlContext(const GlContext&) = delete;
  GlContext& operator=(const GlContext&) = delete;

  // Makes this context current on the calling thread; the error names the EGL error number.
  GlStatus make_current();

  // Replaces every texture and framebuffer with `surface_count` new ones of width × height. A
  // failure leaves the pairs completed before it in place.
  GlStatus rebind_surfaces(std::uint32_t width, std::uint32_t height, std::size_t surface_count);

  // Binds the framebuffer of surface `index`, sets the viewport and clears it to opaque black.
  GlStatus bind_surface(std::size_t index);

  // Makes the context current and binds the framebuffer of surface `index` with a viewport over
  // the whole surface, leaving its contents alone.
  GlStatus select_surface(std::size_t index);

  // Ends the drawing of a frame into surface `index`: hands it to the renderer with glFlush and
  // returns at once; the renderer finishes it in its own time, and `rendered` tells when.
  GlStatus mark_rendered(std::size_t index);

  // True when the frame marked for surface `index` has been rendered, waiting at most `timeout`
  // for it; also true when none is marked, as there is nothing to wait for.
  bool rendered(std::size_t index, std::chrono::nanoseconds timeout);

  // Forgets the frame marked for surface `index`, if any.
  void forget_mark(std::size_t index);

  // Copies what was rendered into surface `index` to `dst`: `rows` rows of `columns` BGRA
  // pixels, `stride` bytes apart, top row first; the bytes after each row are left alone. Sizes
  // beyond the context's are cut to it. Waits for the renderer when the frame is not rendered
  // yet, and forgets its mark.
  GlStatus copy_to_memory(std::size_t index, void* dst, std::uint32_t stride, std::uint32_t columns,
                          std::uint32_t rows);

  std::uint32_t width() const { return width_; }
  std::uint32_t height() const { return height_; }
  const std::vector<unsigned>& framebuffers() const { return framebuffers_; }
  const std::vector<unsigned>& textures() const { return textures_; }
  const GlFunctions& gl() const { return gl_; }

 private:
  GlContext() = default;
  void delete_objects();

  std::vector<unsigned> framebuffers_;
  std::vector<unsigned> textures_;
  std::vector<void*> fences_;  // the GLsync marking each surface's last frame; null when none
  void* display_ = nullptr;  // EGLDisplay
  void* context_ = nullptr;  // EGLContext
  std::uint32_t width_ = 0, height_ = 0;
  GlFunctions gl_;
};

// Looks an OpenGL entry point up by name; null when it cannot be found.
void* gl_proc_address(const char* name);

// libmpv's lookup function: `ctx` designates a plain lookup function taking the name. Null when
// either argument is null or the name is not valid UTF-8.
extern "C" void* mpv_get_proc_address(void* ctx, const char* name);

// The OpenGL initialisation parameters handed to libmpv's render API.
mpv_opengl_init_params mpv_gl_init_params();

}  // namespace cinepane
