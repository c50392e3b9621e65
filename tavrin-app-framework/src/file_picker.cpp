/*
 * Runs one file dialog at a time on a detached thread and carries its result back to the main loop
 * through a mutex-guarded slot shared by a receiver and a sender. request_file_picker refuses
 * while `in_flight` is set; otherwise it creates a fresh slot, keeps the receiver in the picker
 * and moves the sender into the thread. The thread runs the picker's runner, or the desktop dialog
 * when none is set, turns the run into a path or nothing, and sends it. poll_file_picker, called
 * each frame, takes that result or finds the channel closed, and in both cases clears `in_flight`.
 * The same file also builds the AppleScript "choose file" command and logs dialog failures.
 */
#include "file_picker.hpp"

#include <fmt/format.h>

#include <mutex>
#include <system_error>
#include <thread>

#include "log.hpp"
#include "vexa/text.hpp"
#include "vexa/utf8.hpp"

namespace tavrin {

namespace detail {
// The one-message channel between a dialog thread and the main loop.
struct PickerSlot {
  std::mutex mutex;
  std::optional<FilePickerResult> value;
  bool sender_alive = true;
};
}  // namespace detail

PickerReceiver::PickerReceiver() : slot_(std::make_shared<detail::PickerSlot>()) {
  // Polling before any request therefore reports Closed, which leaves `in_flight` false rather
  // than waiting forever.
  slot_->sender_alive = false;  // a new picker's channel is already closed
}

PickerReceiver::State PickerReceiver::try_take(FilePickerResult& out) {
  std::lock_guard lock(slot_->mutex);
  // A stored value is checked before the closed flag, so a result that was sent and then closed is
  // still delivered once; the next call reports Closed.
  if (slot_->value) {
    out = std::move(*slot_->value);
    slot_->value.reset();
    return State::Ready;
  }
  return slot_->sender_alive ? State::Empty : State::Closed;
}

PickerSender::~PickerSender() {
  // After send or a move the slot is null and nothing is left to close.
  if (!slot_) return;
  std::lock_guard lock(slot_->mutex);
  slot_->sender_alive = false;
}

void PickerSender::send(FilePickerResult result) {
  if (!slot_) return;
  {
    // Value and closed flag change under one lock, so the receiver never sees the channel closed
    // before the value is there.
    std::lock_guard lock(slot_->mutex);
    slot_->value = std::move(result);
    slot_->sender_alive = false;
  }
  slot_.reset();
}

namespace {

// Escapes text for an AppleScript string literal: backslashes first, then double quotes.
std::string applescript_escape(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  // One pass means added backslashes are not escaped again: C:\x "y" becomes C:\\x \"y\".
  for (char c : text) {
    if (c == '\\') out += "\\\\";
    else if (c == '"') out += "\\\"";
    else out += c;
  }
  return out;
}

// The debug form of an optional path: None, or Some("...") with the text escaped.
std::string debug_form(const std::optional<std::filesystem::path>& path) {
  if (!path) return "None";
  return "Some(" + vexa::text::debug_quoted(vexa::utf8_lossy(path->native())) + ")";
}

std::string trim(std::string_view text) {
  constexpr std::string_view kSpace = " \t\n\r\f\v";
  const auto first = text.find_first_not_of(kSpace);
  if (first == std::string_view::npos) return {};
  const auto last = text.find_last_not_of(kSpace);
  // Text made only of whitespace yields an empty string.
  return std::string(text.substr(first, last - first + 1));
}

}  // namespace

// A request titled Open with folder /tmp and extensions png, jpg gives: POSIX path of (choose file
// with prompt "Open" default location POSIX file "/tmp" of type {"png", "jpg"}); filter names
// never appear.
std::string choose_file_script(const FilePickerRequest& request) {
  std::string location;
  if (request.default_dir) {
    location = " default location POSIX file \"" +
               applescript_escape(vexa::utf8_lossy(request.default_dir->native())) + "\"";
  }
  std::string types;
  if (!request.filters.empty()) {
    types = " of type {";
    bool first = true;
    for (const auto& filter : request.filters) {
      for (const auto& ext : filter.extensions) {
        if (!first) types += ", ";
        first = false;
        types += "\"" + applescript_escape(ext) + "\"";
      }
    }
    types += "}";
  }
  return "POSIX path of (choose file with prompt \"" + applescript_escape(request.title) + "\"" +
         location + types + ")";
}

FilePickerResult interpret_dialog_run(const DialogRun& run) {
  const char* target = log_target::kFilePicker;
  if (run.status == DialogRun::Status::SpawnFailed) {
    VLOG_INFO(target, "osascript spawn failed: {}", run.spawn_error);
    return std::nullopt;
  }
  if (!run.success) {
    const std::string err = vexa::utf8_lossy(run.standard_error);
    // Cancellation is recognised either from the exit status or from the error text, and is not
    // logged.
    if (run.cancelled || err.find("User canceled") != std::string::npos) return std::nullopt;
    VLOG_INFO(target, "osascript returned non-zero: {}", trim(err));
    return std::nullopt;
  }
  std::string out = vexa::utf8_lossy(run.standard_output);
  while (!out.empty() && out.back() == '\n') out.pop_back();
  if (out.empty()) return std::nullopt;
  VLOG_INFO(target, "file picker returned: {}", out);
  return std::filesystem::path(out);
}

void file_picker_thread(FilePickerRequest request, PickerSender sender, DialogRunner runner) {
  // An empty runner falls back to the desktop dialog.
  const DialogRun run = runner ? runner(request) : run_desktop_dialog(request);
  sender.send(interpret_dialog_run(run));
}

void request_file_picker(FilePicker& picker, FilePickerRequest request) {
  const char* target = log_target::kFilePicker;
  if (picker.in_flight) {
    VLOG_INFO(target, "file picker request ignored — dialog already in flight");
    return;
  }
  VLOG_INFO(target, "file picker request: title={} default_dir={}", request.title,
            debug_form(request.default_dir));
  // Set before the thread starts, so a second request arriving meanwhile is refused.
  picker.in_flight = true;
  if (request.default_dir) {
    std::error_code ignored;
    // Failing to create the folder is ignored and the dialog still opens.
    std::filesystem::create_directories(*request.default_dir, ignored);
  }
  auto slot = std::make_shared<detail::PickerSlot>();
  picker.receiver = PickerReceiver(slot);
  PickerSender sender(std::move(slot));
  try {
    // The runner is copied into the thread, so changing `picker.runner` later does not affect a
    // dialog already running.
    std::thread(file_picker_thread, std::move(request), std::move(sender), picker.runner).detach();
  } catch (const std::system_error& e) {
    // The sender was dropped with the failed thread, so the next poll finds the channel closed
    // and clears `in_flight`.
    VLOG_INFO(target, "file picker thread could not be started: {}", e.what());
  }
}

std::optional<FilePickerResult> poll_file_picker(FilePicker& picker) {
  FilePickerResult result;
  switch (picker.receiver.try_take(result)) {
    case PickerReceiver::State::Empty:
      return std::nullopt;
    case PickerReceiver::State::Closed:
      picker.in_flight = false;
      return std::nullopt;
    case PickerReceiver::State::Ready:
      picker.in_flight = false;
      return result;
  }
  return std::nullopt;
}

}  // namespace tavrin
