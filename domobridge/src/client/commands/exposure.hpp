#pragma once
// Commands about which entities the voice assistants are exposed to.
#include "client/command.hpp"

namespace domobridge::ha::commands {

// {"exposed_entities": {entity id: {assistant: setting}}}.
inline Command expose_entity_list() { return bare("homeassistant/expose_entity/list"); }

}  // namespace domobridge::ha::commands
