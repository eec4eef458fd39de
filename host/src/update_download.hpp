// Downloading an announced installer: streamed to a temporary file in the private directory while
// its SHA-256 digest is computed, renamed into place only once the digest matched, then the
// pending-update marker that names it.
#pragma once

#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>

#include "tvq/result.hpp"

namespace tvq::host {

// The standard reason phrase of an HTTP status, "<unknown status code>" for any other.
std::string_view reason_phrase(long status);

struct DownloadLimits {
    // The largest installer taken, far above any real package. The free space of the target
    // directory bounds the download as well.
    std::uint64_t max_bytes = std::uint64_t{1} << 30;
};

// Downloads url into temp_dir as the installer of version and writes the marker. Nothing is
// requested unless url is an absolute https address without a user name or password,
// expected_sha256 (trimmed) is 64 hexadecimal digits and version is a non-empty single file-name
// component; a redirect is followed only to such an address and is refused with a text that says
// where it pointed. A body larger than the limits is refused as soon as it is known to be: from
// its declared length, else once that many bytes have arrived. On any failure nothing new is left
// behind and an earlier pending update is untouched, except that a marker that cannot be written
// leaves the installer in place. Once the marker names the new installer, every other installer
// in temp_dir is removed: no marker can name it any more. Thread-safe.
Result<void> download_update(const std::filesystem::path& temp_dir, const std::string& url,
                             const std::string& expected_sha256, const std::string& version,
                             const DownloadLimits& limits = {});

}  // namespace tvq::host
