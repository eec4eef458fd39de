/*
 * Checks URL-scheme registration on real files in a scratch directory, never in the user's own
 * settings. The fixture points the data and config homes below root(), and its ensure() runs the
 * registration while capturing the text written to the error stream. A test seeds or blocks the
 * two files involved, the desktop entry and mimeapps.list, then compares text, mode, or inode and
 * time afterwards. Empty output stands for a run that found nothing to do, so several tests call
 * ensure() again to show that the first result is stable. The quoting of the program path is also
 * tested alone, without files.
 */
#include "url_scheme.hpp"

#include "test_files.hpp"

#include <gtest/gtest.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <fstream>
#include <functional>
#include <optional>
#include <sstream>
#include <string>

namespace tvq::host {
namespace {

namespace fs = std::filesystem;

// Serves both as the entry's file name under data/applications and as the value in mimeapps.list.
// ours_default spells the same name out again, so the two must change together.
constexpr std::string_view desktop_file = "com.ombrix.tarvoline-handler.desktop";

using test_support::read_file;
using test_support::write_file;

// The exec text goes in verbatim, so callers pass it already quoted and with its %u. Tests compare
// the result with the whole file, which makes the order of the keys part of the expectation.
std::string entry_for(std::string_view exec) {
    return "[Desktop Entry]\n"
           "Type=Application\n"
           "Name=Tarvoline\n"
           "Comment=URL:Tarvoline Protocol\n"
           "Exec=" +
           std::string(exec) +
           "\n"
           "MimeType=x-scheme-handler/ombrix-tvq;\n"
           "NoDisplay=true\n"
           "Terminal=false\n";
}

// Identity of a file's current version: a rewrite replaces the file, so its inode changes.
struct Version {
    ino_t inode = 0;
    // Catches a write in place, which would keep the inode.
    timespec mtime{};
    bool operator==(const Version& o) const {
        // The nanoseconds matter because two runs within one test can easily fall in the same
        // second.
        return inode == o.inode && mtime.tv_sec == o.mtime.tv_sec &&
               mtime.tv_nsec == o.mtime.tv_nsec;
    }
};

// A failed stat gives nullopt, and two nullopts compare equal, so equal versions alone do not
// prove that the file exists. stat follows symbolic links and so describes the target.
std::optional<Version> version_of(const fs::path& path) {
    struct stat st {};
    if (::stat(path.c_str(), &st) != 0) {
        return std::nullopt;
    }
    return Version{st.st_ino, st.st_mtim};
}

class UrlScheme : public test_support::ScratchDirTest {
  protected:
    void SetUp() override {
        // The base set-up comes first because the paths on the next line are built from root().
        ScratchDirTest::SetUp();
        m_env = UrlSchemeEnv{.data_home = root() / "data", .config_home = root() / "config"};
    }

    // Runs the registration and answers what it wrote to its error stream.
    std::string ensure(std::string_view exe) {
        char* buffer = nullptr;
        std::size_t size = 0;
        std::FILE* err = ::open_memstream(&buffer, &size);
        EXPECT_NE(err, nullptr);
        ensure_url_scheme(m_env, exe, err);
        // open_memstream guarantees buffer and size only after a flush or close, so the stream is
        // closed before the text is copied. The buffer stays allocated after the close and belongs
        // to the caller.
        std::fclose(err);
        std::string text(buffer, size);
        std::free(buffer);  // NOLINT: open_memstream's buffer
        return text;
    }

    fs::path desktop_path() const { return root() / "data/applications" / desktop_file; }
    fs::path mimeapps_path() const { return root() / "config/mimeapps.list"; }

    UrlSchemeEnv m_env;
};

// Holds no line feed, so each expectation adds its own; the ";other.desktop;" case relies on that
// to extend the same line.
const std::string ours_default = "x-scheme-handler/ombrix-tvq=com.ombrix.tarvoline-handler.desktop";

TEST_F(UrlScheme, FreshRegistrationWritesEntryAndDefault) {
    EXPECT_EQ(ensure("/opt/tarvoline/tarvoline"),
              "[protocol] ombrix-tvq handler ensured -> /opt/tarvoline/tarvoline\n");
    EXPECT_EQ(read_file(desktop_path()), entry_for("\"/opt/tarvoline/tarvoline\" %u"));
    EXPECT_EQ(read_file(mimeapps_path()), "[Default Applications]\n" + ours_default + "\n");
    // Compares the exact mode, so an entry readable only by its owner would fail.
    EXPECT_EQ(fs::status(desktop_path()).permissions(), static_cast<fs::perms>(0644));
}

TEST_F(UrlScheme, SecondRunWritesAndPrintsNothing) {
    // Stops the test if the first run did nothing, since a silent second run would then prove
    // nothing.
    ASSERT_NE(ensure("/opt/tarvoline/tarvoline"), "");
    const auto entry = version_of(desktop_path());
    const auto mimeapps = version_of(mimeapps_path());
    const std::string entry_text = read_file(desktop_path());
    const std::string mimeapps_text = read_file(mimeapps_path());

    EXPECT_EQ(ensure("/opt/tarvoline/tarvoline"), "");

    // Equal text would also result from rewriting the same content; only the version shows that no
    // write took place.
    EXPECT_EQ(version_of(desktop_path()), entry);
    EXPECT_EQ(version_of(mimeapps_path()), mimeapps);
    EXPECT_EQ(read_file(desktop_path()), entry_text);
    EXPECT_EQ(read_file(mimeapps_path()), mimeapps_text);
}

TEST_F(UrlScheme, MovedProgramIsRegisteredAgain) {
    ASSERT_NE(ensure("/opt/tarvoline/tarvoline"), "");
    EXPECT_EQ(ensure("/home/u/apps/tarvoline"),
              "[protocol] ombrix-tvq handler ensured -> /home/u/apps/tarvoline\n");
    EXPECT_EQ(read_file(desktop_path()), entry_for("\"/home/u/apps/tarvoline\" %u"));
}

// The entry is already correct in every case, so only the state of mimeapps.list can trigger the
// repair. Being listed second, or under [Added Associations], does not count as being the default.
TEST_F(UrlScheme, RegisteredElsewhereWithoutOurDefaultIsRepaired) {
    const struct {
        const char* name;
        std::optional<std::string> mimeapps;  // nothing: no file
    } cases[] = {
        {"no mimeapps.list", std::nullopt},
        {"no default group", "[Added Associations]\ntext/plain=gedit.desktop;\n"},
        {"another program is the default",
         "[Default Applications]\nx-scheme-handler/ombrix-tvq=other.desktop\n"},
        {"ours only second in the list",
         "[Default Applications]\nx-scheme-handler/ombrix-tvq=other.desktop;" +
             std::string(desktop_file) + ";\n"},
        {"ours in the wrong group", "[Added Associations]\n" + ours_default + "\n"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string entry = entry_for("\"/opt/tarvoline/tarvoline\" %u");
        write_file(desktop_path(), entry);
        // Clears what the previous case left, so that a case without text really runs with no
        // file.
        fs::remove(mimeapps_path());
        if (c.mimeapps) {
            write_file(mimeapps_path(), *c.mimeapps);
        }

        EXPECT_EQ(ensure("/opt/tarvoline/tarvoline"),
                  "[protocol] ombrix-tvq handler ensured -> /opt/tarvoline/tarvoline\n");
        EXPECT_EQ(read_file(desktop_path()), entry);
        // Searching for the header directly followed by our line proves the right group while
        // leaving the rest of the file open. The final line feed also shows that an old list such
        // as "other.desktop;ours;" was replaced as a whole.
        EXPECT_NE(read_file(mimeapps_path()).find("[Default Applications]\n" + ours_default + "\n"),
                  std::string::npos)
            << read_file(mimeapps_path());
        EXPECT_EQ(ensure("/opt/tarvoline/tarvoline"), "");
    }
}

// Accepted forms are ours first in a longer list, blanks around the key and "=", and a repeated
// group. In the last case the first group names other.desktop and the second names ours, and that
// still leaves the file alone.
TEST_F(UrlScheme, AlreadyTheDefaultCountsInAnyLegalSpelling) {
    const std::string cases[] = {
        "[Default Applications]\n" + ours_default + "\n",
        "[Default Applications]\n" + ours_default + ";other.desktop;\n",
        "# mine\n[Default Applications]\n  x-scheme-handler/ombrix-tvq = " +
            std::string(desktop_file) + "\n",
        "[Default Applications]\nx-scheme-handler/ombrix-tvq=other.desktop\n"
        "[Default Applications]\n" +
            ours_default + "\n",
    };
    for (const std::string& mimeapps : cases) {
        SCOPED_TRACE(mimeapps);
        write_file(desktop_path(), entry_for("\"/opt/tarvoline/tarvoline\" %u"));
        write_file(mimeapps_path(), mimeapps);
        const auto before = version_of(mimeapps_path());

        EXPECT_EQ(ensure("/opt/tarvoline/tarvoline"), "");
        EXPECT_EQ(version_of(mimeapps_path()), before);
    }
}

TEST_F(UrlScheme, DefaultIsReplacedAndEveryOtherLineKept) {
    const struct {
        const char* name;
        std::string before;
        // The full expected text, so a lost or moved line fails. In the repeated-group case
        // a.desktop gives way to ours in the first group, the b.desktop line disappears from the
        // second, and text/html stays there. A new group at the end is set off by a blank line,
        // and a missing final line feed is added.
        std::string after;
    } cases[] = {
        {"other groups, no default group", "[Added Associations]\ntext/plain=gedit.desktop;\n",
         "[Added Associations]\ntext/plain=gedit.desktop;\n\n[Default Applications]\n" +
             ours_default + "\n"},
        {"older default replaced where it stands",
         "# kept comment\n[Default Applications]\ntext/html=firefox.desktop\n"
         "x-scheme-handler/ombrix-tvq=old-tarvoline.desktop\nimage/png=eog.desktop\n\n"
         "[Added Associations]\nx-scheme-handler/ombrix-tvq=old-tarvoline.desktop;\n"
         "[Removed Associations]\ntext/plain=vim.desktop;\n",
         "# kept comment\n[Default Applications]\ntext/html=firefox.desktop\n" + ours_default +
             "\nimage/png=eog.desktop\n\n"
             "[Added Associations]\nx-scheme-handler/ombrix-tvq=old-tarvoline.desktop;\n"
             "[Removed Associations]\ntext/plain=vim.desktop;\n"},
        {"default group without ours: added at its top",
         "[Added Associations]\na/b=x.desktop;\n[Default "
         "Applications]\ntext/html=firefox.desktop\n",
         "[Added Associations]\na/b=x.desktop;\n[Default Applications]\n" + ours_default +
             "\ntext/html=firefox.desktop\n"},
        {"repeated group: the later default is dropped",
         "[Default Applications]\nx-scheme-handler/ombrix-tvq=a.desktop\n[Other]\nk=v\n"
         "[Default Applications]\nx-scheme-handler/ombrix-tvq = b.desktop\ntext/html=f.desktop\n",
         "[Default Applications]\n" + ours_default +
             "\n[Other]\nk=v\n[Default Applications]\ntext/html=f.desktop\n"},
        {"similar keys untouched",
         "[Default Applications]\nx-scheme-handler/ombrix-tvqx=a.desktop\n"
         "x-scheme-handler/ombrix=b.desktop\n",
         "[Default Applications]\n" + ours_default +
             "\nx-scheme-handler/ombrix-tvqx=a.desktop\nx-scheme-handler/ombrix=b.desktop\n"},
        {"no line feed at the end", "[Default Applications]\ntext/html=firefox.desktop",
         "[Default Applications]\n" + ours_default + "\ntext/html=firefox.desktop\n"},
        {"empty file", "", "[Default Applications]\n" + ours_default + "\n"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        write_file(mimeapps_path(), c.before);
        // A mode unlike the 0644 expected of a new entry, so a replacement file that did not take
        // over the old permissions shows up.
        fs::permissions(mimeapps_path(), static_cast<fs::perms>(0600));
        fs::remove(desktop_path());

        EXPECT_NE(ensure("/opt/tarvoline/tarvoline"), "");
        EXPECT_EQ(read_file(mimeapps_path()), c.after);
        EXPECT_EQ(fs::status(mimeapps_path()).permissions(), static_cast<fs::perms>(0600));
    }
}

TEST_F(UrlScheme, SymlinkedMimeappsListIsWrittenThrough) {
    const fs::path dotfiles = root() / "dotfiles/mimeapps.list";
    write_file(dotfiles, "[Added Associations]\na/b=x.desktop;\n");
    // create_symlink does not make parent directories.
    fs::create_directories(mimeapps_path().parent_path());
    fs::create_symlink(dotfiles, mimeapps_path());

    EXPECT_NE(ensure("/opt/tarvoline/tarvoline"), "");

    // Renaming a new file onto the link's own path would turn the link into a regular file and
    // leave the target stale.
    EXPECT_TRUE(fs::is_symlink(mimeapps_path()));
    EXPECT_EQ(
        read_file(dotfiles),
        "[Added Associations]\na/b=x.desktop;\n\n[Default Applications]\n" + ours_default + "\n");
}

TEST_F(UrlScheme, FirstFailureIsReportedAndLaterWritesSkipped) {
    // Root ignores permission bits, so make each step fail by what stands in its way.
    const struct {
        const char* name;
        std::function<void(const fs::path&)> block;
        // Ends in the system's message for ENOTDIR or EISDIR, so the match depends on the C
        // library's wording.
        std::string expected;
        // The entry is written before mimeapps.list: trouble in the config home leaves a finished
        // entry, while trouble with the entry means mimeapps.list is never reached.
        bool entry_written;
    } cases[] = {
        {"applications is a file",
         [](const fs::path& r) { write_file(r / "data/applications", ""); },
         "[protocol] failed to register ombrix-tvq handler: Not a directory\n", false},
        {"the entry's name is taken by a directory",
         [](const fs::path& r) {
             // The child "x" keeps the directory non-empty, so a plain remove cannot clear it out
             // of the way.
             fs::create_directories(r / "data/applications" / desktop_file / "x");
         },
         "[protocol] failed to register ombrix-tvq handler: Is a directory\n", false},
        {"config home is a file", [](const fs::path& r) { write_file(r / "config", ""); },
         "[protocol] failed to register ombrix-tvq handler: Not a directory\n", true},
        {"mimeapps.list is a directory",
         [](const fs::path& r) { fs::create_directories(r / "config/mimeapps.list"); },
         "[protocol] failed to register ombrix-tvq handler: Is a directory\n", true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Both trees go before each case, because a block may have left a file where the next case
        // needs a directory.
        fs::remove_all(root() / "data");
        fs::remove_all(root() / "config");
        c.block(root());

        EXPECT_EQ(ensure("/opt/tarvoline/tarvoline"), c.expected);
        EXPECT_EQ(fs::is_regular_file(desktop_path()), c.entry_written);
        EXPECT_FALSE(fs::is_regular_file(mimeapps_path()));
        // No temporary file is left behind.
        for (const fs::path& dir : {root() / "data/applications", root() / "config"}) {
            // Depending on the case, the path may be a file or not exist, and directory_iterator
            // would throw on either.
            if (fs::is_directory(dir)) {
                for (const auto& entry : fs::directory_iterator(dir)) {
                    // Recognises a temporary file by a leading dot in its name.
                    EXPECT_NE(entry.path().filename().string().front(), '.') << entry.path();
                }
            }
        }
    }
}

// Calls the function directly because ensure() always supplies a stream; a null one silences the
// message but not the registration.
TEST_F(UrlScheme, NoErrorStreamStillRegisters) {
    ensure_url_scheme(m_env, "/opt/tarvoline/tarvoline", nullptr);
    EXPECT_EQ(read_file(desktop_path()), entry_for("\"/opt/tarvoline/tarvoline\" %u"));
}

// Two layers of escaping add up. A quote, dollar, backtick or backslash first gets a backslash for
// the command line, then each backslash is doubled for the key file: a quote ends up behind two
// backslashes, and one backslash becomes four. A line feed needs only the key-file escape and
// keeps a single backslash. "%" is doubled so that "%u" in a path is not taken for the URL field,
// which stands outside the quotes.
TEST(DesktopExecValue, QuotesThePathForTheCommandLineAndTheKeyFile) {
    const struct {
        const char* path;
        const char* exec;
    } cases[] = {
        {"/opt/tarvoline/tarvoline", R"("/opt/tarvoline/tarvoline" %u)"},
        {"/home/u/My Apps/tarvoline", R"("/home/u/My Apps/tarvoline" %u)"},
        {R"(/home/u/"quoted"/tarvoline)", R"("/home/u/\\"quoted\\"/tarvoline" %u)"},
        {"/home/u/$HOME/`id`/t", R"("/home/u/\\$HOME/\\`id\\`/t" %u)"},
        {R"(/home/u/back\slash/t)", R"("/home/u/back\\\\slash/t" %u)"},
        {"/home/u/100%/t%u", R"("/home/u/100%%/t%%u" %u)"},
        {"/home/u/new\nline/t", R"("/home/u/new\nline/t" %u)"},
        {"/home/u/\xC3\xA6\xC3\xB8\xC3\xA5 ; '#'/t",
         "\"/home/u/\xC3\xA6\xC3\xB8\xC3\xA5 ; '#'/t\" %u"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.path);
        EXPECT_EQ(desktop_exec_value(c.path), c.exec);
    }
}

TEST_F(UrlScheme, PathWithBlankAndQuoteLandsQuotedInTheEntry) {
    const std::string exe = R"(/home/u/Tarvo "beta"/tarvoline)";
    EXPECT_EQ(ensure(exe), "[protocol] ombrix-tvq handler ensured -> " + exe + "\n");
    EXPECT_NE(
        read_file(desktop_path()).find("\nExec=\"/home/u/Tarvo \\\\\"beta\\\\\"/tarvoline\" %u\n"),
        std::string::npos)
        << read_file(desktop_path());
    // Silence here shows that the escaped path in the file is recognised as the same program;
    // otherwise such a path would be registered anew on each start.
    EXPECT_EQ(ensure(exe), "");
}

}  // namespace
}  // namespace tvq::host
