#pragma once
// An in-process stand-in for libmpv: a function table whose entries record every call and answer
// from scripted state, so the engine's protocol can be checked without a real player.
#include <atomic>
#include <deque>
#include <map>
#include <string>
#include <vector>

#include "mpv_engine.hpp"

namespace cinepane::testing {

struct FakeMpv {
  std::vector<std::string> calls;
  std::map<std::string, int> flags;
  std::map<std::string, double> doubles;
  std::map<std::string, int> property_rc;  // failing property names and their codes
  bool create_null = false;
  int initialize_rc = 0;
  int render_create_rc = 0;
  int command_rc = 0;
  int render_rc = 0;
  std::deque<mpv_event> events;
  int wait_event_calls = 0;
  mpv_render_update_fn update_callback = nullptr;
  void* update_data = nullptr;

  // The commands ("command [...]") and property writes ("set ...") recorded, in order.
  std::vector<std::string> actions() const;
};

// The fake that the table below talks to; each test installs a fresh one.
FakeMpv& fake_mpv();
void reset_fake_mpv();
const MpvDylib& fake_mpv_table();

// Loader functions for the engine: the fake table, or a load that fails. Both count their calls.
LibmpvLoad load_fake_mpv();
LibmpvLoad load_failing_mpv();
extern std::atomic<int> fake_load_calls;

// Polls the loader outcome until the engine leaves Loading (bounded wait).
void wait_until_settled(EngineState& state, std::optional<std::string>& pending_path,
                        std::optional<TransportCommand>& pending_transport, LibmpvLoadFn load);

}  // namespace cinepane::testing
