#pragma once
// The frame every tool body runs in, and the few things a body may use of it (docs/tool-bodies.md).
//
// A tool body is one function in its service's folder (src/<service>/), declared in that folder's
// tools.hpp, named run_<tool>, taking the Google client and the bound parameter record:
//
//   vexa::Result<nlohmann::json> run_drive_get_permissions(const google::GoogleClient& client,
//                                                           tools::DriveFileIdParams&& p);
//
// The catalogue's route (tools/catalog.cpp) does the rest, the same way for every tool: it binds the
// call's arguments (-32602 when they do not bind; no body runs), takes the client from the server (its
// -32600 error is the answer and nothing is sent), calls the body, and answers with `json_result` of the
// value, or with -32603 and the outermost message of the error (`tool_error`). So a body adds context to
// an error where its tool shows one ("Failed to ..."), and otherwise passes errors on as they are.
//
// Two other forms, for the tools whose Parts ask for them:
//   vexa::Result<tools::TextAnswer> run_x(const google::GoogleClient&, XParams&&);  // one text item, not JSON
//   vexa::Result<tools::TextAnswer> run_x(XParams&&);  // no client: not refused without credentials
#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

#include <nlohmann/json_fwd.hpp>

#include "google/client.hpp"
#include "vexa/error.hpp"
#include "vexa/mcp/types.hpp"

namespace suitebridge::tools {

// The answer of a body whose result is one text item that is not JSON (Markdown, generated code).
struct TextAnswer {
  std::string text;
};

// The call's answer made of a body's outcome: the value through `json_result` (or the text as the one
// text item), a failure as -32603 with the error's outermost message.
[[nodiscard]] vexa::mcp::Outcome tool_answer(const vexa::Result<nlohmann::json>& outcome);
[[nodiscard]] vexa::mcp::Outcome tool_answer(const vexa::Result<TextAnswer>& outcome);

// An optional text in the debug form of log lines: "None", or "Some(" + the text as
// vexa::text::debug_quoted writes it + ")".
[[nodiscard]] std::string debug_optional(const std::optional<std::string>& text);

// An API reply with a text member "summary" added, or replaced, when the reply is a JSON object; a reply
// that is not an object comes back unchanged.
[[nodiscard]] nlohmann::json with_summary(nlohmann::json reply, std::string summary);

// A preview of a text for summaries: the text itself when it is at most `max_bytes` bytes long, else
// its first `max_bytes` bytes, cut back to a character boundary (vexa::utf8_prefix), and "...".
[[nodiscard]] std::string preview(std::string_view text, std::size_t max_bytes);

// The date part of a time text from a reply: what comes before its first "T" ("2025-03-01" of
// "2025-03-01T10:00:00Z"), the whole text when it holds none.
[[nodiscard]] std::string_view date_part(std::string_view time);

// The failure of a tool whose body is not built yet: "<tool> is not available yet".
[[nodiscard]] vexa::Error not_available(std::string_view tool);

}  // namespace suitebridge::tools

// The body of a tool not built yet, for the lists in src/<service>/not_available*.cpp: it takes the
// client like every body (so a call without credentials is refused first) and answers that the tool is
// not available.
#define SUITEBRIDGE_NOT_AVAILABLE(tool, Record)                                                   \
  vexa::Result<nlohmann::json> run_##tool(const ::suitebridge::google::GoogleClient&,            \
                                          ::suitebridge::tools::Record&&) {                       \
    return std::unexpected(::suitebridge::tools::not_available(#tool));                           \
  }
