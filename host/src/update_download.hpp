// Downloading an announced installer: streamed to a temporary file in the private directory while
// its SHA-256 digest is computed, renamed into place only once the digest matched, then the
// pending-update marker that names it.
#pragma once

#include <filesystem>
#include <string>
#include <string_view>

#include "tvq/result.hpp"

namespace tvq::host {

// The standard reason phrase of an HTTP status, "<unknown status code>" for any other.
std::string_view reason_phrase(long status);

// Downloads url into temp_dir as the installer of version and writes the marker. Nothing is
// downloaded unless url is an absolute https address and expected_sha256 (trimmed) is 64
// hexadecimal digits; redirects stay https. On any failure nothing new is left behind and an
// earlier pending update is untouched, except that a marker that cannot be written leaves the
// installer in place. Thread-safe.
Result<void> download_update(const std::filesystem::path& temp_dir, const std::string& url,
                             const std::string& expected_sha256, const std::string& version);

}  // namespace tvq::host
