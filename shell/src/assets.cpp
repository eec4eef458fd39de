/*
 * Packs files into a compressed table searched through a perfect hash, and later turns request
 * paths into that table's entries, their content types, their bytes and the policy sent with a
 * page. At build time OwnedAssetTable::create lays out the paths with build_phf, compresses the
 * contents and records the script hashes. At serving time resolve_asset finds an entry, decompress
 * restores its bytes, and page_policy takes those bytes together with the resolved path, because
 * nonces are substituted in plain text and page hashes are filed under the stored path. An
 * AssetTable consists largely of views, so whatever holds the strings and bytes must outlive it.
 */
#include "tvq/shell/assets.hpp"

#include "tvq/handle.hpp"

#include <brotli/decode.h>
#include <brotli/encode.h>
#include <openssl/evp.h>
#include <openssl/rand.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <cstring>
#include <optional>
#include <thread>
#include <utility>

namespace tvq::shell {

namespace {

// Folds only A to Z, independent of the locale, which is enough for the extensions, tag names and
// directive names compared here; other bytes pass through unchanged.
constexpr char to_lower(char c) noexcept {
    return c >= 'A' && c <= 'Z' ? char(c - 'A' + 'a') : c;
}

bool iequals(std::string_view a, std::string_view b) noexcept {
    // The sizes are compared first because std::equal is given no end for `b` and would read past
    // it if `b` were shorter.
    return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
               return to_lower(x) == to_lower(y);
           });
}

bool istarts_with(std::string_view text, std::string_view prefix) noexcept {
    return text.size() >= prefix.size() && iequals(text.substr(0, prefix.size()), prefix);
}

// The extension of the last path segment, without the dot ("" when there is none).
std::string_view extension_of(std::string_view path) noexcept {
    // The directory part is cut off before the dot is looked for, so a dot in a directory name
    // does not count: "/v1.2/readme" gives "", while "/lib/app.min.js" gives "js".
    const std::size_t slash = path.rfind('/');
    const std::string_view name = slash == std::string_view::npos ? path : path.substr(slash + 1);
    const std::size_t dot = name.rfind('.');
    return dot == std::string_view::npos ? std::string_view{} : name.substr(dot + 1);
}

bool starts_with_bytes(std::span<const unsigned char> bytes, std::string_view signature) noexcept {
    // The size test keeps memcmp within the bytes when a file is shorter than the signature.
    return bytes.size() >= signature.size() &&
           std::memcmp(bytes.data(), signature.data(), signature.size()) == 0;
}

// The ASCII white space of both HTML and CSP; the tag scanner and the policy parser share it.
bool is_space(char c) noexcept {
    return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f';
}

std::string_view trim(std::string_view s) noexcept {
    // Text made of white space alone shrinks to an empty view, which build_policy relies on to
    // skip blank directives.
    while (!s.empty() && is_space(s.front())) {
        s.remove_prefix(1);
    }
    while (!s.empty() && is_space(s.back())) {
        s.remove_suffix(1);
    }
    return s;
}

// Includes "-" and "_" as well as "+" and "/", since CSP accepts the URL-safe base64 alphabet too.
// Quotes, semicolons and spaces are excluded, so a nonce can neither close its quoted source nor
// start another directive.
bool is_nonce_char(char c) noexcept {
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '+' ||
           c == '/' || c == '-' || c == '_';
}

// A CSP base64 value: one or more of the base64 characters, then at most two "=".
bool is_nonce_value(std::string_view v) noexcept {
    // Counts at most two "=" from the end. "ab==" leaves the body "ab" and passes; "==" leaves an
    // empty body and fails; "a===" leaves "a=", whose "=" is no body character, and fails as well.
    std::size_t pad = 0;
    while (pad < v.size() && pad < 2 && v[v.size() - 1 - pad] == '=') {
        ++pad;
    }
    const std::string_view body = v.substr(0, v.size() - pad);
    return !body.empty() && std::all_of(body.begin(), body.end(), is_nonce_char);
}

// Replaces every occurrence of `placeholder` in `body` with a fresh nonce, collecting the nonces.
Result<void> substitute_nonces(std::vector<unsigned char>& body, std::string_view placeholder,
                               const NonceSource& nonce, std::vector<std::string>& nonces) {
    // Needs i <= body.size(), as the subtraction is unsigned; the loop below keeps to that.
    const auto matches_at = [&](std::size_t i) {
        return body.size() - i >= placeholder.size() &&
               std::memcmp(body.data() + i, placeholder.data(), placeholder.size()) == 0;
    };
    const auto first =
        std::search(body.begin(), body.end(), placeholder.begin(), placeholder.end());
    // Without a placeholder the body is left as it is and not copied, and no nonce is drawn.
    if (first == body.end()) {
        return {};
    }
    std::vector<unsigned char> out;
    out.reserve(body.size() + 64);
    out.insert(out.end(), body.begin(), first);
    // Starts at the first match, since everything before it has been copied already. Each
    // occurrence draws its own nonce, so two placeholders yield two entries in `nonces`, in
    // document order.
    for (std::size_t i = static_cast<std::size_t>(first - body.begin()); i < body.size();) {
        if (!matches_at(i)) {
            out.push_back(body[i++]);
            continue;
        }
        auto value = nonce ? nonce() : random_nonce();
        if (!value) {
            return tvq::unexpected(std::move(value).error());
        }
        // The value is written unescaped into both the page and the policy, so one that is not
        // plain base64 text is refused before it reaches either.
        if (!is_nonce_value(*value)) {
            return tvq::unexpected("the nonce source produced an unusable value");
        }
        out.insert(out.end(), value->begin(), value->end());
        nonces.push_back(std::move(*value));
        i += placeholder.size();
    }
    // The body is replaced only after every substitution has succeeded; on an error the caller's
    // body still has its placeholders, though `nonces` may already hold some values.
    body = std::move(out);
    return {};
}

void append_sources(std::string& directive, std::span<const std::string_view> sources) {
    for (const std::string_view s : sources) {
        directive += ' ';
        directive += s;
    }
}

void append_nonces(std::string& directive, std::span<const std::string> nonces) {
    for (const std::string& n : nonces) {
        directive += " 'nonce-";
        directive += n;
        directive += '\'';
    }
}

// What is to be added to one directive: sources common to all pages, sources of the page being
// served, and the nonces just drawn for it. It holds views only, so the arrays behind them must
// live until build_policy returns.
struct DirectiveAdditions {
    std::string_view name;
    std::span<const std::string_view> global;
    std::span<const std::string_view> page;
    std::span<const std::string> nonces;

    // An empty addition must not create a directive of its own: build_policy tests this before it
    // derives one from default-src.
    [[nodiscard]] bool empty() const noexcept {
        return global.empty() && page.empty() && nonces.empty();
    }
    void append_to(std::string& directive) const {
        append_sources(directive, global);
        append_sources(directive, page);
        append_nonces(directive, nonces);
    }
};

// Expects a trimmed directive; with leading white space the name would come out empty. A directive
// without values is all name.
std::string_view directive_name(std::string_view directive) noexcept {
    const auto end = std::find_if(directive.begin(), directive.end(), is_space);
    return directive.substr(0, static_cast<std::size_t>(end - directive.begin()));
}

// Rewrites the policy in two passes: first it copies the directives in order and extends those
// named in `additions`, then it derives the missing ones from default-src. With the policy
// "default-src 'self'" and a style nonce "abc", the first pass copies the directive unchanged and
// the second adds one, giving "default-src 'self'; style-src 'self' 'nonce-abc'".
std::string build_policy(std::string_view policy, std::span<const DirectiveAdditions> additions) {
    std::vector<bool> done(additions.size(), false);
    // Being optional, it tells a policy without default-src, which gets no derived directives,
    // from one whose default-src has an empty source list, which does.
    std::optional<std::string_view> default_src;
    std::string out;
    const auto add_part = [&](std::string_view part) {
        if (!out.empty()) {
            out += "; ";
        }
        out += part;
    };
    std::size_t start = 0;
    // The "<=" is harmless for an empty policy or a trailing ";": the last piece is then empty and
    // skipped. After the last piece `start` is policy.size() + 1, which ends the loop.
    while (start <= policy.size()) {
        std::size_t end = policy.find(';', start);
        if (end == std::string_view::npos) {
            end = policy.size();
        }
        const std::string_view directive = trim(policy.substr(start, end - start));
        start = end + 1;
        if (directive.empty()) {
            continue;
        }
        const std::string_view name = directive_name(directive);
        if (!default_src && iequals(name, "default-src")) {
            // Keeps the sources after the name as a view into `policy`, before any additions. Only
            // the first default-src is kept, as later duplicates have no effect in a browser.
            default_src = directive.substr(name.size());
        }
        std::string text(directive);
        // Only the first occurrence of a directive takes effect; later ones stay as written.
        for (std::size_t i = 0; i < additions.size(); ++i) {
            if (!done[i] && iequals(name, additions[i].name)) {
                // Marked even when the addition is empty: the policy has this directive, so the
                // second pass must not derive another one.
                done[i] = true;
                additions[i].append_to(text);
            }
        }
        add_part(text);
    }
    // A directive the policy lacks falls back to default-src: the added directive starts with
    // default-src's sources so that adding hashes or nonces never takes anything away. Without
    // default-src either, nothing restricts that kind of content and there is nothing to add.
    for (std::size_t i = 0; i < additions.size(); ++i) {
        if (done[i] || additions[i].empty() || !default_src) {
            continue;
        }
        std::string text(additions[i].name);
        // The separating space is left out when default-src has no sources, because append_to puts
        // a space before each source it adds.
        text += trim(*default_src).empty() ? std::string_view{} : std::string_view{" "};
        text += trim(*default_src);
        additions[i].append_to(text);
        add_part(text);
    }
    return out;
}

// Tag scanner for inline scripts: after "<script", reads the attributes up to the closing ">" and
// reports whether a src attribute is present; `pos` ends after the ">" (or at the end).
bool script_tag_has_src(std::string_view html, std::size_t& pos) {
    bool has_src = false;
    while (pos < html.size()) {
        // A "/" between attributes is skipped like white space, so "<script/src=x>" and "<script
        // src=x />" are both read properly.
        while (pos < html.size() && (is_space(html[pos]) || html[pos] == '/')) {
            ++pos;
        }
        if (pos >= html.size()) {
            break;
        }
        if (html[pos] == '>') {
            ++pos;
            break;
        }
        // The character here is not white space, "/" or ">", so either the name takes at least one
        // character or an "=" follows at once and is consumed below; each round therefore moves
        // forward.
        const std::size_t name_start = pos;
        while (pos < html.size() && !is_space(html[pos]) && html[pos] != '=' && html[pos] != '>' &&
               html[pos] != '/') {
            ++pos;
        }
        // The whole name must match, so "data-src" does not make a script external. A src without
        // a value counts too, as HTML ignores the inline text in that case as well.
        if (iequals(html.substr(name_start, pos - name_start), "src")) {
            has_src = true;
        }
        // Looks ahead for an "=" without moving `pos`, because white space may stand before it. If
        // none follows, the attribute has no value and the next round starts right after the name.
        std::size_t look = pos;
        while (look < html.size() && is_space(html[look])) {
            ++look;
        }
        if (look < html.size() && html[look] == '=') {
            pos = look + 1;
            while (pos < html.size() && is_space(html[pos])) {
                ++pos;
            }
            if (pos < html.size() && (html[pos] == '"' || html[pos] == '\'')) {
                // A quoted value is skipped as a whole, so a ">" inside it does not end the tag. A
                // quote that is never closed takes the rest of the document.
                const std::size_t close = html.find(html[pos], pos + 1);
                pos = close == std::string_view::npos ? html.size() : close + 1;
            } else {
                // An unquoted value may contain "/", as in src=/js/app.js, so only white space or
                // ">" ends it.
                while (pos < html.size() && !is_space(html[pos]) && html[pos] != '>') {
                    ++pos;
                }
            }
        }
    }
    return has_src;
}

// Case-insensitive search from `from`. The loop condition keeps the needle within the text and
// also covers a `from` at or beyond the end, which gives npos.
std::size_t ifind(std::string_view text, std::string_view needle, std::size_t from) noexcept {
    for (std::size_t i = from; i + needle.size() <= text.size(); ++i) {
        if (istarts_with(text.substr(i), needle)) {
            return i;
        }
    }
    return std::string_view::npos;
}



// Picks Brotli's mode from the extension alone. content_type also uses the answer: an extension
// listed as text here is never checked for font signatures there, so a change to the first list
// affects both.
CompressMode mode_for(std::string_view path) noexcept {
    const std::string_view ext = extension_of(path);
    for (const std::string_view text : {"html", "js", "mjs", "css", "svg", "json", "txt", "map"}) {
        if (iequals(ext, text)) {
            return CompressMode::text;
        }
    }
    for (const std::string_view font : {"woff", "woff2", "ttf", "otf"}) {
        if (iequals(ext, font)) {
            return CompressMode::font;
        }
    }
    return CompressMode::generic;
}

// A fixed sequence of seeds (SplitMix64 from a fixed start) for the perfect-hash search.
struct SeedSequence {
    // A fixed start makes the search repeatable: the same keys in the same order give the same
    // seed, displacements and slots on every build.
    std::uint64_t state = 0x7476712d61737365ULL;
    std::uint64_t next() noexcept {
        state += 0x9e3779b97f4a7c15ULL;
        return phf::mix(state);
    }
};

// One attempt at placing every key under `seed`; false when some bucket finds no displacement.
bool try_layout(std::span<const std::string_view> keys, std::uint64_t seed, PhfLayout& layout) {
    const std::size_t n = keys.size();
    constexpr std::size_t keys_per_bucket = 5;
    // Rounds up, so 12 keys make 3 buckets with five keys each on average at most. `keys` must not
    // be empty: build_phf answers that case before it gets here, which keeps the bucket count
    // above zero.
    const std::size_t n_buckets = (n + keys_per_bucket - 1) / keys_per_bucket;

    std::vector<phf::Hashes> hashes(n);
    std::vector<std::vector<std::size_t>> buckets(n_buckets);
    for (std::size_t i = 0; i < n; ++i) {
        hashes[i] = phf::hashes(keys[i], seed);
        buckets[phf::bucket(hashes[i], n_buckets)].push_back(i);
    }
    std::vector<std::size_t> order(n_buckets);
    for (std::size_t b = 0; b < n_buckets; ++b) {
        order[b] = b;
    }
    // The fullest buckets are placed first, while many slots are free, because all keys of a
    // bucket must fit under one displacement. The stable sort keeps ties in index order, and with
    // it the result repeatable.
    std::stable_sort(order.begin(), order.end(), [&](std::size_t a, std::size_t b) {
        return buckets[a].size() > buckets[b].size();
    });

    constexpr std::size_t free_slot = static_cast<std::size_t>(-1);
    std::vector<std::size_t> owner(n, free_slot);
    // Marking slots with a generation number avoids clearing this array for each trial. The count
    // is raised before its first use, so the initial 0 never looks like a claim.
    std::vector<std::uint64_t> tried(n, 0);  // generation that last claimed the slot on trial
    std::uint64_t generation = 0;
    std::vector<std::size_t> placed;
    // Everything in `layout` is reset here, so what an earlier failed attempt left behind does not
    // survive.
    layout.key = seed;
    layout.displacements.assign(n_buckets, phf::Displacement{});
    layout.slots.assign(n, 0);

    for (const std::size_t b : order) {
        if (buckets[b].empty()) {
            break;  // sorted by size: the rest are empty too
        }
        bool found = false;
        const auto limit = static_cast<std::uint32_t>(n);
        // Tries up to n * n displacement pairs for a bucket; for 12 keys that is 144. The first
        // pair that fits wins, and `found` ends both loops.
        for (std::uint32_t d1 = 0; d1 < limit && !found; ++d1) {
            for (std::uint32_t d2 = 0; d2 < limit && !found; ++d2) {
                ++generation;
                placed.clear();
                bool fits = true;
                for (const std::size_t k : buckets[b]) {
                    const std::size_t s = phf::slot(hashes[k], {d1, d2}, n);
                    // A slot is refused if an earlier bucket owns it or if another key of this
                    // same bucket has just claimed it in this trial.
                    if (owner[s] != free_slot || tried[s] == generation) {
                        fits = false;
                        break;
                    }
                    tried[s] = generation;
                    placed.push_back(s);
                }
                if (!fits) {
                    continue;
                }
                // Nothing is recorded as owned until the whole bucket fits, so a failed trial
                // needs no undoing. placed[j] belongs to buckets[b][j] because both are walked in
                // the same order.
                for (std::size_t j = 0; j < placed.size(); ++j) {
                    owner[placed[j]] = buckets[b][j];
                    // `slots` is indexed by the key's position in `keys`; create uses it to put
                    // each file where a look-up will expect it.
                    layout.slots[buckets[b][j]] = placed[j];
                }
                layout.displacements[b] = {d1, d2};
                found = true;
            }
        }
        if (!found) {
            return false;
        }
    }
    return true;
}

}  // namespace

// ---- Lookup
// --------------------------------------------------------------------------------------

const AssetEntry* AssetTable::find(std::string_view key) const noexcept {
    // The hash sends unknown keys to some slot as well, so the path stored there has to be
    // compared before the entry is accepted. The range check covers a table without entries.
    const std::size_t i = phf::index(key, phf_key, displacements, entries.size());
    if (i >= entries.size()) {
        return nullptr;
    }
    const AssetEntry& entry = entries[i];
    return entry.path == key ? &entry : nullptr;
}

// Needs the stored path, not the requested one: a page requested as "/about" may be filed under
// "/about.html". A page without an exact match gets no hashes, and so no inline script is admitted
// by hash.
std::span<const std::string_view> AssetTable::page_hashes(std::string_view path) const noexcept {
    for (const PageScriptHashes& page : page_script_hashes) {
        if (page.path == path) {
            return page.hashes;
        }
    }
    return {};
}

// Tries the path itself, then with ".html", then as a directory: "/docs/" becomes "docs" and is
// looked up as "/docs", "/docs.html" and "/docs/index.html". If none exists the start page answers
// instead, so not_found occurs only when the table has no "/index.html". The result carries the
// stored path, which callers need for the content type and the page hashes.
Result<ResolvedAsset> resolve_asset(const AssetTable& table, std::string_view request_path) {
    std::string_view path = request_path;
    if (!path.empty() && path.back() == '/') {
        path.remove_suffix(1);
    }
    if (path.empty()) {
        path = "index.html";
    }
    std::string_view bare = path;
    // All leading slashes are dropped and exactly one is put back below, so "app.js", "/app.js"
    // and "//app.js" find the same entry.
    while (!bare.empty() && bare.front() == '/') {
        bare.remove_prefix(1);
    }

    // Candidates are put together on the stack, without an allocation per request. create refuses
    // longer paths, and the smaller of the two limits keeps the copies below inside the buffer.
    std::array<char, max_asset_path_length> buffer;
    const std::size_t longest = std::min(table.max_path_length, buffer.size());
    for (const std::string_view suffix :
         {std::string_view{}, std::string_view{".html"}, std::string_view{"/index.html"}}) {
        const std::size_t length = 1 + bare.size() + suffix.size();
        if (length > longest) {
            continue;  // longer than every entry: cannot match
        }
        buffer[0] = '/';
        std::copy(bare.begin(), bare.end(), buffer.begin() + 1);
        std::copy(suffix.begin(), suffix.end(), buffer.begin() + 1 + bare.size());
        if (const AssetEntry* entry = table.find({buffer.data(), length})) {
            return ResolvedAsset{entry, entry->path};
        }
    }
    if (const AssetEntry* entry = table.find("/index.html")) {
        return ResolvedAsset{entry, entry->path};
    }
    return tvq::unexpected("asset not found: " + std::string(path), Errc::not_found);
}

// ---- Content types
// -------------------------------------------------------------------------------

std::string_view content_type(std::string_view path,
                              std::span<const unsigned char> bytes) noexcept {
    // Text files are never sniffed: a module or JSON file that happens to begin with "true" must
    // not turn into a font (the web view refuses module scripts of any other type).
    if (mode_for(path) != CompressMode::text) {
        if (starts_with_bytes(bytes, "wOFF") || starts_with_bytes(bytes, "wOF2")) {
            return "application/font-woff";
        }
        // TrueType outlines (version 1.0 or Apple's "true") and CFF outlines ("OTTO") are both
        // sfnt containers.
        if (starts_with_bytes(bytes, std::string_view("\x00\x01\x00\x00", 4)) ||
            starts_with_bytes(bytes, "true") || starts_with_bytes(bytes, "OTTO")) {
            return "application/font-sfnt";
        }
    }
    struct ByExtension {
        std::string_view extension;
        std::string_view type;
    };
    static constexpr ByExtension types[] = {
        {"html", "text/html"},        {"js", "text/javascript"},    {"mjs", "text/javascript"},
        {"css", "text/css"},          {"png", "image/png"},         {"svg", "image/svg+xml"},
        {"json", "application/json"}, {"map", "application/json"},  {"ico", "image/x-icon"},
        {"txt", "text/plain"},        {"wasm", "application/wasm"}, {"woff", "font/woff"},
        {"woff2", "font/woff2"},      {"ttf", "font/ttf"},          {"otf", "font/otf"},
        {"jpg", "image/jpeg"},        {"jpeg", "image/jpeg"},       {"gif", "image/gif"},
        {"webp", "image/webp"},
    };
    const std::string_view ext = extension_of(path);
    // The list is searched in order and regardless of case; an extension missing from it, or a
    // path without one, is answered as plain binary data.
    for (const ByExtension& t : types) {
        if (iequals(ext, t.extension)) {
            return t.type;
        }
    }
    return "application/octet-stream";
}

// Decides which files create scans for inline scripts and lists as pages.
bool is_html_path(std::string_view path) noexcept {
    return iequals(extension_of(path), "html");
}

// Decides which files have their hash added to the script-src of all pages.
bool is_script_path(std::string_view path) noexcept {
    const std::string_view ext = extension_of(path);
    return iequals(ext, "js") || iequals(ext, "mjs");
}

// ---- Page policy
// ---------------------------------------------------------------------------------

Result<std::string> random_nonce() {
    // 16 random bytes become 32 hexadecimal digits, high half first, so the byte 0xa7 is written
    // "a7". Hexadecimal digits are all base64 characters, so the value passes is_nonce_value.
    std::array<unsigned char, 16> bytes{};
    if (RAND_bytes(bytes.data(), static_cast<int>(bytes.size())) != 1) {
        return tvq::unexpected("could not generate a nonce");
    }
    static constexpr char digits[] = "0123456789abcdef";
    std::string out;
    out.reserve(bytes.size() * 2);
    for (const unsigned char b : bytes) {
        out += digits[b >> 4];
        out += digits[b & 0x0f];
    }
    return out;
}

// Substitutes the placeholders first, since the policy must name exactly the nonces that ended up
// in the page. `served_path` is the path resolve_asset answered with, and `body` the decompressed
// page. If either substitution fails, no page is returned at all.
Result<PageResponse> page_policy(std::string_view policy, const AssetTable& table,
                                 std::string_view served_path, std::vector<unsigned char> body,
                                 const NonceSource& nonce) {
    std::vector<std::string> script_nonces;
    std::vector<std::string> style_nonces;
    if (auto r = substitute_nonces(body, script_nonce_placeholder, nonce, script_nonces); !r) {
        return tvq::unexpected(std::move(r).error());
    }
    if (auto r = substitute_nonces(body, style_nonce_placeholder, nonce, style_nonces); !r) {
        return tvq::unexpected(std::move(r).error());
    }
    // Only scripts have hashes; styles are admitted by nonce alone. A page without nonces or
    // hashes leaves both additions empty, and the directives then keep their sources as written.
    const DirectiveAdditions additions[] = {
        {"script-src", table.global_script_hashes, table.page_hashes(served_path), script_nonces},
        {"style-src", {}, {}, style_nonces},
    };
    return PageResponse{build_policy(policy, additions), std::move(body)};
}

// ---- Decompression
// -------------------------------------------------------------------------------

Result<std::vector<unsigned char>> decompress(const AssetEntry& entry) {
    Handle<BrotliDecoderState, BrotliDecoderDestroyInstance> state(
        BrotliDecoderCreateInstance(nullptr, nullptr, nullptr));
    if (!state) {
        return tvq::unexpected("out of memory decompressing " + std::string(entry.path));
    }
    // The output is given exactly the recorded size, so a stream of another length shows up as an
    // error: leftover room means too few bytes, a request for more output too many.
    std::vector<unsigned char> out(entry.size);
    unsigned char spare = 0;  // a place to point at when the asset is empty
    std::size_t available_in = entry.compressed_size;
    const std::uint8_t* next_in = entry.data;
    std::size_t available_out = out.size();
    // An empty vector may have a null data pointer, so the decoder gets a real address, with an
    // available size of 0 so that nothing is written there.
    std::uint8_t* next_out = out.empty() ? &spare : out.data();
    const BrotliDecoderResult result = BrotliDecoderDecompressStream(
        state.get(), &available_in, &next_in, &available_out, &next_out, nullptr);
    switch (result) {
        case BROTLI_DECODER_RESULT_SUCCESS:
            // The stream ended early. With 100 bytes recorded and 30 still free, the message says
            // that the asset holds 70 bytes, not 100.
            if (available_out != 0) {
                return tvq::unexpected("asset " + std::string(entry.path) + " holds " +
                                       std::to_string(entry.size - available_out) + " bytes, not " +
                                       std::to_string(entry.size));
            }
            return out;
        case BROTLI_DECODER_RESULT_NEEDS_MORE_OUTPUT:
            return tvq::unexpected("asset " + std::string(entry.path) + " holds more than " +
                                   std::to_string(entry.size) + " bytes");
        case BROTLI_DECODER_RESULT_NEEDS_MORE_INPUT:
            return tvq::unexpected("asset " + std::string(entry.path) +
                                   " is cut short: its compressed stream is incomplete");
        case BROTLI_DECODER_RESULT_ERROR:
        default:
            return tvq::unexpected(
                "asset " + std::string(entry.path) +
                " is corrupt: " + BrotliDecoderErrorString(BrotliDecoderGetErrorCode(state.get())));
    }
}

// ---- Build support
// -------------------------------------------------------------------------------

std::string sha256_source(std::span<const unsigned char> bytes) {
    // Builds a CSP hash source, quotes included. The 32 digest bytes become 44 base64 characters,
    // so the result has 53: 8 for the opening "'sha256-", 44 for the digest and 1 for the closing
    // quote.
    std::array<unsigned char, EVP_MAX_MD_SIZE> digest{};
    unsigned int digest_size = 0;
    if (EVP_Digest(bytes.data(), bytes.size(), digest.data(), &digest_size, EVP_sha256(),
                   nullptr) != 1) {
        return {};  // only on allocation failure inside OpenSSL
    }
    // Four characters for every three bytes begun, plus one for the NUL that EVP_EncodeBlock
    // appends but leaves out of the length it returns.
    std::array<unsigned char, 4 * ((EVP_MAX_MD_SIZE + 2) / 3) + 1> b64{};
    const int b64_size = EVP_EncodeBlock(b64.data(), digest.data(), static_cast<int>(digest_size));
    std::string out = "'sha256-";
    out.append(reinterpret_cast<const char*>(b64.data()), static_cast<std::size_t>(b64_size));
    out += '\'';
    return out;
}

// Collects one hash per inline script, in document order and with repeats. In
// "<script>a()</script>" the tag ends at 8 and the closing tag starts at 11, so the three bytes
// "a()" are hashed. Nothing is trimmed or normalised, because the browser hashes the exact text
// between the tags.
std::vector<std::string> inline_script_hashes(std::string_view html) {
    std::vector<std::string> hashes;
    std::size_t pos = 0;
    while (pos < html.size()) {
        const std::size_t lt = html.find('<', pos);
        if (lt == std::string_view::npos) {
            break;
        }
        // Scripts inside a comment do not run, so they get no hash; an unclosed comment hides the
        // rest of the document.
        if (html.substr(lt, 4) == "<!--") {
            const std::size_t end = html.find("-->", lt + 4);
            if (end == std::string_view::npos) {
                break;
            }
            pos = end + 3;
            continue;
        }
        constexpr std::string_view open = "<script";
        const std::size_t after = lt + open.size();
        // The character after the name must end it, otherwise an element such as "<scripted>"
        // would be taken for a script. Scanning then resumes just after the "<".
        if (!istarts_with(html.substr(lt), open) ||
            (after < html.size() && !is_space(html[after]) && html[after] != '>' &&
             html[after] != '/')) {
            pos = lt + 1;
            continue;
        }
        // script_tag_has_src moves `pos` past the tag's ">", which is where the script's text
        // begins.
        pos = after;
        const bool has_src = script_tag_has_src(html, pos);
        std::size_t close = ifind(html, "</script", pos);
        if (close == std::string_view::npos) {
            close = html.size();  // an unclosed script runs to the end of the document
        }
        if (!has_src) {
            const std::string_view content = html.substr(pos, close - pos);
            hashes.push_back(sha256_source(
                std::span(reinterpret_cast<const unsigned char*>(content.data()), content.size())));
        }
        // The text of an external script is skipped as well, so a "<script" written inside it is
        // not taken for a new tag.
        pos = close;
        if (pos < html.size()) {
            pos += std::string_view("</script").size();
        }
    }
    return hashes;
}

Result<PhfLayout> build_phf(std::span<const std::string_view> keys) {
    std::vector<std::string_view> sorted(keys.begin(), keys.end());
    std::sort(sorted.begin(), sorted.end());
    // Equal keys land in the same slot under every seed, so without this check the search would
    // use up all its attempts in vain. The sort works on a copy because the layout's slots refer
    // to the caller's order.
    if (const auto dup = std::adjacent_find(sorted.begin(), sorted.end()); dup != sorted.end()) {
        return tvq::unexpected("duplicate key in perfect hash: " + std::string(*dup),
                               Errc::invalid_argument);
    }
    SeedSequence seeds;
    PhfLayout layout;
    // With no keys there are no buckets to place, so a seed alone makes the layout.
    if (keys.empty()) {
        layout.key = seeds.next();
        return layout;
    }
    constexpr int attempts = 1000;
    // Each failed attempt moves on to the next seed, which hashes the keys afresh. The limit turns
    // a search without success into an error instead of an endless loop.
    for (int i = 0; i < attempts; ++i) {
        if (try_layout(keys, seeds.next(), layout)) {
            return layout;
        }
    }
    return tvq::unexpected("no perfect hash found for " + std::to_string(keys.size()) + " keys");
}

// Compresses the whole input in one call. The caller must keep the uncompressed size, as
// decompress needs it to size its output.
Result<std::vector<unsigned char>> brotli_compress(std::span<const unsigned char> bytes,
                                                   int quality, CompressMode mode) {
    Handle<BrotliEncoderState, BrotliEncoderDestroyInstance> state(
        BrotliEncoderCreateInstance(nullptr, nullptr, nullptr));
    if (!state) {
        return tvq::unexpected("out of memory compressing");
    }
    const BrotliEncoderMode brotli_mode = mode == CompressMode::text   ? BROTLI_MODE_TEXT
                                          : mode == CompressMode::font ? BROTLI_MODE_FONT
                                                                       : BROTLI_MODE_GENERIC;
    // Brotli's quality runs from 0 to 11; values outside are pulled to the nearest end.
    BrotliEncoderSetParameter(state.get(), BROTLI_PARAM_QUALITY,
                              static_cast<std::uint32_t>(std::clamp(quality, 0, 11)));
    BrotliEncoderSetParameter(state.get(), BROTLI_PARAM_LGWIN, BROTLI_MAX_WINDOW_BITS);
    BrotliEncoderSetParameter(state.get(), BROTLI_PARAM_MODE, brotli_mode);
    // The parameter is 32 bits wide, so larger sizes are capped before the cast; it is only a hint
    // and does not limit the input.
    BrotliEncoderSetParameter(
        state.get(), BROTLI_PARAM_SIZE_HINT,
        static_cast<std::uint32_t>(std::min<std::size_t>(bytes.size(), 1u << 30)));
    std::vector<unsigned char> out(BrotliEncoderMaxCompressedSize(bytes.size()) + 16);
    std::size_t available_in = bytes.size();
    const std::uint8_t* next_in = bytes.data();
    std::size_t available_out = out.size();
    std::uint8_t* next_out = out.data();
    // The buffer is sized for the worst case, so a single call can finish the stream. The second
    // test catches an encoder that still holds output, which would leave the stream incomplete.
    if (!BrotliEncoderCompressStream(state.get(), BROTLI_OPERATION_FINISH, &available_in, &next_in,
                                     &available_out, &next_out, nullptr) ||
        !BrotliEncoderIsFinished(state.get())) {
        return tvq::unexpected("Brotli compression failed");
    }
    // `available_out` is the room left over, so the difference is the number of bytes written.
    out.resize(out.size() - available_out);
    return out;
}

// Owns all that `table` points to. Entries refer to `paths` and `compressed`, and the hash views
// to the hash texts, so these vectors must not be resized or have their strings changed once the
// views exist. It lives on the heap so that moving an OwnedAssetTable moves one pointer and leaves
// every view valid.
struct OwnedAssetTable::Storage {
    std::vector<std::string> paths;  // slot order
    std::vector<std::vector<unsigned char>> compressed;
    std::vector<AssetEntry> entries;
    std::vector<phf::Displacement> displacements;
    std::vector<std::string> global_hash_text;
    std::vector<std::string_view> global_hashes;
    std::vector<std::vector<std::string>> page_hash_text;
    std::vector<std::vector<std::string_view>> page_hash_views;
    std::vector<PageScriptHashes> pages;
    AssetTable table;
};

OwnedAssetTable::OwnedAssetTable(std::unique_ptr<Storage> storage) noexcept
    : m_storage(std::move(storage)) {}
// Defaulted here, where Storage is a complete type, as unique_ptr needs that to delete it.
OwnedAssetTable::OwnedAssetTable(OwnedAssetTable&&) noexcept = default;
OwnedAssetTable& OwnedAssetTable::operator=(OwnedAssetTable&&) noexcept = default;
OwnedAssetTable::~OwnedAssetTable() = default;

// Must not be called on a moved-from object, whose storage pointer is null. The reference stays
// valid as long as the storage lives, even if the owner is moved.
const AssetTable& OwnedAssetTable::table() const noexcept {
    return m_storage->table;
}

// Sorting comes first, because from then on an index into `files` means the same file in `keys`,
// `compressed` and the layout's slots, and because `keys` holds views of the paths. Only the
// entries are in slot order. Sorting also makes the result independent of the order the files were
// given in, and brings equal paths to build_phf, which refuses them.
Result<OwnedAssetTable> OwnedAssetTable::create(std::vector<AssetSource> files,
                                                const PackOptions& options) {
    std::sort(files.begin(), files.end(),
              [](const AssetSource& a, const AssetSource& b) { return a.path < b.path; });
    std::vector<std::string_view> keys;
    keys.reserve(files.size());
    for (const AssetSource& f : files) {
        if (f.path.empty() || f.path.front() != '/') {
            return tvq::unexpected("asset path does not begin with \"/\": " + f.path,
                                   Errc::invalid_argument);
        }
        // resolve_asset builds its candidates in a buffer of this size, so a longer path could
        // never be found.
        if (f.path.size() > max_asset_path_length) {
            return tvq::unexpected("asset path longer than " +
                                       std::to_string(max_asset_path_length) + " bytes: " + f.path,
                                   Errc::invalid_argument);
        }
        keys.push_back(f.path);
    }
    auto layout = build_phf(keys);
    if (!layout) {
        return tvq::unexpected(std::move(layout).error());
    }

    // Compress in parallel: every file is independent, so the result does not depend on the
    // number of threads.
    std::vector<std::optional<Result<std::vector<unsigned char>>>> compressed(files.size());
    // The largest files start first, so that one big module does not start last.
    std::vector<std::size_t> by_size(files.size());
    for (std::size_t i = 0; i < by_size.size(); ++i) {
        by_size[i] = i;
    }
    std::stable_sort(by_size.begin(), by_size.end(), [&](std::size_t a, std::size_t b) {
        return files[a].bytes.size() > files[b].bytes.size();
    });
    std::atomic<std::size_t> next{0};
    const auto work = [&] {
        // The atomic counter hands each position to exactly one thread. Each thread writes only
        // its own element of `compressed`, which already has its full size, so no lock is needed.
        for (std::size_t k = next++; k < by_size.size(); k = next++) {
            const std::size_t i = by_size[k];
            const AssetSource& f = files[i];
            // A file exactly at the threshold still gets the normal quality; only a larger one
            // gets the other.
            const int quality = f.bytes.size() > options.large_file_threshold
                                    ? options.large_file_quality
                                    : options.quality;
            compressed[i] = brotli_compress(f.bytes, quality, mode_for(f.path));
        }
    };
    // hardware_concurrency may answer 0 when the count is unknown, so at least one is assumed.
    unsigned threads =
        options.threads != 0 ? options.threads : std::max(1u, std::thread::hardware_concurrency());
    // More threads than files would have nothing to do: 8 threads for 3 files become 3. The inner
    // maximum keeps one thread when there are no files.
    threads = static_cast<unsigned>(
        std::min<std::size_t>(threads, std::max<std::size_t>(files.size(), 1)));
    {
        // The calling thread works too, so the pool has one thread fewer. Leaving this block joins
        // the pool, and only then are all results ready to be read below.
        std::vector<std::jthread> pool;
        for (unsigned t = 1; t < threads; ++t) {
            pool.emplace_back(work);
        }
        work();
    }

    auto storage = std::make_unique<Storage>();
    const std::size_t n = files.size();
    storage->paths.resize(n);
    storage->compressed.resize(n);
    std::vector<std::size_t> sizes(n);
    for (std::size_t i = 0; i < n; ++i) {
        // Each index was handed out above, so the optional always holds a result. Walking in path
        // order means the first failing path is the one reported, whichever thread failed first.
        auto& c = *compressed[i];
        if (!c) {
            return tvq::unexpected(c.error().message + ": " + files[i].path);
        }
        // Moves from path order to slot order: with slots[0] == 2, the first file becomes entry 2,
        // the place where a look-up of its path ends.
        const std::size_t s = layout->slots[i];
        storage->paths[s] = files[i].path;
        storage->compressed[s] = std::move(c).value();
        sizes[s] = files[i].bytes.size();
    }
    std::size_t longest = 0;
    storage->entries.resize(n);
    for (std::size_t s = 0; s < n; ++s) {
        // Taken only now that `paths` and `compressed` are completely filled, as the entry points
        // into both. It records the compressed size and the original size, which decompress
        // checks.
        storage->entries[s] = AssetEntry{storage->paths[s], storage->compressed[s].data(),
                                         storage->compressed[s].size(), sizes[s]};
        longest = std::max(longest, storage->paths[s].size());
    }

    // Hashes, in path order (files are sorted).
    for (const AssetSource& f : files) {
        // A script file's hash is allowed on all pages, whereas the hashes of inline scripts are
        // kept separately for the page that contains them.
        if (is_script_path(f.path)) {
            storage->global_hash_text.push_back(sha256_source(f.bytes));
        }
        if (is_html_path(f.path)) {
            storage->page_hash_text.push_back(inline_script_hashes(
                std::string_view(reinterpret_cast<const char*>(f.bytes.data()), f.bytes.size())));
        }
    }
    // The views are made after the last text was added, because a growing vector moves its strings
    // and would leave earlier views dangling.
    storage->global_hashes.assign(storage->global_hash_text.begin(),
                                  storage->global_hash_text.end());
    for (const auto& text : storage->page_hash_text) {
        storage->page_hash_views.emplace_back(text.begin(), text.end());
    }
    std::size_t page = 0;
    for (const AssetSource& f : files) {
        if (is_html_path(f.path)) {
            const AssetEntry* entry = nullptr;
            // A match is certain, since every file was given a slot of its own above. The page
            // takes its path from the entry because `files` is gone once this function returns.
            for (const AssetEntry& e : storage->entries) {
                if (e.path == f.path) {
                    entry = &e;
                }
            }
            // Hash lists were added once per HTML file in this same order, so counting the pages
            // pairs each with its own list, even an empty one.
            storage->pages.push_back({entry->path, storage->page_hash_views[page++]});
        }
    }

    // Moved into the storage before the table is built, so that the table refers to the copy that
    // lives on and not to the local layout.
    storage->displacements = std::move(layout->displacements);
    storage->table = AssetTable{storage->entries,       layout->key,    storage->displacements,
                                storage->global_hashes, storage->pages, longest};
    return OwnedAssetTable(std::move(storage));
}

}  // namespace tvq::shell
