#include "credential_store.hpp"

#include <fmt/format.h>
#include <libsecret/secret.h>

#include <cstddef>
#include <memory>
#include <tvq/build_values.hpp>
#include <utility>

#include "tvq/gobject.hpp"
#include "tvq/utf8.hpp"

namespace tvq::host {

namespace {

constexpr std::size_t max_user_bytes = 513;
constexpr std::size_t max_secret_bytes = 2560;  // as UTF-16

constexpr std::string_view open_lead = "Failed to open keyring entry: ";
constexpr std::string_view store_lead = "Failed to store credential: ";
constexpr std::string_view read_lead = "Failed to read credential: ";
constexpr std::string_view delete_lead = "Failed to delete credential: ";

constexpr std::string_view no_access_lead = "Couldn't access platform secure storage: ";
constexpr std::string_view failure_lead = "Platform secure storage failure: ";
constexpr std::string_view not_utf8_text = "Data is not UTF-8 encoded";

// --- Owning handles ---------------------------------------------------------------------------

void free_items(GList* items) {
    g_list_free_full(items, g_object_unref);
}

using ErrorPtr = GErrorPtr;
using TablePtr = Handle<GHashTable, g_hash_table_unref>;
using ValuePtr = Handle<SecretValue, secret_value_unref>;
using ServicePtr = GObjectPtr<SecretService>;
using ItemList = Handle<GList, free_items>;  // a list of SecretItem references

// --- The entry --------------------------------------------------------------------------------

const SecretSchema& schema() {
    static const std::string name = credential_schema_name();
    static const SecretSchema value = [] {
        SecretSchema s{};
        s.name = name.c_str();
        s.flags = SECRET_SCHEMA_NONE;  // lookups match our schema name too
        s.attributes[0] = {"service", SECRET_SCHEMA_ATTRIBUTE_STRING};
        s.attributes[1] = {"account", SECRET_SCHEMA_ATTRIBUTE_STRING};
        return s;
    }();
    return value;
}

TablePtr attributes_for(std::string_view key) {
    TablePtr table(g_hash_table_new_full(g_str_hash, g_str_equal, g_free, g_free));
    g_hash_table_insert(table.get(), g_strdup("service"),
                        g_strndup(credential_service.data(), credential_service.size()));
    g_hash_table_insert(table.get(), g_strdup("account"), g_strndup(key.data(), key.size()));
    return table;
}

// The reason the key cannot name an entry, if it cannot. D-Bus strings are UTF-8 without NULs: a
// key with a NUL would silently name the entry of its prefix.
std::optional<std::string> key_problem(std::string_view key) {
    if (key.size() > max_user_bytes) {
        return fmt::format("Attribute 'user' is longer than platform limit of {} chars",
                           max_user_bytes);
    }
    if (key.find('\0') != std::string_view::npos) {
        return std::string("Attribute user is invalid: cannot contain a NUL character");
    }
    if (!is_valid_utf8(key)) {
        return std::string("Attribute user is invalid: not UTF-8 encoded");
    }
    return std::nullopt;
}

// UTF-16 code units of valid UTF-8 text: one per character, two for one outside the BMP.
std::size_t utf16_units(std::string_view utf8) {
    std::size_t units = 0;
    for (const char c : utf8) {
        const auto byte = static_cast<unsigned char>(c);
        if ((byte & 0xC0) != 0x80) {
            units += byte >= 0xF0 ? 2 : 1;
        }
    }
    return units;
}

// --- Errors of the Secret Service -------------------------------------------------------------

std::string error_text(const GError* error) {
    if (error == nullptr) {
        return "unknown error";
    }
    ErrorPtr copy(g_error_copy(error));
    g_dbus_error_strip_remote_error(copy.get());
    return copy->message;
}

// Whether an error means the storage cannot be reached or opened at all, rather than a failure
// of an operation on a store that is there.
bool is_access_error(const GError* error) {
    if (error->domain == SECRET_ERROR) {
        return error->code == SECRET_ERROR_IS_LOCKED;
    }
    if (error->domain == G_DBUS_ERROR) {
        switch (error->code) {
            case G_DBUS_ERROR_SERVICE_UNKNOWN:
            case G_DBUS_ERROR_NAME_HAS_NO_OWNER:
            case G_DBUS_ERROR_NO_SERVER:
            case G_DBUS_ERROR_NO_NETWORK:
            case G_DBUS_ERROR_DISCONNECTED:
            case G_DBUS_ERROR_NO_REPLY:
            case G_DBUS_ERROR_TIMEOUT:
            case G_DBUS_ERROR_TIMED_OUT:
            case G_DBUS_ERROR_ACCESS_DENIED:
            case G_DBUS_ERROR_AUTH_FAILED:
            case G_DBUS_ERROR_SPAWN_EXEC_FAILED:
            case G_DBUS_ERROR_SPAWN_FORK_FAILED:
            case G_DBUS_ERROR_SPAWN_CHILD_EXITED:
            case G_DBUS_ERROR_SPAWN_CHILD_SIGNALED:
            case G_DBUS_ERROR_SPAWN_FAILED:
            case G_DBUS_ERROR_SPAWN_SERVICE_INVALID:
            case G_DBUS_ERROR_SPAWN_SERVICE_NOT_FOUND:
            case G_DBUS_ERROR_SPAWN_PERMISSIONS_INVALID:
            case G_DBUS_ERROR_SPAWN_FILE_INVALID:
            case G_DBUS_ERROR_SPAWN_NO_MEMORY:
                return true;
            default:
                return false;
        }
    }
    if (error->domain == G_IO_ERROR) {
        return error->code == G_IO_ERROR_CLOSED || error->code == G_IO_ERROR_TIMED_OUT ||
               error->code == G_IO_ERROR_CONNECTION_CLOSED;
    }
    return false;
}

Unexpected no_access(std::string_view lead, std::string_view reason) {
    return tvq::unexpected(fmt::format("{}{}{}", lead, no_access_lead, reason), Errc::io);
}

Unexpected failed(std::string_view lead, const GError* error) {
    if (error != nullptr && is_access_error(error)) {
        return no_access(lead, error_text(error));
    }
    return tvq::unexpected(fmt::format("{}{}{}", lead, failure_lead, error_text(error)), Errc::io);
}

// The Secret Service with an open session (secrets travel in it). Reaching the bus and the
// service is the "access" step: whatever fails here means the storage is not there.
Result<ServicePtr> open_service(std::string_view lead) {
    GError* raw = nullptr;
    auto service = ServicePtr::adopt(secret_service_get_sync(SECRET_SERVICE_OPEN_SESSION, nullptr, &raw));
    const ErrorPtr error(raw);
    if (!service) {
        return no_access(lead, error ? error_text(error.get()) : "no Secret Service");
    }
    return service;
}

// Every item of ours for key, across all collections. Locked ones are unlocked first, which may
// ask the user; an item that stays locked is reported as an access failure, never as missing.
Result<ItemList> find_items(SecretService* service, std::string_view key, bool load_secrets,
                            std::string_view lead, std::string_view locked_text) {
    const TablePtr attributes = attributes_for(key);
    int flags = SECRET_SEARCH_ALL | SECRET_SEARCH_UNLOCK;
    if (load_secrets) {
        flags |= SECRET_SEARCH_LOAD_SECRETS;
    }
    GError* raw = nullptr;
    ItemList items(secret_service_search_sync(service, &schema(), attributes.get(),
                                              static_cast<SecretSearchFlags>(flags), nullptr,
                                              &raw));
    const ErrorPtr error(raw);
    if (error) {
        return failed(lead, error.get());
    }
    for (GList* it = items.get(); it != nullptr; it = it->next) {
        if (secret_item_get_locked(SECRET_ITEM(it->data)) != FALSE) {
            return no_access(lead, locked_text);
        }
    }
    return items;
}

}  // namespace

std::string credential_schema_name() {
    return fmt::format("{}.Credential", build::identifier);
}

Result<void> store_credential(std::string_view key, std::string_view value) {
    if (const auto problem = key_problem(key)) {
        return tvq::unexpected(fmt::format("{}{}", open_lead, *problem), Errc::invalid_argument);
    }
    if (!is_valid_utf8(value)) {
        return tvq::unexpected(fmt::format("{}{}", store_lead, not_utf8_text),
                               Errc::invalid_argument);
    }
    if (utf16_units(value) * 2 > max_secret_bytes) {
        return tvq::unexpected(
            fmt::format("{}Attribute 'password encoded as UTF-16' is longer than platform limit "
                        "of {} chars",
                        store_lead, max_secret_bytes),
            Errc::invalid_argument);
    }

    auto service = open_service(store_lead);
    if (!service) {
        return tvq::unexpected(std::move(service).error());
    }
    const TablePtr attributes = attributes_for(key);
    const std::string label = fmt::format("{}.{}", key, credential_service);
    const ValuePtr secret(
        secret_value_new(value.data(), static_cast<gssize>(value.size()), "text/plain"));
    GError* raw = nullptr;
    const gboolean stored = secret_service_store_sync(service->get(), &schema(), attributes.get(),
                                                      SECRET_COLLECTION_DEFAULT, label.c_str(),
                                                      secret.get(), nullptr, &raw);
    const ErrorPtr error(raw);
    if (stored == FALSE) {
        // Writing to the default collection when there is none (or it vanished) fails with an
        // unknown object: the store has nowhere to put the entry.
        if (error && error->domain == G_DBUS_ERROR && error->code == G_DBUS_ERROR_UNKNOWN_OBJECT) {
            return no_access(store_lead, error_text(error.get()));
        }
        return failed(store_lead, error.get());
    }
    return {};
}

Result<std::optional<std::string>> get_credential(std::string_view key) {
    if (const auto problem = key_problem(key)) {
        return tvq::unexpected(fmt::format("{}{}", open_lead, *problem), Errc::invalid_argument);
    }
    auto service = open_service(read_lead);
    if (!service) {
        return tvq::unexpected(std::move(service).error());
    }
    auto items = find_items(service->get(), key, true, read_lead,
                            "Cannot read an item in a locked collection");
    if (!items) {
        return tvq::unexpected(std::move(items).error());
    }
    // One entry per key is what we write; should several collections hold one, the newest wins.
    SecretItem* newest = nullptr;
    for (GList* it = items->get(); it != nullptr; it = it->next) {
        auto* item = SECRET_ITEM(it->data);
        if (newest == nullptr ||
            secret_item_get_modified(item) > secret_item_get_modified(newest)) {
            newest = item;
        }
    }
    if (newest == nullptr) {
        return std::optional<std::string>();
    }
    const ValuePtr secret(secret_item_get_secret(newest));
    if (!secret) {
        return tvq::unexpected(
            fmt::format("{}{}the secret of the entry was not loaded", read_lead, failure_lead),
            Errc::io);
    }
    gsize length = 0;
    const gchar* data = secret_value_get(secret.get(), &length);
    std::string text(data, length);
    if (!is_valid_utf8(text)) {
        return tvq::unexpected(fmt::format("{}{}", read_lead, not_utf8_text), Errc::failed);
    }
    return std::optional<std::string>(std::move(text));
}

Result<void> delete_credential(std::string_view key) {
    if (const auto problem = key_problem(key)) {
        return tvq::unexpected(fmt::format("{}{}", open_lead, *problem), Errc::invalid_argument);
    }
    auto service = open_service(delete_lead);
    if (!service) {
        return tvq::unexpected(std::move(service).error());
    }
    auto items = find_items(service->get(), key, false, delete_lead,
                            "Cannot delete an item in a locked collection");
    if (!items) {
        return tvq::unexpected(std::move(items).error());
    }
    for (GList* it = items->get(); it != nullptr; it = it->next) {
        GError* raw = nullptr;
        const gboolean deleted = secret_item_delete_sync(SECRET_ITEM(it->data), nullptr, &raw);
        const ErrorPtr error(raw);
        // An item that another caller removed in the meantime is gone, as asked.
        if (deleted == FALSE && !(error && error->domain == G_DBUS_ERROR &&
                                  error->code == G_DBUS_ERROR_UNKNOWN_OBJECT)) {
            return failed(delete_lead, error.get());
        }
    }
    return {};
}

}  // namespace tvq::host
