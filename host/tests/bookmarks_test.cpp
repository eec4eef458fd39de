// The browser bookmarks and the install locale, read from real files in a scratch directory.
#include "bookmarks.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "test_files.hpp"

namespace tvq::host {
namespace {

using test_support::ScratchDirTest;
using test_support::write_file;

// Joins all entries into one text, a line each, so that a single comparison covers their number,
// their order and every field, and a mismatch prints readably.
std::string describe(const std::vector<BookmarkEntry>& entries) {
    std::string out;
    for (const BookmarkEntry& e : entries)
        out += e.browser + "|" + e.folder + "|" + e.title + "|" + e.url + "\n";
    return out;
}

class BookmarksTest : public ScratchDirTest {
  protected:
    // The path is relative to root(), the same directory the tests hand to read_browser_bookmarks
    // as its base.
    void write_chrome(const std::string& json) {
        write_file(root() / "google-chrome/Default/Bookmarks", json);
    }
    void write_edge(const std::string& json) {
        write_file(root() / "microsoft-edge/Default/Bookmarks", json);
    }
};

// A bar named as the browsers name it, a folder with an empty name in it, a link with an empty
// name, a link with a capitalised scheme and a script link, then the two other roots.
constexpr const char* chrome_file = R"json({"roots": {
  "synced": {"type": "folder", "name": "Mobile", "children": [
    {"type": "url", "name": "Phone", "url": "https://phone.example/"}]},
  "bookmark_bar": {"type": "folder", "name": "Bookmarks bar", "children": [
    {"type": "url", "name": "Docs", "url": "https://docs.example/"},
    {"type": "folder", "name": "News", "children": [
      {"type": "url", "name": "", "url": "http://news.example/"},
      {"type": "url", "name": "Loud", "url": "HTTPS://loud.example/"}]},
    {"type": "folder", "name": "", "children": [
      {"type": "url", "name": "Blank", "url": "https://blank.example/"},
      {"type": "url", "name": "Script", "url": "javascript:alert(1)"}]},
    {"name": "no type", "url": "https://untyped.example/"},
    {"type": "folder", "name": 7, "children": "not a list"}]},
  "other": {"type": "folder", "name": "Other", "children": [
    {"type": "url", "name": "Docs again", "url": "https://docs.example/"},
    {"type": "url", "name": "File", "url": "file:///etc/passwd"},
    {"type": "url", "name": "Shop", "url": "https://shop.example/"}]}
}})json";

// The file lists "synced" first, yet the result goes bar, other, synced. Each folder path is the
// fixed label, then the root's own name, then the folders below it. An empty title becomes the
// address, and an empty folder name still adds its separator. Left out are the capitalised scheme,
// the script and file links, the entry without a type, the folder whose children are no list, and
// "Docs again", whose address the bar already holds.
TEST_F(BookmarksTest, WalksTheThreeRootsInOrderWithTheirLabelsAndFolderPaths) {
    write_chrome(chrome_file);
    EXPECT_EQ(describe(read_browser_bookmarks(root())),
              "Chrome|Bookmarks bar / Bookmarks bar|Docs|https://docs.example/\n"
              "Chrome|Bookmarks bar / Bookmarks bar / News|http://news.example/|"
              "http://news.example/\n"
              "Chrome|Bookmarks bar / Bookmarks bar / |Blank|https://blank.example/\n"
              "Chrome|Other bookmarks / Other|Shop|https://shop.example/\n"
              "Chrome|Mobile bookmarks / Mobile|Phone|https://phone.example/\n");
}

// Edge's entry for the shop address is dropped although it sits in the bar and Chrome's lies
// deeper, so the browser decides and not the place. Addresses are compared letter by letter: the
// one with SHOP in capitals counts as different and stays.
TEST_F(BookmarksTest, AnAddressInBothBrowsersIsKeptOnceFromChrome) {
    write_chrome(chrome_file);
    write_edge(R"({"roots": {"bookmark_bar": {"type": "folder", "name": "Favorites bar",
        "children": [{"type": "url", "name": "Shop at Edge", "url": "https://shop.example/"},
                     {"type": "url", "name": "Edge only", "url": "https://edge.example/"},
                     {"type": "url", "name": "Case differs", "url": "https://SHOP.example/"}]}}})");
    const std::string text = describe(read_browser_bookmarks(root()));
    EXPECT_NE(text.find("Chrome|Other bookmarks / Other|Shop|https://shop.example/\n"),
              std::string::npos);
    EXPECT_EQ(text.find("Shop at Edge"), std::string::npos);
    EXPECT_NE(text.find("Edge|Bookmarks bar / Favorites bar|Edge only|https://edge.example/\n"),
              std::string::npos);
    EXPECT_NE(text.find("Edge|Bookmarks bar / Favorites bar|Case differs|https://SHOP.example/\n"),
              std::string::npos);
}

struct BrokenFile {
    // Becomes the suffix of the generated test's name, where GoogleTest allows only letters,
    // digits and underscores and wants each to be unique.
    const char* name;
    const char* content;
};

class BrokenBookmarksTest : public BookmarksTest, public ::testing::WithParamInterface<BrokenFile> {};

// Chrome is the browser read first, so an error there that ended the whole reading would lose
// Edge's entry as well.
TEST_P(BrokenBookmarksTest, AFileThatCannotBeReadAddsNothingAndTheOtherBrowserStillCounts) {
    write_chrome(GetParam().content);
    write_edge(R"({"roots": {"other": {"type": "folder", "name": "O", "children": [
        {"type": "url", "name": "Kept", "url": "https://kept.example/"}]}}})");
    EXPECT_EQ(describe(read_browser_bookmarks(root())),
              "Edge|Other bookmarks / O|Kept|https://kept.example/\n");
}

// The first three contents are not valid JSON text. The last two parse, but have no "roots" object
// to walk.
INSTANTIATE_TEST_SUITE_P(
    Files, BrokenBookmarksTest,
    ::testing::Values(BrokenFile{"not_json", "this is not JSON"},
                      BrokenFile{"truncated", R"({"roots": {"other": )"},
                      BrokenFile{"not_utf8", "{\"roots\": {\"other\": {\"type\": \"folder\", "
                                             "\"name\": \"\xff\", \"children\": []}}}"},
                      BrokenFile{"no_roots", R"({"version": 1})"},
                      BrokenFile{"a_list", R"([1, 2, 3])"}),
    [](const auto& info) { return std::string(info.param.name); });

// No file is written here. The JSON form must be an empty list and not null.
TEST_F(BookmarksTest, NeitherBrowserInstalledAnswersAnEmptyList) {
    EXPECT_TRUE(read_browser_bookmarks(root()).empty());
    EXPECT_EQ(to_json({}).dump(), "[]");
}

TEST_F(BookmarksTest, DeeplyNestedFoldersAreWalkedWithoutExhaustingTheStack) {
    std::string json = R"({"roots": {"other": )";
    // Each round opens one folder and the loop below closes it with "]}", so the single link lies
    // under 100000 folders. A walk or a parser that called itself once per level would need as
    // many stack frames.
    constexpr int depth = 100000;
    for (int i = 0; i < depth; ++i) json += R"({"type": "folder", "name": "f", "children": [)";
    json += R"({"type": "url", "name": "Deep", "url": "https://deep.example/"})";
    for (int i = 0; i < depth; ++i) json += "]}";
    json += "}}";
    write_chrome(json);
    const auto entries = read_browser_bookmarks(root());
    // ASSERT rather than EXPECT, because the next line reads entries[0].
    ASSERT_EQ(entries.size(), 1u);
    EXPECT_EQ(entries[0].url, "https://deep.example/");
}

// The initialiser lists title, url, folder and browser. The comparison is made on the dumped text
// because that shows the order of the keys, which a comparison of JSON values may not.
TEST(BookmarkRecordTest, KeysComeInTheRecordsOrder) {
    EXPECT_EQ(to_json({{"T", "https://a.example/", "Bookmarks bar / B", "Edge"}}).dump(),
              R"([{"title":"T","url":"https://a.example/","folder":"Bookmarks bar / B",)"
              R"("browser":"Edge"}])");
}

struct LocaleCase {
    const char* name;
    std::string content;
    // Empty when the content must not be taken as a language.
    std::optional<std::string> expected;
};

class InstallLocaleTest : public ScratchDirTest, public ::testing::WithParamInterface<LocaleCase> {};

// The content is written as raw bytes, so line breaks, a byte order mark and broken UTF-8 reach
// the reader unchanged.
TEST_P(InstallLocaleTest, ReadsTheTrimmedLowerCasedLanguage) {
    write_file(root() / "install-locale.cfg", GetParam().content);
    EXPECT_EQ(read_install_locale(root()), GetParam().expected);
}

// Trimming covers Unicode blanks such as U+3000 and U+2028, and "NB" becomes "nb". Nothing is
// shortened or repaired: "nb-NO" is not cut to "nb", and a byte order mark is not a blank, so it
// spoils the text behind it.
INSTANTIATE_TEST_SUITE_P(
    Files, InstallLocaleTest,
    ::testing::Values(LocaleCase{"nb", "nb", "nb"}, LocaleCase{"en", "en", "en"},
                      LocaleCase{"upper_case_with_line_break", "NB\r\n", "nb"},
                      LocaleCase{"unicode_spaces", "\u3000\u00a0 En\u2028\t", "en"},
                      LocaleCase{"region", "nb-NO", std::nullopt},
                      LocaleCase{"byte_order_mark", "\xef\xbb\xbfnb", std::nullopt},
                      LocaleCase{"other_language", "sv", std::nullopt},
                      LocaleCase{"empty", "", std::nullopt},
                      LocaleCase{"not_utf8", "nb\xff", std::nullopt}),
    [](const auto& info) { return std::string(info.param.name); });

// Uses the plain fixture and writes nothing, so the file itself is missing, unlike the "empty"
// case above.
TEST_F(ScratchDirTest, NoLocaleFileAnswersNothing) {
    EXPECT_EQ(read_install_locale(root()), std::nullopt);
}

}  // namespace
}  // namespace tvq::host
