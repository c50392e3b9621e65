#pragma once
// Adding, replacing and removing one key of a YAML file of Home Assistant's configuration, through
// the companion component's service domobridge_tools.edit_yaml_config. The tool touches no file
// itself; it checks its arguments (the file named must be a plain relative .yaml/.yml path, never
// secrets.yaml) and works only when ENABLE_YAML_CONFIG_EDITING is true.
#include <cstddef>
#include <optional>
#include <string_view>

#include <nlohmann/json.hpp>

#include "tools/handles.hpp"
#include "tools/params.hpp"
#include "vexa/error.hpp"

namespace domobridge::tools::yaml_config {

using Json = nlohmann::ordered_json;

// The most YAML text one call sends (the text of `content`, or the YAML written from it).
inline constexpr std::size_t kMaxContentBytes = 1024 * 1024;

// Nothing when `file` is a relative path of plain names ending in .yaml or .yml, other than
// secrets.yaml; else the text that says why not.
std::optional<std::string> file_refusal(std::string_view file);

vexa::Result<Json> config_set_yaml(const ToolHandles& h, const params::ConfigSetYamlParams& p);

}  // namespace domobridge::tools::yaml_config
