// The embedded asset table and what it takes to answer a request from it: finding the entry for a
// request path, its content type, the content-security policy of an HTML page and the decompressed
// bytes. Pure logic, no display needed; every function here is thread-safe.
//
// The table itself is generated at build time (the asset packer writes it as constant data); the
// second half of this header is the build support that the packer and the tests share.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "tvq/result.hpp"
#include "tvq/shell/phf.hpp"

namespace tvq::shell {

// One file: its path ("/index.html", "/assets/index-3f2a.js") and its Brotli-compressed bytes.
struct AssetEntry {
    std::string_view path;
    const unsigned char* data = nullptr;  // compressed_size bytes of a Brotli stream
    std::size_t compressed_size = 0;
    std::size_t size = 0;  // uncompressed
};

// The inline-script hashes of one HTML page.
struct PageScriptHashes {
    std::string_view path;
    std::span<const std::string_view> hashes;  // each "'sha256-<base64>'"
};

// Longest path any table may hold; the packer refuses longer ones. Request lookups build their
// candidate keys in a stack buffer of this size.
inline constexpr std::size_t max_asset_path_length = 1024;

struct AssetTable {
    std::span<const AssetEntry> entries;  // in slot order of the perfect hash
    std::uint64_t phf_key = 0;
    std::span<const phf::Displacement> displacements;
    // "'sha256-<base64>'" of the uncompressed bytes of every .js and .mjs entry, ordered by path.
    std::span<const std::string_view> global_script_hashes;
    // One element per HTML entry, ordered by path; a page without inline scripts has no hashes.
    std::span<const PageScriptHashes> page_script_hashes;
    std::size_t max_path_length = 0;  // longest entry path, at most max_asset_path_length

    // The entry whose path is exactly `key`, or nullptr. Constant time, no allocation.
    [[nodiscard]] const AssetEntry* find(std::string_view key) const noexcept;
    // The inline-script hashes of the page `path` (empty when it has none or is no page).
    [[nodiscard]] std::span<const std::string_view> page_hashes(
        std::string_view path) const noexcept;
};

struct ResolvedAsset {
    const AssetEntry* entry = nullptr;
    std::string_view served_path;  // the entry's path: the candidate that matched
};

// Finds the entry for a window's request path (no query, no fragment): one trailing "/" dropped,
// the empty path read as "index.html", then with exactly one leading "/" the key itself, the key
// with ".html", the key with "/index.html" and finally "/index.html" are tried in that order.
// Allocates nothing unless it fails with "asset not found: <path>".
[[nodiscard]] Result<ResolvedAsset> resolve_asset(const AssetTable& table,
                                                  std::string_view request_path);

// Content type of an asset: a font signature in the bytes decides first, then the extension.
[[nodiscard]] std::string_view content_type(std::string_view path,
                                            std::span<const unsigned char> bytes) noexcept;

// True when the path names an HTML page, which is served with a content-security policy.
[[nodiscard]] bool is_html_path(std::string_view path) noexcept;
// True for script and worker modules (.js, .mjs), whose hashes join script-src.
[[nodiscard]] bool is_script_path(std::string_view path) noexcept;

// Placeholders a page may carry where a per-response nonce belongs (for example in
// `<script nonce="__TVQ_SCRIPT_NONCE__">`). Each occurrence is replaced with a fresh nonce.
inline constexpr std::string_view script_nonce_placeholder = "__TVQ_SCRIPT_NONCE__";
inline constexpr std::string_view style_nonce_placeholder = "__TVQ_STYLE_NONCE__";

// Produces one nonce value per call. The value goes into a header and into HTML, so it may only
// hold the characters of a CSP base64 value (letters, digits, "+", "/", "-", "_", trailing "=").
using NonceSource = std::function<Result<std::string>()>;

// 128 bits from the operating system's CSPRNG (OpenSSL RAND_bytes), as 32 hex digits.
[[nodiscard]] Result<std::string> random_nonce();

struct PageResponse {
    std::string policy;               // the Content-Security-Policy header value
    std::vector<unsigned char> body;  // the page, with every nonce placeholder replaced
};

// The policy of an HTML page served as `served_path`: `policy` with script-src extended by the
// table's global script hashes, then the page's inline-script hashes, then one "'nonce-…'" per
// script-nonce placeholder in `body`; style-src extended by one "'nonce-…'" per style-nonce
// placeholder. Sources are appended after the directive's own, separated by a blank; every other
// directive and the directive order stay as written (directives joined by "; "). The body comes
// back unchanged (moved) when it carries no placeholder.
[[nodiscard]] Result<PageResponse> page_policy(std::string_view policy, const AssetTable& table,
                                               std::string_view served_path,
                                               std::vector<unsigned char> body,
                                               const NonceSource& nonce = random_nonce);

// The entry's uncompressed bytes; fails when the stream is corrupt or its length is not the size
// the table records.
[[nodiscard]] Result<std::vector<unsigned char>> decompress(const AssetEntry& entry);

// ---- Build support: the asset packer and tests -------------------------------------------------

// "'sha256-" + Base64(SHA-256(bytes)) + "'".
[[nodiscard]] std::string sha256_source(std::span<const unsigned char> bytes);

// The hash sources of every inline script (a <script> element without a src attribute) of an
// HTML page, in document order. Scripts inside comments are not scripts and are skipped.
[[nodiscard]] std::vector<std::string> inline_script_hashes(std::string_view html);

// A perfect hash over `keys`: slots[i] is the slot of keys[i]; every slot holds one key.
struct PhfLayout {
    std::uint64_t key = 0;
    std::vector<phf::Displacement> displacements;
    std::vector<std::size_t> slots;
};

// Searches seeds from a fixed sequence, so the same keys always give the same layout. Fails on
// duplicate keys.
[[nodiscard]] Result<PhfLayout> build_phf(std::span<const std::string_view> keys);

enum class CompressMode { generic, text, font };

[[nodiscard]] Result<std::vector<unsigned char>> brotli_compress(
    std::span<const unsigned char> bytes, int quality, CompressMode mode);

struct AssetSource {
    std::string path;  // "/" + the path relative to the interface folder, "/" as separator
    std::vector<unsigned char> bytes;
};

struct PackOptions {
    int quality = 11;                               // Brotli quality of ordinary files
    int large_file_quality = 10;                    // ... and of files above the threshold
    std::size_t large_file_threshold = 512 * 1024;  // bytes
    unsigned threads = 0;                           // compression threads; 0: one per core
};

// A table assembled at run time, owning everything it points to. The packer builds one and
// writes it out as constant data; tests use it directly.
class OwnedAssetTable {
  public:
    // Compresses and hashes every file and lays out the perfect hash. Fails on a path without a
    // leading "/", a path longer than max_asset_path_length, or a duplicate path.
    [[nodiscard]] static Result<OwnedAssetTable> create(std::vector<AssetSource> files,
                                                        const PackOptions& options = {});

    [[nodiscard]] const AssetTable& table() const noexcept;

    OwnedAssetTable(OwnedAssetTable&&) noexcept;
    OwnedAssetTable& operator=(OwnedAssetTable&&) noexcept;
    ~OwnedAssetTable();

  private:
    struct Storage;
    explicit OwnedAssetTable(std::unique_ptr<Storage> storage) noexcept;
    std::unique_ptr<Storage> m_storage;
};

}  // namespace tvq::shell
