/*
 * Collects web bookmarks from the browsers' JSON files and reads the recorded interface language.
 * Each bookmark file is parsed whole, its known roots are walked into one shared list, and
 * repeated addresses are removed after all files are read. Trouble with a single file or node only
 * leaves entries out; the overload without arguments fails only when no configuration directory is
 * found. The language reader shares the file helper and trims Unicode white space before it
 * compares the text.
 */
#include "bookmarks.hpp"

#include <cstdint>
#include <fstream>
#include <iterator>
#include <unordered_set>
#include <utility>

#include "process.hpp"
#include "tvq/utf8.hpp"

namespace tvq::host {

namespace {

using nlohmann::json;

// Keys under "roots" with the label that starts each folder path. Their order is the order of the
// entries within one file.
constexpr std::pair<std::string_view, std::string_view> bookmark_roots[] = {
    {"bookmark_bar", "Bookmarks bar"},
    {"other", "Other bookmarks"},
    {"synced", "Mobile bookmarks"},
};

// An empty file gives empty text, not nothing; the callers then turn it down themselves.
std::optional<std::string> read_whole(const std::filesystem::path& file) {
    std::ifstream in(file, std::ios::binary);
    if (!in) return std::nullopt;
    std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    if (in.bad()) return std::nullopt;
    return text;
}

// The view points into the node, so it must not outlive the parsed document. A missing member and
// one that is not a string both read as empty.
std::string_view text_member(const json& node, const char* key) {
    auto it = node.find(key);
    if (it == node.end() || !it->is_string()) return {};
    return it->get_ref<const std::string&>();
}

// The comparison is case-sensitive, and addresses with other schemes, such as javascript: or
// file:, are left out.
bool is_web_address(std::string_view url) {
    return url.starts_with("http://") || url.starts_with("https://");
}

// Walks a node and everything below it in document order. An explicit stack, so that a deeply
// nested file cannot exhaust the thread's stack.
void walk(const json& root, std::string root_path, std::string_view browser,
          std::vector<BookmarkEntry>& out) {
    std::vector<std::pair<const json*, std::string>> pending;  // node, its parent's folder path
    pending.emplace_back(&root, std::move(root_path));
    while (!pending.empty()) {
        // Moved out before pop_back destroys the element; the pushes below may also reallocate the
        // stack.
        auto [node, parent] = std::move(pending.back());
        pending.pop_back();
        if (!node->is_object()) continue;
        auto type = node->find("type");
        if (type == node->end() || !type->is_string()) continue;
        const std::string& kind = type->get_ref<const std::string&>();
        if (kind == "folder") {
            const std::string_view name = text_member(*node, "name");
            // The parent "Bookmarks bar" and the name "Work" give "Bookmarks bar / Work". A root
            // that is a folder likewise adds its own name after its label.
            std::string path = parent.empty() ? std::string(name) : parent + " / " + std::string(name);
            auto children = node->find("children");
            if (children == node->end() || !children->is_array()) continue;
            // Pushed in reverse because the stack hands back the last one first: for children A
            // and B, A is popped next and its whole subtree is done before B.
            for (auto it = children->rbegin(); it != children->rend(); ++it)
                pending.emplace_back(&*it, path);
        } else if (kind == "url") {
            const std::string_view url = text_member(*node, "url");
            if (!is_web_address(url)) continue;
            const std::string_view name = text_member(*node, "name");
            // A bookmark without a name is titled with its address. The path can be moved because
            // each pending node holds its own copy.
            out.push_back({std::string(name.empty() ? url : name), std::string(url),
                           std::move(parent), std::string(browser)});
        }
    }
}

// Unicode White_Space at the start of text: its length in bytes, or 0.
std::size_t space_at(std::string_view text, std::size_t i) {
    const auto byte = [&](std::size_t k) { return static_cast<unsigned char>(text[k]); };
    const unsigned char c = byte(i);
    if ((c >= 0x09 && c <= 0x0D) || c == 0x20) return 1;
    // The two-byte cases, U+0085 and U+00A0.
    if (c == 0xC2 && i + 1 < text.size() && (byte(i + 1) == 0x85 || byte(i + 1) == 0xA0)) return 2;
    if (i + 2 >= text.size()) return 0;
    // Joins the payload bits of a three-byte character: E2 80 83 gives U+2003. The result means
    // something only when the lead byte passes the test on the next line.
    const std::uint32_t cp = ((c & 0x0Fu) << 12) | ((byte(i + 1) & 0x3Fu) << 6) | (byte(i + 2) & 0x3Fu);
    if ((c & 0xF0) != 0xE0) return 0;
    const bool space = cp == 0x1680 || (cp >= 0x2000 && cp <= 0x200A) || cp == 0x2028 ||
                       cp == 0x2029 || cp == 0x202F || cp == 0x205F || cp == 0x3000;
    return space ? 3 : 0;
}

// The last White_Space character of text: its length in bytes, or 0.
std::size_t space_before(std::string_view text) {
    for (std::size_t n = 1; n <= 3 && n <= text.size(); ++n) {
        const std::size_t at = text.size() - n;
        // Steps back over continuation bytes to the lead byte. Three steps are enough, as no
        // White_Space character takes more than three bytes in UTF-8.
        if ((static_cast<unsigned char>(text[at]) & 0xC0) == 0x80) continue;  // inside a character
        return space_at(text, at) == n ? n : 0;
    }
    return 0;
}

}  // namespace

void read_bookmark_file(const std::filesystem::path& file, std::string_view browser,
                        std::vector<BookmarkEntry>& out) {
    const std::optional<std::string> text = read_whole(file);
    if (!text) return;
    // With exceptions turned off, malformed text yields a discarded value, which the next line
    // tests.
    const json doc = json::parse(*text, nullptr, false);
    if (doc.is_discarded() || !doc.is_object()) return;
    auto roots = doc.find("roots");
    if (roots == doc.end() || !roots->is_object()) return;
    for (const auto& [key, label] : bookmark_roots) {
        auto root = roots->find(std::string(key));
        // The walk holds pointers into doc, while the entries it appends are copies that outlive
        // it.
        if (root != roots->end()) walk(*root, std::string(label), browser, out);
    }
}

// Addresses are compared exactly, so a trailing slash makes a different entry. Chrome is read
// first, so an address found in both browsers keeps Chrome's title and folder.
std::vector<BookmarkEntry> read_browser_bookmarks(const std::filesystem::path& config_dir) {
    std::vector<BookmarkEntry> all;
    for (const BookmarkSource& source : bookmark_sources)
        read_bookmark_file(config_dir / source.relative_path, source.browser, all);
    std::unordered_set<std::string> seen;
    std::vector<BookmarkEntry> kept;
    kept.reserve(all.size());
    for (BookmarkEntry& entry : all) {
        // The set takes its own copy of the address before the entry is moved away.
        if (seen.insert(entry.url).second) kept.push_back(std::move(entry));
    }
    return kept;
}

Result<std::vector<BookmarkEntry>> read_browser_bookmarks() {
    auto dir = xdg_base_dir("XDG_CONFIG_HOME", ".config");
    if (!dir) return tvq::unexpected(std::string(no_bookmark_dir_text));
    return read_browser_bookmarks(*dir);
}

nlohmann::ordered_json to_json(const std::vector<BookmarkEntry>& entries) {
    // Starting from an explicit array makes an empty list come out as [] and not null.
    nlohmann::ordered_json list = nlohmann::ordered_json::array();
    for (const BookmarkEntry& e : entries) {
        // The library throws by default when it serializes a string that is not valid UTF-8, hence
        // the conversion.
        list.push_back({{"title", to_valid_utf8(e.title)},
                        {"url", to_valid_utf8(e.url)},
                        {"folder", to_valid_utf8(e.folder)},
                        {"browser", e.browser}});
    }
    return list;
}

std::optional<std::string> read_install_locale(const std::filesystem::path& exe_dir) {
    const std::optional<std::string> text = read_whole(exe_dir / install_locale_file);
    // The trimming below finds character boundaries from the lead bytes, which relies on valid
    // UTF-8.
    if (!text || !is_valid_utf8(*text)) return std::nullopt;
    std::string_view value = *text;
    while (!value.empty()) {
        const std::size_t n = space_at(value, 0);
        if (n == 0) break;
        value.remove_prefix(n);
    }
    while (!value.empty()) {
        const std::size_t n = space_before(value);
        if (n == 0) break;
        value.remove_suffix(n);
    }
    // Only "nb" and "en" count, and no letter outside A to Z lower-cases to one of theirs.
    std::string lowered(value);
    for (char& c : lowered) {
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    }
    // The whole text must match: "\tNB\r\n" gives "nb", while "en-US" gives nothing.
    if (lowered == "nb" || lowered == "en") return lowered;
    return std::nullopt;
}

}  // namespace tvq::host
