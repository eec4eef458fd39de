// The bodies of the program's commands, plugged into the dispatcher's slots.
#pragma once

#include "command_table.hpp"
#include "event_sink.hpp"

namespace tvq::host {

// Fills every slot whose body exists; the others keep rejecting with their fixed text. The chat
// stream's events go to `events`, which must outlive the dispatcher; the host connects it to
// the shell once the shell exists.
void install_command_bodies(CommandDispatcher& dispatcher, const gateway::EventSink& events);

}  // namespace tvq::host
