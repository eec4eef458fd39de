// The asset lookup behind every request of a window, over a table shaped like the real one: any
// request path finds an entry of the table (the page itself when nothing else matches), the
// entry found is one of the candidates the lookup promises, an exact key finds exactly its own
// entry, and serving it (content type, decompression, page policy) never fails.
#include <set>
#include <string>
#include <vector>

#include "fuzz_check.hpp"
#include "tvq/shell/assets.hpp"

using namespace tvq::shell;

namespace {

std::vector<unsigned char> bytes(std::string_view text) {
    return {text.begin(), text.end()};
}

const OwnedAssetTable& table() {
    // Built on the first input and kept for the whole process, so later inputs skip the packing
    // and references into the table stay valid. A failed build aborts in fail, so the move below
    // it always has a table to take.
    static const OwnedAssetTable owned = [] {
        std::vector<AssetSource> files;
        files.push_back({"/index.html", bytes("<!doctype html><script>window.a=1</script>"
                                              "<script nonce=\"__TVQ_SCRIPT_NONCE__\">b()</script>"
                                              "<style nonce=\"__TVQ_STYLE_NONCE__\"></style>")});
        files.push_back({"/quickchat.html", bytes("<!doctype html><script src=/q.js></script>")});
        files.push_back({"/settings/index.html", bytes("<p>settings</p>")});
        files.push_back({"/assets/index-3f2a.js", bytes("export const a = 1;")});
        files.push_back({"/assets/worker.mjs", bytes("self.onmessage = () => {};")});
        files.push_back({"/assets/index-77aa.css", bytes("body{margin:0}")});
        files.push_back({"/assets/font.woff2", bytes("wOF2\x00\x01")});
        files.push_back({"/icons/32x32.png", bytes("\x89PNG\r\n")});
        files.push_back({"/a", bytes("no extension")});
        auto built = OwnedAssetTable::create(std::move(files), PackOptions{1, 1, 1 << 20, 1});
        if (!built)
            tvq::fuzz::fail("table", built.error().message);
        return std::move(*built);
    }();
    return owned;
}

// Works out, independently of resolve_asset, which keys a path may be served from. For example
// "/settings/" loses its trailing slash, gives the key "/settings", and so allows
// "/settings/index.html", which the table holds.
std::set<std::string, std::less<>> candidates(std::string_view path) {
    if (!path.empty() && path.back() == '/')
        path.remove_suffix(1);
    // Has to follow the cut of the trailing slash: "/" is empty only after it, and then ends up as
    // the key "/index.html".
    if (path.empty())
        path = "index.html";
    while (!path.empty() && path.front() == '/')
        path.remove_prefix(1);
    const std::string key = "/" + std::string(path);
    // The set folds duplicates, as when the key is already "/index.html", and std::less<> lets
    // contains take a view without building a string.
    return {key, key + ".html", key + "/index.html", "/index.html"};
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const AssetTable& t = table().table();
    tvq::fuzz::Input input(data, size);
    // The first zero byte ends the path and the rest serves as the page policy: "/a", a zero, then
    // "x" gives path "/a" and policy "x". Without a zero byte the policy is empty.
    const std::string_view path = input.until('\0');
    const std::string_view policy = input.rest();

    const AssetEntry* exact = t.find(path);
    bool listed = false;
    // A plain scan is the reference for find, so both a missed key and an invented one show up.
    for (const AssetEntry& e : t.entries)
        listed = listed || e.path == path;
    tvq::fuzz::require((exact != nullptr) == listed, "exact lookup disagrees", path);
    tvq::fuzz::require(!exact || exact->path == path, "exact lookup found another key", path);

    auto found = resolve_asset(t, path);
    tvq::fuzz::require(found.has_value(), "no entry although the page exists", path);
    tvq::fuzz::require(found->served_path == found->entry->path, "served path", path);
    tvq::fuzz::require(candidates(path).contains(found->served_path), "not a candidate",
                       found->served_path);

    // The size recorded in the entry must equal the length after decompression, whatever form the
    // table stores the bytes in.
    auto body = decompress(*found->entry);
    tvq::fuzz::require(body.has_value() && body->size() == found->entry->size, "decompress",
                       found->served_path);
    tvq::fuzz::require(!content_type(found->served_path, *body).empty(), "no content type");
    (void)content_type(
        path, std::span(reinterpret_cast<const unsigned char*>(policy.data()), policy.size()));

    if (is_html_path(found->served_path)) {
        int n = 0;
        // Counts its calls, so successive nonces differ: "nonce0", then "nonce1".
        const NonceSource nonce = [&n]() -> tvq::Result<std::string> {
            return "nonce" + std::to_string(n++);
        };
        // Takes the body over, so everything that reads it, such as the content type check, has to
        // come earlier.
        auto page = page_policy(policy, t, found->served_path, std::move(*body), nonce);
        tvq::fuzz::require(page.has_value(), "page policy failed", found->served_path);
        const std::string_view text(reinterpret_cast<const char*>(page->body.data()),
                                    page->body.size());
        tvq::fuzz::require(text.find(script_nonce_placeholder) == std::string_view::npos &&
                               text.find(style_nonce_placeholder) == std::string_view::npos,
                           "placeholder left in the page");
        tvq::fuzz::require(page->policy.find(';') == std::string::npos ||
                               page->policy.find("; ") != std::string::npos,
                           "directives not joined", page->policy);
    }
    (void)inline_script_hashes(policy);
    return 0;
}
