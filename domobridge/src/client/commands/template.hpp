#pragma once
// Template rendering: a subscription answered by a result and then one event per rendering.
#include <cstdint>
#include <string_view>

#include "client/command.hpp"

namespace domobridge::ha::commands {

inline Command render_template(std::string_view template_text, std::uint64_t timeout, bool report_errors) {
  Command c = bare("render_template");
  c.params["template"] = template_text;
  c.params["timeout"] = timeout;
  c.params["report_errors"] = report_errors;
  return c;
}

}  // namespace domobridge::ha::commands
