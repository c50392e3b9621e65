// Running programs: statements, expressions, operators, paths, loops and every interpreter message.
#include <gtest/gtest.h>

#include <string>

#include "sandbox_fixture.hpp"

namespace domobridge::util::python_sandbox {
namespace {

using testing::check_values;
using testing::ExprCase;
using testing::run;
using testing::value_of;

// want is either the final config as compact JSON, or error: followed by the interpreter's
// message.
struct Case {
  std::string program;
  std::string config;
  std::string want;
};


// Runs every row and attaches the program text to any failure.
template <std::size_t N>
void check_all(const Case (&cases)[N]) {
  for (const auto& c : cases) EXPECT_EQ(run(c.program, c.config), c.want) << c.program;
}

// Shared starting config with a title and two views.
const char* const kViews = R"({"title":"Home","views":[{"title":"A"},{"title":"B"}]})";

// The final config is the program's only output, and it must still be a dict. Deleting config
// without binding it again keeps the input config. Whitespace, including a no-break space, counts
// as empty. At top level, break and continue both end the program, keeping the changes made before
// them.
TEST(SandboxRun, ConfigIsReplacedOnlyOnSuccess) {
  const Case cases[] = {
      {"config['title'] = 'New'", kViews, R"({"title":"New","views":[{"title":"A"},{"title":"B"}]})"},
      {"config['icon'] = 'mdi:home'", R"({"views":[]})", R"({"views":[],"icon":"mdi:home"})"},
      {"config = {'views': []}", kViews, R"({"views":[]})"},
      {"del config", kViews, kViews},
      {"del config\nconfig = {'a': 1}", kViews, R"({"a":1})"},
      {"# nothing but a comment", kViews, kViews},
      {"", kViews, "error: Empty expression"},
      {" \n\t\u00a0\n", kViews, "error: Empty expression"},
      // The result must still be a configuration.
      {"config = 5", kViews, "error: config must be a dict when the program ends, got int"},
      {"config = config['views']", kViews, "error: config must be a dict when the program ends, got list"},
      {"config = None", kViews, "error: config must be a dict when the program ends, got None"},
      // A failure part way leaves the configuration as it was (the helper checks it too).
      {"config['title'] = 'X'\nconfig['views'][5] = 1", kViews, "error: IndexError on assign: 5"},
      {"config['a'] = 1\nbreak\nconfig['b'] = 2", "{}", R"({"a":1})"},
      {"continue\nconfig['b'] = 2", "{}", "{}"},
  };
  check_all(cases);
}

// Negative indexes count from the end, so -3 on two items is out of range. Text cannot be
// subscripted. A list index must be an int, and a bool is not accepted.
TEST(SandboxRun, NamesAndSubscripts) {
  const Case cases[] = {
      {"config['r'] = config['views'][-1]", kViews,
       R"({"title":"Home","views":[{"title":"A"},{"title":"B"}],"r":{"title":"B"}})"},
      {"x = config['views'][10]", kViews, "error: IndexError: 10"},
      {"x = config['views'][-3]", kViews, "error: IndexError: -3"},
      {"x = config['title'][0]", kViews, R"(error: Cannot subscript String("Home"))"},
      {"x = config['missing']", kViews, R"(error: KeyError: "missing")"},
      {"x = config['views'][1.5]", kViews, "error: List index must be int, got Number(1.5)"},
      {"x = config['views']['a']", kViews, R"(error: List index must be int, got String("a"))"},
      {"x = config['views'][True]", kViews, "error: List index must be int, got Bool(true)"},
      // A dict read with a non-text index uses the index's JSON text as the key.
      {"config['r'] = [config[1], config[True], config[None], config[1.5]]",
       R"({"1":"a","true":"b","null":"c","1.5":"d"})", R"({"1":"a","true":"b","null":"c","1.5":"d","r":["a","b","c","d"]})"},
      {"x = None[0]", "{}", "error: Cannot subscript Null"},
      {"x = 5[0]", "{}", "error: Cannot subscript Number(5)"},
      {"x = y", "{}", "error: Undefined name: y"},
      {"x = config.views", kViews, "error: Attribute access not supported (only method calls): .views"},
      {"x = config['f']()", R"({"f":1})", "error: Call target must be a name or method"},
      {"x = (1)(2)", "{}", "error: Call target must be a name or method"},
      // Container, then index: both are evaluated before the container's kind is checked.
      {"x = 5[y]", "{}", "error: Undefined name: y"},
  };
  check_all(cases);
}

// Integers are 64-bit and wrap on overflow. / gives a float even for 4 / 2. % takes the sign of
// the divisor, so -7 % 3 is 2 and 7 % -3 is -2. + joins two texts or two lists, but no other mixed
// kinds. A bool is not numeric. A chained comparison stops at the first false link, so undefined
// is never evaluated.
TEST(SandboxRun, Operators) {
  const ExprCase cases[] = {
      {"9223372036854775807 + 1", "-9223372036854775808"},
      {"-9223372036854775808 - 1", "9223372036854775807"},
      {"9223372036854775807 * 2", "-2"},
      {"7 / 2", "3.5"},
      {"4 / 2", "2.0"},
      {"-7 % 3", "2"},
      {"7 % -3", "-2"},
      {"-9223372036854775808 % -1", "0"},
      {"7.5 % 2", "1.5"},
      {"-7.5 % 2", "0.5"},
      {"1 + 0.5", "1.5"},
      {"2 * 1.5", "3.0"},
      {"'ab' + 'cd'", "\"abcd\""},
      {"[1] + ['a', [2]]", "[1,\"a\",[2]]"},
      // A float result that is not finite is null.
      {"1" + std::string(300, '0') + ".0 * 1" + std::string(300, '0') + ".0", "null"},
      {"1 / 0", "error: Division by zero"},
      {"1 / 0.0", "error: Division by zero"},
      {"1 % 0", "error: Modulo by zero"},
      {"1.5 % 0.0", "error: Modulo by zero"},
      {"True + 1", "error: Type mismatch for +"},
      {"'a' + 1", "error: Type mismatch for +"},
      {"[1] + 'a'", "error: Type mismatch for +"},
      {"None + None", "error: Type mismatch for +"},
      {"'a' - 1", "error: Numeric required"},
      {"'ab' * 2", "error: Numeric required"},
      {"[1] * 2", "error: Numeric required"},
      {"True / 1", "error: Numeric required"},
      {"'a' % 1", "error: Numeric required"},
      {"-'a'", "error: Cannot negate non-numeric"},
      {"-None", "error: Cannot negate non-numeric"},
      {"-(9223372036854775807 + 1)", "-9223372036854775808"},
      {"-(2 - 5)", "3"},
      {"-1.5 * 1", "-1.5"},
      // Comparisons: numbers as floats, texts by bytes, == never mixes integers and floats.
      {"1 == 1.0", "false"},
      {"1 != 1.0", "true"},
      {"0.0 == -0.0", "true"},
      {"1 < 1.5", "true"},
      {"1 <= 1.0", "true"},
      {"'a' < 'b'", "true"},
      {"'ab' > 'a'", "true"},
      {"'Z' < 'a'", "true"},
      {"'a' < 1", "error: Cannot compare non-numeric, non-string"},
      {"None >= None", "error: Cannot compare non-numeric, non-string"},
      {"1 < 2 < 3", "true"},
      {"3 > 2 > 2", "false"},
      {"1 > 2 > undefined", "false"},
      {"[1, {'a': 2}] == [1, {'a': 2}]", "true"},
      {"{'a': 1, 'b': 2} == {'b': 2, 'a': 1}", "true"},
      {"{'a': 1} == {'a': 1.0}", "false"},
      // Membership.
      {"'x' in {'x': 1}", "true"},
      {"1 in {'1': 2}", "false"},
      {"'b' in 'abc'", "true"},
      {"'' in 'abc'", "true"},
      {"1 in 'abc'", "false"},
      {"2 in [1, 2]", "true"},
      {"2.0 in [1, 2]", "false"},
      {"'a' not in 'abc'", "false"},
      {"1 in 5", "false"},
      {"1 not in None", "true"},
      // and / or give an operand, not a boolean, and stop at the deciding one.
      {"0 or 'x'", "\"x\""},
      {"'' or 0", "0"},
      {"1 and 'y'", "\"y\""},
      {"0 and undefined", "0"},
      {"'t' or undefined", "\"t\""},
      {"not []", "true"},
      {"not 'x'", "false"},
  };
  // Each expression's result is compared as compact JSON, or as error: followed by the message.
  check_values(cases);
  // A config integer above the signed 64-bit range becomes a float when negated or added to.
  EXPECT_EQ(run("config['r'] = -config['u']", R"({"u":18446744073709551615})"),
            R"({"u":18446744073709551615,"r":-1.8446744073709552e19})");
  EXPECT_EQ(run("config['r'] = config['u'] + 1", R"({"u":18446744073709551615})"),
            R"({"u":18446744073709551615,"r":1.8446744073709552e19})");
}

// Assigning through a missing or None step creates a dict, but only for text keys; an int index
// there fails. Assignment into a dict needs a text key, while dict literals turn other keys into
// their JSON text. A repeated literal key keeps its first place and takes the last value. += reads
// the target first, so it needs the target to exist.
TEST(SandboxRun, AssignmentsThroughPaths) {
  const Case cases[] = {
      {"x = None\nx['k'] = 1\nconfig['x'] = x", "{}", R"({"x":{"k":1}})"},
      {"x = None\nx[0] = 1", "{}", "error: IndexError on assign: 0"},
      {"x = {}\nx['a']['b'] = 1\nconfig['x'] = x", "{}", R"({"x":{"a":{"b":1}}})"},
      {"x = {}\nx['a'][0] = 1", "{}", "error: IndexError on assign: 0"},
      {"x = {'a': None}\nx['a']['b'] = 2\nconfig['x'] = x", "{}", R"({"x":{"a":{"b":2}}})"},
      {"x = {'a': 'text'}\nx['a'][0] = 1", "{}", R"(error: Type mismatch assigning Int(0) into String("text"))"},
      {"x = {'a': 1}\nx['a']['b'] = 2", "{}", R"(error: Type mismatch assigning Str("b") into Number(1))"},
      {"d = {}\nd[1] = 2", "{}", "error: Type mismatch assigning Int(1) into Object {}"},
      {"x = [1, 2]\nx['a'] = 2", "{}", R"(error: Type mismatch assigning Str("a") into Array [Number(1), Number(2)])"},
      // Assigning to an existing key keeps its place.
      {"config['a'] = 9", R"({"a":1,"b":2})", R"({"a":9,"b":2})"},
      {"x = [1, 2]\nx[-1] = 5\nconfig['x'] = x", "{}", R"({"x":[1,5]})"},
      {"x = [1, 2]\nx[2] = 0", "{}", "error: IndexError on assign: 2"},
      {"x = [1, 2]\nx[-3] = 0", "{}", "error: IndexError on assign: -3"},
      {"x = [1]\nx[1.5] = 1", "{}", "error: Index must be int"},
      {"x = [1]\nx[True] = 1", "{}", "error: Invalid index type: Bool(true)"},
      {"x = [1]\nx[None] = 1", "{}", "error: Invalid index type: Null"},
      {"x = [1]\nx[[0]] = 1", "{}", "error: Invalid index type: Array [Number(0)]"},
      {"f()[0] = 1", "{}", "error: Path must start from a name"},
      {"[1][0] = 2", "{}", "error: Path must start from a name"},
      {"y['a'] = 1", "{}", "error: Undefined: y"},
      {"config.a = 1", "{}", "error: Invalid assignment target"},
      {"f() = 1", "{}", "error: Invalid assignment target"},
      {"1 = 2", "{}", "error: Invalid assignment target"},
      // The last index of a path is evaluated first.
      {"x = {}\nx[i][j] = 1", "{}", "error: Undefined name: j"},
      {"x += 1", "{}", "error: Undefined name: x"},
      {"config['n'] += 1\nconfig['s'] -= 0.5", R"({"n":1,"s":2})", R"({"n":2,"s":1.5})"},
      {"config['s'] -= 'a'", R"({"s":"x"})", "error: Numeric required"},
      {"config['r'] = {1: 'a', True: 'b', None: 'c', 1.5: 'd', 'e': [1]}", "{}",
       R"({"r":{"1":"a","true":"b","null":"c","1.5":"d","e":[1]}})"},
      {"config['r'] = {'a': 1, 'b': 2, 'a': 3}", "{}", R"({"r":{"a":3,"b":2}})"},
  };
  check_all(cases);
}

// A missing final key is ignored, while a missing middle key raises KeyError. A list needs an int
// index, and any other container or index kind is an invalid path. Deleting an unbound name such
// as y is allowed.
TEST(SandboxRun, Deletion) {
  const Case cases[] = {
      {"del config['missing']", kViews, kViews},
      {"del config['missing']['x']", kViews, "error: KeyError: missing"},
      // Removing a key moves the last entry into its place.
      {"d = {'a': 1, 'b': 2, 'c': 3}\ndel d['a']\nconfig['d'] = d", "{}", R"({"d":{"c":3,"b":2}})"},
      {"del config['b']", R"({"a":1,"b":2,"c":3,"d":4})", R"({"a":1,"d":4,"c":3})"},
      {"del config['d']", R"({"a":1,"b":2,"c":3,"d":4})", R"({"a":1,"b":2,"c":3})"},
      {"del config['views'][0]['title']", kViews, R"({"title":"Home","views":[{},{"title":"B"}]})"},
      {"del config['views'][0]", kViews, R"({"title":"Home","views":[{"title":"B"}]})"},
      {"del config['views'][-1]", kViews, R"({"title":"Home","views":[{"title":"A"}]})"},
      {"del config['views'][5]", kViews, "error: IndexError on del: 5"},
      {"del config['views']['a']", kViews, "error: Invalid del path"},
      {"del config['title'][0]", kViews, "error: Invalid del path"},
      {"del config[0]", kViews, "error: Invalid del path"},
      {"del y['a']", kViews, "error: Undefined: y"},
      {"del y\ndel config['title']", kViews, R"({"views":[{"title":"A"},{"title":"B"}]})"},
      {"del 5", kViews, "error: Invalid del target"},
      {"del f()", kViews, "error: Invalid del target"},
      {"del config.title", kViews, "error: Invalid del target"},
  };
  check_all(cases);
}

// A mutating method on a path writes the changed value back when the call is a whole statement or
// the whole right side of an assignment. Nested inside another call or used as an if condition, it
// is refused. append itself returns None, and copy is not allowed at all.
TEST(SandboxRun, MethodCallsWriteBackOnlyAsStatements) {
  const Case cases[] = {
      {"config['views'].append({'title': 'New'})", R"({"views":[]})", R"({"views":[{"title":"New"}]})"},
      {"x = config['views'].append(1)\nconfig['x'] = x", R"({"views":[]})", R"({"views":[1],"x":null})"},
      {"cards = config['c']\ncard = cards.pop(0)\nconfig['c'] = cards\nconfig['card'] = card", R"({"c":[1,2]})",
       R"({"c":[2],"card":1})"},
      {"config['views'][0]['cards'].append(3)", R"({"views":[{"cards":[]}]})", R"({"views":[{"cards":[3]}]})"},
      {"if config['views'].pop():\n    x = 1", kViews,
       "error: Method mutates receiver but call is not a statement \xE2\x80\x94 wrap as a standalone line"},
      {"x = len(config['views'].append(1))", kViews,
       "error: Method mutates receiver but call is not a statement \xE2\x80\x94 wrap as a standalone line"},
      {"n = len([1, 2].copy())", "{}", "error: Forbidden method: copy"},
      // A method on a value that has no place changes only that value.
      {"[1].append(2)\nconfig['r'] = [2, 1].pop() + 1", "{}", R"({"r":2})"},
      // In statement position, the method runs before the write-back, so its own failure wins.
      {"x = 5\nx.append(1)", "{}", "error: append requires list"},
      {"x.append(1)", "{}", "error: Undefined name: x"},
      {"x.append(y)", "{}", "error: Undefined name: y"},
      {"config['r'] = config.get('a', 2)", "{}", R"({"r":2})"},
      {"config['r'] = config['l'].index(2)", R"({"l":[1,2]})", R"({"l":[1,2],"r":1})"},
  };
  check_all(cases);
}

// The loop name holds each item's place in the list, so assigning the name or its members changes
// the list, while del of the name leaves it. Literal lists have no place, so nothing changes. The
// name is unbound after the loop, even when the list is empty, which is why c = 5 is lost. A dict
// yields its keys in order, and text yields whole characters such as é.
TEST(SandboxRun, ControlFlow) {
  // Zero, empty text, empty containers and None are false; -0.5 and True are true. or and and
  // return the deciding operand.
  const Case cases[] = {
      {"for v in config['views']: v['icon'] = 'mdi:home'", kViews,
       R"({"title":"Home","views":[{"title":"A","icon":"mdi:home"},{"title":"B","icon":"mdi:home"}]})"},
      {"for v in config['views']:\n    v['icon'] = 'i'\n    v['title'] = 'X'", kViews,
       R"({"title":"Home","views":[{"title":"X","icon":"i"},{"title":"X","icon":"i"}]})"},
      {"for v in config['views']:\n    v['icon'] = 'i'\nv['title'] = 'X'", kViews, "error: Undefined: v"},
      {"c = 5\nfor c in []: x = 1\nconfig['c'] = c", "{}", "error: Undefined name: c"},
      {"for c in config['l']: c = 0", R"({"l":[1,2,3]})", R"({"l":[0,0,0]})"},
      {"for c in config['l']:\n    c = 9\n    del c", R"({"l":[1,2]})", R"({"l":[1,2]})"},
      {"for c in config['l']:\n    c['x'] = 1\n    break", R"({"l":[{},{}]})", R"({"l":[{"x":1},{}]})"},
      {"for c in [1, 2]: c = 0", "{}", "{}"},
      {"keys = []\nfor k in config: keys.append(k)\nconfig['keys'] = keys", R"({"a":1,"b":2})",
       R"({"a":1,"b":2,"keys":["a","b"]})"},
      {"s = []\nfor ch in 'h\u00e9': s.append(ch)\nconfig['s'] = s", "{}", "{\"s\":[\"h\",\"\u00e9\"]}"},
      {"for i in 5: x = 1", "{}", "error: Cannot iterate: 5"},
      {"for i in None: x = 1", "{}", "error: Cannot iterate: null"},
      {"for i in True: x = 1", "{}", "error: Cannot iterate: true"},
      {"for i in 2.5: x = 1", "{}", "error: Cannot iterate: 2.5"},
      {"s = []\nfor x in [1, 2, 3, 4]:\n    if x == 2: continue\n    if x == 4: break\n    s.append(x)\nconfig['s'] = s",
       "{}", R"({"s":[1,3]})"},
      {"while True: x = 1", "{}", "error: While loop exceeded 100k iterations"},
      // The body may run 100000 times; the condition true once more fails.
      {"i = 0\nwhile i < 100000: i += 1\nconfig['i'] = i", "{}", R"({"i":100000})"},
      {"i = 0\nwhile i < 100001: i += 1", "{}", "error: While loop exceeded 100k iterations"},
      {"i = 0\nwhile True:\n    i += 1\n    if i == 3: break\nconfig['i'] = i", "{}", R"({"i":3})"},
      // Each while statement has its own budget, fresh every time it starts.
      {"j = 0\nwhile j < 2:\n    i = 0\n    while i < 60000: i += 1\n    j += 1\nconfig['j'] = j", "{}",
       R"({"j":2})"},
      {"if 0.0: x = 1\nelif '': x = 2\nelif []: x = 3\nelif {}: x = 4\nelif None: x = 5\nelse: x = 6\nconfig['x'] = x",
       "{}", R"({"x":6})"},
      {"r = []\nfor v in ['x', 2, [0], {'a': 1}, -0.5, True]:\n    if v: r.append(1)\nconfig['r'] = r", "{}",
       R"({"r":[1,1,1,1,1,1]})"},
      {"config['r'] = config['title'] or 'Untitled'", R"({"title":""})", R"({"title":"","r":"Untitled"})"},
  };
  check_all(cases);
}

}  // namespace
}  // namespace domobridge::util::python_sandbox
