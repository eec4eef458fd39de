/*
 * Finds a deep link among start arguments and keeps one in a process-wide slot, where a new store
 * replaces an untaken link.
 */
#include "deep_link.hpp"

#include <mutex>
#include <utility>

namespace tvq::host {

namespace {

struct DeepLinkSlot {
    std::mutex mutex;
    std::optional<std::string> link;
};

DeepLinkSlot& launch_deep_link() {
    static DeepLinkSlot slot;
    return slot;
}

}  // namespace

std::optional<std::string> find_deep_link(std::span<const std::string_view> args) {
    for (const std::string_view arg : args) {
        if (arg.starts_with(deep_link_prefix)) {
            return std::string(arg);
        }
    }
    return std::nullopt;
}

void set_launch_deep_link(std::string link) {
    DeepLinkSlot& slot = launch_deep_link();
    const std::lock_guard lock(slot.mutex);
    slot.link = std::move(link);
}

std::optional<std::string> take_launch_deeplink() {
    DeepLinkSlot& slot = launch_deep_link();
    const std::lock_guard lock(slot.mutex);
    // Moving out of the optional alone would leave it engaged with a moved-from string; the
    // exchange also empties it.
    return std::exchange(slot.link, std::nullopt);
}

}  // namespace tvq::host
