// The file picker: the dialog script, how a dialog's run becomes a result, and the one-dialog-
// at-a-time hand-over between the dialog thread and the main loop.
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <future>
#include <sstream>
#include <thread>

#include "tavrin/file_picker.hpp"
#include "vexa/testing/log_capture.hpp"

namespace tavrin {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

// A request as a video player makes it: one "Video" filter with fifteen extensions and an optional
// default folder.
FilePickerRequest player_request(std::optional<fs::path> dir) {
  return {"Open video",
          {{"Video",
            {"mp4", "m4v", "mov", "mkv", "webm", "avi", "mpg", "mpeg", "3gp", "3gpp", "ts", "mts",
             "flv", "ogv", "wmv"}}},
          std::move(dir)};
}

// Double quotes and backslashes in the title and folder are escaped with a backslash, and default
// location comes before of type. The extensions of all filters are flattened in filter order, and
// a filter without extensions adds nothing. A filter list with no extensions at all still emits
// "of type {}", while no filters leaves the clause out.
TEST(ChooseFileScript, IsBuiltFromTheRequest) {
  struct Case {
    const char* name;
    FilePickerRequest request;
    std::string script;
  };
  const Case cases[] = {
      {"title only", {"Pick", {}, std::nullopt}, R"(POSIX path of (choose file with prompt "Pick"))"},
      {"quotes and backslashes escaped",
       {R"(Say "hi" \ there)", {}, std::nullopt},
       R"(POSIX path of (choose file with prompt "Say \"hi\" \\ there"))"},
      {"location before type",
       player_request(fs::path("/Users/me/Movies")),
       R"(POSIX path of (choose file with prompt "Open video" default location POSIX file "/Users/me/Movies" of type {"mp4", "m4v", "mov", "mkv", "webm", "avi", "mpg", "mpeg", "3gp", "3gpp", "ts", "mts", "flv", "ogv", "wmv"}))"},
      {"escaped folder", {"T", {}, fs::path(R"(/a "b"\c)")},
       R"(POSIX path of (choose file with prompt "T" default location POSIX file "/a \"b\"\\c"))"},
      {"extensions of every filter in order",
       {"T", {{"A", {"x", "y"}}, {"B", {}}, {"C", {"z\""}}}, std::nullopt},
       R"(POSIX path of (choose file with prompt "T" of type {"x", "y", "z\""}))"},
      {"filters without extensions", {"T", {{"A", {}}}, std::nullopt},
       R"(POSIX path of (choose file with prompt "T" of type {}))"},
  };
  for (const auto& c : cases) EXPECT_EQ(choose_file_script(c.request), c.script) << c.name;
}

// Status keeps its default here; only the spawn_failed runs below set it to SpawnFailed.
DialogRun exited(bool success, std::string out, std::string err, bool cancelled = false) {
  DialogRun run;
  run.success = success;
  run.cancelled = cancelled;
  run.standard_output = std::move(out);
  run.standard_error = std::move(err);
  return run;
}

// A path results only from a successful run whose output is non-empty once trailing line feeds are
// removed, and trailing spaces stay in the path. A cancel, a non-zero exit and a failure to start
// all give std::nullopt, so the result alone cannot tell them apart.
TEST(DialogRun, BecomesAResult) {
  DialogRun spawn_failed;
  spawn_failed.status = DialogRun::Status::SpawnFailed;
  spawn_failed.spawn_error = "No such file or directory";
  struct Case {
    const char* name;
    DialogRun run;
    FilePickerResult result;
  };
  const Case cases[] = {
      {"chosen path", exited(true, "/Users/me/a.mp4\n", ""), fs::path("/Users/me/a.mp4")},
      {"several line feeds", exited(true, "/a/b.mkv\n\n\n", ""), fs::path("/a/b.mkv")},
      {"trailing spaces kept", exited(true, "/a/b  \n", ""), fs::path("/a/b  ")},
      {"empty output", exited(true, "\n", ""), std::nullopt},
      {"user cancelled", exited(false, "", "execution error: User canceled. (-128)"), std::nullopt},
      {"dialog reported a cancel", exited(false, "", "", true), std::nullopt},
      {"other failure", exited(false, "", "  boom \n"), std::nullopt},
      {"could not start", spawn_failed, std::nullopt},
  };
  for (const auto& c : cases) EXPECT_EQ(interpret_dialog_run(c.run), c.result) << c.name;
}

// Only a chosen path, a spawn failure and a non-cancel failure log a line. The failure's standard
// error is trimmed, so "  boom \n" logs as "boom". A cancel and an empty output log nothing.
TEST(DialogRun, LogsWhatTheUserShouldKnow) {
  DialogRun spawn_failed;
  spawn_failed.status = DialogRun::Status::SpawnFailed;
  spawn_failed.spawn_error = "No such file or directory";
  struct Case {
    const char* name;
    DialogRun run;
    std::string line;  // empty: nothing is logged
  };
  const Case cases[] = {
      {"chosen path", exited(true, "/a/b.mp4\n", ""), "file picker returned: /a/b.mp4"},
      {"could not start", spawn_failed, "osascript spawn failed: No such file or directory"},
      {"other failure", exited(false, "", "  boom \n"), "osascript returned non-zero: boom"},
      {"user cancelled", exited(false, "", "User canceled."), ""},
      {"empty output", exited(true, "", ""), ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // A fresh capture per case, limited to the file_picker target at info level, so lines from
    // earlier cases do not count.
    vexa::testing::LogCapture log("tavrin_app_framework::file_picker=info");
    (void)interpret_dialog_run(c.run);
    if (c.line.empty()) {
      EXPECT_EQ(log.text(), "");
    } else {
      EXPECT_EQ(log.count(c.line), 1) << log.text();
      // Requiring the line followed by "\n" rejects a logged line that has extra text after it.
      EXPECT_NE(log.text().find(c.line + "\n"), std::string::npos) << log.text();
    }
  }
}

// Polls until a result arrives or five seconds pass.
std::optional<FilePickerResult> wait_for_result(FilePicker& picker) {
  // Returns a set outer optional when a result arrived (its inner value empty for a cancel), and
  // std::nullopt when nothing came. It sleeps 2 ms between polls and gives up after five seconds.
  const auto deadline = std::chrono::steady_clock::now() + 5s;
  while (std::chrono::steady_clock::now() < deadline) {
    if (auto result = poll_file_picker(picker)) return result;
    // With nothing in flight and nothing polled, no result can arrive, so waiting would only use
    // up the deadline.
    if (!picker.in_flight) return std::nullopt;
    std::this_thread::sleep_for(2ms);
  }
  return std::nullopt;
}

TEST(FilePicker, NewPickerHasNothingInFlight) {
  FilePicker picker;
  EXPECT_FALSE(poll_file_picker(picker).has_value());
  EXPECT_FALSE(picker.in_flight);
}

// The runner blocks on a shared future, which keeps the first dialog open while the second request
// is made.
TEST(FilePicker, SecondRequestWhileOpenIsIgnoredAndTheFirstResultArrives) {
  std::promise<void> close_dialog;
  std::shared_future<void> closed = close_dialog.get_future().share();
  std::atomic<int> runs{0};
  FilePicker picker;
  // closed is copied into the runner, which runs on the dialog thread; runs and the test's other
  // locals are captured by reference.
  picker.runner = [&, closed](const FilePickerRequest& request) {
    ++runs;
    closed.wait();
    return exited(true, "/picked/" + request.title + "\n", "");
  };

  // The folder name carries the process id so separate test processes do not share it. It is
  // removed first, so the is_directory check below proves that the request created it.
  const fs::path dir = fs::temp_directory_path() / ("tavrin-picker-" + std::to_string(::getpid()));
  fs::remove_all(dir);
  vexa::testing::LogCapture log("tavrin_app_framework::file_picker=info");
  // The request logs its title and default folder and creates that folder before the dialog
  // returns.
  request_file_picker(picker, {"first", {}, dir / "videos"});
  EXPECT_EQ(log.count("file picker request: title=first default_dir=Some(\"" + (dir / "videos").string() + "\")"), 1)
      << log.text();
  EXPECT_TRUE(picker.in_flight);
  EXPECT_TRUE(fs::is_directory(dir / "videos"));
  // Ignored while in flight: the refusal is logged once, its title never reaches the log, and runs
  // stays at 1.
  request_file_picker(picker, {"second", {}, std::nullopt});
  EXPECT_EQ(log.count("file picker request ignored — dialog already in flight"), 1);
  EXPECT_EQ(log.count("title=second"), 0);
  // The blocked runner has produced nothing, so polling returns nothing and in_flight stays set.
  EXPECT_FALSE(poll_file_picker(picker).has_value());
  EXPECT_TRUE(picker.in_flight);

  close_dialog.set_value();
  auto result = wait_for_result(picker);
  ASSERT_TRUE(result.has_value());
  EXPECT_EQ(*result, fs::path("/picked/first"));
  EXPECT_FALSE(picker.in_flight);
  EXPECT_EQ(runs.load(), 1);
  fs::remove_all(dir);
}

// A cancel delivers a result holding no path and clears in_flight, so the picker accepts the next
// request.
TEST(FilePicker, CancelClearsInFlightWithoutAPath) {
  FilePicker picker;
  picker.runner = [](const FilePickerRequest&) { return exited(false, "", "", true); };
  request_file_picker(picker, {"t", {}, std::nullopt});
  auto result = wait_for_result(picker);
  ASSERT_TRUE(result.has_value());
  EXPECT_FALSE(result->has_value());
  EXPECT_FALSE(picker.in_flight);

  // The next request is accepted again.
  picker.runner = [](const FilePickerRequest&) { return exited(true, "/x\n", ""); };
  request_file_picker(picker, {"t", {}, std::nullopt});
  EXPECT_EQ(wait_for_result(picker), std::optional<FilePickerResult>(fs::path("/x")));
}

// Runs the desktop dialog with a PATH holding only a fake dialog program.
class DesktopDialog : public ::testing::Test {
 protected:
  // PATH holds only dir_, so run_desktop_dialog can find just the programs that install puts
  // there. The caller's PATH is kept for TearDown.
  void SetUp() override {
    dir_ = fs::temp_directory_path() / ("tavrin-dialog-" + std::to_string(::getpid()));
    fs::remove_all(dir_);
    fs::create_directories(dir_);
    if (const char* path = std::getenv("PATH")) saved_path_ = path;
    ::setenv("PATH", dir_.c_str(), 1);
  }
  void TearDown() override {
    ::setenv("PATH", saved_path_.c_str(), 1);
    fs::remove_all(dir_);
  }
  // A fake dialog that records its arguments, one per line, then prints `out` and exits.
  void install(const std::string& name, const std::string& out, int status) {
    // out is placed inside printf's format, so "\\n" in the C++ string reaches the shell as \n and
    // prints a real line feed.
    const fs::path program = dir_ / name;
    std::ofstream(program) << "#!/bin/sh\nfor a in \"$@\"; do printf '%s\\n' \"$a\"; done > '"
                           << (dir_ / "args").string() << "'\nprintf '" << out << "'\nexit "
                           << status << "\n";
    // owner_all includes execute permission, which is needed to run the file by name.
    fs::permissions(program, fs::perms::owner_all);
  }
  std::string recorded_args() {
    std::ifstream in(dir_ / "args");
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
  }
  fs::path dir_;
  std::string saved_path_;
};

// With no dialog program on PATH, the run is a spawn failure that carries a non-empty error text.
TEST_F(DesktopDialog, NoDialogProgramIsASpawnFailure) {
  DialogRun run = run_desktop_dialog(player_request(std::nullopt));
  EXPECT_EQ(run.status, DialogRun::Status::SpawnFailed);
  EXPECT_FALSE(run.spawn_error.empty());
}

// Arguments go to the program directly, so the title's quotes arrive unescaped. The folder gains a
// trailing slash, and each filter becomes "name | *.ext ...".
TEST_F(DesktopDialog, ZenityGetsTitleFolderAndFilterAsArguments) {
  install("zenity", "/videos/a b.mp4\\n", 0);
  DialogRun run = run_desktop_dialog(
      {R"(Open "it")", {{"Video", {"mp4", "mkv"}}}, fs::path("/videos")});
  EXPECT_EQ(run.status, DialogRun::Status::Exited);
  EXPECT_TRUE(run.success);
  EXPECT_EQ(interpret_dialog_run(run), fs::path("/videos/a b.mp4"));
  EXPECT_EQ(recorded_args(),
            "--file-selection\n--title=Open \"it\"\n--filename=/videos/\n"
            "--file-filter=Video | *.mp4 *.mkv\n");
}

// Only kdialog is installed, so it is used, and exit status 1 reads as a cancel rather than
// success. Without a default folder kdialog gets ".", and the filter is written "*.ext|name".
TEST_F(DesktopDialog, KdialogIsTheFallbackAndExitOneIsACancel) {
  install("kdialog", "", 1);
  DialogRun run = run_desktop_dialog({"Pick", {{"Video", {"mp4"}}}, std::nullopt});
  EXPECT_EQ(run.status, DialogRun::Status::Exited);
  EXPECT_FALSE(run.success);
  EXPECT_TRUE(run.cancelled);
  EXPECT_EQ(recorded_args(), "--title\nPick\n--getopenfilename\n.\n*.mp4|Video\n");
}

}  // namespace
}  // namespace tavrin
