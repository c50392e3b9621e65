// Fuzz target of the command file reader: the input is the text of `pending_command.json`. Whatever
// the text, parsing ends with a command or a message; a text that is not UTF-8 is read too (the
// poller refuses it first, but the reader must not depend on that). A parsed `play` command written
// back as JSON must read back as the same command.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>

#include "mcp_commands.hpp"
#include "vexa/utf8.hpp"

namespace {

[[noreturn]] void fail(const char* what) {
  std::fprintf(stderr, "%s\n", what);
  std::abort();
}

// `text` as a JSON string literal.
std::string json_string(std::string_view text) {
  std::string out = "\"";
  for (char c : text) {
    const auto b = static_cast<unsigned char>(c);
    if (c == '"' || c == '\\') {
      out += '\\';
      out += c;
    } else if (b < 0x20) {
      static constexpr char kHex[] = "0123456789abcdef";
      out += "\\u00";
      out += kHex[b >> 4];
      out += kHex[b & 0xF];
    } else {
      out += c;
    }
  }
  return out + "\"";
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  const auto command = cinepane::parse_mcp_command(text);
  if (!command) {
    if (command.error().empty()) fail("a failure without a message");
    return 0;
  }
  if (cinepane::debug_form(*command).empty()) fail("a command without a log form");
  if (command->kind != cinepane::McpCommand::Kind::Play) {
    if (!command->source.empty()) fail("a source on a command other than play");
    return 0;
  }
  if (vexa::is_valid_utf8(text) && !vexa::is_valid_utf8(command->source)) fail("a UTF-8 file gave a source that is not");
  const auto again = cinepane::parse_mcp_command(R"({"type":"play","source":)" + json_string(command->source) + "}");
  if (!again || *again != *command) fail("the play command does not read back");
  return 0;
}
