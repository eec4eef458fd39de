// The application context: identity, the main window, the content-security policy, the plug-in
// settings and the embedded interface, built once at start-up and handed to the shell.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "tvq/result.hpp"
#include "tvq/shell/shell.hpp"

namespace tvq::context {

struct SemanticVersion {
    std::uint64_t major = 0;
    std::uint64_t minor = 0;
    std::uint64_t patch = 0;
    std::string pre_release;
    std::string build;
};

// Strict MAJOR.MINOR.PATCH[-pre][+build] as semantic versioning defines it.
Result<SemanticVersion> parse_semantic_version(std::string_view text);

// The policy text before the shell adds script hashes, directives in their fixed order.
std::string content_security_policy();

// The configured main window.
shell::WindowConfig main_window();

// Builds the whole record around the asset table handed in.
Result<shell::Context> generate_context(const shell::AssetTable& assets);

}  // namespace tvq::context
