/*
 * Checks parse_mcp_command against exact inputs. These cover the object form tagged by "type", the
 * array form whose first element names the variant, and the precise error text, with line and
 * column, for each way the text can fail. debug_form is checked for how it prints a command.
 */
#include "mcp_commands.hpp"

#include <gtest/gtest.h>

namespace cinepane {
namespace {

using Kind = McpCommand::Kind;

// One input that must parse, and the command it must equal; commands without a source carry an
// empty string.
struct Accepted {
  const char* text;
  McpCommand expected;
};

TEST(ParseMcpCommand, AcceptedForms) {
  // Key order, extra fields of any shape, surrounding whitespace and string escapes are all
  // accepted, including a surrogate pair that becomes one code point. In the array form, the
  // elements after the name fill the body in order.
  const Accepted cases[] = {
      {R"({"type":"play","source":"/v/a.mp4"})", {Kind::Play, "/v/a.mp4"}},
      {R"({"source":"av://lavfi:color","type":"play"})", {Kind::Play, "av://lavfi:color"}},
      {R"({"type":"play","source":"x","extra":[1,{"a":null}]})", {Kind::Play, "x"}},
      {R"({"type":"pause","note":"ignored"})", {Kind::Pause, ""}},
      {R"({"type":"resume"})", {Kind::Resume, ""}},
      {R"({"type":"toggle_pause"})", {Kind::TogglePause, ""}},
      {" \t\r\n{\"type\":\"stop\"} \n", {Kind::Stop, ""}},
      {R"(["play","/v/b.mkv"])", {Kind::Play, "/v/b.mkv"}},
      {R"(["stop"])", {Kind::Stop, ""}},
      {R"({"type":"play","source":"caf\u00e9 \"q\" \ud83d\ude00"})", {Kind::Play, "caf\u00e9 \"q\" \U0001F600"}},
  };
  for (const auto& c : cases) {
    auto r = parse_mcp_command(c.text);
    // ASSERT stops at the first input that fails to parse and prints its error text.
    ASSERT_TRUE(r.has_value()) << c.text << " -> " << r.error();
    EXPECT_EQ(*r, c.expected) << c.text;
  }
}

// One input that must fail, and the exact message it must produce.
struct Rejected {
  const char* text;
  const char* message;
};

TEST(ParseMcpCommand, RejectedWithTheReadersMessages) {
  const Rejected cases[] = {
      // Not JSON, or more than one value.
      {"", "EOF while parsing a value at line 1 column 0"},
      {"   ", "EOF while parsing a value at line 1 column 3"},
      {"x", "expected value at line 1 column 1"},
      {R"({"type":"pause"} {"type":"stop"})", "trailing characters at line 1 column 18"},
      {"{\"type\":\"pause\"}\n\n x", "trailing characters at line 3 column 2"},
      {R"({"type":"pause")", "EOF while parsing an object at line 1 column 15"},
      {R"({"type":"pa)", "EOF while parsing a string at line 1 column 11"},
      {R"({"type" "pause"})", "expected `:` at line 1 column 9"},
      {R"({"type":"pause",})", "trailing comma at line 1 column 17"},
      {R"({"type":"pause" "a":1})", "expected `,` or `}` at line 1 column 17"},
      {R"({1:2})", "key must be a string at line 1 column 2"},
      {R"({"type":"stop","a":[1 2]})", "expected `,` or `]` at line 1 column 23"},
      {R"({"type":"stop","a":01})", "invalid number at line 1 column 21"},
      {R"({"type":"stop","a":1.})", "invalid number at line 1 column 22"},
      {R"({"type":"stop","a":"\q"})", "invalid escape at line 1 column 22"},
      {R"({"type":"stop","a":tru})", "expected ident at line 1 column 23"},
      {R"({"type":"stop","a":1e999})", "number out of range at line 1 column 24"},
      // Neither an object nor an array.
      {R"("play")", "invalid type: string \"play\", expected internally tagged enum McpCommand at line 1 column 6"},
      {"42", "invalid type: integer `42`, expected internally tagged enum McpCommand at line 1 column 2"},
      {"-1.5", "invalid type: floating point `-1.5`, expected internally tagged enum McpCommand at line 1 column 4"},
      {"null", "invalid type: null, expected internally tagged enum McpCommand at line 1 column 4"},
      {"true", "invalid type: boolean `true`, expected internally tagged enum McpCommand at line 1 column 4"},
      // The tag.
      {R"({"source":"x"})", "missing field `type` at line 1 column 14"},
      {"[]", "missing field `type` at line 1 column 2"},
      {R"({"type":5})", "invalid type: integer `5`, expected variant identifier at line 1 column 9"},
      {R"({"type":[1]})", "invalid type: sequence, expected variant identifier at line 1 column 8"},
      {R"([null])", "invalid type: null, expected variant identifier at line 1 column 5"},
      {R"({"type":"rewind"})",
       "unknown variant `rewind`, expected one of `play`, `pause`, `resume`, `toggle_pause`, `stop` at line 1 "
       "column 16"},
      {R"({"type":"stop","type":"pause"})", "duplicate field `type` at line 1 column 21"},
      // The Play body: known only once the value is complete, so no position.
      {R"({"type":"play"})", "missing field `source`"},
      {R"({"type":"play","source":7})", "invalid type: integer `7`, expected a string"},
      {R"({"type":"play","source":"a","source":"b"})", "duplicate field `source`"},
      {R"(["play"])", "invalid length 0, expected struct variant McpCommand::Play with 1 element"},
      {R"(["play",{"a":1}])", "invalid type: map, expected a string"},
      {R"(["play","a","b"])", "invalid length 2, expected 1 element in sequence"},
      {R"(["stop",1])", "invalid length 1, expected 0 elements in sequence"},
      // The body is checked before anything that follows the value.
      {R"({"type":"play"} x)", "missing field `source`"},
  };
  for (const auto& c : cases) {
    auto r = parse_mcp_command(c.text);
    // Every case must fail, and the message must match in full, not just by prefix.
    ASSERT_FALSE(r.has_value()) << c.text;
    EXPECT_EQ(r.error(), c.message) << c.text;
  }
}

TEST(ParseMcpCommand, NestingIsBounded) {
  // Two hundred nested arrays sit inside an otherwise valid stop command. Only the message's
  // prefix is fixed, since the column where parsing stops depends on the depth limit.
  const std::string deep = R"({"type":"stop","a":)" + std::string(200, '[') + std::string(200, ']') + "}";
  auto r = parse_mcp_command(deep);
  ASSERT_FALSE(r.has_value());
  EXPECT_EQ(r.error().rfind("recursion limit exceeded at line 1 column ", 0), 0u) << r.error();
}

TEST(DebugForm, NamesTheVariantAndQuotesTheSource) {
  // Play prints its source quoted, with inner quotes escaped; variants without a body print just
  // their name.
  EXPECT_EQ(debug_form({Kind::Play, "/v/a \"b\".mp4"}), R"(Play { source: "/v/a \"b\".mp4" })");
  EXPECT_EQ(debug_form({Kind::TogglePause, ""}), "TogglePause");
  EXPECT_EQ(debug_form({Kind::Stop, ""}), "Stop");
}

}  // namespace
}  // namespace cinepane
