// Events on their way to the pages. An event is queued where it is emitted, on any thread, and the
// main loop hands every event queued by then to each window as one script: a stream that emits
// thousands of events a second costs a page one script per turn of the loop, not one per event.
#pragma once

#include <mutex>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace tvq::shell {

struct QueuedEvent {
    // The window the event is for; none: every window.
    std::optional<std::string> target;
    // The event's name and payload, already as JSON text.
    std::string name;
    std::string payload;
};

// Thread-safe.
class EventQueue {
  public:
    // Adds the event after those already queued. True when the queue was empty: the caller then
    // arranges for one `take` on the main loop (a later push finds it pending and joins it).
    [[nodiscard]] bool push(std::optional<std::string> target, std::string_view event,
                            const nlohmann::json& payload);

    // Everything queued so far, in the order pushed; the queue is empty after it.
    std::vector<QueuedEvent> take();

  private:
    std::mutex m_mutex;
    std::vector<QueuedEvent> m_events;
};

// The script that hands the events meant for window `label` to the listener table under the page
// global `channel`, one call per event in order, or empty when none is meant for it. A listener
// table that throws on one event still gets the next.
std::string batch_script(std::string_view channel, std::string_view label,
                         const std::vector<QueuedEvent>& events);

}  // namespace tvq::shell
