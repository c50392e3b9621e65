// Values (copies, debug forms, JSON text, equality), the built-in functions and the 23 methods.
#include <gtest/gtest.h>

#include <string>

#include "sandbox_fixture.hpp"
#include "util/python_sandbox/meter.hpp"
#include "util/python_sandbox/value.hpp"

namespace domobridge::util::python_sandbox {
namespace {

using testing::check_values;
using testing::ExprCase;
using testing::result_of;
using testing::run;
using testing::value_of;

// A program run over {} and the JSON text expected for config['r'], or the failure text.
struct Case {
  std::string program;
  std::string want;
};

// Runs a program over {} and gives config['r'].
template <std::size_t N>
void check_programs(const Case (&cases)[N]) {
  // result_of strips the {"r": ...} wrapper, so want is the value alone. If the run fails or
  // leaves no r, want is the whole outcome.
  for (const auto& c : cases) EXPECT_EQ(result_of(c.program), c.want) << c.program;
}

// Turns JSON text into a sandbox Value through from_json. The parse result is dereferenced without
// a check, so every text passed here must be valid JSON.
Value parse_value(std::string_view json) { return from_json(*vexa::json::parse_ordered(json)); }

TEST(SandboxValues, DebugForms) {
  const ExprCase cases[] = {
      {"null", "Null"},
      {"true", "Bool(true)"},
      {"false", "Bool(false)"},
      {"5", "Number(5)"},
      {"-2", "Number(-2)"},
      {"1.5", "Number(1.5)"},
      {"10.0", "Number(10.0)"},
      {"1e16", "Number(1e16)"},
      {"0.000015", "Number(0.000015)"},
      {"1.5e-7", "Number(1.5e-7)"},
      {"18446744073709551615", "Number(18446744073709551615)"},
      {R"("a\"b\\c\n\t\r\u0000\u0001é")", R"(String("a\"b\\c\n\t\r\0\u{1}é"))"},
      {"[]", "Array []"},
      {R"([1,"a",[null]])", R"(Array [Number(1), String("a"), Array [Null]])"},
      {"{}", "Object {}"},
      {R"({"title":"Home","n":{"k":false}})", R"(Object {"title": String("Home"), "n": Object {"k": Bool(false)}})"},
  };
  // The JSON text is streamed with a failure to identify the row.
  for (const auto& c : cases) EXPECT_EQ(debug_form(parse_value(c.expr)), c.want) << c.expr;
}

// Reading a variable, an item or a loop variable gives a copy. Changing y therefore leaves x as it
// was, and l[0] changes only the first of the two copies of x. Only a loop variable writes its
// changes back into the list it came from.
TEST(SandboxValues, ReadsAreCopies) {
  const Case cases[] = {
      {"x = [1, 2]\ny = x\ny.append(3)\nconfig['r'] = [x, y]", "[[1,2],[1,2,3]]"},
      {"a = [[1]]\nb = a[0]\nb.append(2)\nb[0] = 9\nconfig['r'] = [a, b]", "[[[1]],[9,2]]"},
      {"d = {'k': [1]}\ne = d\ne['k'].append(2)\ndel e['k'][0]\nconfig['r'] = [d, e]", R"([{"k":[1]},{"k":[2]}])"},
      {"x = [{'t': 1}]\nfor v in x:\n    w = v\n    v['t'] = 2\nconfig['r'] = [x, w]", R"([[{"t":2}],{"t":1}])"},
      {"x = {'a': 1}\nl = [x, x]\nl[0]['a'] = 2\nconfig['r'] = [x, l]", R"([{"a":1},[{"a":2},{"a":1}]])"},
  };
  // Each program is checked for the value it leaves in config['r'].
  check_programs(cases);
  // v holds a copy of config['views'], so writing through v leaves the configuration as it was
  // given.
  EXPECT_EQ(run("v = config['views']\nv[0]['title'] = 'Z'", R"({"views":[{"title":"A"}]})"),
            R"({"views":[{"title":"A"}]})");
}

// len counts characters rather than bytes, so 'héllo' gives 5, and it ignores extra arguments. int
// truncates toward zero. It clamps floats beyond 64 bits to the signed bounds. It rejects strings
// with spaces, decimal points or nothing after the sign, though a leading + is accepted. Names
// outside the built-ins are unknown functions.
TEST(SandboxBuiltins, LenStrInt) {
  const ExprCase cases[] = {
      {"len('h\u00e9llo')", "5"},
      {"len([1, [2, 3]])", "2"},
      {"len({'a': 1})", "1"},
      {"len('a', 'bb')", "1"},
      {"len(5)", "error: len() requires list/dict/str"},
      {"len(None)", "error: len() requires list/dict/str"},
      {"len()", "error: len() takes 1 arg"},
      {"str(1.0)", "\"1.0\""},
      {"str(None)", "\"null\""},
      {"str('x')", "\"x\""},
      {"str(True)", "\"true\""},
      {"str(1.5)", "\"1.5\""},
      {"str(-3)", "\"-3\""},
      {"str(10000000000000000.0)", "\"1e16\""},
      {"str([1, 'a'])", R"("[1,\"a\"]")"},
      {"str({'a': [1, None], 'b': 'q\"\\n'})", R"("{\"a\":[1,null],\"b\":\"q\\\"\\n\"}")"},
      {"str()", "error: str() takes 1 arg"},
      {"int(-2.7)", "-2"},
      {"int(2.7)", "2"},
      {"int(7)", "7"},
      {"int('+7')", "7"},
      {"int('-12')", "-12"},
      {"int(1" + std::string(300, '0') + ".0)", "9223372036854775807"},
      {"int(-1" + std::string(300, '0') + ".0)", "-9223372036854775808"},
      {"int('  3')", R"(error: int("  3"): invalid digit found in string)"},
      {"int('1.5')", R"(error: int("1.5"): invalid digit found in string)"},
      {"int('')", R"(error: int(""): cannot parse integer from empty string)"},
      {"int('-')", R"(error: int("-"): invalid digit found in string)"},
      {"int('a\\tb')", R"(error: int("a\tb"): invalid digit found in string)"},
      {"int('9223372036854775808')", R"(error: int("9223372036854775808"): number too large to fit in target type)"},
      {"int('-9223372036854775809')", R"(error: int("-9223372036854775809"): number too small to fit in target type)"},
      {"int('99999999999999999999x')", R"(error: int("99999999999999999999x"): number too large to fit in target type)"},
      {"int([])", "error: int() requires number/string"},
      {"int(True)", "error: int() requires number/string"},
      {"int(None)", "error: int() requires number/string"},
      {"int()", "error: int() takes 1 arg"},
      {"print('x')", "error: Unknown function: print"},
      {"range(3)", "error: Unknown function: range"},
      {"sorted([1])", "error: Unknown function: sorted"},
      {"list('ab')", "error: Unknown function: list"},
  };
  // Every expression is checked through config['r'].
  check_values(cases);
  // An unsigned value above the signed maximum is clamped to 9223372036854775807 by int.
  EXPECT_EQ(run("config['r'] = int(config['u'])", R"({"u":18446744073709551615})"),
            R"({"u":18446744073709551615,"r":9223372036854775807})");
}

// Each of these names is refused as a forbidden function rather than reported as unknown, whatever
// argument it is given.
TEST(SandboxBuiltins, ForbiddenNames) {
  for (const char* name : {"eval", "exec", "compile", "__import__", "open", "input", "exit", "quit", "help", "dir",
                           "vars", "globals", "locals", "getattr", "setattr", "delattr", "hasattr"}) {
    // The message ends with the name exactly as called.
    EXPECT_EQ(value_of(std::string(name) + "('os')"), std::string("error: Forbidden function: ") + name);
  }
  // A method name that starts and ends with "__" is refused as a dunder call, and "__" alone
  // counts as one. "__x" does not end with "__", so it gets the ordinary forbidden-method message,
  // like format, copy and fromkeys.
  const ExprCase cases[] = {
      {"'a'.__class__()", "error: Forbidden: dunder method call (__class__)"},
      {"'a'.__()", "error: Forbidden: dunder method call (__)"},
      {"'a'.__x()", "error: Forbidden method: __x"},
      {"'a'.format()", "error: Forbidden method: format"},
      {"[1].copy()", "error: Forbidden method: copy"},
      {"{}.fromkeys(['a'])", "error: Forbidden method: fromkeys"},
  };
  check_values(cases);
}

// append ignores extra arguments, and insert clamps its index to the ends of the list. pop('x')
// acts like pop(), while a whole-number index out of range fails. remove, index and count compare
// without mixing kinds: 1.0 is not found in [1, 2], and [1, 1.0, 1, '1', True].count(1) is 2.
TEST(SandboxMethods, Lists) {
  const Case cases[] = {
      {"x = [1]\nx.append(2, 3)\nconfig['r'] = x", "[1,2]"},
      {"x = {}\nx.append()", "error: append requires list"},
      {"x = []\nx.append()", "error: append takes 1 arg"},
      {"x = [1, 2, 3]\nx.insert(-10, 0)\nconfig['r'] = x", "[0,1,2,3]"},
      {"x = [1, 2, 3]\nx.insert(10, 9)\nconfig['r'] = x", "[1,2,3,9]"},
      {"x = [1, 2, 3]\nx.insert(1, 'a')\nx.insert(-1, 'b')\nconfig['r'] = x", "[1,\"a\",2,\"b\",3]"},
      {"x = []\nx.insert('a', 1)", "error: insert takes (int, value)"},
      {"x = []\nx.insert(1.0, 1)", "error: insert takes (int, value)"},
      {"x = []\nx.insert()", "error: insert takes (int, value)"},
      {"x = []\nx.insert(0)", "error: insert takes 2 args"},
      {"x = 'a'\nx.insert(0, 1)", "error: insert requires list"},
      {"x = [1, 2, 3]\ny = x.pop()\nconfig['r'] = [y, x]", "[3,[1,2]]"},
      {"x = [1, 2, 3]\ny = x.pop(-1)\nconfig['r'] = [y, x]", "[3,[1,2]]"},
      {"x = [1, 2, 3]\ny = x.pop(0)\nconfig['r'] = [y, x]", "[1,[2,3]]"},
      {"x = [1, 2, 3]\ny = x.pop('x')\nz = x.pop(1.0)\nconfig['r'] = [y, z, x]", "[3,2,[1]]"},
      {"x = [1, 2, 3]\nx.pop(3)", "error: IndexError: pop index 3 out of range"},
      {"x = [1, 2, 3]\nx.pop(-4)", "error: IndexError: pop index -4 out of range"},
      {"x = []\nx.pop()", "error: pop from empty list"},
      {"x = 'abc'\nx.pop()", "error: pop requires list/dict"},
      {"x = [1, 2, 1]\nx.remove(1)\nconfig['r'] = x", "[2,1]"},
      {"x = [1, 2]\nx.remove(1.0)", "error: ValueError: item not in list"},
      {"x = [1, 2]\nx.remove()", "error: remove takes 1 arg"},
      {"x = 'a'\nx.remove('a')", "error: remove requires list"},
      {"x = [1]\nx.clear()\ny = {'a': 1}\ny.clear()\nconfig['r'] = [x, y]", "[[],{}]"},
      {"x = 'a'\nx.clear()", "error: clear requires list/dict"},
      {"x = [1]\nx.extend([2, 3])\nx.extend(x)\nconfig['r'] = x", "[1,2,3,1,2,3]"},
      {"x = [1]\nx.extend('ab')", "error: extend takes list arg"},
      {"x = {}\nx.extend([])", "error: extend requires list"},
      {"config['r'] = [1, 2, 3].index(2)", "1"},
      {"config['r'] = [1, 2, 3].index(2.0)", "error: ValueError: item not in list"},
      {"config['r'] = [1].index()", "error: index takes 1 arg"},
      {"config['r'] = {}.index(1)", "error: index requires list"},
      {"config['r'] = [1, 1.0, 1, '1', True].count(1)", "2"},
      {"config['r'] = [].count()", "error: count takes 1 arg"},
      {"config['r'] = 'a'.count('a')", "error: count requires list"},
      // Stable numeric sort: 1 and 1.0 keep their order. Texts sort by their bytes, after any
      // other non-number and before the numbers.
      {"x = [3, 1, 2.5, 1.0]\nx.sort()\nconfig['r'] = x", "[1,1.0,2.5,3]"},
      {"x = [1.0, 3, 1]\nx.sort(True)\nconfig['r'] = x", "[1.0,1,3]"},
      {"x = ['b', 'a', 'B', '\u00e9', 'ab']\nx.sort()\nconfig['r'] = x", "[\"B\",\"a\",\"ab\",\"b\",\"\u00e9\"]"},
      {"x = [2, 'b', None, 'a', 1, True, [0]]\nx.sort()\nconfig['r'] = x", "[null,true,[0],\"a\",\"b\",1,2]"},
      {"x = 'ba'\nx.sort()", "error: sort requires list"},
      {"x = [1, 2, 3]\nx.reverse()\nconfig['r'] = x", "[3,2,1]"},
      {"x = 'ab'\nx.reverse()", "error: reverse requires list"},
  };
  // Each program is checked for the value it leaves in config['r'].
  check_programs(cases);
}

// After d.pop('a') the remaining order is c then b: the last entry takes the removed one's place.
// pop with a missing key gives null, not the default passed. update overwrites in place and
// appends new keys. setdefault changes its receiver, so it is refused inside a larger expression
// and must stand as its own statement.
TEST(SandboxMethods, Dicts) {
  const Case cases[] = {
      {"d = {'a': 1, 'b': 2, 'c': 3}\nv = d.pop('a')\nconfig['r'] = [v, d]", R"([1,{"c":3,"b":2}])"},
      {"d = {'a': 1}\nv = d.pop('z', 5)\nconfig['r'] = [v, d]", R"([null,{"a":1}])"},
      {"d = {'a': 1}\nd.pop()", "error: dict pop requires string key"},
      {"d = {'a': 1}\nd.pop(1)", "error: dict pop requires string key"},
      {"d = {'a': 1, 'b': 2}\nd.update({'c': 3, 'a': 9})\nconfig['r'] = d", R"({"a":9,"b":2,"c":3})"},
      {"d = {}\nd.update([1])", "error: update takes dict arg"},
      {"d = []\nd.update({})", "error: update requires dict"},
      {"d = {'a': 1}\nconfig['r'] = [d.get('a'), d.get('b'), d.get('b', 5)]", "[1,null,5]"},
      {"d = {}\nd.get(1)", "error: get takes string key"},
      {"d = []\nd.get('a')", "error: get requires dict"},
      {"d = {}\nv = d.setdefault('k')\nconfig['r'] = [v, d]", R"([null,{"k":null}])"},
      {"d = {'k': 1}\nv = d.setdefault('k', 2)\nw = d.setdefault('j', [])\nconfig['r'] = [v, w, d]",
       R"([1,[],{"k":1,"j":[]}])"},
      {"d = {'k': 1}\nn = d.setdefault('k', 2) + 1",
       "error: Method mutates receiver but call is not a statement \xE2\x80\x94 wrap as a standalone line"},
      {"d = {}\nd.setdefault(1)", "error: setdefault takes string key"},
      {"d = []\nd.setdefault('k')", "error: setdefault requires dict"},
      {"d = {'a': 1, 'b': [2]}\nconfig['r'] = [d.keys(), d.values(), d.items()]",
       R"([["a","b"],[1,[2]],[["a",1],["b",[2]]]])"},
      {"config['r'] = {'a': 1}.items()", R"([["a",1]])"},
      {"config['r'] = [].keys()", "error: keys requires dict"},
      {"config['r'] = 'a'.values()", "error: values requires dict"},
      {"config['r'] = (1.5).items()", "error: items requires dict"},
  };
  // The outcome of each program is compared as JSON text or a failure message.
  check_programs(cases);
}

// lower and upper use full Unicode case mapping: ß becomes SS and a final sigma becomes ς. strip
// ignores its argument and removes Unicode white space such as no-break and em spaces. split with
// a non-string separator acts like split(). split('') cuts between every character, with empty
// pieces at both ends.
TEST(SandboxMethods, Texts) {
  const ExprCase cases[] = {
      {"'abc'.startswith('ab')", "true"},
      {"'abc'.startswith('')", "true"},
      {"'abc'.endswith('bc')", "true"},
      {"'abc'.endswith('abcd')", "false"},
      {"'abc'.startswith(1)", "error: startswith takes str arg"},
      {"'abc'.endswith()", "error: endswith takes str arg"},
      {"[].startswith('a')", "error: startswith requires str"},
      {"{}.endswith('a')", "error: endswith requires str"},
      {"'\u00c0B'.lower()", "\"\u00e0b\""},
      {"'stra\u00dfe'.upper()", "\"STRASSE\""},
      {"'\u039f\u0394\u039f\u03a3'.lower()", "\"\u03bf\u03b4\u03bf\u03c2\""},
      {"[].lower()", "error: lower requires str"},
      {"None.upper()", "error: upper requires str"},
      {"'\u00a0 a b \\n\u2003'.strip('x')", "\"a b\""},
      {"(5).strip()", "error: strip requires str"},
      {"'a,,b'.split(',')", R"(["a","","b"])"},
      {"' a  b '.split()", R"(["a","b"])"},
      {"'a\u00a0b\u2003c\\td'.split()", R"(["a","b","c","d"])"},
      {"'a b'.split(None)", R"(["a","b"])"},
      {"'a b'.split(1)", R"(["a","b"])"},
      {"''.split()", "[]"},
      {"''.split(',')", R"([""])"},
      {"'ab'.split('')", R"(["","a","b",""])"},
      {"'a--b--'.split('--')", R"(["a","b",""])"},
      {"[].split()", "error: split requires str"},
      {"', '.join(['a', 'b'])", "\"a, b\""},
      {"''.join([])", "\"\""},
      {"'-'.join(['a', 1])", "error: join requires list of strings"},
      {"'-'.join('ab')", "error: join takes list arg"},
      {"'-'.join()", "error: join takes list arg"},
      {"[].join([])", "error: join requires str"},
  };
  // Each expression is checked through config['r'].
  check_values(cases);
}

// equal takes a Meter built from the default limits, and this test only needs it for that call.
TEST(SandboxValues, EqualityAndTruthiness) {
  Meter meter(SandboxLimits{});
  struct Pair {
    const char* a;
    const char* b;
    bool equal;
  };
  // 1 and 1.0 differ while 0.0 and -0.0 are equal. Dicts compare by their entries regardless of
  // key order, and the unsigned maximum equals itself.
  const Pair pairs[] = {
      {"1", "1", true},       {"1", "1.0", false},           {"0.0", "-0.0", true},
      {"-1", "-1", true},     {"\"a\"", "\"a\"", true},      {"\"a\"", "\"b\"", false},
      {"null", "false", false}, {"[1,[2]]", "[1,[2]]", true}, {"[1,2]", "[2,1]", false},
      {R"({"a":1,"b":[2]})", R"({"b":[2],"a":1})", true},   {R"({"a":1})", R"({"a":1,"b":2})", false},
      {R"({"a":1,"b":2})", R"({"a":1,"c":2})", false},      {"18446744073709551615", "18446744073709551615", true},
  };
  // Both sides are built from JSON text, so the numbers keep their integer or float kind.
  for (const auto& p : pairs) EXPECT_EQ(equal(parse_value(p.a), parse_value(p.b), meter), p.equal) << p.a << " " << p.b;
  // Falsy values are null, false, both zeros, the empty string, the empty list and the empty dict.
  // A string holding only a space, a list holding 0 and a dict holding a null are all truthy.
  for (const char* falsy : {"null", "false", "0", "0.0", "\"\"", "[]", "{}"}) EXPECT_FALSE(truthy(parse_value(falsy)));
  for (const char* truthy_value : {"true", "-1", "0.5", "\" \"", "[0]", "{\"a\":null}", "18446744073709551615"}) {
    EXPECT_TRUE(truthy(parse_value(truthy_value)));
  }
}

}  // namespace
}  // namespace domobridge::util::python_sandbox
