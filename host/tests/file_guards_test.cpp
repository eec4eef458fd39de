// The text-level guards and the resolution of paths the file commands are built on: tables of
// inputs that a prefix test, an extension test, a UTF-8 test or a path walk could get wrong.
#include "file_guards.hpp"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

#include "path_access.hpp"
#include "test_files.hpp"

namespace tvq::host {
namespace {

namespace fs = std::filesystem;
using test_support::ScratchDirTest;
using test_support::write_file;

struct TextCase {
    std::string text;
    bool expected;
};

TEST(FileGuards, SystemProtectedIsAPlainLowerCasedPrefixTest) {
    const TextCase cases[] = {
        {"C:\\Windows\\System32\\x.txt", true},
        {"c:\\WINDOWS\\notepad.exe", true},
        {"c:\\windowsapps\\y", true},  // a plain prefix, not a folder test
        {"C:/Windows/x.txt", false},   // separators are not normalised
        {"\\\\?\\C:\\Windows\\x.txt", false},
        {"C:\\Program Files (x86)\\app\\a.dll", true},
        {"c:\\programdata\\Microsoft\\x", true},
        {"c:\\programdata\\other\\x", false},
        {"/usr/binaries/z", true},
        {"/usr/local/bin/z", false},
        {"/ETC/passwd", true},
        {"/etc", false},  // no trailing separator: left to the resolved check
        {"/boot/vmlinuz", true},
        {"/System/Library", true},
        {"/sbin/init", true},
        {"relative/etc/x", false},
        {"./etc/x", false},
        {std::string("/ETC/\xff\xfe"), true},  // not UTF-8: ASCII letters are still lowered
        {"C:\\W\xC4\xB0NDOWS\\x", false},      // U+0130 lowers to "i" + a combining dot
        {std::string("/etc/\0x", 7), true},
        {"", false},
    };
    for (const TextCase& c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(is_system_protected(c.text), c.expected);
    }
}

TEST(FileGuards, WritesWithDirsLeaveBootOutOfTheList) {
    const TextCase cases[] = {
        {"/boot/grub/x.txt", false}, {"/BOOT/x", false},   {"/etc/x.txt", true},
        {"c:\\windows\\x", true},    {"/usr/bin/x", true}, {"/system/x", true},
    };
    for (const TextCase& c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(is_system_write_path(c.text), c.expected);
    }
}

TEST(FileGuards, ReadableExtensionOfTheFinalNameOnly) {
    struct Case {
        std::string path;
        std::string extension;
        bool readable;
    };
    const Case cases[] = {
        {"/home/u/notes.MD", "md", true},
        {"/home/u/archive.zip", "zip", false},
        {"/home/u/Makefile", "", false},
        {"/home/u/a.tar.GZ", "gz", false},
        {"/home/u/report.final.PDF", "pdf", true},
        {"/home/u.d/Makefile", "", false},  // a dot in a directory is not an extension
        {"/home/u/trailing.", "", false},
        {"/home/u/.json", "json", true},              // the part after the last dot of the name
        {"/home/u/x.\xff", "", false},                // not UTF-8: empty
        {"/home/u/x.M\xD0\x94", "m\xD0\xB4", false},  // Unicode lower-casing
        {"/", "", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.path);
        EXPECT_EQ(readable_extension_of(c.path), c.extension);
        EXPECT_EQ(is_readable_extension(readable_extension_of(c.path)), c.readable);
    }
}

TEST(FileGuards, Utf8Validation) {
    const TextCase cases[] = {
        {"plain", true},
        {"\xC3\xA6\xC3\xB8\xC3\xA5", true},  // æøå
        {"\xF0\x9F\x98\x80", true},          // U+1F600
        {std::string("a\0b", 3), true},      // NUL is a character
        {"\xEF\xBB\xBFwith BOM", true},
        {"\xff\xfe", false},
        {"\xC0\xAF", false},          // overlong "/"
        {"\xE0\x80\xAF", false},      // overlong "/", three bytes
        {"\xED\xA0\x80", false},      // a surrogate
        {"\xF4\x90\x80\x80", false},  // above U+10FFFF
        {"\xE2\x82", false},          // cut short
        {"\x80", false},              // a lone continuation byte
    };
    for (const TextCase& c : cases) {
        SCOPED_TRACE(testing::PrintToString(c.text));
        EXPECT_EQ(is_valid_utf8(c.text), c.expected);
    }
}

// U+FFFD, the marker of an escaped byte in a path text.
const std::string fffd = "\xEF\xBF\xBD";

// Every name has one text and every text one name: two names never share a text, and a text
// the page sends back leads to the very name it was made from.
TEST(FileGuards, PathTextsNameEachNameExactly) {
    struct Case {
        std::string bytes;
        std::string text;
    };
    const Case cases[] = {
        {"/home/u/notes.txt", "/home/u/notes.txt"},
        {"/home/u/\xC3\xA6\xC3\xB8\xC3\xA5.md", "/home/u/\xC3\xA6\xC3\xB8\xC3\xA5.md"},
        {"a\\xff.txt", "a\\xff.txt"},  // a backslash is an ordinary character
        {std::string("a\0b", 3), std::string("a\0b", 3)},
        {"a\xFF.txt", "a" + fffd + "FF.txt"},
        // The name that once listed the same as the one above.
        {"a" + fffd + ".txt", "a" + fffd + "EF" + fffd + "BF" + fffd + "BD.txt"},
        {"\xFF\xFE", fffd + "FF" + fffd + "FE"},
        {"\xE2\x82", fffd + "E2" + fffd + "82"},  // a sequence cut short
        {"\xC0\xAF", fffd + "C0" + fffd + "AF"},  // an overlong "/" stays a name byte
        {"\xED\xA0\x80", fffd + "ED" + fffd + "A0" + fffd + "80"},  // a surrogate
        {"\xE2\x82" + fffd, fffd + "E2" + fffd + "82" + fffd + "EF" + fffd + "BF" + fffd + "BD"},
        {"", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::PrintToString(c.bytes));
        EXPECT_EQ(path_text_of(c.bytes), c.text);
        EXPECT_TRUE(is_valid_utf8(c.text));
        EXPECT_EQ(path_bytes_of(c.text), c.bytes);
    }
    for (const Case& a : cases) {
        for (const Case& b : cases) {
            if (a.bytes != b.bytes) {
                EXPECT_NE(path_text_of(a.bytes), path_text_of(b.bytes));
            }
        }
    }
}

// A text that is not one path_text_of gives names nothing: no marker may be read two ways.
TEST(FileGuards, PathTextsOtherThanTheShownFormAreRefused) {
    const std::string refused[] = {
        "a" + fffd + ".txt",    // the marker alone: the old lossy listing of "a" FF ".txt"
        "a" + fffd + "ff.txt",  // lower-case digits
        "a" + fffd + "F",       // one digit
        "a" + fffd + "GG",
        fffd + "41",                                   // "A", which is shown as itself
        "/home" + fffd + "2Fetc" + fffd + "2Fpasswd",  // a separator in disguise
        fffd + "00",                                   // NUL
        fffd + "C3" + fffd + "A6",                     // "æ", which is shown as itself
        "a\xFF.txt",                                   // not UTF-8 at all
    };
    for (const std::string& text : refused) {
        SCOPED_TRACE(testing::PrintToString(text));
        EXPECT_FALSE(path_bytes_of(text).has_value());
    }
    EXPECT_EQ(path_escape_text("/x" + fffd), "Invalid byte escape in path: /x" + fffd);
}

TEST(FileGuards, WithinIsComponentWise) {
    struct Case {
        std::string_view path;
        std::string_view root;
        bool within;
    };
    const Case cases[] = {
        {"/etc", "/etc", true},
        {"/etc/x", "/etc", true},
        {"/etcx", "/etc", false},
        {"/et", "/etc", false},
        {"/home/u/.ssh", "/home/u/.ssh", true},
        {"/home/u/.sshx/a", "/home/u/.ssh", false},
        {"/anything", "/", true},
        {"/etc", "", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.path) + " in " + std::string(c.root));
        EXPECT_EQ(path_is_within(c.path, c.root), c.within);
    }
}

// ---- Resolution on real files ----

class PathResolution : public ScratchDirTest {
  protected:
    void SetUp() override {
        ScratchDirTest::SetUp();
        m_real = fs::canonical(root()).string();
        write_file(root() / "docs" / "plain.txt", "hello");
        write_file(root() / "docs" / "archive.zip", "PK");
        fs::create_directories(root() / "a" / "b");
        fs::create_symlink("a/b", root() / "deep-link");
        fs::create_symlink("archive.zip", root() / "docs" / "alias.txt");
        fs::create_symlink("../nowhere", root() / "docs" / "dangling");
    }
    [[nodiscard]] std::string at(std::string_view rel) const {
        return m_real + "/" + std::string(rel);
    }

    std::string m_real;
};

TEST_F(PathResolution, WalksLikeTheKernelWithoutStoppingAtMissingDirectories) {
    struct Case {
        std::string rel;
        FinalLink final_link;
        std::string location;  // relative to the scratch directory
        int blocked;
        bool exists;
    };
    const Case cases[] = {
        {"docs/../docs/plain.txt", FinalLink::follow, "docs/plain.txt", 0, true},
        {"docs//./plain.txt", FinalLink::follow, "docs/plain.txt", 0, true},
        // ".." after a link leaves the link's target, not the link's directory.
        {"deep-link/..", FinalLink::follow, "a", 0, true},
        {"deep-link/../b", FinalLink::keep, "a/b", 0, false},
        {"docs/alias.txt", FinalLink::follow, "docs/archive.zip", 0, true},
        {"docs/alias.txt", FinalLink::keep, "docs/alias.txt", 0, false},
        {"docs/new/deeper/x.txt", FinalLink::keep, "docs/new/deeper/x.txt", 0, false},
        // Out of a directory that does not exist.
        {"docs/new/../plain.txt", FinalLink::follow, "docs/plain.txt", ENOENT, false},
        {"docs/plain.txt/..", FinalLink::follow, "docs", ENOTDIR, false},
        {"docs/plain.txt/", FinalLink::follow, "docs/plain.txt", ENOTDIR, false},
        {"docs/plain.txt/x", FinalLink::keep, "docs/plain.txt/x", ENOTDIR, false},
        // Nothing is ever created through a dangling link.
        {"docs/dangling/x", FinalLink::keep, "docs/dangling/x", ENOENT, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.rel);
        const PathEntry entry = resolve_entry(at(c.rel), c.final_link);
        EXPECT_EQ(entry.location(), at(c.location));
        EXPECT_EQ(entry.blocked, c.blocked) << errno_text(entry.blocked);
        EXPECT_EQ(entry.exists(), c.exists);
    }
}

TEST_F(PathResolution, RelativeTextsStartAtTheWorkingDirectory) {
    const fs::path before = fs::current_path();
    fs::current_path(root() / "a" / "b");
    const PathEntry down = resolve_entry("../../docs/plain.txt", FinalLink::follow);
    const PathEntry here = resolve_entry("new.txt", FinalLink::keep);
    fs::current_path(before);
    EXPECT_EQ(down.location(), at("docs/plain.txt"));
    EXPECT_TRUE(down.exists());
    EXPECT_EQ(here.location(), at("a/b/new.txt"));
}

TEST_F(PathResolution, UnusableTextsAreBlockedBeforeAnyLookUp) {
    struct Case {
        std::string text;
        int blocked;
    };
    const Case cases[] = {
        {"", ENOENT},
        {at("docs/plain.txt") + std::string("\0/../../x", 9), EINVAL},
        {at(std::string(5000, 'a')), ENAMETOOLONG},
        {at(std::string(256, 'a')), ENAMETOOLONG},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text.substr(0, 80));
        EXPECT_EQ(resolve_entry(c.text, FinalLink::follow).blocked, c.blocked);
    }
}

TEST_F(PathResolution, ProtectedRootsAreResolvedWhenChecked) {
    fs::create_directories(root() / "real-secret");
    const ProtectedLocations locations({at("secret")});
    EXPECT_TRUE(locations.covers(at("secret/x")));
    EXPECT_FALSE(locations.covers(at("real-secret/x")));

    // The root becomes a link after the list was made: its target is protected from then on.
    fs::create_symlink("real-secret", root() / "secret");
    EXPECT_TRUE(locations.covers(at("real-secret/x")));
    EXPECT_TRUE(locations.covers_or_contains(m_real));
    EXPECT_FALSE(locations.covers(m_real));
    EXPECT_FALSE(locations.covers_or_contains(at("docs")));
}

}  // namespace
}  // namespace tvq::host
