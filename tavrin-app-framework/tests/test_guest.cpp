// A small guest for the end-to-end tests. It starts the runtime, then runs a frame loop that
// answers the host's text commands:
//   "present BBGGRRAA"  fill the current surface with that colour and present it, then report
//                       "presented"
//   "documents"         report the documents folder
//   "exit-now"          leave at once through std::exit, without releasing anything
// and reports what the framework hands over: "input <kind>", "resized <w> <h> <pw> <ph>",
// "host <index>". Reports travel as GuestText messages.
//
// Environment: TEST_GUEST_NATIVE and TEST_GUEST_INITIAL ("WxH" or "none") and TEST_GUEST_RING
// override the configuration.
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <optional>
#include <string>
#include <thread>

#include <fmt/format.h>

#include "tavrin/framework.hpp"
#include "vexa/log.hpp"

namespace {

std::optional<tavrin::SizeU32> size_from_env(const char* name, std::optional<tavrin::SizeU32> fallback) {
  const char* value = std::getenv(name);
  if (value == nullptr) return fallback;
  unsigned w = 0, h = 0;
  if (std::sscanf(value, "%ux%u", &w, &h) == 2) return tavrin::SizeU32{w, h};
  return std::nullopt;
}

void report(tavrin::GuestRuntime& runtime, std::string text) {
  (void)tavrin::send_to_host(runtime.to_host, tavrin::GuestText{std::move(text)});
}

void fill_current_surface(tavrin::GuestRuntime& runtime, std::uint32_t bgra) {
  if (!runtime.surfaces) return;
  auto& ring = *runtime.surfaces;
  auto& slot = ring.slots[ring.current_index];
  const std::uint8_t pixel[4] = {static_cast<std::uint8_t>(bgra >> 24), static_cast<std::uint8_t>(bgra >> 16),
                                 static_cast<std::uint8_t>(bgra >> 8), static_cast<std::uint8_t>(bgra)};
  auto* base = static_cast<std::uint8_t*>(slot.base_address);
  for (std::uint32_t y = 0; y < slot.height; ++y) {
    std::uint8_t* row = base + std::size_t{y} * slot.stride;
    for (std::uint32_t x = 0; x < slot.width; ++x) std::memcpy(row + std::size_t{x} * 4, pixel, 4);
  }
}

// Handles one text command; false when the guest should fail.
bool run_command(tavrin::GuestRuntime& runtime, const std::string& text) {
  if (text.starts_with("present")) {
    std::uint32_t colour = 0x204060ff;
    if (text.size() > 8) colour = static_cast<std::uint32_t>(std::stoul(text.substr(8), nullptr, 16));
    fill_current_surface(runtime, colour);
    if (auto presented = tavrin::present_frame(runtime); !presented) {
      std::fprintf(stderr, "Error: %s\n", presented.error().message.c_str());
      return false;
    }
    report(runtime, "presented");
  } else if (text == "documents") {
    report(runtime, tavrin::enable_documents_dir(runtime).string());
  } else if (text == "exit-now") {
    std::exit(3);
  }
  return true;
}

void report_event(tavrin::GuestRuntime& runtime, const tavrin::AppEvent& event, bool& ok) {
  if (const auto* input = std::get_if<tavrin::Input>(&event)) {
    report(runtime, fmt::format("input {}", input->event.index()));
  } else if (const auto* resized = std::get_if<tavrin::Resized>(&event)) {
    report(runtime, fmt::format("resized {} {} {} {}", resized->width, resized->height,
                                resized->physical_width, resized->physical_height));
  } else if (const auto* host = std::get_if<tavrin::Host>(&event)) {
    if (const auto* text = std::get_if<tavrin::HostText>(&host->message)) {
      ok = run_command(runtime, text->text);
    } else {
      report(runtime, fmt::format("host {}", host->message.index()));
    }
  }
}

}  // namespace

int main() {
  // Log lines go to standard error without colour, from INFO up unless TEST_GUEST_LOG says more.
  vexa::log::Options log_options;
  log_options.filter_env = "TEST_GUEST_LOG";
  log_options.color = false;
  vexa::log::init(log_options);
  tavrin::GuestAppConfig config;
  config.native_resolution = size_from_env("TEST_GUEST_NATIVE", std::nullopt);
  config.initial_window_size = size_from_env("TEST_GUEST_INITIAL", tavrin::SizeU32{960, 540});
  if (const char* ring = std::getenv("TEST_GUEST_RING")) config.ring_size = static_cast<std::uint8_t>(std::atoi(ring));

  auto runtime = tavrin::runtime_init(config);
  if (!runtime) {
    std::fprintf(stderr, "Error: %s\n", runtime.error().message.c_str());
    return 1;
  }
  for (;;) {
    auto events = tavrin::pump_host_messages(*runtime);
    if (!events) {
      std::fprintf(stderr, "Error: %s\n", events.error().message.c_str());
      return 1;
    }
    bool ok = true;
    for (const auto& event : *events) report_event(*runtime, event, ok);
    if (!ok) return 1;
    if (runtime->exit_requested) return 0;
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
  }
}
