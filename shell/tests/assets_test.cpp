/*
 * Checks how interface files are packed, looked up and served. The lookup, serving and policy
 * tests build a table of compressed files in memory and put it through the steps of a request: the
 * path is resolved to an entry, the entry is decompressed, its content type is worked out from its
 * bytes and name, and an HTML page gets a policy extended with script hashes and nonces. The
 * expected hashes belong to the literal contents in that table, so changing a script there means
 * changing its hash too. The perfect-hash tests use generated paths instead and compress nothing.
 */
#include "tvq/shell/assets.hpp"

#include <gtest/gtest.h>

#include <cstdint>
#include <set>
#include <string>
#include <string_view>
#include <vector>

namespace tvq::shell {
namespace {

// Copies byte for byte, and text() below is its inverse. A plain literal passed here ends at its
// first zero byte, because the view is built from a C string; contents that begin with a zero need
// a view with an explicit length.
std::vector<unsigned char> bytes(std::string_view text) {
    return {text.begin(), text.end()};
}

std::string text(const std::vector<unsigned char>& b) {
    return {b.begin(), b.end()};
}

// Quality 1 keeps the tests quick; the packer's qualities are exercised by the build itself.
const PackOptions quick{.quality = 1, .large_file_quality = 1};

OwnedAssetTable make_table(std::vector<AssetSource> files) {
    auto table = OwnedAssetTable::create(std::move(files), quick);
    // EXPECT is used because the ASSERT macros return without a value and so do not compile in a
    // function that returns a table. The message reads error() only when there is no table.
    EXPECT_TRUE(table.has_value()) << (table ? "" : table.error().message);
    return std::move(table).value();
}

// The only script here has a src and there is no nonce placeholder, so this page adds no inline
// hash of its own and leaves page_policy with its body unchanged.
constexpr std::string_view index_html =
    "<!doctype html><html lang=\"en\" class=\"dark\"><head>"
    "<script type=\"module\" crossorigin src=\"/assets/index-abc.js\"></script>"
    "<link rel=\"stylesheet\" href=\"/assets/index-abc.css\"></head>"
    "<body><div id=\"root\"></div></body></html>";

// A small interface: a page, two scripts, a worker, a style sheet, fonts and two extra pages.
OwnedAssetTable interface_table() {
    // The contents are chosen to be recognised later. The chunk is "x", the worker is "c" and the
    // about page runs alert(1), which are the same bodies the inline-script cases use, so one hash
    // constant serves both. The /x and /y files exist to set two lookup candidates against each
    // other: /x against /x.html, and /y.html against /y/index.html.
    return make_table({
        {"/index.html", bytes(index_html)},
        {"/about.html", bytes("<p>about</p><script>alert(1)</script>")},
        {"/docs/index.html", bytes("<p>docs</p>")},
        {"/assets/index-abc.js", bytes("console.log(\"hi\")")},
        {"/assets/chunk-def.js", bytes("x")},
        {"/assets/pdf.worker-123.mjs", bytes("c")},
        {"/assets/index-abc.css", bytes("body{}")},
        {"/assets/KaTeX_Main-Regular.woff2", bytes("wOF2\x00\x01")},
        {"/assets/KaTeX_Main-Regular.ttf", bytes(std::string_view("\x00\x01\x00\x00\x00\x10", 6))},
        {"/x", bytes("plain x")},
        {"/x.html", bytes("x page")},
        {"/y.html", bytes("y page")},
        {"/y/index.html", bytes("y index")},
    });
}

// ---- Lookup
// ---------------------------------------------------------------------------------------

TEST(ResolveAsset, FollowsTheCandidateOrder) {
    const OwnedAssetTable owned = interface_table();
    // With the "/" put in front, this request is 5001 bytes, far beyond the 1024 a stored path may
    // have. It has to end at the index page like any other miss, not in an error.
    const std::string long_path(5000, 'a');
    struct Case {
        std::string request;
        std::string_view served;
    };
    const Case cases[] = {
        {"", "/index.html"},
        {"/", "/index.html"},
        {"/quickchat", "/index.html"},  // misses "/quickchat", ".html" and "/index.html"
        {"/settings/providers", "/index.html"},
        {"/about", "/about.html"},
        {"/about.html", "/about.html"},
        {"/about.html/", "/about.html"},
        {"/docs", "/docs/index.html"},
        {"/docs/", "/docs/index.html"},
        {"/docs//", "/index.html"},  // only one trailing "/" is dropped
        {"/assets/index-abc.js", "/assets/index-abc.js"},
        {"assets/index-abc.js", "/assets/index-abc.js"},     // a leading "/" is added ...
        {"///assets/index-abc.js", "/assets/index-abc.js"},  // ... and only one is kept
        {"/assets/x.js", "/index.html"},                     // a missing module gets the page
        {"/x", "/x"},                      // the key itself beats the key with ".html"
        {"/y", "/y.html"},                 // ".html" beats "/index.html"
        {"/Index.html", "/index.html"},    // exact match only: falls back
        {"/" + long_path, "/index.html"},  // longer than any entry and than the key buffer
    };
    for (const Case& c : cases) {
        // Cuts the trace to 40 characters so that a failure in the long-path case stays readable.
        SCOPED_TRACE(c.request.substr(0, 40));
        const auto r = resolve_asset(owned.table(), c.request);
        ASSERT_TRUE(r.has_value()) << r.error().message;
        // The served path is the key that matched, not the request: "/docs/" reports
        // "/docs/index.html". Later steps depend on this, since the content type and the page's
        // hashes are chosen by the served path.
        EXPECT_EQ(r->served_path, c.served);
        EXPECT_EQ(r->entry->path, c.served);
    }
}

// The index page is the last candidate, so only a table without it can make a lookup fail. The
// message shows the request after clean-up: "/missing/" is reported as "/missing", and both "" and
// "/" are reported as "index.html" without a slash.
TEST(ResolveAsset, WithoutIndexPageFails) {
    const OwnedAssetTable owned = make_table({{"/assets/a.js", bytes("a")}});
    struct Case {
        std::string_view request;
        std::string_view message;
    };
    const Case cases[] = {
        {"/missing", "asset not found: /missing"},
        {"/missing/", "asset not found: /missing"},
        {"", "asset not found: index.html"},
        {"/", "asset not found: index.html"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.request);
        const auto r = resolve_asset(owned.table(), c.request);
        ASSERT_FALSE(r.has_value());
        EXPECT_EQ(r.error().message, c.message);
        EXPECT_EQ(r.error().code, Errc::not_found);
    }
    // An exact hit in the same table still works, which shows that the failures above come from
    // the absent fallback and not from the table.
    EXPECT_TRUE(resolve_asset(owned.table(), "/assets/a.js").has_value());
}

TEST(ResolveAsset, EmptyTableFindsNothing) {
    // A table with no entries has no slot to look into, so find() has to give null for it instead
    // of indexing.
    const AssetTable empty{};
    EXPECT_EQ(empty.find("/index.html"), nullptr);
    EXPECT_EQ(resolve_asset(empty, "/").error().message, "asset not found: index.html");
}

// ---- Serving: what the scheme handler puts together ---------------------------------------------

constexpr std::string_view policy =
    "default-src 'self'; connect-src 'self' ipc: http://ipc.localhost https://portal.localhost "
    "https://proxy.localhost; script-src 'self'; style-src 'self' 'unsafe-inline' "
    "https://fonts.googleapis.com; font-src 'self' https://fonts.gstatic.com data:; img-src "
    "'self' data: asset: http://asset.localhost; object-src 'none'; base-uri 'self'; "
    "frame-ancestors 'none'";

// Each constant is a complete policy source: the Base64 SHA-256 of a script's exact bytes, inside
// the single quotes a policy requires. hash_chunk covers "x", hash_index covers console.log("hi"),
// hash_worker covers "c" and hash_alert covers alert(1). One changed byte in a script, even a
// space, gives a different hash.
constexpr std::string_view hash_chunk = "'sha256-LXEWQrcmsEQBYnyp+6wy9chTD7GQPMTbAiWHF5IaSIE='";
constexpr std::string_view hash_index = "'sha256-TMFma7PHrBUjZEUKY/MwBLuX3/HrQe2+A1FmjMS7ppA='";
constexpr std::string_view hash_worker = "'sha256-Ln0sA6lQeuJl7PW1NWiFpTOTogKdJBOUmXJloaJa78Y='";
constexpr std::string_view hash_alert = "'sha256-bhHHL3z2vDgxUt0W3dWQOrprscmda2Y5pLsLg4GF+pI='";

std::string with_script_src(std::string_view sources) {
    std::string p(policy);
    const std::string_view from = "script-src 'self'";
    // The sources go right behind 'self' and before the semicolon, as page_policy is expected to
    // place them: "script-src 'self'; style-src" becomes "script-src 'self' A B; style-src". The
    // policy must contain the searched text, because replace() throws when find() returns npos.
    p.replace(p.find(from), from.size(), "script-src 'self' " + std::string(sources));
    return p;
}

// Each case passes through lookup, decompression, content type and, for pages, the policy. What
// counts is the file served: "/assets/missing.js" looks like a script but gets the index page, so
// it is typed as HTML and carries a policy. The about page has the three global hashes plus the
// one for its own inline script.
TEST(Serving, PagesCarryThePolicyOthersDoNot) {
    const OwnedAssetTable owned = interface_table();
    // Path order: chunk-def.js, index-abc.js, pdf.worker-123.mjs.
    const std::string globals =
        std::string(hash_chunk) + " " + std::string(hash_index) + " " + std::string(hash_worker);
    struct Case {
        std::string_view request;
        std::string_view served;
        std::string_view type;
        std::string policy;  // empty: no policy header
    };
    const Case cases[] = {
        {"", "/index.html", "text/html", with_script_src(globals)},
        {"/", "/index.html", "text/html", with_script_src(globals)},
        {"/assets/missing.js", "/index.html", "text/html", with_script_src(globals)},
        {"/about", "/about.html", "text/html",
         with_script_src(globals + " " + std::string(hash_alert))},
        {"/assets/index-abc.js", "/assets/index-abc.js", "text/javascript", ""},
        {"/assets/pdf.worker-123.mjs", "/assets/pdf.worker-123.mjs", "text/javascript", ""},
        {"/assets/index-abc.css", "/assets/index-abc.css", "text/css", ""},
        {"/assets/KaTeX_Main-Regular.woff2", "/assets/KaTeX_Main-Regular.woff2",
         "application/font-woff", ""},
        {"/assets/KaTeX_Main-Regular.ttf", "/assets/KaTeX_Main-Regular.ttf",
         "application/font-sfnt", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.request);
        const auto found = resolve_asset(owned.table(), c.request);
        ASSERT_TRUE(found.has_value());
        EXPECT_EQ(found->served_path, c.served);
        auto body = decompress(*found->entry);
        ASSERT_TRUE(body.has_value()) << body.error().message;
        // The type is taken from the decompressed bytes, since a font's signature cannot be read
        // from the compressed ones. That is why decompress() has to come first.
        EXPECT_EQ(content_type(found->served_path, *body), c.type);
        // Tests the served path, not the request, so a missing script that fell back to the index
        // page still goes on to the policy check.
        if (!is_html_path(found->served_path)) {
            EXPECT_TRUE(c.policy.empty());
            continue;
        }
        // page_policy takes the body over by move, so a copy is needed for the comparison
        // afterwards.
        const auto before = *body;
        // No nonce source is given here. These bodies hold no placeholder, so no random value
        // enters the policy and it can be compared as a whole.
        const auto page = page_policy(policy, owned.table(), found->served_path, std::move(*body));
        ASSERT_TRUE(page.has_value()) << page.error().message;
        EXPECT_EQ(page->policy, c.policy);
        EXPECT_EQ(page->body, before);  // no placeholder: the page is served as stored
    }
}

TEST(Serving, HashListsFollowTheFiles) {
    const OwnedAssetTable owned = interface_table();
    const AssetTable& t = owned.table();
    // The hashes come in path order, not in the order the files were given: interface_table lists
    // index-abc.js first, yet chunk-def.js leads here. The .mjs worker counts as a script like the
    // .js files.
    EXPECT_EQ(
        std::vector<std::string_view>(t.global_script_hashes.begin(), t.global_script_hashes.end()),
        (std::vector<std::string_view>{hash_chunk, hash_index, hash_worker}));
    std::vector<std::string_view> pages;
    for (const auto& p : t.page_script_hashes) {
        pages.push_back(p.path);
    }
    // Pages without inline scripts are listed as well, with an empty hash list. The order is by
    // bytes, which puts "/y.html" before "/y/index.html" because "." (0x2e) sorts below "/"
    // (0x2f).
    EXPECT_EQ(pages,
              (std::vector<std::string_view>{"/about.html", "/docs/index.html", "/index.html",
                                             "/x.html", "/y.html", "/y/index.html"}));
    EXPECT_TRUE(t.page_hashes("/index.html").empty());
    // ASSERT stops the test when the list is empty, so that reading element 0 on the next line is
    // valid.
    ASSERT_EQ(t.page_hashes("/about.html").size(), 1u);
    EXPECT_EQ(t.page_hashes("/about.html")[0], hash_alert);
}

// ---- Content types
// --------------------------------------------------------------------------------

TEST(ContentType, SignatureThenExtension) {
    // The length is spelled out because the first byte is zero; built from the bare literal, the
    // view would be empty.
    const std::string_view ttf("\x00\x01\x00\x00\x00\x0a", 6);
    struct Case {
        std::string_view path;
        std::string_view content;
        std::string_view type;
    };
    // The two font spellings tell which rule decided: a recognised signature gives
    // "application/font-woff", while the extension alone gives "font/woff2". A signature even
    // overrides .png, but not a text extension, so flag.js stays a script although it begins with
    // "true", which marks a font in apple.dat. Extensions match in either letter case, the last
    // one counts (index.js.map is JSON), and a dot in a directory name, as in "/a.b/c", is no
    // extension.
    const Case cases[] = {
        {"/assets/KaTeX_AMS-Regular.woff2", "wOF2\x00\x01", "application/font-woff"},
        {"/assets/KaTeX_AMS-Regular.woff", "wOFF\x00\x01", "application/font-woff"},
        {"/assets/renamed.bin", "wOF2\x00\x01", "application/font-woff"},
        {"/assets/font", "wOFF", "application/font-woff"},
        {"/assets/KaTeX_AMS-Regular.ttf", ttf, "application/font-sfnt"},
        {"/assets/apple.dat", "true\x00\x0b", "application/font-sfnt"},
        {"/assets/cff.otf", "OTTO\x00\x0b", "application/font-sfnt"},
        {"/assets/fake.png", ttf, "application/font-sfnt"},
        // Text files are taken by their extension whatever they begin with.
        {"/assets/flag.js", "true;export{}", "text/javascript"},
        {"/config.json", "true", "application/json"},
        {"/index.html", "<!doctype html>", "text/html"},
        {"/assets/index-abc.js", "import", "text/javascript"},
        {"/assets/pdf.worker.mjs", "const", "text/javascript"},
        {"/assets/index.css", "body{}", "text/css"},
        {"/icon.png", "\x89PNG", "image/png"},
        {"/ICON.PNG", "\x89PNG", "image/png"},
        {"/logo.svg", "<svg", "image/svg+xml"},
        {"/favicon.ico", "", "image/x-icon"},
        {"/robots.txt", "", "text/plain"},
        {"/module.wasm", std::string_view("\x00asm", 4), "application/wasm"},
        {"/assets/broken.woff2", "nope", "font/woff2"},  // no signature: the extension decides
        {"/assets/broken.woff", "", "font/woff"},
        {"/assets/broken.ttf", "xy", "font/ttf"},
        {"/assets/index.js.map", "{}", "application/json"},
        {"/LICENSE", "MIT", "application/octet-stream"},
        {"/a.b/c", "", "application/octet-stream"},
        {"/archive.tar.gz", "", "application/octet-stream"},
        {"/wOF", "wOF", "application/octet-stream"},  // too short for a signature
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.path);
        const auto b = bytes(c.content);
        EXPECT_EQ(content_type(c.path, b), c.type);
    }
}

// ---- Page policy
// ----------------------------------------------------------------------------------

// Hands out "n1", "n2", ... so expectations can name them.
NonceSource counting_nonces() {
    // The counter lives inside the lambda, which has to be mutable to raise it. Each call of
    // counting_nonces() starts again at n1, so cases do not influence each other's numbers.
    return [n = 0]() mutable -> Result<std::string> { return "n" + std::to_string(++n); };
}

TEST(PagePolicy, ExtendsOnlyScriptAndStyleSources) {
    const OwnedAssetTable owned = interface_table();
    const std::string globals =
        std::string(hash_chunk) + " " + std::string(hash_index) + " " + std::string(hash_worker);
    // The page and the body are independent inputs. The page only selects the hash list in the
    // table, while the body is searched for placeholders; "/about.html" with the body "<p>"
    // therefore still gets hash_alert.
    struct Case {
        std::string_view name;
        std::string_view policy;
        std::string_view page;
        std::string_view body;
        std::string expected_policy;
        std::string_view expected_body;
    };
    // Script placeholders are filled before style ones, whatever their place in the page: with
    // script, style, script the scripts take n1 and n2 and the style between them takes n3. A
    // missing directive is built from the sources of default-src and appended at the end, but
    // style-src only when the page needs a style nonce. Without default-src there is nothing to
    // extend, because adding a script-src would restrict scripts that were free before.
    const Case cases[] = {
        {"hashes after own sources, then the page's",
         "default-src 'self'; script-src 'self' 'wasm-unsafe-eval'; object-src 'none'",
         "/about.html", "<p>",
         "default-src 'self'; script-src 'self' 'wasm-unsafe-eval' " + globals + " " +
             std::string(hash_alert) + "; object-src 'none'",
         "<p>"},
        {"nonces replace every placeholder, each fresh",
         "script-src 'self'; style-src 'self' 'unsafe-inline'", "/index.html",
         "<script nonce=\"__TVQ_SCRIPT_NONCE__\"></script><style nonce=\"__TVQ_STYLE_NONCE__\">"
         "</style><script nonce=\"__TVQ_SCRIPT_NONCE__\"></script>",
         "script-src 'self' " + globals +
             " 'nonce-n1' 'nonce-n2'; style-src 'self' "
             "'unsafe-inline' 'nonce-n3'",
         "<script nonce=\"n1\"></script><style nonce=\"n3\"></style><script nonce=\"n2\">"
         "</script>"},
        {"a placeholder cut short is left alone", "script-src 'self'", "/index.html",
         "__TVQ_SCRIPT_NONCE_", "script-src 'self' " + globals, "__TVQ_SCRIPT_NONCE_"},
        {"separators are normalised, empty directives dropped",
         "  default-src 'self' ;;script-src 'self';  ", "/index.html", "",
         "default-src 'self'; script-src 'self' " + globals, ""},
        {"missing script-src starts from default-src", "default-src 'self' data:; img-src 'self'",
         "/index.html", "__TVQ_STYLE_NONCE__",
         "default-src 'self' data:; img-src 'self'; script-src 'self' data: " + globals +
             "; style-src 'self' data: 'nonce-n1'",
         "n1"},
        {"nothing restricts scripts: nothing to add", "img-src 'self'", "/index.html", "",
         "img-src 'self'", ""},
        {"only the first script-src counts", "script-src 'self'; script-src 'none'", "/index.html",
         "", "script-src 'self' " + globals + "; script-src 'none'", ""},
        {"directive names are case-insensitive", "Script-Src 'self'", "/index.html", "",
         "Script-Src 'self' " + globals, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const auto page =
            page_policy(c.policy, owned.table(), c.page, bytes(c.body), counting_nonces());
        ASSERT_TRUE(page.has_value()) << page.error().message;
        EXPECT_EQ(page->policy, c.expected_policy);
        EXPECT_EQ(text(page->body), c.expected_body);
    }
}

// A nonce is pasted into both the policy and the page, so its characters matter. In "a;b" the
// semicolon would end the directive, in "a b" the space would split the source in two, and a quote
// would close the 'nonce-...' form early. An empty value and one with three padding signs are no
// valid nonces either.
TEST(PagePolicy, RefusesUnusableNonces) {
    const OwnedAssetTable owned = interface_table();
    const std::string_view bad[] = {"", "a;b", "a b", "'x'", "abc==="};
    for (const std::string_view value : bad) {
        SCOPED_TRACE(value);
        const NonceSource source = [value]() -> Result<std::string> { return std::string(value); };
        // The body is exactly one placeholder, which makes page_policy ask the source once and
        // meet the bad value.
        const auto page = page_policy("script-src 'self'", owned.table(), "/index.html",
                                      bytes(script_nonce_placeholder), source);
        ASSERT_FALSE(page.has_value());
    }
    const NonceSource failing = []() -> Result<std::string> {
        return tvq::unexpected("no randomness");
    };
    // The policy names neither style-src nor default-src, yet the style placeholder still needs a
    // value, so the source is asked. Its error reaches the caller with the text unchanged.
    const auto page = page_policy("script-src 'self'", owned.table(), "/index.html",
                                  bytes(style_nonce_placeholder), failing);
    ASSERT_FALSE(page.has_value());
    EXPECT_EQ(page.error().message, "no randomness");
}

// Leaves out the nonce source, so the built-in one is used. The values cannot be predicted; only
// their length of 32, their difference and their presence in the policy can be checked.
TEST(PagePolicy, RandomNoncesDifferPerOccurrence) {
    const OwnedAssetTable owned = interface_table();
    const std::string body =
        std::string(script_nonce_placeholder) + "|" + std::string(script_nonce_placeholder);
    const auto page = page_policy("script-src 'self'", owned.table(), "/x.html", bytes(body));
    ASSERT_TRUE(page.has_value()) << page.error().message;
    const std::string out = text(page->body);
    const auto bar = out.find('|');
    // Has to stop the test if the bar is missing: npos + 1 wraps to 0, and the second part would
    // then be the whole text.
    ASSERT_NE(bar, std::string::npos);
    const std::string first = out.substr(0, bar);
    const std::string second = out.substr(bar + 1);
    EXPECT_EQ(first.size(), 32u);
    EXPECT_NE(first, second);
    EXPECT_NE(page->policy.find("'nonce-" + first + "'"), std::string::npos);
    EXPECT_NE(page->policy.find("'nonce-" + second + "'"), std::string::npos);
}

// ---- Inline script hashes
// -------------------------------------------------------------------------

TEST(InlineScriptHashes, OnlyScriptsWithoutSource) {
    struct Case {
        std::string_view name;
        std::string_view html;
        std::vector<std::string_view> hashes;
    };
    // The expected hash shows which bytes were taken as the script's body. In "<script
    // title='a>b'>c</script>" the body must be "c"; a scan that ended the tag at the first ">"
    // would hash "b'>c" instead. A script with a src gives no hash even when it has text inside,
    // because browsers ignore that text. A script inside a comment is skipped, and the search goes
    // on behind the comment.
    const Case cases[] = {
        {"the interface page has none", index_html, {}},
        {"inline script", "<script>alert(1)</script>", {hash_alert}},
        {"upper case tags and attributes", "<SCRIPT TYPE=module>x</SCRIPT>", {hash_chunk}},
        {"external script", "<script src=\"/a.js\"></script>", {}},
        {"unquoted and upper-case src", "<script SRC=/a.js>alert(1)</script>", {}},
        {"data-src is not src", "<script data-src=\"a\">x</script>", {hash_chunk}},
        {"a > inside an attribute value", "<script title='a>b'>c</script>", {hash_worker}},
        {"commented out", "<!-- <script>alert(1)</script> --><script>x</script>", {hash_chunk}},
        {"not a script element", "<scripts>x</scripts><noscript>c</noscript>", {}},
        {"document order", "<script>c</script><p><script>x</script>", {hash_worker, hash_chunk}},
        {"empty script",
         "<script></script>",
         {"'sha256-47DEQpj8HBSa+/TImW+5JCeuQeRkm5NMpJWZG3hSuFU='"}},
        {"unclosed script runs to the end", "<script>c", {hash_worker}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const auto got = inline_script_hashes(c.html);
        // Turns the result into the same vector type as the expectation, so that length, order and
        // text are compared together.
        EXPECT_EQ(std::vector<std::string_view>(got.begin(), got.end()), c.hashes);
    }
}

// ---- Decompression
// --------------------------------------------------------------------------------

TEST(Decompress, RoundTrips) {
    // Builds 60000 words of 7 to 9 bytes each, so between 420000 and 540000 bytes, to try a body
    // much larger than the other inputs. The start value is fixed, which gives the same text in
    // each run.
    std::string large;
    std::uint64_t state = 1;
    for (int i = 0; i < 60000; ++i) {
        state = phf::mix(state + i);
        large += "token" + std::to_string(state % 977) + ' ';
    }
    const std::string_view inputs[] = {"", "a", index_html, large};
    for (const CompressMode mode : {CompressMode::generic, CompressMode::text}) {
        for (const std::string_view input : inputs) {
            SCOPED_TRACE(input.size());
            const auto packed = brotli_compress(bytes(input), 5, mode);
            ASSERT_TRUE(packed.has_value());
            // The entry only points at the packed bytes, so packed has to outlive it. The last
            // field is the size before compression, which decompress() holds the output against.
            const AssetEntry entry{"/a", packed->data(), packed->size(), input.size()};
            const auto out = decompress(entry);
            ASSERT_TRUE(out.has_value()) << out.error().message;
            EXPECT_EQ(text(*out), input);
        }
    }
}

TEST(Decompress, RejectsBadStreamsAndSizes) {
    // The text is 19 bytes long, and the sizes in the cases are set around that: 19 is right, 20
    // is one too many and 18 one too few.
    const auto packed = brotli_compress(bytes("hello, hello, hello"), 11, CompressMode::text);
    ASSERT_TRUE(packed.has_value());
    const std::vector<unsigned char> garbage = bytes("\xff\xff\xff\xff not brotli at all");
    struct Case {
        std::string_view name;
        AssetEntry entry;
        std::string_view message_start;
    };
    // Too large a stored size is noticed when the stream ends early, so the message can name the
    // real 19 bytes. Too small a size is noticed once 18 bytes are filled and more would follow,
    // so the real size stays unknown and the message says "more than". A null pointer with size 0
    // counts as cut short, not as corrupt.
    const Case cases[] = {
        {"garbage", {"/g", garbage.data(), garbage.size(), 19}, "asset /g is corrupt: "},
        {"cut short", {"/c", packed->data(), packed->size() / 2, 19}, "asset /c is cut short"},
        {"no bytes", {"/e", nullptr, 0, 19}, "asset /e is cut short"},
        {"stored size too large",
         {"/l", packed->data(), packed->size(), 20},
         "asset /l holds 19 bytes, not 20"},
        {"stored size too small",
         {"/s", packed->data(), packed->size(), 18},
         "asset /s holds more than 18 bytes"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const auto out = decompress(c.entry);
        ASSERT_FALSE(out.has_value());
        // Only the beginning is compared, because the "is corrupt: " message goes on with a detail
        // that the case leaves open.
        EXPECT_EQ(out.error().message.substr(0, c.message_start.size()), c.message_start)
            << out.error().message;
    }
}

// ---- Perfect hash
// ---------------------------------------------------------------------------------

// The hash is usable at compile time (the generated table and this header share it).
static_assert(phf::hash("/index.html", 1) != phf::hash("/index.html", 2));
// The length has to enter the hash: "a" and "a" followed by a zero byte differ only in a trailing
// zero. The second view needs its explicit length of 2 to keep that byte.
static_assert(phf::hash("a", 7) != phf::hash(std::string_view("a\0", 2), 7));

// Makes paths shaped like a bundler's output, with a stem, eight characters and an extension. The
// generator starts from a fixed state, so a given count yields the same list each time, and a
// failing layout can be reproduced.
std::vector<std::string> asset_like_paths(std::size_t count) {
    static constexpr std::string_view alphabet =
        "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789-_";
    static constexpr std::string_view stems[] = {
        "index", "chunk", "KaTeX_Main-Regular", "settingsStore", "pdf.worker", "vendor"};
    static constexpr std::string_view extensions[] = {".js", ".mjs", ".css", ".woff2", ".ttf"};
    std::set<std::string> seen;
    std::vector<std::string> out;
    std::uint64_t state = 42;
    while (out.size() < count) {
        state = phf::mix(state + 0x9e3779b97f4a7c15ULL);
        std::string path = "/assets/" + std::string(stems[state % std::size(stems)]) + "-";
        for (int i = 0; i < 8; ++i) {
            // The alphabet has 64 characters, so the modulo keeps six bits. The shifts 8, 14 and
            // so on up to 50 use bits 8 to 55, which gives each character bits of its own and
            // leaves the top four for the extension.
            path += alphabet[(state >> (6 * i + 8)) % alphabet.size()];
        }
        path += extensions[(state >> 60) % std::size(extensions)];
        // A repeated path is dropped and the loop runs on until there are enough distinct ones,
        // since duplicate keys are refused when a perfect hash is built.
        if (seen.insert(path).second) {
            out.push_back(path);
        }
    }
    return out;
}

TEST(PerfectHash, FindsEveryKeyAndRejectsNearMisses) {
    for (const std::size_t count : {1u, 2u, 7u, 115u, 400u}) {
        SCOPED_TRACE(count);
        const std::vector<std::string> paths = asset_like_paths(count);
        // These views point into paths, which must stay alive and unchanged while the keys are in
        // use.
        const std::vector<std::string_view> keys(paths.begin(), paths.end());
        const auto layout = build_phf(keys);
        ASSERT_TRUE(layout.has_value()) << layout.error().message;
        std::vector<AssetEntry> entries(count);
        std::set<std::size_t> slots;
        for (std::size_t i = 0; i < count; ++i) {
            // slots[i] is the place of key i, and there are exactly as many entries as keys. The
            // layout is therefore usable only if each slot is below count and no two keys share
            // one.
            entries[layout->slots[i]].path = keys[i];
            slots.insert(layout->slots[i]);
        }
        ASSERT_EQ(slots.size(), count);  // one key per slot
        const AssetTable table{entries, layout->key, layout->displacements, {}, {}, 0};

        const std::set<std::string> all(paths.begin(), paths.end());
        for (const std::string& p : paths) {
            const AssetEntry* e = table.find(p);
            ASSERT_NE(e, nullptr) << p;
            EXPECT_EQ(e->path, p);
            std::string changed = p;
            // Flipping bit 0x20 turns "a" into "A" and back. The length stays the same, so only a
            // comparison of the characters can tell this path from the stored one.
            changed[p.size() / 2] ^= 0x20;
            for (const std::string& miss :
                 {p + "x", p.substr(0, p.size() - 1), p + "/", "/" + p, changed}) {
                // A near miss may by chance be another generated path, and finding it would then
                // be right. For the rest, a perfect hash still leads an unknown string to some
                // slot, so find() has to compare the stored path before it reports a hit.
                if (!all.contains(miss)) {
                    EXPECT_EQ(table.find(miss), nullptr) << miss;
                }
            }
        }
        EXPECT_EQ(table.find(""), nullptr);
    }
}

TEST(PerfectHash, SameKeysSameLayout) {
    // The packer relies on this to leave its output untouched when the interface is unchanged.
    const std::vector<std::string> paths = asset_like_paths(115);
    const std::vector<std::string_view> keys(paths.begin(), paths.end());
    const auto a = build_phf(keys);
    const auto b = build_phf(keys);
    ASSERT_TRUE(a && b);
    EXPECT_EQ(a->key, b->key);
    EXPECT_EQ(a->slots, b->slots);
    // The sizes must agree before the loop, which uses the index of one list to read the other.
    ASSERT_EQ(a->displacements.size(), b->displacements.size());
    for (std::size_t i = 0; i < a->displacements.size(); ++i) {
        EXPECT_EQ(a->displacements[i].d1, b->displacements[i].d1);
        EXPECT_EQ(a->displacements[i].d2, b->displacements[i].d2);
    }
}

TEST(OwnedAssetTable, RefusesBadPaths) {
    struct Case {
        std::string_view name;
        std::vector<AssetSource> files;
        std::string_view message;
    };
    // The two duplicate files differ in content, so the path alone decides. The long path is "/"
    // plus 1024 letters, 1025 bytes in all and just one over the limit. Its message is compared
    // only up to the first letter, which keeps the expectation short.
    const Case cases[] = {
        {"duplicate",
         {{"/a.js", bytes("1")}, {"/a.js", bytes("2")}},
         "duplicate key in perfect hash: /a.js"},
        {"no leading slash", {{"a.js", bytes("1")}}, "asset path does not begin with \"/\": a.js"},
        {"too long",
         {{"/" + std::string(max_asset_path_length, 'a'), bytes("1")}},
         "asset path longer than 1024 bytes: /a"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const auto r = OwnedAssetTable::create(c.files, quick);
        ASSERT_FALSE(r.has_value());
        EXPECT_EQ(r.error().message.substr(0, c.message.size()), c.message);
    }
}

}  // namespace
}  // namespace tvq::shell
