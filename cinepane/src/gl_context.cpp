/*
 * Builds a headless EGL context and gives the player one rendering target per surface. create
 * takes its steps in a fixed order: display, config, API, context, make current, function lookup,
 * then rebind_surfaces. Every GL call goes through the GlFunctions table, so none may run before
 * load_functions has filled it. The vectors framebuffers_, textures_ and fences_ grow together,
 * one entry per surface, so an index names the same surface in each. A frame goes through
 * bind_surface or select_surface, drawing, mark_rendered, optional polling through rendered, then
 * copy_to_memory, which drops the fence.
 */
#include "gl_context.hpp"

#include <EGL/egl.h>
#include <EGL/eglext.h>
#include <fmt/core.h>

#include <algorithm>

#include "vexa/utf8.hpp"

namespace cinepane {

namespace {

constexpr unsigned kTextureRectangle = 0x84F5;
constexpr unsigned kTextureMinFilter = 0x2801;
constexpr unsigned kTextureMagFilter = 0x2800;
constexpr int kLinear = 0x2601;
constexpr int kRgba = 0x1908;
constexpr unsigned kBgra = 0x80E1;
constexpr unsigned kUnsignedInt8888Rev = 0x8367;
constexpr unsigned kFramebuffer = 0x8D40;
constexpr unsigned kReadFramebuffer = 0x8CA8;
constexpr unsigned kColorAttachment0 = 0x8CE0;
constexpr unsigned kFramebufferComplete = 0x8CD5;
constexpr unsigned kColorBufferBit = 0x4000;
constexpr unsigned kPackRowLength = 0x0D02;
constexpr unsigned kPackAlignment = 0x0D05;
constexpr unsigned kNoError = 0;
constexpr unsigned kSyncGpuCommandsComplete = 0x9117;
constexpr unsigned kSyncFlushCommandsBit = 0x0001;
constexpr unsigned kTimeoutExpired = 0x911B;

// eglGetError reports the last EGL error of the calling thread, so this must run straight after
// the failing call, before another EGL call replaces it.
std::string egl_failure(const char* call) { return fmt::format("{} failed: {}", call, eglGetError()); }

template <class Fn>
bool load(Fn& slot, const char* name) {
  // The slot's own function-pointer type drives the cast, so each entry gets the signature
  // declared for it in GlFunctions.
  slot = reinterpret_cast<Fn>(gl_proc_address(name));
  return slot != nullptr;
}

std::expected<GlFunctions, std::string> load_functions() {
  GlFunctions f;
  // The && chain stops at the first name not found; the later slots stay null, and the whole table
  // is discarded rather than returned half filled.
  const bool ok =
      load(f.ClearColor, "glClearColor") && load(f.BindTexture, "glBindTexture") &&
      load(f.GenTextures, "glGenTextures") && load(f.TexParameteri, "glTexParameteri") &&
      load(f.TexImage2D, "glTexImage2D") && load(f.DeleteTextures, "glDeleteTextures") &&
      load(f.BindFramebuffer, "glBindFramebuffer") && load(f.GenFramebuffers, "glGenFramebuffers") &&
      load(f.DeleteFramebuffers, "glDeleteFramebuffers") && load(f.FramebufferTexture2D, "glFramebufferTexture2D") &&
      load(f.CheckFramebufferStatus, "glCheckFramebufferStatus") && load(f.Clear, "glClear") &&
      load(f.Flush, "glFlush") && load(f.Enable, "glEnable") && load(f.Disable, "glDisable") &&
      load(f.Scissor, "glScissor") && load(f.Viewport, "glViewport") && load(f.PixelStorei, "glPixelStorei") &&
      load(f.ReadPixels, "glReadPixels") && load(f.GetError, "glGetError") && load(f.FenceSync, "glFenceSync") &&
      load(f.ClientWaitSync, "glClientWaitSync") && load(f.DeleteSync, "glDeleteSync");
  if (!ok) return std::unexpected("OpenGL function lookup failed");
  return f;
}

// The plain lookup function whose address libmpv gets as the context value.
void* lookup_gl_function(const char* name) { return gl_proc_address(name); }

}  // namespace

// A null name returns null without reaching EGL.
void* gl_proc_address(const char* name) {
  if (name == nullptr) return nullptr;
  return reinterpret_cast<void*>(eglGetProcAddress(name));
}

// libmpv passes back the ctx value from mpv_gl_init_params, which is the address of
// lookup_gl_function; it is cast back to that plain function type for the call.
extern "C" void* mpv_get_proc_address(void* ctx, const char* name) {
  if (ctx == nullptr || name == nullptr) return nullptr;
  if (!vexa::is_valid_utf8(name)) return nullptr;
  auto lookup = reinterpret_cast<void* (*)(const char*)>(ctx);
  return lookup(name);
}

mpv_opengl_init_params mpv_gl_init_params() {
  // With this pair, libmpv's lookups end in gl_proc_address, with the null and UTF-8 checks of
  // mpv_get_proc_address in front of it.
  return {mpv_get_proc_address, reinterpret_cast<void*>(&lookup_gl_function)};
}

std::expected<std::unique_ptr<GlContext>, std::string> GlContext::create(std::uint32_t width, std::uint32_t height,
                                                                         std::size_t surface_count) {
  // No window system: Mesa's surfaceless platform renders in software into our own framebuffers.
  EGLDisplay display = eglGetPlatformDisplay(EGL_PLATFORM_SURFACELESS_MESA, EGL_DEFAULT_DISPLAY, nullptr);
  if (display == EGL_NO_DISPLAY) return std::unexpected(egl_failure("eglGetPlatformDisplay"));
  if (!eglInitialize(display, nullptr, nullptr)) return std::unexpected(egl_failure("eglInitialize"));

  // Asks for a pbuffer-capable desktop OpenGL config with 8 bits per colour channel and no depth
  // buffer; only one match is requested and taken.
  const EGLint config_attributes[] = {EGL_SURFACE_TYPE,
                                      EGL_PBUFFER_BIT,
                                      EGL_RENDERABLE_TYPE,
                                      EGL_OPENGL_BIT,
                                      EGL_RED_SIZE,
                                      8,
                                      EGL_GREEN_SIZE,
                                      8,
                                      EGL_BLUE_SIZE,
                                      8,
                                      EGL_DEPTH_SIZE,
                                      0,
                                      EGL_NONE};
  EGLConfig config = nullptr;
  EGLint count = 0;
  // A call that succeeds but matches no config also counts as a failure; the message then shows
  // whatever eglGetError holds.
  if (!eglChooseConfig(display, config_attributes, &config, 1, &count) || count == 0) {
    return std::unexpected(egl_failure("eglChooseConfig"));
  }
  // eglCreateContext creates a context for the API bound on this thread, so desktop OpenGL is
  // bound first.
  if (!eglBindAPI(EGL_OPENGL_API)) return std::unexpected(egl_failure("eglBindAPI"));
  // Requests an OpenGL 3.2 core-profile context.
  const EGLint context_attributes[] = {
      EGL_CONTEXT_MAJOR_VERSION,           3,       EGL_CONTEXT_MINOR_VERSION, 2, EGL_CONTEXT_OPENGL_PROFILE_MASK,
      EGL_CONTEXT_OPENGL_CORE_PROFILE_BIT, EGL_NONE};
  EGLContext context = eglCreateContext(display, config, EGL_NO_CONTEXT, context_attributes);
  if (context == EGL_NO_CONTEXT) return std::unexpected(egl_failure("eglCreateContext"));

  // From here on `gl` owns the context, so any failure below releases it through the destructor.
  std::unique_ptr<GlContext> gl(new GlContext());
  gl->display_ = display;
  gl->context_ = context;
  // The context is made current before the function table is loaded and before rebind_surfaces
  // issues GL calls through it.
  if (auto st = gl->make_current(); !st) return std::unexpected(st.error());
  auto functions = load_functions();
  if (!functions) return std::unexpected(functions.error());
  gl->gl_ = *functions;
  gl->width_ = width;
  gl->height_ = height;
  if (auto st = gl->rebind_surfaces(width, height, surface_count); !st) return std::unexpected(st.error());
  return gl;
}

GlContext::~GlContext() {
  if (context_ == nullptr) return;
  // Teardown goes on even when the context cannot be made current.
  if (make_current() && gl_.DeleteFramebuffers != nullptr) delete_objects();
  framebuffers_.clear();
  textures_.clear();
  // The context is released from the thread before it is destroyed.
  eglMakeCurrent(display_, EGL_NO_SURFACE, EGL_NO_SURFACE, EGL_NO_CONTEXT);
  eglDestroyContext(display_, context_);
}

GlStatus GlContext::make_current() {
  if (!eglMakeCurrent(display_, EGL_NO_SURFACE, EGL_NO_SURFACE, context_)) {
    return std::unexpected(egl_failure("eglMakeCurrent"));
  }
  return {};
}

// Expects the context to be current and the table loaded. Fences go first, then framebuffers, then
// textures; each vector ends empty, so a second call does nothing more.
void GlContext::delete_objects() {
  for (void* fence : fences_) {
    if (fence != nullptr) gl_.DeleteSync(fence);
  }
  fences_.clear();
  if (!framebuffers_.empty()) gl_.DeleteFramebuffers(static_cast<int>(framebuffers_.size()), framebuffers_.data());
  if (!textures_.empty()) gl_.DeleteTextures(static_cast<int>(textures_.size()), textures_.data());
  framebuffers_.clear();
  textures_.clear();
}

// Old objects are deleted and the new size stored before anything is created. After a failure the
// context therefore reports the new size while holding only the surfaces completed before it. A
// surface_count of zero leaves no surfaces.
GlStatus GlContext::rebind_surfaces(std::uint32_t width, std::uint32_t height, std::size_t surface_count) {
  if (auto st = make_current(); !st) return st;
  delete_objects();
  width_ = width;
  height_ = height;
  gl_.GetError();  // start from a clean error state
  for (std::size_t i = 0; i < surface_count; ++i) {
    unsigned texture = 0;
    gl_.GenTextures(1, &texture);
    gl_.BindTexture(kTextureRectangle, texture);
    gl_.TexParameteri(kTextureRectangle, kTextureMinFilter, kLinear);
    gl_.TexParameteri(kTextureRectangle, kTextureMagFilter, kLinear);
    // Null data allocates width × height storage without uploading anything; its BGRA, reversed
    // 8-8-8-8 layout is the one copy_to_memory reads back.
    gl_.TexImage2D(kTextureRectangle, 0, kRgba, static_cast<int>(width), static_cast<int>(height), 0, kBgra,
                   kUnsignedInt8888Rev, nullptr);
    // The check picks up any error raised since the GetError before it, so a failing GenTextures,
    // BindTexture or TexParameteri for this surface is reported under glTexImage2D's name.
    if (const unsigned err = gl_.GetError(); err != kNoError) {
      gl_.DeleteTextures(1, &texture);
      return std::unexpected(fmt::format("glTexImage2D failed: {}", err));
    }
    unsigned framebuffer = 0;
    gl_.GenFramebuffers(1, &framebuffer);
    gl_.BindFramebuffer(kFramebuffer, framebuffer);
    gl_.FramebufferTexture2D(kFramebuffer, kColorAttachment0, kTextureRectangle, texture, 0);
    const unsigned status = gl_.CheckFramebufferStatus(kFramebuffer);
    // The failed framebuffer is unbound before it and its texture are deleted; pairs from earlier
    // iterations stay.
    if (status != kFramebufferComplete) {
      gl_.BindFramebuffer(kFramebuffer, 0);
      gl_.DeleteFramebuffers(1, &framebuffer);
      gl_.DeleteTextures(1, &texture);
      return std::unexpected(fmt::format("FBO incomplete: status=0x{:x}", status));
    }
    gl_.BindFramebuffer(kFramebuffer, 0);
    // All three vectors are pushed together, the fence slot empty, and only once this surface is
    // complete.
    textures_.push_back(texture);
    framebuffers_.push_back(framebuffer);
    fences_.push_back(nullptr);
  }
  return {};
}

// make_current comes first. Binding the combined framebuffer target sets both the draw and the
// read binding to this surface.
GlStatus GlContext::select_surface(std::size_t index) {
  if (auto st = make_current(); !st) return st;
  if (index >= framebuffers_.size()) return std::unexpected(fmt::format("surface_index {} out of range", index));
  gl_.BindFramebuffer(kFramebuffer, framebuffers_[index]);
  gl_.Viewport(0, 0, static_cast<int>(width_), static_cast<int>(height_));
  return {};
}

// Clears the whole colour buffer before a frame is drawn into it; select_surface is the choice
// when the contents must stay.
GlStatus GlContext::bind_surface(std::size_t index) {
  if (auto st = select_surface(index); !st) return st;
  gl_.ClearColor(0, 0, 0, 1);
  gl_.Clear(kColorBufferBit);
  return {};
}

// Does not make the context current itself. Any older fence of the surface is deleted first, so
// each surface holds at most one.
GlStatus GlContext::mark_rendered(std::size_t index) {
  if (index >= framebuffers_.size()) return std::unexpected(fmt::format("surface_index {} out of range", index));
  forget_mark(index);
  fences_[index] = gl_.FenceSync(kSyncGpuCommandsComplete, 0);
  if (fences_[index] == nullptr) return std::unexpected(fmt::format("glFenceSync failed: {}", gl_.GetError()));
  // The flush hands the queued commands, the fence included, to the renderer, so that the fence
  // can signal without waiting for a later call to push it.
  gl_.Flush();
  return {};
}

bool GlContext::rendered(std::size_t index, std::chrono::nanoseconds timeout) {
  if (index >= fences_.size() || fences_[index] == nullptr) return true;
  // A negative timeout becomes zero, which only checks the fence without waiting. A signalled
  // fence is kept; copy_to_memory or forget_mark deletes it.
  const auto ns = static_cast<std::uint64_t>(std::max<std::int64_t>(timeout.count(), 0));
  // A wait that fails counts as done: reading the pixels then waits by itself.
  return gl_.ClientWaitSync(fences_[index], kSyncFlushCommandsBit, ns) != kTimeoutExpired;
}

void GlContext::forget_mark(std::size_t index) {
  // An index out of range, or a surface with no fence, is left alone.
  if (index >= fences_.size() || fences_[index] == nullptr) return;
  gl_.DeleteSync(fences_[index]);
  fences_[index] = nullptr;
}

GlStatus GlContext::copy_to_memory(std::size_t index, void* dst, std::uint32_t stride, std::uint32_t columns,
                                   std::uint32_t rows) {
  if (index >= framebuffers_.size()) return std::unexpected(fmt::format("surface_index {} out of range", index));
  // The copy has no use for the fence, since glReadPixels waits for the frame itself, so the fence
  // is deleted up front.
  forget_mark(index);
  // Columns are cut to the context width and to the pixels that fit in one stride. For example,
  // width 1920 with a stride of 4096 bytes keeps 1024 columns.
  columns = std::min({columns, width_, stride / 4});
  rows = std::min(rows, height_);
  // Zero columns, zero rows or a null destination succeed without reading anything; the mark is
  // already gone.
  if (columns == 0 || rows == 0 || dst == nullptr) return {};
  // Bound for reading only: Mesa waits for every frame queued to the renderer before reading a
  // framebuffer that is also bound for drawing, so that binding would make this copy wait for the
  // frame drawn after it.
  gl_.BindFramebuffer(kReadFramebuffer, framebuffers_[index]);
  gl_.PixelStorei(kPackAlignment, 4);
  // The pack row length, in pixels, is stride / 4, so each row lands stride bytes after the one
  // before it. It is reset to 0 afterwards so that later reads pack tightly.
  gl_.PixelStorei(kPackRowLength, static_cast<int>(stride / 4));
  gl_.ReadPixels(0, 0, static_cast<int>(columns), static_cast<int>(rows), kBgra, kUnsignedInt8888Rev, dst);
  gl_.PixelStorei(kPackRowLength, 0);
  // As with the texture check, this reports any error raised since the last GetError call, not
  // only one from glReadPixels.
  if (const unsigned err = gl_.GetError(); err != kNoError) {
    return std::unexpected(fmt::format("glReadPixels failed: {}", err));
  }
  return {};
}

}  // namespace cinepane
