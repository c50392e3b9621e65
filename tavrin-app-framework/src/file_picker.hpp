#pragma once
// A system "choose file" dialog on a thread of its own. The application asks with
// `request_file_picker` and polls `poll_file_picker` once per frame; only one dialog is open at a
// time.
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace tavrin {

struct FileFilter {
  std::string name;                     // not shown by the dialog
  std::vector<std::string> extensions;  // without dots
};

struct FilePickerRequest {
  std::string title;
  std::vector<FileFilter> filters;  // empty: any file
  std::optional<std::filesystem::path> default_dir;
};

// The chosen path; nothing when the user cancelled or the dialog failed (failures are logged).
using FilePickerResult = std::optional<std::filesystem::path>;

// What one run of a dialog program gave back.
struct DialogRun {
  enum class Status { Exited, SpawnFailed };
  Status status = Status::Exited;
  bool success = false;          // exited with status 0
  bool cancelled = false;        // the program reported that the user cancelled
  std::string standard_output;   // raw bytes
  std::string standard_error;    // raw bytes
  std::string spawn_error;       // the system error, for SpawnFailed
};

// Shows the dialog for a request and waits for it to close.
using DialogRunner = std::function<DialogRun(const FilePickerRequest&)>;

// The desktop dialog of this system: zenity or kdialog, whichever is found on PATH first.
// Without either, the run reports a spawn failure.
[[nodiscard]] DialogRun run_desktop_dialog(const FilePickerRequest& request);

namespace detail {
struct PickerSlot;
}

// The receiving end of the current dialog's one-message channel.
class PickerReceiver {
 public:
  PickerReceiver();
  explicit PickerReceiver(std::shared_ptr<detail::PickerSlot> slot) : slot_(std::move(slot)) {}
  enum class State { Empty, Closed, Ready };
  // Takes the result when one is there.
  State try_take(FilePickerResult& out);

 private:
  std::shared_ptr<detail::PickerSlot> slot_;
};

// The sending end; dropping it without sending closes the channel.
class PickerSender {
 public:
  explicit PickerSender(std::shared_ptr<detail::PickerSlot> slot) : slot_(std::move(slot)) {}
  PickerSender(PickerSender&&) noexcept = default;
  PickerSender& operator=(PickerSender&&) noexcept = default;
  ~PickerSender();
  // Hands the result over; it is discarded when the receiver is gone.
  void send(FilePickerResult result);

 private:
  std::shared_ptr<detail::PickerSlot> slot_;
};

// Framework state held by the application's main loop.
struct FilePicker {
  PickerReceiver receiver;  // a new picker's channel is already closed
  bool in_flight = false;
  DialogRunner runner = run_desktop_dialog;  // tests substitute their own
};

// Asks for a dialog. Ignored (and logged) while one is already open.
void request_file_picker(FilePicker& picker, FilePickerRequest request);

// Non-blocking: the result of the current dialog when it has arrived, else nullopt. Clears
// `in_flight` when it takes a result or finds the channel closed.
[[nodiscard]] std::optional<FilePickerResult> poll_file_picker(FilePicker& picker);

// The dialog thread's body: runs the dialog and sends its result.
void file_picker_thread(FilePickerRequest request, PickerSender sender, DialogRunner runner);

// The AppleScript "choose file" command for a request:
// POSIX path of (choose file with prompt "<title>"[ default location POSIX file "<dir>"]
// [ of type {"ext", ...}]), with backslashes and double quotes escaped.
[[nodiscard]] std::string choose_file_script(const FilePickerRequest& request);

// The result of a finished dialog run, logging what the user should know about a failure.
[[nodiscard]] FilePickerResult interpret_dialog_run(const DialogRun& run);

}  // namespace tavrin
