/*
 * End-to-end tests of the logger: a fixture points `init` at a temporary file through
 * `Options::fd`, the tests set the filter and NO_COLOR variables, and then they read the file
 * back. The tests cover line layout, colour choice, lazy argument evaluation, the two modes for
 * bad directives, forced directives and line integrity under concurrent writers.
 */
#include "vexa/log.hpp"

#include <fcntl.h>
#include <stdlib.h>
#include <unistd.h>

#include <cstdio>
#include <regex>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

namespace {

using vexa::log::Level;

// Points the logger at a temporary file and reads back what it wrote.
class LogOutput : public ::testing::Test {
 protected:
  // The file is unlinked right after `mkstemp`, so it stays usable through `fd_` but leaves
  // nothing on disk. Both variables are cleared so that no test inherits them.
  void SetUp() override {
    char path[] = "/tmp/vexa-log-test-XXXXXX";
    fd_ = ::mkstemp(path);
    ASSERT_GE(fd_, 0);
    ::unlink(path);
    ::unsetenv("VEXA_TEST_LOG");
    ::unsetenv("NO_COLOR");
  }
  // Re-initialising with an empty default and no variable name leaves nothing enabled. Later tests
  // therefore log nowhere, including to the descriptor closed below.
  void TearDown() override {
    vexa::log::Options quiet;
    quiet.default_filter = "";
    vexa::log::init(quiet);
    ::close(fd_);
    ::unsetenv("VEXA_TEST_LOG");
    ::unsetenv("NO_COLOR");
  }
  // Every other option keeps its default: the "info" filter and UseDefault for bad directives.
  vexa::log::Options options() const {
    vexa::log::Options o;
    o.filter_env = "VEXA_TEST_LOG";
    o.fd = fd_;
    return o;
  }
  // `pread` reads from offset 0 without moving the file offset that `write` uses, so each call
  // returns everything written so far.
  std::string written() const {
    std::string out;
    char buf[4096];
    off_t at = 0;
    ssize_t n;
    while ((n = ::pread(fd_, buf, sizeof buf, at)) > 0) {
      out.append(buf, static_cast<std::size_t>(n));
      at += n;
    }
    return out;
  }
  int fd_ = -1;
};

TEST_F(LogOutput, LineHasTimestampLevelTargetAndMessage) {
  auto o = options();
  o.color = false;
  vexa::log::init(o);
  VLOG_INFO("domobridge", "Starting {} v{}", "Domobridge Server", "0.1.0");
  VLOG_DEBUG("domobridge", "not shown");
  // The two spaces before INFO come from the right-aligned level column, and the DEBUG line must
  // be absent.
  const std::regex line(R"(\d{4}-\d\d-\d\dT\d\d:\d\d:\d\d\.\d{6}Z  INFO domobridge: Starting Domobridge Server v0\.1\.0\n)");
  EXPECT_TRUE(std::regex_match(written(), line)) << written();
}

TEST_F(LogOutput, ColourUnlessNoColorIsNonEmpty) {
  ::setenv("NO_COLOR", "", 1);
  // NO_COLOR set but empty still means colour.
  vexa::log::init(options());
  VLOG_WARN("t", "coloured");
  EXPECT_NE(written().find("\x1b["), std::string::npos);

  ::setenv("NO_COLOR", "1", 1);
  vexa::log::init(options());
  // Only output written after this point is checked.
  const auto before = written().size();
  VLOG_WARN("t", "plain");
  const auto plain = written().substr(before);
  EXPECT_EQ(plain.find("\x1b["), std::string::npos) << plain;
  EXPECT_NE(plain.find(" WARN t: plain"), std::string::npos) << plain;
}

TEST_F(LogOutput, ArgumentsAreNotEvaluatedWhenFilteredOut) {
  vexa::log::init(options());  // default filter: info
  int calls = 0;
  auto expensive = [&] { return ++calls; };
  // DEBUG is filtered out under "info", so `fmt::format` and `expensive()` never run.
  VLOG_DEBUG("t", "{}", expensive());
  EXPECT_EQ(calls, 0);
  VLOG_INFO("t", "{}", expensive());
  EXPECT_EQ(calls, 1);
}

// A program that skips bad directives, reports them and forces its own target to INFO.
TEST_F(LogOutput, SkippedDirectivesAreReportedAndForcedDirectiveReplacesSameTarget) {
  ::setenv("VEXA_TEST_LOG", "domobridge=debug,bogus=loud,domobridge::client::rest=debug", 1);
  // From the variable, "domobridge=debug" and the rest-client directive are kept and "bogus=loud"
  // is reported. The forced "domobridge=info" replaces the first, and the empty default leaves
  // other targets off.
  auto o = options();
  o.default_filter = "";
  o.on_invalid = vexa::log::InvalidDirectives::SkipAndReport;
  o.forced_directives = {"domobridge=info"};
  o.color = false;
  vexa::log::init(o);

  const std::string report = written();
  // `rfind` at position 0 returns 0 only when the report begins with this text.
  EXPECT_EQ(report.rfind("ignoring `bogus=loud`: ", 0), 0u) << report;
  EXPECT_EQ(report.back(), '\n');

  EXPECT_FALSE(vexa::log::enabled(Level::Debug, "domobridge"));
  EXPECT_TRUE(vexa::log::enabled(Level::Info, "domobridge"));
  // The rest client keeps its own debug directive, because the longer target wins over the forced
  // one.
  EXPECT_TRUE(vexa::log::enabled(Level::Debug, "domobridge::client::rest"));
  EXPECT_FALSE(vexa::log::enabled(Level::Debug, "domobridge::client::pool"));
  EXPECT_FALSE(vexa::log::enabled(Level::Error, "other"));
}

TEST_F(LogOutput, UnsetVariableGivesTheDefaultPlusForcedDirectives) {
  auto o = options();
  o.default_filter = "";
  o.forced_directives = {"domobridge=info"};
  // With the variable unset and an empty default, the forced directive is the only one, and
  // nothing is reported.
  vexa::log::init(o);
  EXPECT_TRUE(vexa::log::enabled(Level::Info, "domobridge::client::rest"));
  EXPECT_FALSE(vexa::log::enabled(Level::Error, "vexa::mcp"));
  EXPECT_TRUE(written().empty());
}

// A program that falls back to "info" when anything in the variable is bad.
TEST_F(LogOutput, FallBackToDefaultOnAnyBadDirective) {
  struct Case {
    const char* value;  // nullptr: unset
    bool info_shown;
    bool warn_shown;
  };
  // An empty variable parses with no refusals, so it is used as is and shows nothing.
  // "warn,x=nonsense" has a refusal, so the whole value gives way to "info". The bytes in the last
  // row are not valid UTF-8, so they count as unset.
  const Case cases[] = {
      {nullptr, true, true},
      {"warn", false, true},
      {"", false, false},
      {"warn,x=nonsense", true, true},
      {"\xff\xfe", true, true},
  };
  for (const auto& c : cases) {
    if (c.value) {
      ::setenv("VEXA_TEST_LOG", c.value, 1);
    } else {
      ::unsetenv("VEXA_TEST_LOG");
    }
    vexa::log::init(options());
    EXPECT_EQ(vexa::log::enabled(Level::Info, "suitebridge"), c.info_shown) << (c.value ? c.value : "(unset)");
    EXPECT_EQ(vexa::log::enabled(Level::Warn, "suitebridge::server"), c.warn_shown) << (c.value ? c.value : "(unset)");
  }
  EXPECT_TRUE(written().empty()) << "nothing is reported in this mode";
}

// 8 threads each write 200 lines of 300 copies of one letter. Every message must be a single
// repeated letter of full length, and the line count must be 1600.
TEST_F(LogOutput, ConcurrentEventsNeverShareALine) {
  auto o = options();
  o.color = false;
  vexa::log::init(o);
  constexpr int kThreads = 8, kLines = 200;
  std::vector<std::thread> threads;
  for (int t = 0; t < kThreads; ++t) {
    threads.emplace_back([t] {
      const std::string payload(300, static_cast<char>('a' + t));
      for (int i = 0; i < kLines; ++i) VLOG_INFO("t", "{}", payload);
    });
  }
  for (auto& th : threads) th.join();
  std::istringstream in(written());
  std::string line;
  int count = 0;
  while (std::getline(in, line)) {
    ++count;
    // The time stamp's colons are always followed by digits, so the first ": " is the one after
    // the target.
    const auto msg = line.substr(line.find(": ") + 2);
    ASSERT_EQ(msg.size(), 300u) << line;
    ASSERT_EQ(msg.find_first_not_of(msg[0]), std::string::npos) << line;
  }
  EXPECT_EQ(count, kThreads * kLines);
}

}  // namespace
