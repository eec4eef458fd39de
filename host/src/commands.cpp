#include "commands.hpp"

#include "credential_store.hpp"

namespace tvq::host {

namespace {

BodyResult null_or_error(Result<void> result) {
    if (!result) return tvq::unexpected(std::move(result).error());
    return nlohmann::ordered_json(nullptr);
}

}  // namespace

void install_command_bodies(CommandDispatcher& dispatcher) {
    CommandBodies& bodies = dispatcher.bodies();
    bodies.store_credential = [](const std::string& key, const std::string& value) {
        return null_or_error(store_credential(key, value));
    };
    bodies.get_credential = [](const std::string& key) -> BodyResult {
        auto value = get_credential(key);
        if (!value) return tvq::unexpected(std::move(value).error());
        return *value ? nlohmann::ordered_json(**value) : nlohmann::ordered_json(nullptr);
    };
    bodies.delete_credential = [](const std::string& key) {
        return null_or_error(delete_credential(key));
    };
}

}  // namespace tvq::host
