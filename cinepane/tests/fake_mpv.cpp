#include "fake_mpv.hpp"

#include <fmt/core.h>

#include <chrono>
#include <thread>

namespace cinepane::testing {

namespace {

// Null until the first reset_fake_mpv; every fake entry dereferences it without a check.
FakeMpv* g_fake = nullptr;
// Fixed non-null pointers handed out as handles. The fake entries ignore the handles they receive,
// so nothing is read through them.
mpv_handle* const kHandle = reinterpret_cast<mpv_handle*>(0x1000);
mpv_render_context* const kRenderContext = reinterpret_cast<mpv_render_context*>(0x2000);

mpv_handle* f_create() {
  g_fake->calls.push_back("create");
  return g_fake->create_null ? nullptr : kHandle;
}
int f_initialize(mpv_handle*) {
  g_fake->calls.push_back("initialize");
  return g_fake->initialize_rc;
}
void f_terminate_destroy(mpv_handle*) { g_fake->calls.push_back("terminate_destroy"); }
int f_set_property_string(mpv_handle*, const char* name, const char* value) {
  g_fake->calls.push_back(fmt::format("option {}={}", name, value));
  auto it = g_fake->property_rc.find(name);
  return it != g_fake->property_rc.end() ? it->second : 0;
}
int f_set_property(mpv_handle*, const char* name, mpv_format format, void* data) {
  // Only flags are told apart; every other format is read and stored as a double.
  if (format == MPV_FORMAT_FLAG) {
    const int v = *static_cast<int*>(data);
    g_fake->calls.push_back(fmt::format("set {}={}", name, v));
    g_fake->flags[name] = v;
  } else {
    const double v = *static_cast<double*>(data);
    g_fake->calls.push_back(fmt::format("set {}={}", name, v));
    g_fake->doubles[name] = v;
  }
  // The value is recorded and stored before the scripted code is looked up, so a write that
  // reports failure still changes what f_get_property returns.
  auto it = g_fake->property_rc.find(name);
  return it != g_fake->property_rc.end() ? it->second : 0;
}
int f_get_property(mpv_handle*, const char* name, mpv_format format, void* data) {
  if (format == MPV_FORMAT_FLAG) {
    auto it = g_fake->flags.find(name);
    if (it == g_fake->flags.end()) return MPV_ERROR_PROPERTY_UNAVAILABLE;
    *static_cast<int*>(data) = it->second;
    return 0;
  }
  auto it = g_fake->doubles.find(name);
  if (it == g_fake->doubles.end()) return MPV_ERROR_PROPERTY_UNAVAILABLE;
  *static_cast<double*>(data) = it->second;
  return 0;
}
int f_command(mpv_handle*, const char** args) {
  std::string line = "command [";
  // args is null-terminated, so {"loadfile", "/a.mp4", nullptr} is recorded as "command [loadfile,
  // /a.mp4]".
  for (int i = 0; args[i] != nullptr; ++i) line += (i > 0 ? ", " : "") + std::string(args[i]);
  g_fake->calls.push_back(line + "]");
  return g_fake->command_rc;
}
mpv_event* f_wait_event(mpv_handle*, double) {
  // One static event is overwritten on each call, so a pointer from an earlier call shows the
  // latest event.
  static mpv_event current;
  ++g_fake->wait_event_calls;
  // The timeout is ignored. An empty queue returns at once with a zeroed MPV_EVENT_NONE.
  if (g_fake->events.empty()) {
    current = mpv_event{};
    current.event_id = MPV_EVENT_NONE;
  } else {
    current = g_fake->events.front();
    g_fake->events.pop_front();
  }
  return &current;
}
const char* f_error_string(int code) {
  // Code -99 gives a null message and -98 gives one containing a byte that is not valid UTF-8;
  // every other code gives the same fixed text.
  if (code == -99) return nullptr;
  if (code == -98) return "bad \xff text";
  return "fake error";
}
int f_render_context_create(mpv_render_context** out, mpv_handle*, mpv_render_param* params) {
  std::string api;
  bool has_gl_init = false;
  for (auto* p = params; p->type != MPV_RENDER_PARAM_INVALID; ++p) {
    if (p->type == MPV_RENDER_PARAM_API_TYPE) api = static_cast<const char*>(p->data);
    if (p->type == MPV_RENDER_PARAM_OPENGL_INIT_PARAMS) has_gl_init = p->data != nullptr;
  }
  g_fake->calls.push_back(fmt::format("render_context_create api={} gl_init={}", api, has_gl_init));
  // Only a negative scripted code fails, and then *out is left unwritten; zero or a positive code
  // both succeed with 0.
  if (g_fake->render_create_rc < 0) return g_fake->render_create_rc;
  *out = kRenderContext;
  return 0;
}
int f_render_context_render(mpv_render_context*, mpv_render_param* params) {
  std::string line = "render";
  for (auto* p = params; p->type != MPV_RENDER_PARAM_INVALID; ++p) {
    if (p->type == MPV_RENDER_PARAM_OPENGL_FBO) {
      auto* fbo = static_cast<mpv_opengl_fbo*>(p->data);
      // Only the FBO and flip_y params appear in the line; a 64×32 FBO named 5 adds " fbo=5 64x32
      // format=" followed by its internal format.
      line += fmt::format(" fbo={} {}x{} format={}", fbo->fbo, fbo->w, fbo->h, fbo->internal_format);
    } else if (p->type == MPV_RENDER_PARAM_FLIP_Y) {
      line += fmt::format(" flip_y={}", *static_cast<int*>(p->data));
    }
  }
  g_fake->calls.push_back(line);
  return g_fake->render_rc;
}
void f_set_update_callback(mpv_render_context*, mpv_render_update_fn cb, void* data) {
  g_fake->calls.push_back(cb != nullptr ? "update_callback set" : "update_callback cleared");
  // Stored even when cb is null, so the fake's fields can invoke the latest callback later with
  // its data.
  g_fake->update_callback = cb;
  g_fake->update_data = data;
}
void f_render_context_free(mpv_render_context*) { g_fake->calls.push_back("render_context_free"); }

}  // namespace

std::atomic<int> fake_load_calls{0};

std::vector<std::string> FakeMpv::actions() const {
  std::vector<std::string> out;
  for (const auto& c : calls) {
    // rfind(prefix, 0) == 0 is a starts-with test, so "option ..." lines and lifecycle entries
    // such as "create" are dropped.
    if (c.rfind("command ", 0) == 0 || c.rfind("set ", 0) == 0) out.push_back(c);
  }
  return out;
}

FakeMpv& fake_mpv() { return *g_fake; }

void reset_fake_mpv() {
  // The table's entries reach the new fake through g_fake, so the table never needs rebuilding
  // after a reset.
  delete g_fake;
  g_fake = new FakeMpv();
  fake_load_calls = 0;
}

const MpvDylib& fake_mpv_table() {
  static const MpvDylib table = [] {
    MpvDylib t;
    t.create = f_create;
    t.initialize = f_initialize;
    t.terminate_destroy = f_terminate_destroy;
    t.set_property_string = f_set_property_string;
    t.set_property = f_set_property;
    t.get_property = f_get_property;
    t.command = f_command;
    t.wait_event = f_wait_event;
    t.error_string = f_error_string;
    t.render_context_create = f_render_context_create;
    t.render_context_render = f_render_context_render;
    t.render_context_set_update_callback = f_set_update_callback;
    t.render_context_free = f_render_context_free;
    return t;
  }();
  return table;
}

LibmpvLoad load_fake_mpv() {
  ++fake_load_calls;
  // Returns a reference to the one static table, so every successful load sees the same address.
  return std::cref(fake_mpv_table());
}

LibmpvLoad load_failing_mpv() {
  ++fake_load_calls;
  return std::unexpected(std::string("dlopen libmpv.so.2: not here"));
}

void wait_until_settled(EngineState& state, std::optional<std::string>& pending_path,
                        std::optional<TransportCommand>& pending_transport, LibmpvLoadFn load) {
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
  // Stops when the state leaves EngineLoading or after ten seconds. A timeout returns silently
  // with the engine still loading, so callers must check the state.
  while (std::holds_alternative<EngineLoading>(state) && std::chrono::steady_clock::now() < deadline) {
    on_loader_poll(state, pending_path, pending_transport, load);
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
}

}  // namespace cinepane::testing
