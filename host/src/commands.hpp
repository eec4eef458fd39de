// The bodies of the program's commands, plugged into the dispatcher's slots.
#pragma once

#include "command_table.hpp"

namespace tvq::host {

// Fills every slot whose body exists; the others keep rejecting with their fixed text.
void install_command_bodies(CommandDispatcher& dispatcher);

}  // namespace tvq::host
