#pragma once
// The answer of a tool whose body is not built yet: JSON-RPC error -32603 "<tool> is not available yet".
// Each subsystem folder lists its not-built tools in its not_available.cpp; building a body there
// removes its line.
#include <string>

#include <nlohmann/json.hpp>

#include "tools/bodies.hpp"

namespace domobridge::tools {

inline BodyResult not_available(const char* tool) { return vexa::fail(std::string(tool) + " is not available yet"); }

}  // namespace domobridge::tools

#define DOMO_NOT_AVAILABLE(tool, Params) \
  BodyResult run_##tool(const ToolHandles&, params::Params&&) { return not_available(#tool); }
