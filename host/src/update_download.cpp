/*
 * Turns an announced address, digest and version into an installer on disk plus the marker that
 * names it. download_update checks its inputs, then lets run_exchange stream the body through
 * callbacks that share the status, the byte count, the digest and an optional refusal text.
 * Accepted pieces go into both the digest and a PartFile, which deletes itself unless keep_as has
 * renamed it. The rename waits for a matching digest, the marker for the rename, and the clean-up
 * of other installers for the marker, so a return before the marker step leaves the former marker
 * in place.
 */
#include "update_download.hpp"

#include <fcntl.h>
#include <fmt/format.h>
#include <openssl/evp.h>
#include <sys/statvfs.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cctype>
#include <cerrno>
#include <charconv>
#include <cstdint>
#include <limits>
#include <nlohmann/json.hpp>
#include <optional>
#include <utility>

#include "http_client.hpp"
#include "pending_update.hpp"
#include "posix_file.hpp"
#include "tvq/echo.hpp"
#include "tvq/handle.hpp"
#include "tvq/utf8.hpp"

namespace tvq::host {

namespace {

using gateway::ExchangeOptions;
using gateway::ExchangeOutcome;
using gateway::Url;

using DigestContext = Handle<EVP_MD_CTX, EVP_MD_CTX_free>;

std::string_view trim(std::string_view text) {
    // isspace is undefined for negative values, and a plain char may be negative, hence the cast.
    // The same holds for isxdigit and tolower below.
    const auto space = [](char c) { return std::isspace(static_cast<unsigned char>(c)) != 0; };
    while (!text.empty() && space(text.front())) text.remove_prefix(1);
    while (!text.empty() && space(text.back())) text.remove_suffix(1);
    return text;
}

bool is_sha256_hex(std::string_view text) {
    return text.size() == 64 && std::all_of(text.begin(), text.end(), [](char c) {
               return std::isxdigit(static_cast<unsigned char>(c)) != 0;
           });
}

bool iequal_ascii(std::string_view a, std::string_view b) {
    // The sizes are compared first because std::equal takes no end for b and would read past a
    // shorter one.
    return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
               return std::tolower(static_cast<unsigned char>(x)) ==
                      std::tolower(static_cast<unsigned char>(y));
           });
}

std::string to_hex(const unsigned char* bytes, unsigned int size) {
    static constexpr char digits[] = "0123456789abcdef";
    std::string out;
    out.reserve(size * 2);
    for (unsigned int i = 0; i < size; ++i) {
        // High half first: the byte 0xAF gives 10, then 15, and so "af".
        out += digits[bytes[i] >> 4];
        out += digits[bytes[i] & 0x0f];
    }
    return out;
}

// The body on its way to disk: a temporary file of our own, removed unless it is kept.
class PartFile {
  public:
    explicit PartFile(const std::filesystem::path& dir)
        : m_path((dir / "Tarvo-TVQ-Update-XXXXXX.part").string()) {
        // mkostemps overwrites the six X characters inside m_path, so from here on m_path names
        // the real file. The 5 is the length of ".part", the suffix that has to stay as it is.
        // O_CLOEXEC closes the descriptor in programs this process starts.
        m_fd = UniqueFd(::mkostemps(m_path.data(), 5, O_CLOEXEC));
        // The constructor reports a failed open only through error(), which has to be checked
        // before the file is used.
        if (!m_fd) m_error = errno;
    }
    ~PartFile() {
        if (!m_kept) ::unlink(m_path.c_str());
    }
    PartFile(const PartFile&) = delete;
    PartFile& operator=(const PartFile&) = delete;

    [[nodiscard]] int error() const { return m_error; }

    bool write(std::string_view data) {
        // write may take less than it was offered: if 4 of 10 bytes go through, the next round
        // offers the other 6. EINTR changes nothing and so retries. The first real error stays in
        // m_error, and later calls then write nothing.
        while (m_error == 0 && !data.empty()) {
            const ssize_t n = ::write(m_fd.get(), data.data(), data.size());
            if (n >= 0)
                data.remove_prefix(static_cast<std::size_t>(n));
            else if (errno != EINTR)
                m_error = errno;
        }
        return m_error == 0;
    }

    // Flushes, closes and renames the file to target.
    Result<void> keep_as(const std::filesystem::path& target) {
        // rc keeps the first failure, beginning with one left by write(). Flushing before the
        // rename means the final name is not given to data the system has yet to store.
        int rc = m_error;
        if (rc == 0 && ::fsync(m_fd.get()) != 0) rc = errno;
        // The descriptor is closed even after an earlier failure, but the result of the close
        // counts only if nothing failed before it.
        if (const int closed = m_fd.close(); rc == 0) rc = closed;
        // rename replaces an existing target in one step. Both paths have to be on one file
        // system, or it fails.
        if (rc == 0 && ::rename(m_path.c_str(), target.c_str()) != 0) rc = errno;
        if (rc != 0) return tvq::unexpected(errno_text(rc), Errc::io);
        // The temporary name is gone after the rename, so the destructor must no longer unlink it.
        m_kept = true;
        return {};
    }

  private:
    std::string m_path;
    UniqueFd m_fd;
    int m_error = 0;
    bool m_kept = false;
};

// The bytes a file in dir may still take, or none when the system cannot tell.
std::optional<std::uint64_t> free_space(const std::filesystem::path& dir) {
    struct statvfs stats {};
    if (::statvfs(dir.c_str(), &stats) != 0)
        return std::nullopt;
    // f_bavail counts the blocks open to ordinary users in units of f_frsize: 1000 blocks of 4096
    // bytes are 4096000 bytes. The cast makes the product 64 bits wide.
    return static_cast<std::uint64_t>(stats.f_bavail) * stats.f_frsize;
}

// The declared length of a body, when the head gives one; a length beyond 64 bits reads as the
// largest number.
std::optional<std::uint64_t> declared_length(const gateway::ResponseHead& head) {
    const auto text = head.headers.get("content-length");
    if (!text || text->empty())
        return std::nullopt;
    std::uint64_t length = 0;
    // from_chars takes digits only, with no sign or leading blank, and the check on end demands
    // that they fill the whole text. "120" gives 120, while "120x" and "-1" count as no declared
    // length.
    const auto [end, ec] = std::from_chars(text->data(), text->data() + text->size(), length);
    // Answering the largest number lets size_refusal turn such a body down, where "no length"
    // would let the transfer begin.
    if (ec == std::errc::result_out_of_range)
        return std::numeric_limits<std::uint64_t>::max();
    if (ec != std::errc() || end != text->data() + text->size())
        return std::nullopt;
    return length;
}

// Why a download of `size` bytes is refused, if it is.
std::optional<std::string> size_refusal(std::uint64_t size, const DownloadLimits& limits,
                                        const std::filesystem::path& dir,
                                        std::optional<std::uint64_t> free) {
    // Both bounds are inclusive: a size equal to max_bytes or to the free space passes. Unknown
    // free space leaves max_bytes as the only bound.
    if (size > limits.max_bytes)
        return fmt::format("download refused: the installer is larger than {} bytes",
                           limits.max_bytes);
    if (free && size > *free)
        return fmt::format(
            "download refused: the installer does not fit in the free space of {} ({} bytes free)",
            to_valid_utf8(dir.string()), *free);
    return std::nullopt;
}

// Why a download may not go to `address` (the one asked for, or a redirect's target), if so.
std::optional<std::string> address_refusal(const Url& address, bool redirected) {
    const std::string shown = echo_url(address.href());
    // The scheme is tested before the credentials, so an http address with a password is reported
    // as not https. Being redirected changes the wording, not the conditions.
    if (address.scheme() != "https" && redirected)
        return fmt::format("download refused: redirected to an address that is not https: {}",
                           shown);
    if (address.scheme() != "https")
        return fmt::format("download refused: not an absolute https address: {}", shown);
    if (address.has_credentials() && redirected)
        return fmt::format(
            "download refused: redirected to an address with a user name or password: {}", shown);
    if (address.has_credentials())
        return fmt::format("download refused: the address holds a user name or password: {}",
                           shown);
    return std::nullopt;
}

// Every installer in dir but `kept`; files of other names are left alone.
void remove_other_installers(const std::filesystem::path& dir, const std::filesystem::path& kept) {
    std::error_code ec;
    // With ec given, a directory that cannot be opened yields an empty range and nothing is
    // removed.
    for (const auto& entry : std::filesystem::directory_iterator(dir, ec)) {
        const std::string name = entry.path().filename().string();
        // Paths are compared by their text, not by the file they lead to, so `kept` must be
        // spelled with the same directory as dir.
        if (entry.path() == kept || !name.starts_with(installer_name_prefix) ||
            !name.ends_with(installer_name_suffix) || !entry.is_regular_file(ec))
            continue;
        std::filesystem::remove(entry.path(), ec);
    }
}

}  // namespace

std::string_view reason_phrase(long status) {
    static constexpr std::pair<long, std::string_view> phrases[] = {
        {100, "Continue"}, {101, "Switching Protocols"}, {102, "Processing"},
        {103, "Early Hints"}, {200, "OK"}, {201, "Created"}, {202, "Accepted"},
        {203, "Non Authoritative Information"}, {204, "No Content"}, {205, "Reset Content"},
        {206, "Partial Content"}, {207, "Multi-Status"}, {208, "Already Reported"},
        {226, "IM Used"}, {300, "Multiple Choices"}, {301, "Moved Permanently"}, {302, "Found"},
        {303, "See Other"}, {304, "Not Modified"}, {305, "Use Proxy"},
        {307, "Temporary Redirect"}, {308, "Permanent Redirect"}, {400, "Bad Request"},
        {401, "Unauthorized"}, {402, "Payment Required"}, {403, "Forbidden"},
        {404, "Not Found"}, {405, "Method Not Allowed"}, {406, "Not Acceptable"},
        {407, "Proxy Authentication Required"}, {408, "Request Timeout"}, {409, "Conflict"},
        {410, "Gone"}, {411, "Length Required"}, {412, "Precondition Failed"},
        {413, "Payload Too Large"}, {414, "URI Too Long"}, {415, "Unsupported Media Type"},
        {416, "Range Not Satisfiable"}, {417, "Expectation Failed"}, {418, "I'm a teapot"},
        {421, "Misdirected Request"}, {422, "Unprocessable Entity"}, {423, "Locked"},
        {424, "Failed Dependency"}, {426, "Upgrade Required"}, {428, "Precondition Required"},
        {429, "Too Many Requests"}, {431, "Request Header Fields Too Large"},
        {451, "Unavailable For Legal Reasons"}, {500, "Internal Server Error"},
        {501, "Not Implemented"}, {502, "Bad Gateway"}, {503, "Service Unavailable"},
        {504, "Gateway Timeout"}, {505, "HTTP Version Not Supported"},
        {506, "Variant Also Negotiates"}, {507, "Insufficient Storage"}, {508, "Loop Detected"},
        {510, "Not Extended"}, {511, "Network Authentication Required"},
    };
    // A code without an entry, such as 306 or 425, falls through to the text for unknown ones.
    for (const auto& [code, phrase] : phrases) {
        if (code == status) return phrase;
    }
    return "<unknown status code>";
}

Result<void> download_update(const std::filesystem::path& temp_dir, const std::string& url,
                             const std::string& expected_sha256, const std::string& version,
                             const DownloadLimits& limits) {
    auto address = Url::parse(url);
    if (!address)
        return tvq::unexpected(
            fmt::format("download refused: not an absolute https address: {}", echo_url(url)));
    if (auto refused = address_refusal(*address, false))
        return tvq::unexpected(*refused);
    // A view into the caller's string, which outlives this call. It keeps the announced letter
    // case for the mismatch text.
    const std::string_view expected = trim(expected_sha256);
    if (!is_sha256_hex(expected))
        return tvq::unexpected(
            "download refused: the announced SHA-256 digest is not 64 hexadecimal digits");
    // The version names the file: one that cannot is refused before anything is fetched.
    if (version.empty())
        return tvq::unexpected("download refused: the version text is empty");
    if (!is_single_file_name_component(version))
        return tvq::unexpected(
            fmt::format("invalid version for the installer's file name: {}", echo_input(version)));
    // Measured once, before the first byte is written, because `received` counts from zero.
    // Measuring again for each piece would count the bytes already on disk twice.
    const std::optional<std::uint64_t> free = free_space(temp_dir);

    PartFile part(temp_dir);
    if (part.error() != 0)
        return tvq::unexpected("write installer failed: " + errno_text(part.error()), Errc::io);
    DigestContext digest(EVP_MD_CTX_new());
    if (!digest || EVP_DigestInit_ex(digest.get(), EVP_sha256(), nullptr) != 1)
        return tvq::unexpected("download failed: SHA-256 is not available");

    // Stays 0 until a head arrives, which on_body treats like any status outside 200 to 299.
    long status = 0;
    std::uint64_t received = 0;
    std::optional<std::string> refusal;  // the transfer stops once this is set
    ExchangeOptions options;
    // Runs for a redirect's target. The refusal text is stored before false is returned, so that
    // the reason outlasts the transfer.
    options.follow_guard = [&refusal](const Url& target) {
        refusal = address_refusal(target, true);
        return !refusal;
    };
    options.on_head = [&](const gateway::ResponseHead& head) {
        status = head.status;
        if (status < 200 || status > 299)
            return;
        // Only a 2xx head is measured: the length of an error page must not hide the HTTP status
        // behind a size refusal.
        if (const auto length = declared_length(head))
            refusal = size_refusal(*length, limits, temp_dir, free);
    };
    options.on_body = [&](std::string_view piece) {
        if (refusal || status < 200 || status > 299) return false;  // nothing to keep
        // The piece is counted before it is written, so the one that crosses a bound never reaches
        // the disk. With a limit of 100, 90 bytes received and a piece of 20, the sum of 110 is
        // refused and 90 bytes are in the file.
        received += piece.size();
        refusal = size_refusal(received, limits, temp_dir, free);
        if (refusal) return false;
        // Digest and file take the same bytes in the same order. A failure of either ends the
        // transfer.
        return EVP_DigestUpdate(digest.get(), piece.data(), piece.size()) == 1 && part.write(piece);
    };
    // on_head returns nothing, so a refusal based on the declared length stops the transfer
    // through this check.
    options.should_stop = [&refusal] { return refusal.has_value(); };
    const ExchangeOutcome outcome =
        gateway::run_exchange({std::move(*address), "GET", {}, std::nullopt}, options);
    // The order of these checks picks the message. A refusal, a status outside 2xx and a write
    // error each make on_body return false, which cuts the transfer short, so they are looked at
    // before the general "download read failed".
    if (refusal)
        return tvq::unexpected(*refusal);
    if (outcome.kind == ExchangeOutcome::Kind::send_failed)
        return tvq::unexpected("download failed: " + outcome.error);
    if (status < 200 || status > 299)
        return tvq::unexpected(fmt::format("download failed: HTTP {} {}", status, reason_phrase(status)));
    if (part.error() != 0)
        return tvq::unexpected("write installer failed: " + errno_text(part.error()), Errc::io);
    if (outcome.kind != ExchangeOutcome::Kind::completed)
        return tvq::unexpected("download read failed: " + outcome.error);

    std::array<unsigned char, EVP_MAX_MD_SIZE> bytes{};
    unsigned int size = 0;
    if (EVP_DigestFinal_ex(digest.get(), bytes.data(), &size) != 1)
        return tvq::unexpected("download failed: SHA-256 is not available");
    const std::string got = to_hex(bytes.data(), size);
    // `got` is always lower case while the announced digest may be upper case, hence the
    // comparison without regard to case.
    if (!iequal_ascii(expected, got))
        return tvq::unexpected(fmt::format(
            "SHA-256 mismatch \u2014 refusing update (expected {}, got {})", expected, got));

    const std::filesystem::path installer = installer_path(temp_dir, version);
    if (auto kept = part.keep_as(installer); !kept)
        return tvq::unexpected("write installer failed: " + kept.error().message, Errc::io);
    // Written only after the rename, so that the marker does not name an installer that is not
    // there yet. Bytes that are not UTF-8 are replaced, because dump would otherwise throw on
    // them.
    const nlohmann::json marker = {{"installer", to_valid_utf8(installer.string())},
                                   {"version", version}};
    if (auto written = replace_file(marker_path(temp_dir), marker.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace), 0600); !written)
        return tvq::unexpected("write marker failed: " + written.error().message, Errc::io);
    remove_other_installers(temp_dir, installer);
    return {};
}

}  // namespace tvq::host
