#pragma once
// The host's keyboard and pointer events turned into playback actions: keyboard shortcuts and
// the control strip's open button, play/pause button and progress bar (click and drag).
#include <filesystem>
#include <optional>
#include <string>

#include "mpv_engine.hpp"
#include "tavrin/file_picker.hpp"
#include "tavrin/ipc.hpp"

namespace cinepane {

// The frame-loop state that input handling, the command file and the file picker act on.
struct PlayerState {
  EngineState engine;
  std::optional<std::string> pending_path;
  std::optional<TransportCommand> pending_transport;
  std::filesystem::path videos_folder;
  tavrin::FilePicker picker;
  float view_width = 0;  // logical size of the window, for hit-testing the strip
  float view_height = 0;
  float scale = 1;
  bool dragging = false;  // a drag on the progress bar is under way
  LibmpvLoadFn load = load_libmpv;
};

// Height of the strip's hit area and width of each button, in logical units at any scale.
inline constexpr float kStripHitHeight = 48;
inline constexpr float kButtonHitWidth = 48;

// The "Open video" dialog request, opening in the videos folder.
tavrin::FilePickerRequest open_video_dialog(const std::filesystem::path& videos_folder);

// Where pointer position x falls on the progress bar, from 0 to 1.
double progress_fraction(float x, float view_width);

// Applies one input event. The caller has already recorded the time of the input.
void handle_input(PlayerState& player, const tavrin::HidEvent& event);

// Play/pause by the button or the key: applied when Ready, remembered before, dropped when
// Failed.
void request_transport(PlayerState& player, const TransportCommand& command);
void play_file(PlayerState& player, const std::string& path);

}  // namespace cinepane
