#include "event_queue.hpp"

namespace tvq::shell {

namespace {

std::string as_json(const nlohmann::json& value) {
    return value.dump(-1, ' ', true, nlohmann::json::error_handler_t::replace);
}

}  // namespace

bool EventQueue::push(std::optional<std::string> target, std::string_view event,
                      const nlohmann::json& payload) {
    // The JSON text is made here, on the emitting thread, so the main loop only joins it.
    QueuedEvent queued{std::move(target), as_json(std::string(event)), as_json(payload)};
    std::lock_guard lock(m_mutex);
    m_events.push_back(std::move(queued));
    return m_events.size() == 1;
}

std::vector<QueuedEvent> EventQueue::take() {
    std::vector<QueuedEvent> taken;
    std::lock_guard lock(m_mutex);
    taken.swap(m_events);
    return taken;
}

std::string batch_script(std::string_view channel, std::string_view label,
                         const std::vector<QueuedEvent>& events) {
    // Names and payloads enter the script only as JSON, never spliced in as text. The listener
    // table is looked up for every event, and an event it throws on leaves the next to it, as a
    // script of its own per event would.
    std::string list;
    for (const QueuedEvent& event : events) {
        if (event.target && *event.target != label)
            continue;
        list += list.empty() ? "[[" : ",[";
        list += event.name;
        list += ',';
        list += event.payload;
        list += ']';
    }
    if (list.empty())
        return {};
    list += ']';
    const std::string global = as_json(std::string(channel));
    std::string script =
        "void ((events) => { for (const [name, payload] of events) { const c = window[";
    script += global;
    script += "]; if (c) try { c.event(name, payload); } catch {} } })(";
    script += list;
    script += ')';
    return script;
}

}  // namespace tvq::shell
