/*
 * Checks Process against standard system programs: line exchange with cat, environment set and
 * unset, arguments, stderr and exit status from sh, killing on timeout with sleep, and the error
 * for a program that cannot start.
 */
#include "vexa/testing/process.hpp"

#include <stdlib.h>

#include <gtest/gtest.h>

namespace {

using namespace std::chrono_literals;
using vexa::testing::Process;
using vexa::testing::ProcessOptions;

ProcessOptions run(std::string program, std::vector<std::string> args = {}) {
  ProcessOptions o;
  o.program = std::move(program);
  o.args = std::move(args);
  return o;
}

TEST(TestProcess, LinesInAndOutThenExitStatus) {
  Process p(run("/bin/cat"));
  ASSERT_TRUE(p.write_line("hello"));
  EXPECT_EQ(p.read_line(10s), "hello");
  // cat is still waiting for input, so no second line arrives and the read times out.
  EXPECT_FALSE(p.read_line(50ms));
  p.close_stdin();
  EXPECT_EQ(p.wait(10s), 0);
  // After exit the output has ended with nothing left, so read_line gives nullopt at once.
  EXPECT_FALSE(p.read_line(1s));
}

TEST(TestProcess, EnvironmentArgumentsStderrAndStatus) {
  // "sh" becomes $0 and "arg1" becomes $1. ${B-unset} expands to "unset" only when B is absent
  // from the environment.
  auto o = run("/bin/sh", {"-c", "echo \"$A|${B-unset}|$1\"; printf 'partial'; echo oops >&2; exit 3", "sh", "arg1"});
  ::setenv("B", "inherited", 1);
  o.env_set = {{"A", "set"}};
  o.env_unset = {"B"};
  Process p(o);
  EXPECT_EQ(p.read_line(10s), "set|unset|arg1");
  // "partial" has no line break and is returned only once output ends.
  EXPECT_EQ(p.read_line(10s), "partial");
  EXPECT_EQ(p.wait(10s), 3);
  EXPECT_EQ(p.stderr_text(), "oops\n");
}

TEST(TestProcess, AChildThatDoesNotEndIsKilled) {
  Process p(run("/bin/sleep", {"30"}));
  // sleep does not end within 100 ms, so wait kills it and gives nullopt.
  EXPECT_FALSE(p.wait(100ms));
}

TEST(TestProcess, MissingProgramThrows) {
  // posix_spawn fails for a missing path, and the constructor turns that into runtime_error.
  EXPECT_THROW(Process(run("/nonexistent/program")), std::runtime_error);
}

}  // namespace
