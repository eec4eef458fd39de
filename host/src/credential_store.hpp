// The credential store commands: one secret per key in the desktop's Secret Service (through
// libsecret), never anywhere else. The commands neither interpret the key nor the value.
//
// An entry is an item of the schema credential_schema_name() with the attributes
// service = "tarvoline-app" and account = the key, labelled key + ".tarvoline-app". New entries
// go to the default collection; reads and deletes find the key in every collection. The secret is
// the value's UTF-8 bytes, content type "text/plain" (embedded NULs included).
//
// Limits, checked before the store is touched:
//   - the key: at most 513 bytes of UTF-8, without NUL characters;
//   - the value: at most 2560 bytes as UTF-16, that is 1280 UTF-16 code units (a character
//     outside the Basic Multilingual Plane counts two).
//
// Failure texts: a lead naming the step, then the store's own text.
//   - "Failed to open keyring entry: " when the key breaks its limits (all three commands);
//   - "Failed to store credential: ", "Failed to read credential: ",
//     "Failed to delete credential: " for everything else,
// followed by one of
//   - "Attribute 'user' is longer than platform limit of 513 chars",
//     "Attribute 'password encoded as UTF-16' is longer than platform limit of 2560 chars",
//     "Attribute user is invalid: " + reason;
//   - "Couldn't access platform secure storage: " + reason, when there is no session bus, no
//     Secret Service on it, no default collection to write to, or the entry's collection is
//     locked and was not unlocked;
//   - "Platform secure storage failure: " + the service's error text, for any other failure;
//   - "Data is not UTF-8 encoded", for a stored secret (or a value to store) that is not UTF-8.
//
// The calls are synchronous D-Bus round trips: the commands run them on the main thread, one at
// a time. A locked collection makes the Secret Service ask the user to unlock it; the call
// returns when that prompt is answered. Nothing here logs a key or a value.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <tvq/result.hpp>

namespace tvq::host {

// The service attribute of every entry.
inline constexpr std::string_view credential_service = "tarvoline-app";

// The name of the entries' Secret Service schema: the application identifier + ".Credential".
std::string credential_schema_name();

// Writes the entry for key, creating it or replacing its secret.
Result<void> store_credential(std::string_view key, std::string_view value);

// The stored text, or no value when there is no entry for key.
Result<std::optional<std::string>> get_credential(std::string_view key);

// Removes the entry for key (from every collection). A missing entry is a success.
Result<void> delete_credential(std::string_view key);

}  // namespace tvq::host
