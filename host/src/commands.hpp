// The bodies of the program's commands, plugged into the dispatcher's slots.
#pragma once

#include "command_table.hpp"
#include "desktop.hpp"
#include "event_sink.hpp"

namespace tvq::host {

// Fills every slot whose body exists; the others keep rejecting with their fixed text. The chat
// stream's events go to `events`, and the desktop commands act on the shell of `shell`; both
// must outlive the dispatcher, and the host connects them to the shell once the shell exists.
void install_command_bodies(CommandDispatcher& dispatcher, const gateway::EventSink& events,
                            const ShellLink& shell);

// As above, with no shell ever linked: the tray tooltip has no icon to change.
void install_command_bodies(CommandDispatcher& dispatcher, const gateway::EventSink& events);

}  // namespace tvq::host
