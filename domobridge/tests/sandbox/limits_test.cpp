// The bounds of a run, and the faults of the plain design that the sandbox mends: unbounded
// programs, an else that joins the wrong if, assignments that wipe data, loops that drop changes,
// and results that are no configuration.
#include <gtest/gtest.h>

#include <chrono>
#include <string>

#include "sandbox_fixture.hpp"

namespace domobridge::util::python_sandbox {
namespace {

using testing::run;

std::string repeat(std::string_view piece, std::size_t n) {
  std::string out;
  out.reserve(piece.size() * n);
  for (std::size_t i = 0; i < n; ++i) out += piece;
  return out;
}

const std::string kNestingError =
    "error: Program nests too deeply: more than 64 levels of brackets, parentheses, not or blocks";

TEST(SandboxLimits, ProgramSizeAndNesting) {
  EXPECT_EQ(run("#" + std::string(65535, 'x')), "{}");
  EXPECT_EQ(run("#" + std::string(65536, 'x')), "error: Program too long: 65537 bytes (at most 65536)");

  struct Case {
    std::string program;
    std::string want;
  };
  const Case cases[] = {
      {"x = " + repeat("[", 64) + repeat("]", 64), "{}"},
      {"x = " + repeat("[", 65) + repeat("]", 65), kNestingError},
      {"x = " + repeat("(", 65) + "1" + repeat(")", 65), kNestingError},
      {"x = " + repeat("{'a': ", 65) + "1" + repeat("}", 65), kNestingError},
      {"x = " + repeat("not ", 65) + "1", kNestingError},
      {"x = " + repeat("len(", 65) + "1" + repeat(")", 65), kNestingError},
      // Subscripts in a row close each bracket before the next opens.
      {"x = 1\ny = x" + repeat("[0]", 70), "error: Cannot subscript Number(1)"},
      {repeat("if 1: ", 64) + "x = 1", "{}"},
      {repeat("if 1: ", 65) + "x = 1", kNestingError},
      // Operator chains nest on the left; their depth is bounded too.
      {"x = " + repeat("1 + ", 200) + "1", "{}"},
      {"x = " + repeat("1 + ", 300) + "1",
       "error: Expression too complex: more than 256 levels of nested operations"},
      {"x = a" + repeat(".b()", 300), "error: Expression too complex: more than 256 levels of nested operations"},
  };
  for (const auto& c : cases) EXPECT_EQ(run(c.program), c.want) << c.program.substr(0, 60);
  // Blocks on lines of their own.
  std::string blocks;
  for (int depth = 0; depth < 65; ++depth) blocks += std::string(depth, ' ') + "if 1:\n";
  blocks += std::string(65, ' ') + "x = 1\n";
  EXPECT_EQ(run(blocks), kNestingError);
}

TEST(SandboxLimits, ValueDepthStaysReadable) {
  // 127 lists inside config make the deepest value the JSON parser reads back (128 levels).
  EXPECT_EQ(run("i = 0\nx = 1\nwhile i < 127:\n    x = [x]\n    i += 1\nconfig['x'] = x\nconfig['x'] = config['x']"),
            "{\"x\":" + repeat("[", 127) + "1" + repeat("]", 127) + "}");
  const std::string too_deep = "error: Value nests deeper than 128 levels of lists and dicts";
  EXPECT_EQ(run("i = 0\nx = 1\nwhile i < 128:\n    x = [x]\n    i += 1\nconfig['x'] = x"), too_deep);
  // Appending a list to itself doubles its size before it gets deep.
  EXPECT_EQ(run("x = []\nwhile True:\n    x.append(x)"),
            "error: Value too large: a value may hold at most 32 MiB of data");
  EXPECT_EQ(run("x = {}\nwhile True:\n    x = {'a': x}"), too_deep);
  EXPECT_EQ(run("x = []\nwhile True:\n    x = [x]"), too_deep);
  EXPECT_EQ(run("p = {}\ni = 0\nwhile i < 200:\n    p = {'k': p}\n    i += 1"), too_deep);
  EXPECT_EQ(run("i = 0\nwhile True:\n    config['a'] = [config]\n    i += 1"), too_deep);

  // A configuration nested deeper than that is refused as it is, and kept.
  const std::string deep = repeat("[", 129) + repeat("]", 129);
  nlohmann::ordered_json config = {{"x", *vexa::json::parse_ordered(deep, nullptr, 200)}};
  const nlohmann::ordered_json before = config;
  EXPECT_EQ(run_python_transform("config['y'] = 1", config).value_or(""), too_deep.substr(7));
  EXPECT_EQ(config, before);
}

TEST(SandboxLimits, SizeOfValuesAndOfAllVariables) {
  const std::string too_large = "error: Value too large: a value may hold at most 32 MiB of data";
  EXPECT_EQ(run("s = 'ab'\nwhile True:\n    s = s + s"), too_large);
  EXPECT_EQ(run("x = [1]\nwhile True:\n    x = x + x"), too_large);
  EXPECT_EQ(run("x = [1]\nwhile True:\n    x.extend(x)"), too_large);
  EXPECT_EQ(run("x = ['ab']\nwhile True:\n    x = [x[0] + x[0]]"), too_large);
  EXPECT_EQ(run("s = 'ab'\nwhile True:\n    s = '-'.join([s, s])"), too_large);
  EXPECT_EQ(run("s = 'ab'\nwhile True:\n    s = str([s, s])"), too_large);
  EXPECT_EQ(run("d = {'a': [1]}\nwhile True:\n    d['a'] = d['a'] + d['a']"), too_large);
  // Each value within its bound, but together too much.
  EXPECT_EQ(run("s = 'ab'\ni = 0\nwhile i < 22:\n    s = s + s\n    i += 1\na = [s, s, s]\nb = [s, s, s]\nc = [s, s, s]"),
            "error: Program holds too much data: its variables may hold at most 64 MiB");

  SandboxLimits small;
  small.max_value_size = 1000;
  EXPECT_EQ(run("config['a'] = 'x'", R"({"t":")" + std::string(2000, 'y') + "\"}", small),
            "error: Value too large: a value may hold at most 0.0009537 MiB of data");
}

// Default bounds, but a wall time far above what the work bound allows, so that a slow machine
// (a sanitizer build on a busy runner) still sees the work bound's message.
SandboxLimits patient_limits() {
  SandboxLimits limits;
  limits.time_limit = std::chrono::seconds(120);
  return limits;
}

TEST(SandboxLimits, TotalWorkAndWallTime) {
  EXPECT_EQ(run("i = 0\nwhile i < 100000:\n    j = 0\n    while j < 100000:\n        j += 1\n    i += 1", "{}",
                patient_limits()),
            "error: Program exceeded its work limit of 5000000 steps (loops inside loops do too much work)");
  EXPECT_EQ(run("l = []\nwhile len(l) < 1000: l.append(0)\nfor a in l:\n    for b in l:\n        for c in l: n = 1", "{}",
                patient_limits()),
            "error: Program exceeded its work limit of 5000000 steps (loops inside loops do too much work)");

  SandboxLimits limits;
  limits.time_limit = std::chrono::seconds(5);
  auto now = std::chrono::steady_clock::time_point();
  // Every reading of the clock is one second later.
  limits.clock = [&now] { return now += std::chrono::seconds(1); };
  EXPECT_EQ(run("i = 0\nwhile i < 90000:\n    i += 1", "{}", limits),
            "error: Program exceeded its time limit of 5 seconds");
  limits.time_limit = std::chrono::milliseconds(1500);
  EXPECT_EQ(run("i = 0\nwhile i < 90000:\n    i += 1", "{}", limits),
            "error: Program exceeded its time limit of 1.5 seconds");
}

// Reading and writing cards by index works in place: were the list copied on each pass, the
// copies alone would cost millions of steps.
TEST(SandboxLimits, IndexLoopsWorkInPlace) {
  SandboxLimits tight;
  tight.max_steps = 300'000;
  const std::string setup =
      "cards = []\nwhile len(cards) < 2000: cards.append({'seen': False})\nconfig['cards'] = cards\ndel cards\n";
  EXPECT_EQ(run(setup +
                    "i = 0\n"
                    "while i < len(config['cards']):\n"
                    "    if not config['cards'][i]['seen']: config['cards'][i]['seen'] = True\n"
                    "    i += 1\n"
                    "config['cards'] = len(config['cards'])",
                "{}", tight),
            R"({"cards":2000})");
  EXPECT_EQ(run(setup + "for c in config['cards']: c['seen'] = True\nconfig['cards'] = len(config['cards'])", "{}", tight),
            R"({"cards":2000})");
}

TEST(SandboxLimits, HostileProgramsEndQuicklyWithAMessage) {
  EXPECT_EQ(run("x = " + repeat("[", 100000) + repeat("]", 100000)),
            "error: Program too long: 200004 bytes (at most 65536)");
  EXPECT_EQ(run("x = " + repeat("[", 30000) + repeat("]", 30000)), kNestingError);
  EXPECT_EQ(run("s = 'x'\nwhile True: s = s + s"), "error: Value too large: a value may hold at most 32 MiB of data");
  EXPECT_EQ(run("x = 1\nwhile True: x = [x]"), "error: Value nests deeper than 128 levels of lists and dicts");
  EXPECT_EQ(run("i = 0\nwhile i < 100000:\n    j = 0\n    while j < 100000: j += 1\n    i += 1", "{}",
                patient_limits()),
            "error: Program exceeded its work limit of 5000000 steps (loops inside loops do too much work)");
}

TEST(SandboxMends, AnAssignmentNeverReplacesAListOrDictOfTheWrongKind) {
  const char* views = R"({"views":[{"title":"A"}]})";
  EXPECT_EQ(run("config['views']['title'] = 'x'", views),
            R"(error: Type mismatch assigning Str("title") into Array [Object {"title": String("A")}])");
  EXPECT_EQ(run("config['views'][0][0] = 'x'", views),
            R"(error: Type mismatch assigning Int(0) into Object {"title": String("A")})");
  EXPECT_EQ(run("x = {'a': [1]}\nx['a']['k'] = 2"), R"(error: Type mismatch assigning Str("k") into Array [Number(1)])");
  // Null values and absent keys are still filled.
  EXPECT_EQ(run("config['a']['b'][0] = 1", R"({"a":{"b":null}})"), "error: IndexError on assign: 0");
  EXPECT_EQ(run("config['a']['b']['c'] = 1", R"({"a":{"b":null}})"), R"({"a":{"b":{"c":1}}})");
  EXPECT_EQ(run("config['n']['m'] = 1", "{}"), R"({"n":{"m":1}})");
}

TEST(SandboxMends, ForLoopNeverDropsChangesSilently) {
  const char* cards = R"({"cards":[{"id":1},{"id":2},{"id":3}]})";
  // The body changes the list through its own name while the loop changes items: refused.
  EXPECT_EQ(run("for c in config['cards']:\n    c['seen'] = True\n    config['cards'].append({'id': 9})", cards),
            R"(error: Loop over config["cards"] cannot save its changes: the loop body also changed config["cards"] itself. Change the items through the loop variable only, or loop over indexes with while)");
  EXPECT_EQ(run("cards = config['cards']\nfor c in cards:\n    c['x'] = 1\n    cards = []", cards),
            "error: Loop over cards cannot save its changes: the loop body also changed cards itself. Change the "
            "items through the loop variable only, or loop over indexes with while");
  EXPECT_EQ(run("for c in config['cards']:\n    c['x'] = 1\n    del config['cards']", cards),
            R"(error: Loop over config["cards"] cannot save its changes: the loop body also changed config["cards"] itself. Change the items through the loop variable only, or loop over indexes with while)");
  // A loop that changes no item keeps what the body did through the name.
  EXPECT_EQ(run("cards = config['cards']\nfor c in cards:\n    if c['id'] == 2: cards.remove(c)\nconfig['cards'] = cards",
                cards),
            R"({"cards":[{"id":1},{"id":3}]})");
  EXPECT_EQ(run("for c in config['cards']:\n    if c['id'] == 1: config['cards'].append({'id': 4})", cards),
            R"({"cards":[{"id":1},{"id":2},{"id":3},{"id":4}]})");
  // Changes elsewhere in the configuration do not matter.
  EXPECT_EQ(run("for c in config['cards']:\n    c['n'] = c['id'] * 2\n    config['count'] = c['id']", cards),
            R"({"cards":[{"id":1,"n":2},{"id":2,"n":4},{"id":3,"n":6}],"count":3})");
  // Loops inside loops write back level by level.
  EXPECT_EQ(run("for v in config['views']:\n    for c in v['cards']:\n        c['x'] = 1\n    v['n'] = len(v['cards'])",
                R"({"views":[{"cards":[{},{}]},{"cards":[]}]})"),
            R"({"views":[{"cards":[{"x":1},{"x":1}],"n":2},{"cards":[],"n":0}]})");
}

TEST(SandboxMends, ElseJoinsTheIfAtItsIndentation) {
  const char* program = "if config['a']:\n    if config['b']:\n        config['r'] = 'inner'\nelse:\n    config['r'] = 'outer else'";
  EXPECT_EQ(run(program, R"({"a":false,"b":false})"), R"({"a":false,"b":false,"r":"outer else"})");
  EXPECT_EQ(run(program, R"({"a":true,"b":false})"), R"({"a":true,"b":false})");
}

}  // namespace
}  // namespace domobridge::util::python_sandbox
