// The file readers and writers on real files in a scratch directory: each command's answers and
// exact failure texts, the refusals of protected locations reached by text, by "..", by links
// and by moving a parent, device files and FIFOs, long and odd names, the size limits, and
// writes that leave the old file whole when they fail.
#include "file_commands.hpp"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <csignal>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <set>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "body_outcome.hpp"
#include "command_table.hpp"
#include "commands.hpp"
#include "event_sink.hpp"
#include "file_guards.hpp"
#include "path_access.hpp"
#include "test_files.hpp"

namespace tvq::host {
namespace {

namespace fs = std::filesystem;
using json = nlohmann::ordered_json;  // records keep their keys in order
using test_support::read_file;
using test_support::ScratchDirTest;
using test_support::write_file;

using test_support::null_answer;
using test_support::Outcome;
using test_support::outcome_of;
using test_support::protected_text;

// A path as the texts show it: its first 200 characters (these tests' paths are ASCII), then "…".
std::string cut(const std::string& path) {
    // A path of exactly 200 bytes comes back unmarked; 201 bytes become the first 200 plus the
    // ellipsis. The cut counts bytes, which equals characters only while the paths stay ASCII.
    return path.size() <= 200 ? path : path.substr(0, 200) + "\u2026";
}

// U+FFFD, the marker of an escaped byte in a path text.
const std::string fffd = "\xEF\xBF\xBD";

// The refusal of write_text_file, write_text_file_with_dirs and write_binary_file. The "fs_"
// commands answer the same refusal with protected_text instead, so a case must pick the text that
// belongs to its command.
std::string write_refusal_text(const std::string& path) {
    return "Refusing to write into system path: " + path;
}

// The operating system's own locations, as the file commands must refuse them.
const std::vector<std::string> expected_system_roots = {
    "/proc", "/sys", "/dev",   "/etc",   "/boot",   "/usr", "/bin",
    "/sbin", "/lib", "/lib32", "/lib64", "/libx32", "/opt", "/var/lib",
};

// One command call, as a table cell.
using Action = std::function<BodyResult(const FileCommands&)>;

// The scratch layout every case below works on:
//   docs/plain.txt "hello", notes.MD, archive.zip, Makefile, bad.txt (not UTF-8), x.<FF>,
//   <FF><FE>.txt, dir.md/, pipe.txt (a FIFO), null.txt -> /dev/null, alias.txt -> archive.zip,
//   escape.txt -> ../vault/key.txt, dangling -> ../nowhere
//   vault/key.txt "secret"  (a protected location)
//   into-vault -> vault
class FileCommandsTest : public ScratchDirTest {
  protected:
    // The base class goes first, because root() is used from the next statement on. The tree is
    // built again for each test, so a test may change or move anything in it without touching the
    // next one.
    void SetUp() override {
        ScratchDirTest::SetUp();
        // The expected texts and the vault's entry in the protected list are both built from this
        // link-free form. If the temporary directory were itself reached through a link, paths
        // made from root() could differ in spelling from the resolved location.
        m_real = fs::canonical(root()).string();
        write_file(root() / "docs" / "plain.txt", "hello");
        write_file(root() / "docs" / "notes.MD", "# notes\n");
        write_file(root() / "docs" / "archive.zip", "PK");
        write_file(root() / "docs" / "Makefile", "all:");
        // Neither 0xFF nor 0xFE can occur in UTF-8, so the text readers must fail on this file.
        // read_file_bytes answers the same content as the numbers 255 and 254.
        write_file(root() / "docs" / "bad.txt", "\xff\xfe");
        write_file(root() / "docs" / "x.\xff", "odd");
        write_file(root() / "docs" / "\xff\xfe.txt", "odd name");
        fs::create_directories(root() / "docs" / "dir.md");
        // No process has the other end open, so a plain blocking open of this FIFO would hang the
        // test run. The FIFO cases therefore check both the text and that the command returns at
        // all.
        ASSERT_EQ(::mkfifo((root() / "docs" / "pipe.txt").c_str(), 0600), 0);
        fs::create_symlink("/dev/null", root() / "docs" / "null.txt");
        // The link's own name ends in .txt and its target's in .zip, so the answer of
        // read_file_content shows which of the two names the allowlist was asked about.
        fs::create_symlink("archive.zip", root() / "docs" / "alias.txt");
        // A relative target is resolved from the folder that holds the link: docs/escape.txt leads
        // to docs/../vault/key.txt, which is vault/key.txt.
        fs::create_symlink("../vault/key.txt", root() / "docs" / "escape.txt");
        // Nothing in the fixture makes "nowhere". If it exists after a case, a command has created
        // something through the link.
        fs::create_symlink("../nowhere", root() / "docs" / "dangling");
        write_file(root() / "vault" / "key.txt", "secret");
        fs::create_symlink("vault", root() / "into-vault");

        // The vault stands in for a system location that a test can fill and inspect without root
        // rights. It is added to the 14 system roots, so one FileCommands serves the cases for
        // both.
        std::vector<std::string> roots = expected_system_roots;
        roots.push_back(at("vault"));
        // Built here and not in the member's initializer, because the vault's path is known only
        // once the scratch directory exists. Only protected locations are passed; the tests that
        // need login locations or a user's folders build a FileCommands of their own.
        m_files = std::make_unique<FileCommands>(ProtectedLocations(std::move(roots)));
    }

    // Joins plain text and normalizes nothing, so "..", a doubled name or a trailing separator
    // reaches the command as the case wrote it. An argument given as a C string ends at its first
    // NUL; cases that need a NUL append it to the result as a counted string.
    [[nodiscard]] std::string at(std::string_view rel) const {
        return m_real + "/" + std::string(rel);
    }
    [[nodiscard]] const FileCommands& files() const { return *m_files; }

    // One row of a table: the call, the exact answer or error text, and an optional look at the
    // disk.
    struct Case {
        std::string name;
        Action action;
        Outcome expected;
        // Runs right after this row's action and before the next row, so it sees the tree as this
        // call left it. The default does nothing, for rows whose answer is the whole expectation.
        std::function<void()> then = [] {};  // what must hold afterwards
    };
    // The rows run in order on one tree, so a row may use what an earlier one left behind; moving
    // or removing a row can break later ones. A mismatch is reported under the row's name and the
    // run goes on, which means one early failure can cause others further down.
    void run(const std::vector<Case>& cases) const {
        for (const Case& c : cases) {
            SCOPED_TRACE(c.name);
            EXPECT_EQ(outcome_of(c.action(files())), c.expected);
            c.then();
        }
    }

    // The canonical scratch path, without a trailing separator. It is empty until SetUp has run,
    // and at() would then yield paths directly below "/".
    std::string m_real;
    std::unique_ptr<FileCommands> m_files;
};

// A command of one path argument, as a table cell.
template <BodyResult (FileCommands::*Command)(const std::string&) const>
Action on(std::string path) {
    // The command is a template argument, so the cell stores only the path. It is captured by
    // value because the call happens later, when run() reaches the row, and the argument passed to
    // on() is gone by then.
    return [path](const FileCommands& f) { return (f.*Command)(path); };
}

// The overload for commands of two strings. The type of the member pointer decides between the
// two: on<read> fits only the one above, on<fs_write> and on<move> only this one.
template <BodyResult (FileCommands::*Command)(const std::string&, const std::string&) const>
Action on(std::string first, std::string second) {
    return [first, second](const FileCommands& f) { return (f.*Command)(first, second); };
}

// These are constexpr because on<> takes them as template arguments. Inside this namespace the
// short names hide library functions of the same name, so an unqualified "read" here is the member
// pointer and not the POSIX call from unistd.h.
constexpr auto read = &FileCommands::fs_read_file;
constexpr auto content = &FileCommands::read_file_content;
constexpr auto bytes = &FileCommands::read_file_bytes;
constexpr auto chat = &FileCommands::read_text_file_for_chat;
constexpr auto info = &FileCommands::fs_get_info;

// The wording shows how far a call came. fs_read_file says "Cannot stat" when the path leads
// nowhere and "Failed to read" when something is there that cannot be read as text; the other
// readers say "Cannot resolve path" and "Failed to read file". A protected location gets the
// refusal text even where nothing exists, so the answer does not reveal what is missing there.
TEST_F(FileCommandsTest, ReadsAnswerTheTextOrTheirExactFailure) {
    // With its extension this single name has 260 bytes, above the 255 that Linux allows for one
    // path component.
    const std::string long_name = at("docs/" + std::string(256, 'a') + ".txt");
    std::string long_path = at("docs");
    // Here each component is short and the whole is too long: 2100 times two bytes is 4200, above
    // Linux's limit of 4096 for a path. The expected reason is the same as for a long name, but
    // another limit is hit.
    for (int i = 0; i < 2100; ++i) {
        long_path += "/a";
    }
    // The count of 21 is the NUL plus the 20 characters after it; without it the string would end
    // at the NUL and the case would test nothing. A C call would see only docs/plain.txt, which
    // exists, while the full text walks on to vault/key.txt. Neither reading may win: the path has
    // to be rejected as invalid.
    const std::string nul_trick = at("docs/plain.txt") + std::string("\0/../../vault/key.txt", 21);
    // In a path text, U+FFFD followed by two hex digits stands for one raw byte, so the marker
    // with "FF" and the marker with "FE.txt" together name the file made of the bytes FF FE and
    // ".txt". The raw bytes themselves are not accepted as a path text, although a file of that
    // name exists.
    run({
        {"fs_read_file: a text file", on<read>(at("docs/plain.txt")), Outcome::value("hello")},
        {"fs_read_file: a non-UTF-8 name, by its escaped text",
         on<read>(at("docs/" + fffd + "FF" + fffd + "FE.txt")), Outcome::value("odd name")},
        {"fs_read_file: a text that is not UTF-8 names nothing", on<read>(at("docs/\xff\xfe.txt")),
         Outcome::error("Invalid byte escape in path: " + at("docs/\xff\xfe.txt"))},
        {"fs_read_file: the text test", on<read>("/etc/passwd"),
         Outcome::error(protected_text("/etc/passwd"))},
        {"fs_read_file: a protected directory without its separator", on<read>("/etc"),
         Outcome::error(protected_text("/etc"))},
        {"fs_read_file: a dot the text test does not see", on<read>("/usr/./bin/env"),
         Outcome::error(protected_text("/usr/./bin/env"))},
        {"fs_read_file: /proc", on<read>("/proc/self/environ"),
         Outcome::error(protected_text("/proc/self/environ"))},
        {"fs_read_file: a device", on<read>("/dev/zero"),
         Outcome::error(protected_text("/dev/zero"))},
        {"fs_read_file: traversal into the vault", on<read>(at("docs/../vault/key.txt")),
         Outcome::error(protected_text(at("docs/../vault/key.txt")))},
        {"fs_read_file: through a linked directory", on<read>(at("into-vault/key.txt")),
         Outcome::error(protected_text(at("into-vault/key.txt")))},
        {"fs_read_file: a link as the final name", on<read>(at("docs/escape.txt")),
         Outcome::error(protected_text(at("docs/escape.txt")))},
        {"fs_read_file: a missing file in the vault is refused, not reported missing",
         on<read>(at("vault/missing.txt")),
         Outcome::error(protected_text(at("vault/missing.txt")))},
        {"fs_read_file: a link to a device", on<read>(at("docs/null.txt")),
         Outcome::error(protected_text(at("docs/null.txt")))},
        {"fs_read_file: a FIFO is not waited on", on<read>(at("docs/pipe.txt")),
         Outcome::error("Failed to read " + at("docs/pipe.txt") + ": Not a regular file")},
        {"fs_read_file: a directory", on<read>(at("docs/dir.md")),
         Outcome::error("Failed to read " + at("docs/dir.md") + ": Is a directory")},
        {"fs_read_file: not UTF-8", on<read>(at("docs/bad.txt")),
         Outcome::error("Failed to read " + at("docs/bad.txt") + ": Not valid UTF-8")},
        {"fs_read_file: missing", on<read>(at("docs/missing.txt")),
         Outcome::error("Cannot stat " + at("docs/missing.txt") + ": No such file or directory")},
        {"fs_read_file: a dangling link", on<read>(at("docs/dangling")),
         Outcome::error("Cannot stat " + at("docs/dangling") + ": No such file or directory")},
        {"fs_read_file: a file taken as a directory", on<read>(at("docs/plain.txt/")),
         Outcome::error("Cannot stat " + at("docs/plain.txt/") + ": Not a directory")},
        {"fs_read_file: a name too long", on<read>(long_name),
         Outcome::error("Cannot stat " + cut(long_name) + ": File name too long")},
        {"fs_read_file: a path too long", on<read>(long_path),
         Outcome::error("Cannot stat " + cut(long_path) + ": File name too long")},
        {"fs_read_file: a NUL byte cannot cut the path short", on<read>(nul_trick),
         Outcome::error("Cannot stat " + at("docs/plain.txt") +
                        "\\0/../../vault/key.txt: Invalid argument")},

        {"read_file_content: upper-case extension", on<content>(at("docs/notes.MD")),
         Outcome::value("# notes\n")},
        {"read_file_content: zip", on<content>(at("docs/archive.zip")),
         Outcome::error("File extension 'zip' is not in the allowlist")},
        {"read_file_content: no extension", on<content>(at("docs/Makefile")),
         Outcome::error("File extension '' is not in the allowlist")},
        {"read_file_content: missing", on<content>(at("docs/missing.md")),
         Outcome::error("Cannot resolve path " + at("docs/missing.md") +
                        ": No such file or directory")},
        {"read_file_content: the extension of the link's target", on<content>(at("docs/alias.txt")),
         Outcome::error("File extension 'zip' is not in the allowlist")},
        {"read_file_content: a link to /dev/null", on<content>(at("docs/null.txt")),
         Outcome::error(protected_text(at("docs/null.txt")))},
        {"read_file_content: an extension that is not UTF-8",
         on<content>(at("docs/x." + fffd + "FF")),
         Outcome::error("File extension '' is not in the allowlist")},
        {"read_file_content: a FIFO", on<content>(at("docs/pipe.txt")),
         Outcome::error("Failed to read file " + at("docs/pipe.txt") + ": Not a regular file")},
        {"read_file_content: a directory with a readable extension", on<content>(at("docs/dir.md")),
         Outcome::error("Failed to read file " + at("docs/dir.md") + ": Is a directory")},
        {"read_file_content: not UTF-8", on<content>(at("docs/bad.txt")),
         Outcome::error("Failed to read file " + at("docs/bad.txt") + ": Not valid UTF-8")},
        {"read_file_content: a NUL byte cannot hide the real extension",
         on<content>(at("docs/archive.zip") + std::string("\0.md", 4)),
         Outcome::error("Cannot resolve path " + at("docs/archive.zip") +
                        "\\0.md: Invalid argument")},
        {"read_file_content: the vault through a link", on<content>(at("docs/escape.txt")),
         Outcome::error(protected_text(at("docs/escape.txt")))},

        {"read_file_bytes: bytes that are not text", on<bytes>(at("docs/bad.txt")),
         Outcome::value(json::array({255, 254}))},
        {"read_file_bytes: missing", on<bytes>(at("docs/missing.pdf")),
         Outcome::error("Cannot resolve path " + at("docs/missing.pdf") +
                        ": No such file or directory")},
        {"read_file_bytes: a FIFO", on<bytes>(at("docs/pipe.txt")),
         Outcome::error("Failed to read file " + at("docs/pipe.txt") + ": Not a regular file")},
        {"read_text_file_for_chat: a text file", on<chat>(at("docs/plain.txt")),
         Outcome::value("hello")},
        {"read_text_file_for_chat: zip", on<chat>(at("docs/archive.zip")),
         Outcome::error("File extension 'zip' is not in the allowlist")},
    });
}

TEST_F(FileCommandsTest, InfoDescribesWhatIsThereAndNeverRejectsAMissingPath) {
    const fs::path plain = root() / "docs" / "plain.txt";
    const fs::path old = root() / "docs" / "old.txt";
    write_file(old, "x");
    // Sets access and modification time to the same whole second, so the expected "@seconds" text
    // is exact. An ASSERT inside a lambda leaves only the lambda: after a failure the test is
    // marked failed but carries on with the old time.
    auto set_mtime = [](const fs::path& p, time_t seconds) {
        const struct timespec times[2] = {{seconds, 0}, {seconds, 0}};
        ASSERT_EQ(::utimensat(AT_FDCWD, p.c_str(), times, 0), 0);
    };
    set_mtime(plain, 1700000000);
    set_mtime(root() / "docs" / "dir.md", 1600000000);
    // Minus 86400 seconds is one day before the epoch. The record is expected to carry null for
    // such a time instead of a negative "@" value, while the other fields stay filled in.
    set_mtime(old, -86400);  // before 1970
    set_mtime(root() / "docs" / "archive.zip", 1500000000);
    set_mtime(root() / "docs" / "pipe.txt", 1400000000);
    // Leaves mode 0444, with no write bit for anyone. The first row expects this as readonly; the
    // other existing entries keep a write bit and are expected as not readonly.
    fs::permissions(plain, fs::perms::owner_read | fs::perms::group_read | fs::perms::others_read);

    // Builds the complete record, so an added, renamed or dropped key fails the comparison. The
    // keys are written in the order the command answers them, since ordered_json keeps that order
    // and takes it into account when comparing objects.
    auto record = [](const std::string& path, bool exists, bool dir, bool file, std::uint64_t size,
                     json modified, bool readonly) {
        return Outcome::value({{"path", path},
                               {"exists", exists},
                               {"is_dir", dir},
                               {"is_file", file},
                               {"size", size},
                               {"modified", std::move(modified)},
                               {"readonly", readonly}});
    };
    // The size of a directory depends on the file system below the scratch directory, so it is
    // asked for here and not written out as a number.
    const std::uint64_t dir_md_size = [&] {
        struct stat st {};
        ::stat((root() / "docs" / "dir.md").c_str(), &st);
        return static_cast<std::uint64_t>(st.st_size);
    }();
    // The path in the record is the one that was asked for, while the other fields describe what
    // it leads to: docs/alias.txt is answered with size 2 and time 1500000000, both from
    // archive.zip. A dangling link therefore looks like a missing path. Missing is an answer and
    // not an error, except in a protected location, where the refusal comes first.
    run({
        {"a read-only file", on<info>(at("docs/plain.txt")),
         record(at("docs/plain.txt"), true, false, true, 5, "@1700000000", true)},
        {"a link is followed", on<info>(at("docs/alias.txt")),
         record(at("docs/alias.txt"), true, false, true, 2, "@1500000000", false)},
        {"a directory", on<info>(at("docs/dir.md")),
         record(at("docs/dir.md"), true, true, false, dir_md_size, "@1600000000", false)},
        {"before 1970", on<info>(at("docs/old.txt")),
         record(at("docs/old.txt"), true, false, true, 1, json(nullptr), false)},
        {"missing", on<info>(at("docs/missing")),
         record(at("docs/missing"), false, false, false, 0, json(nullptr), false)},
        {"a dangling link", on<info>(at("docs/dangling")),
         record(at("docs/dangling"), false, false, false, 0, json(nullptr), false)},
        {"a FIFO is described, not opened", on<info>(at("docs/pipe.txt")),
         record(at("docs/pipe.txt"), true, false, false, 0, "@1400000000", false)},
        {"protected", on<info>("/dev/null"), Outcome::error(protected_text("/dev/null"))},
        {"missing in the vault", on<info>(at("into-vault/none")),
         Outcome::error(protected_text(at("into-vault/none")))},
    });
}

TEST_F(FileCommandsTest, ReadLimitsAreInclusiveAndCheckedBeforeReading) {
    // Extending an empty file sets its size without writing data, so files above 20 MiB cost
    // almost no disk or time. The holes read as NUL bytes, which are valid UTF-8, so the text
    // readers can fail only on the size.
    auto sized = [&](const std::string& name, std::uint64_t size) {
        const fs::path p = root() / "big" / name;
        write_file(p, "");
        fs::resize_file(p, size);  // sparse: zeros, valid UTF-8
        return p.string();
    };
    // Each pair lies on both sides of one limit: 20971520 bytes (20 times 1024 times 1024) must be
    // read and 20971521 refused; for the chat reader the pair is 5242880 and 5242881.
    const std::string read_exact = sized("exact.txt", read_limit);
    const std::string read_over = sized("over.txt", read_limit + 1);
    const std::string chat_exact = sized("chat-exact.md", chat_attachment_limit);
    const std::string chat_over = sized("chat-over.md", chat_attachment_limit + 1);

    // Reduces an answer to its size, in bytes for text and in elements for an array, so that a
    // mismatch prints two numbers and not megabytes of content. An error is reported with its
    // message and becomes -1, which equals no limit, so the comparison fails as well.
    auto answered_size = [](const BodyResult& r) -> std::int64_t {
        if (!r) {
            ADD_FAILURE() << r.error().message;
            return -1;
        }
        return static_cast<std::int64_t>(r->is_string() ? r->get_ref<const std::string&>().size()
                                                        : r->size());
    };
    EXPECT_EQ(answered_size(files().fs_read_file(read_exact)), read_limit);
    EXPECT_EQ(answered_size(files().read_text_file_for_chat(chat_exact)), chat_attachment_limit);

    // The chat file of 5242881 bytes is far below the general limit, so its refusal can only come
    // from the chat reader's own smaller one. The names end in .txt and .md, which pass the
    // allowlist; with another extension read_file_content would answer about that and not about
    // the size.
    run({
        {"fs_read_file", on<read>(read_over),
         Outcome::error("File too large (20971521 bytes, limit 20971520)")},
        {"read_file_bytes", on<bytes>(read_over),
         Outcome::error("File too large (20971521 bytes, limit 20971520)")},
        {"read_file_content", on<content>(read_over),
         Outcome::error("File too large (20971521 bytes, limit 20971520)")},
        {"read_text_file_for_chat", on<chat>(chat_over),
         Outcome::error("File too large (5242881 bytes, limit 5242880)")},
    });
}

constexpr auto fs_write = &FileCommands::fs_write_file;
constexpr auto write_text = &FileCommands::write_text_file;
constexpr auto write_dirs = &FileCommands::write_text_file_with_dirs;
constexpr auto append = &FileCommands::fs_append_file;
constexpr auto move = &FileCommands::fs_move;

// write_binary_file takes bytes and not a string, so on<> does not fit. The closure owns the
// vector, which keeps the data alive while the command works on its view of it.
Action write_bytes(std::string path, std::vector<std::uint8_t> data) {
    return [path, data](const FileCommands& f) { return f.write_binary_file(path, data); };
}

// The commands differ in what they do about missing folders: fs_write_file and
// write_text_file_with_dirs make them, write_text_file fails. They agree on links: a final name
// that is a link is an error, whether or not its target exists, while a linked folder on the way
// is followed and the place it leads to is checked.
TEST_F(FileCommandsTest, WritesCreateOrReplaceAndNeverFollowALink) {
    const std::string long_name = at("docs/" + std::string(256, 'w') + ".txt");
    // Returns the check instead of making it, for the "then" of a row. Both strings are captured
    // by value because the closure runs long after this call has returned.
    auto holds = [this](std::string rel, std::string expected) {
        return [this, rel, expected] { EXPECT_EQ(read_file(at(rel)), expected) << rel; };
    };
    // Looks at the name itself and does not follow a link, so a link left behind counts as present
    // even if it dangles. The error_code form turns a failing lookup into a result instead of an
    // exception that would end the test.
    auto absent = [this](std::string rel) {
        return [this, rel] {
            std::error_code ec;
            EXPECT_FALSE(fs::exists(fs::symlink_status(at(rel), ec))) << rel;
        };
    };
    // Where a refused or failing path contains folders, the check is on the first folder that
    // would have been made. For docs/new/../../vault/x.txt it is docs/new: creating folders first
    // and judging the location afterwards would give the right text and still leave that folder
    // behind. The rows share docs/plain.txt, which is replaced early and later serves as a parent
    // that is no directory.
    run({
        {"fs_write_file: creates the missing folders", on<fs_write>(at("new/deeper/x.txt"), "data"),
         null_answer, holds("new/deeper/x.txt", "data")},
        {"write_text_file: does not", on<write_text>(at("new2/deeper/x.txt"), "data"),
         Outcome::error("Failed to write " + at("new2/deeper/x.txt") +
                        ": No such file or directory"),
         absent("new2")},
        {"write_text_file_with_dirs: does", on<write_dirs>(at("new3/deeper/x.md"), "answer"),
         null_answer, holds("new3/deeper/x.md", "answer")},
        {"write_text_file: replaces", on<write_text>(at("docs/plain.txt"), "replaced"), null_answer,
         holds("docs/plain.txt", "replaced")},
        {"write_binary_file: bytes", write_bytes(at("docs/out.pdf"), {0, 255, '%'}), null_answer,
         holds("docs/out.pdf", std::string("\0\xff%", 3))},
        {"fs_write_file: a non-UTF-8 name",
         on<fs_write>(at("docs/" + fffd + "FE" + fffd + "FF-new.txt"), "n"), null_answer,
         holds("docs/\xfe\xff-new.txt", "n")},

        {"fs_write_file: through a linked directory", on<fs_write>(at("into-vault/new.txt"), "x"),
         Outcome::error(protected_text(at("into-vault/new.txt"))), absent("vault/new.txt")},
        {"fs_write_file: traversal after a folder it would create",
         on<fs_write>(at("docs/new/../../vault/x.txt"), "x"),
         Outcome::error(protected_text(at("docs/new/../../vault/x.txt"))), absent("docs/new")},
        {"write_text_file: through a linked directory",
         on<write_text>(at("into-vault/new.txt"), "x"),
         Outcome::error(write_refusal_text(at("into-vault/new.txt"))), absent("vault/new.txt")},
        {"write_binary_file: into the vault", write_bytes(at("vault/x.pdf"), {1}),
         Outcome::error(write_refusal_text(at("vault/x.pdf"))), absent("vault/x.pdf")},
        {"write_text_file_with_dirs: into the vault, folders not made",
         on<write_dirs>(at("into-vault/a/b.md"), "x"),
         Outcome::error(write_refusal_text(at("into-vault/a/b.md"))), absent("vault/a")},
        {"write_text_file: a system directory", on<write_text>("/etc/tvq-none/x.txt", "x"),
         Outcome::error(write_refusal_text("/etc/tvq-none/x.txt"))},
        {"write_text_file: the devices", on<write_text>("/dev/tvq-none/x", "x"),
         Outcome::error(write_refusal_text("/dev/tvq-none/x"))},
        {"fs_write_file: the text test", on<fs_write>("/etc/tvq-none/x", "x"),
         Outcome::error(protected_text("/etc/tvq-none/x"))},

        {"fs_write_file: a link as the final name", on<fs_write>(at("docs/alias.txt"), "x"),
         Outcome::error("Failed to write " + at("docs/alias.txt") +
                        ": Too many levels of symbolic links"),
         [this] {
             // Two wrong outcomes are possible here: putting a regular file in place of the link,
             // or writing through it into archive.zip. The first check catches the one, the second
             // the other.
             EXPECT_TRUE(fs::is_symlink(at("docs/alias.txt")));
             EXPECT_EQ(read_file(at("docs/archive.zip")), "PK");
         }},
        {"write_text_file: a dangling link is not created through",
         on<write_text>(at("docs/dangling"), "x"),
         Outcome::error("Failed to write " + at("docs/dangling") +
                        ": Too many levels of symbolic links"),
         absent("nowhere")},
        {"fs_write_file: folders are not made through a dangling link",
         on<fs_write>(at("docs/dangling/x.txt"), "x"),
         Outcome::error("Failed to create parent dir: No such file or directory"),
         absent("nowhere")},
        {"fs_write_file: a directory", on<fs_write>(at("docs/dir.md"), "x"),
         Outcome::error("Failed to write " + at("docs/dir.md") + ": Is a directory")},
        {"fs_write_file: a trailing separator", on<fs_write>(at("docs/new-dir/"), "x"),
         Outcome::error("Failed to write " + at("docs/new-dir/") + ": Is a directory"),
         absent("docs/new-dir")},
        {"fs_write_file: a FIFO", on<fs_write>(at("docs/pipe.txt"), "x"),
         Outcome::error("Failed to write " + at("docs/pipe.txt") + ": Not a regular file")},
        {"fs_write_file: a parent that is a file", on<fs_write>(at("docs/plain.txt/x.txt"), "x"),
         Outcome::error("Failed to create parent dir: Not a directory")},
        {"write_text_file_with_dirs: a parent that is a file",
         on<write_dirs>(at("docs/plain.txt/sub/x.md"), "x"),
         Outcome::error("Failed to create parent directory " + at("docs/plain.txt/sub") +
                        ": Not a directory")},
        {"fs_write_file: a name too long", on<fs_write>(long_name, "x"),
         Outcome::error("Failed to write " + cut(long_name) + ": File name too long")},
    });
}

// write_text_file_with_dirs leaves /boot out of its refusals; fs_write_file does not. The name
// is too long for any file system, so nothing is written either way.
TEST_F(FileCommandsTest, BootIsRefusedToFsWritesOnly) {
    // The expected texts need a real directory that the lookup can enter. Without one, the first
    // command would have to make /boot or fail on that, and with a link in its place the resolved
    // location would be another one.
    if (!fs::is_directory(fs::symlink_status("/boot"))) {
        GTEST_SKIP() << "no /boot directory here";
    }
    // The name has 260 bytes and the path 266, so both expected texts show 200 characters and the
    // ellipsis. Reaching "File name too long" proves that the location check let the first command
    // pass, without leaving a file in /boot.
    const std::string path = "/boot/" + std::string(256, 'b') + ".txt";
    EXPECT_EQ(outcome_of(files().write_text_file_with_dirs(path, "x")),
              Outcome::error("Failed to write " + cut(path) + ": File name too long"));
    EXPECT_EQ(outcome_of(files().fs_write_file(path, "x")),
              Outcome::error("Path is in the system-protected list: " + cut(path)));
}

// The limit is 52428800 bytes, 50 times 1024 times 1024. That size must be written and one byte
// more refused.
TEST_F(FileCommandsTest, WriteLimitsAreInclusive) {
    // One buffer one byte over the limit; the cases take views of it (no copies of 50 MiB).
    const std::string over(write_limit + 1, 'a');
    // A view into "over", which must outlive it. Taking first(write_limit) drops the last byte and
    // gives a buffer of exactly the limit without a second allocation.
    const std::span<const std::uint8_t> over_bytes(
        reinterpret_cast<const std::uint8_t*>(over.data()), over.size());
    const std::string too_large = "File too large (52428801 bytes, limit 52428800)";

    EXPECT_EQ(outcome_of(files().write_binary_file(at("limit.pdf"), over_bytes.first(write_limit))),
              null_answer);
    EXPECT_EQ(fs::file_size(at("limit.pdf")), write_limit);
    // fs_write_file has its own wording for this, "Content too large" without the limit; the three
    // commands below share the other text.
    EXPECT_EQ(outcome_of(files().fs_write_file(at("over1.txt"), over)),
              Outcome::error("Content too large (52428801 bytes)"));
    EXPECT_EQ(outcome_of(files().write_text_file(at("over2.txt"), over)),
              Outcome::error(too_large));
    // The parent over3 does not exist. Its absence in the loop below shows that the size is
    // checked before any folder is made.
    EXPECT_EQ(outcome_of(files().write_text_file_with_dirs(at("over3/x.txt"), over)),
              Outcome::error(too_large));
    EXPECT_EQ(outcome_of(files().write_binary_file(at("over4.pdf"), over_bytes)),
              Outcome::error(too_large));
    for (const char* name : {"over1.txt", "over2.txt", "over3", "over4.pdf"}) {
        EXPECT_FALSE(fs::exists(at(name))) << name;
    }
}

TEST_F(FileCommandsTest, ReplacingKeepsThePermissionsOfTheOldFile) {
    const fs::path target = root() / "docs" / "plain.txt";
    // Mode 0640 is neither the 0600 of a typical temporary file nor the 0644 a new file gets under
    // the usual umask. A replacement that forgot to carry the old mode over would therefore show.
    fs::permissions(target, fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read);
    ASSERT_EQ(outcome_of(files().fs_write_file(target.string(), "new")), null_answer);
    // The mask keeps the nine read, write and execute bits and leaves special bits such as setuid
    // out of the comparison.
    EXPECT_EQ(fs::status(target).permissions() & fs::perms::all,
              fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read);
    EXPECT_EQ(read_file(target), "new");
}

TEST_F(FileCommandsTest, AReadOnlyFileIsNotReplaced) {
    // Permission bits do not stop root, so the expected "Permission denied" could not be relied on
    // there.
    if (::geteuid() == 0) {
        GTEST_SKIP() << "root may write any file";
    }
    const fs::path target = root() / "docs" / "plain.txt";
    // Only the file is read-only, its folder stays writable. A rename over it needs rights on the
    // folder alone and would succeed, so the refusal must come from looking at the old file's own
    // permissions.
    fs::permissions(target, fs::perms::owner_read);
    EXPECT_EQ(outcome_of(files().write_text_file(target.string(), "new")),
              Outcome::error("Failed to write " + target.string() + ": Permission denied"));
    EXPECT_EQ(read_file(target), "hello");
}

// A write that fails half-way (the file size limit of the process) leaves the old file whole
// and no temporary file behind; an append that fails half-way is cut back.
TEST_F(FileCommandsTest, AFailedWriteLeavesTheOldFile) {
    struct rlimit old_limit {};
    ASSERT_EQ(::getrlimit(RLIMIT_FSIZE, &old_limit), 0);
    // By default SIGXFSZ ends the process when a write passes the limit. Ignored, it lets the
    // write fail with EFBIG, which is the "File too large" expected below. This has to be in place
    // before the limit is lowered.
    const auto old_handler = std::signal(SIGXFSZ, SIG_IGN);
    struct rlimit small = old_limit;
    // Only the soft limit is lowered. The hard limit stays, because an unprivileged process could
    // not raise it again and the restore below would fail.
    small.rlim_cur = 1024;
    ASSERT_EQ(::setrlimit(RLIMIT_FSIZE, &small), 0);

    // Four times the limit, so a write gets part of the data out before it fails. For the append,
    // Makefile holds 4 bytes and can grow by 1020 up to the limit; the command must then cut it
    // back to the 4.
    const std::string big(4096, 'x');
    const std::string plain = at("docs/plain.txt");
    // The limit holds for the whole process, including a log file the test output may be
    // redirected to. So the three outcomes are only stored here, and nothing is checked or printed
    // until the limit is lifted.
    const Outcome written = outcome_of(files().write_text_file(plain, big));
    const Outcome dirs = outcome_of(files().write_text_file_with_dirs(at("docs/notes.MD"), big));
    const Outcome appended = outcome_of(files().fs_append_file(at("docs/Makefile"), big));

    // The limit is lifted before the signal handler returns. In the other order, a write in
    // between could still end the process.
    ASSERT_EQ(::setrlimit(RLIMIT_FSIZE, &old_limit), 0);
    std::signal(SIGXFSZ, old_handler);

    EXPECT_EQ(written, Outcome::error("Failed to write " + plain + ": File too large"));
    EXPECT_EQ(dirs, Outcome::error("Failed to write " + at("docs/notes.MD") + ": File too large"));
    EXPECT_EQ(appended, Outcome::error("Failed to append: File too large"));
    EXPECT_EQ(read_file(plain), "hello");
    EXPECT_EQ(read_file(at("docs/notes.MD")), "# notes\n");
    EXPECT_EQ(read_file(at("docs/Makefile")), "all:");
    for (const auto& entry : fs::directory_iterator(root() / "docs")) {
        // Searching backwards from position 0 can match only at the start, so this asks whether
        // the name begins with the prefix of the temporary files. npos means that it does not.
        EXPECT_EQ(entry.path().filename().string().rfind(".tvq-write-", 0), std::string::npos)
            << "left behind: " << entry.path();
    }
}

TEST_F(FileCommandsTest, AppendCreateAndMove) {
    auto holds = [this](std::string rel, std::string expected) {
        return [this, rel, expected] { EXPECT_EQ(read_file(at(rel)), expected) << rel; };
    };
    // Does not follow a link, so a link to a directory would not pass for a directory.
    auto is_dir = [this](std::string rel) {
        return [this, rel] { EXPECT_TRUE(fs::is_directory(fs::symlink_status(at(rel)))) << rel; };
    };
    // Constexpr so that it can be a template argument. In this test the name hides the mkdir of
    // sys/stat.h.
    constexpr auto mkdir = &FileCommands::fs_create_directory;
    // The rows build on each other: the append creates docs/log.txt with "one", the first move
    // turns it into docs/moved.txt, and the refused moves after it use that file as their source.
    // Moving m_real is refused although the folder is not itself protected, because the vault
    // would go with it; a move therefore has to look below its source as well as above it.
    run({
        {"append: to an existing file", on<append>(at("docs/plain.txt"), " world"), null_answer,
         holds("docs/plain.txt", "hello world")},
        {"append: creates the file", on<append>(at("docs/log.txt"), "one"), null_answer,
         holds("docs/log.txt", "one")},
        {"append: no folders made", on<append>(at("docs/none/log.txt"), "x"),
         Outcome::error("Failed to open " + at("docs/none/log.txt") +
                        ": No such file or directory")},
        {"append: a link", on<append>(at("docs/alias.txt"), "x"),
         Outcome::error("Failed to open " + at("docs/alias.txt") +
                        ": Too many levels of symbolic links"),
         holds("docs/archive.zip", "PK")},
        {"append: a FIFO is not waited on", on<append>(at("docs/pipe.txt"), "x"),
         Outcome::error("Failed to open " + at("docs/pipe.txt") + ": Not a regular file")},
        {"append: the vault", on<append>(at("vault/key.txt"), "x"),
         Outcome::error(protected_text(at("vault/key.txt"))), holds("vault/key.txt", "secret")},

        {"create: with every ancestor", on<mkdir>(at("a/b/c")), null_answer, is_dir("a/b/c")},
        {"create: an existing directory", on<mkdir>(at("docs")), null_answer},
        {"create: a file in the way", on<mkdir>(at("docs/plain.txt")),
         Outcome::error("Failed to create " + at("docs/plain.txt") + ": File exists")},
        {"create: through a linked directory", on<mkdir>(at("into-vault/sub")),
         Outcome::error(protected_text(at("into-vault/sub")))},
        {"create: not through a dangling link", on<mkdir>(at("docs/dangling/sub")),
         Outcome::error("Failed to create " + at("docs/dangling/sub") +
                        ": No such file or directory"),
         [this] { EXPECT_FALSE(fs::exists(at("nowhere"))); }},

        {"move: a file", on<move>(at("docs/log.txt"), at("docs/moved.txt")), null_answer,
         holds("docs/moved.txt", "one")},
        {"move: out of the vault", on<move>(at("vault/key.txt"), at("docs/key.txt")),
         Outcome::error(protected_text(at("vault/key.txt")))},
        {"move: into the vault", on<move>(at("docs/moved.txt"), at("into-vault/m.txt")),
         Outcome::error(protected_text(at("into-vault/m.txt")))},
        {"move: a folder that holds the vault", on<move>(m_real, m_real + "-moved"),
         Outcome::error(protected_text(m_real)), is_dir("vault")},
        {"move: the text test of dst", on<move>(at("docs/moved.txt"), "/etc/x"),
         Outcome::error(protected_text("/etc/x"))},
        {"move: missing", on<move>(at("docs/none"), at("docs/x")),
         Outcome::error("Failed to move " + at("docs/none") + " \u2192 " + at("docs/x") +
                        ": No such file or directory")},
        {"move: a directory named with a trailing separator",
         on<move>(at("docs/dir.md/"), at("docs/dir-moved.md")), null_answer,
         is_dir("docs/dir-moved.md")},
        {"move: a link moves the link, not its target",
         on<move>(at("into-vault"), at("renamed-link")), null_answer,
         [this] {
             // The link leads to a protected place, yet the move only renames the link, so it is
             // allowed. Its relative target still works because the link stays in the same folder.
             // The second check shows that the vault's file did not move along.
             EXPECT_TRUE(fs::is_symlink(at("renamed-link")));
             EXPECT_EQ(read_file(at("vault/key.txt")), "secret");
         }},
    });
}

// The locations of the running user that the process's list protects, on a made-up home.
TEST_F(FileCommandsTest, TheUsersSecretsAndTheApplicationsDataAreProtected) {
    const fs::path home = root() / "home";
    // The GnuPG folder lies outside the home here, so the list below can ask for both: the
    // configured folder and the usual .gnupg under the home. The configuration, data and cache
    // folders are parents; what is refused in them is the application's own subfolder.
    const UserDirs dirs{
        .home = home,
        .config_home = home / ".config",
        .data_home = home / ".local" / "share",
        .cache_home = home / ".cache",
        .gnupg_home = root() / "gpg",
        .temp_dir = root() / "run" / "app.id",
    };
    const FileCommands user_files(protected_locations_for(dirs, "app.id"));
    const std::string h = at("home");
    const std::string refused[] = {
        h + "/.ssh/authorized_keys",
        h + "/.gnupg/gpg.conf",
        at("gpg/pubring.kbx"),
        h + "/.local/share/keyrings/login.keyring",
        h + "/.config/app.id/tvq.db",
        h + "/.local/share/app.id/storage/x",
        h + "/.cache/app.id/x",
        h + "/.local/share/applications/app.id-handler.desktop",
        at("run/app.id/pending-update.json"),
    };
    // None of these paths exists yet, so the refusals cannot depend on finding a file. Both
    // writers are tried since they answer with different texts and both would make missing folders
    // if they were let through.
    for (const std::string& path : refused) {
        SCOPED_TRACE(path);
        EXPECT_EQ(outcome_of(user_files.fs_write_file(path, "x")),
                  Outcome::error(protected_text(path)));
        EXPECT_EQ(outcome_of(user_files.write_text_file_with_dirs(path, "x")),
                  Outcome::error(write_refusal_text(path)));
    }
    // ".sshx" begins with the letters of ".ssh" but is another folder: a location covers whole
    // path components, not a text prefix. This write also makes the home folder exist, so the move
    // at the end has a real source to refuse.
    EXPECT_EQ(outcome_of(user_files.fs_write_file(h + "/.sshx/notes.txt", "x")), null_answer);
    // In the applications folder only the application's own handler entry is protected. Other
    // entries beside it can be written.
    EXPECT_EQ(
        outcome_of(user_files.fs_write_file(h + "/.local/share/applications/other.desktop", "x")),
        null_answer);
    // The home is not protected itself but holds protected places, so moving it would carry them
    // off.
    EXPECT_EQ(outcome_of(user_files.fs_move(h, h + "-moved")), Outcome::error(protected_text(h)));
}

// Written out here, not taken from the code's list: a root dropped there fails this test.
TEST_F(FileCommandsTest, TheSystemsOwnLocationsAreProtected) {
    const auto roots = ProtectedLocations::system_roots();
    // Compared as sets, so the order of the list does not matter, but an added root fails as well
    // as a dropped one. A deliberate change has to be made in both lists.
    EXPECT_EQ(std::set<std::string>(roots.begin(), roots.end()),
              std::set<std::string>(expected_system_roots.begin(), expected_system_roots.end()));

    const fs::path home = root() / "home";
    // Uses the list the way protected_locations_for puts it together, not the fixture's own, so a
    // system root lost on that way is noticed too. The empty GnuPG and temporary folders stand for
    // locations that are not set.
    const FileCommands process_files(
        protected_locations_for({.home = home,
                                 .config_home = home / ".config",
                                 .data_home = home / ".local" / "share",
                                 .cache_home = home / ".cache",
                                 .gnupg_home = {},
                                 .temp_dir = {}},
                                "app.id"));
    for (const std::string& system_root : expected_system_roots) {
        // Below the root, and the root itself (the text test alone does not cover "/var/lib").
        for (const std::string& path : {system_root + "/tvq-none/x.txt", system_root}) {
            SCOPED_TRACE(path);
            // Some of these roots, such as /libx32, are missing on many systems. The refusal is
            // expected all the same, so it must not depend on the directory being there.
            EXPECT_EQ(outcome_of(process_files.fs_write_file(path, "x")),
                      Outcome::error(protected_text(path)));
            // For an unprotected missing path fs_get_info answers a record with "exists" false.
            // Under a system root it must refuse instead.
            EXPECT_EQ(outcome_of(process_files.fs_get_info(path)),
                      Outcome::error(protected_text(path)));
        }
    }
}

// What the readers answer leaves the machine (attachments, the knowledge base): they refuse the
// user's secrets and the system's files as the "fs_" commands do, whether a path names them
// directly, by "..", or through a link to a file or to a folder, and read documents anywhere else.
TEST_F(FileCommandsTest, TheReadersKeepToTheProtectedList) {
    const std::string h = at("home");
    write_file(h + "/.ssh/config.json", "{\"key\": 1}");
    write_file(h + "/.gnupg/notes.txt", "gpg");
    write_file(h + "/docs/report.md", "# report");
    write_file(h + "/.sshx/notes.txt", "not secret");
    // The folder has to exist, because the system resolves "open/.." by entering open first.
    // Without it, the paths below would fail as missing and not test the "..".
    fs::create_directories(h + "/open");
    // Relative to docs, so it leads to the home's .ssh/config.json. The next two links cover a
    // linked folder directly before the file and a link higher up, above the home itself.
    fs::create_symlink("../.ssh/config.json", h + "/docs/ssh-config.json");
    fs::create_symlink(".ssh", h + "/keys");
    fs::create_symlink("home", at("home-link"));
    const std::string etc_document = "/etc/dpkg/dpkg.cfg";
    // Only systems with dpkg have this file. The direct paths to it are refused either way and
    // stay in the list; the link to it is tested only where it would not dangle.
    const bool have_etc_document = fs::is_regular_file(etc_document);
    if (have_etc_document) {
        fs::create_symlink(etc_document, h + "/docs/dpkg.cfg");
    }
    const FileCommands user_files(protected_locations_for({.home = h,
                                                           .config_home = h + "/.config",
                                                           .data_home = h + "/.local/share",
                                                           .cache_home = h + "/.cache",
                                                           .gnupg_home = {},
                                                           .temp_dir = {}},
                                                          "app.id"));

    std::vector<std::string> refused = {
        h + "/.ssh/config.json",
        h + "/.gnupg/notes.txt",
        h + "/.ssh/missing.txt",  // refused, not reported missing
        h + "/open/../.ssh/config.json",
        h + "/docs/ssh-config.json",
        h + "/keys/config.json",
        at("home-link/.ssh/config.json"),
        etc_document,
        "/usr/../etc/dpkg/dpkg.cfg",  // past the text test, not past the resolved location
    };
    if (have_etc_document) {
        refused.push_back(h + "/docs/dpkg.cfg");
    }
    // The readers are picked in a loop at run time, so they are kept as plain member pointers;
    // on<> would need each one as a template argument.
    const struct {
        const char* name;
        BodyResult (FileCommands::*reader)(const std::string&) const;
    } readers[] = {
        {"read_file_content", content},
        {"read_file_bytes", bytes},
        {"read_text_file_for_chat", chat},
    };
    for (const auto& reader : readers) {
        for (const std::string& path : refused) {
            SCOPED_TRACE(std::string(reader.name) + " " + path);
            EXPECT_EQ(outcome_of((user_files.*reader.reader)(path)),
                      Outcome::error(protected_text(path)));
        }
    }
    // The same routes as above, by "..", through home-link and beside .ssh, but leading to
    // ordinary documents. They show that a link or a ".." is no reason to refuse by itself; what
    // counts is where the path ends up.
    for (const auto& [path, text] : std::vector<std::pair<std::string, std::string>>{
             {h + "/docs/report.md", "# report"},
             {h + "/.sshx/notes.txt", "not secret"},
             {at("home-link/docs/report.md"), "# report"},
             {h + "/open/../docs/report.md", "# report"},
         }) {
        SCOPED_TRACE(path);
        EXPECT_EQ(outcome_of(user_files.read_file_content(path)), Outcome::value(text));
        EXPECT_EQ(outcome_of(user_files.read_text_file_for_chat(path)), Outcome::value(text));
        // The bytes are answered as a JSON array of numbers, so "# report" is expected as 35, 32,
        // 114 and so on. Converting through int works for these texts because they are ASCII and
        // no char is negative.
        EXPECT_EQ(outcome_of(user_files.read_file_bytes(path)),
                  Outcome::value(json(std::vector<int>(text.begin(), text.end()))));
    }
}

// The places that make a file run at the user's next login are kept from every write: below
// XDG_CONFIG_HOME and below ~/.config, and the shell's and the X session's start files, also
// reached by ".." or a linked folder. Reading them, and writing beside them, is left alone.
TEST_F(FileCommandsTest, WritesKeepOutOfThePlacesThatRunCodeAtLogin) {
    const std::string h = at("home");
    const std::string xdg = at("xdg");
    // The configuration folder is set to xdg, away from the home's .config, so the two are
    // separate places. The paths below ask for both, since setting the one must not leave the
    // other open.
    const UserDirs dirs{.home = h,
                        .config_home = xdg,
                        .data_home = h + "/.local/share",
                        .cache_home = h + "/.cache",
                        .gnupg_home = {},
                        .temp_dir = {}};
    // The second list holds only for writes: .bashrc is refused to each writer below and still
    // read near the end.
    const FileCommands user_files(protected_locations_for(dirs, "app.id"),
                                  login_locations_for(dirs));
    write_file(h + "/.bashrc", "# rc\n");
    write_file(h + "/answer.md", "answer");
    fs::create_directories(h + "/open");
    // Must exist before the link cfg is used, so that cfg/autostart leads to a real folder. The
    // autostart folder inside it is left out on purpose, to be checked as missing afterwards.
    fs::create_directories(xdg);
    fs::create_symlink(xdg, h + "/cfg");

    std::vector<std::string> refused = {
        xdg + "/autostart/x.desktop",
        xdg + "/systemd/user/x.service",
        xdg + "/systemd/user/default.target.wants/x.service",
        h + "/.config/autostart/x.desktop",
        h + "/.config/systemd/user/x.service",
        h + "/cfg/autostart/x.desktop",
        h + "/open/../.profile",
    };
    for (const char* name :
         {".bashrc", ".profile", ".bash_profile", ".bash_login", ".zshenv", ".zprofile", ".zshrc",
          ".zlogin", ".xprofile", ".xsession", ".xsessionrc", ".xinitrc"}) {
        refused.push_back(h + "/" + name);
    }
    const std::string answer = h + "/answer.md";
    for (const std::string& path : refused) {
        SCOPED_TRACE(path);
        // The vector is filled before the loop starts, so all three commands have already run on
        // the path when the first answer is checked. Each path is tried whether it exists, like
        // .bashrc, or not, like most of the others.
        for (const auto& [name, result] : std::vector<std::pair<std::string, BodyResult>>{
                 {"write_text_file_with_dirs", user_files.write_text_file_with_dirs(path, "x")},
                 {"write_text_file", user_files.write_text_file(path, "x")},
                 {"write_binary_file",
                  user_files.write_binary_file(path, std::vector<std::uint8_t>{1})},
             }) {
            SCOPED_TRACE(name);
            EXPECT_EQ(outcome_of(result), Outcome::error(write_refusal_text(path)));
        }
        // The same path and the same refusal, in the wording of the "fs_" commands. Copy and move
        // are given answer.md as their source, which must still be there with its text afterwards:
        // a refused move may not have taken it away.
        for (const auto& [name, result] : std::vector<std::pair<std::string, BodyResult>>{
                 {"fs_write_file", user_files.fs_write_file(path, "x")},
                 {"fs_append_file", user_files.fs_append_file(path, "x")},
                 {"fs_copy", user_files.fs_copy(answer, path)},
                 {"fs_move", user_files.fs_move(answer, path)},
             }) {
            SCOPED_TRACE(name);
            EXPECT_EQ(outcome_of(result), Outcome::error(protected_text(path)));
        }
    }
    // "# rc" does occur in the file, so the edit could be carried out and only the location can be
    // the reason for the error.
    EXPECT_EQ(outcome_of(user_files.fs_edit_block(h + "/.bashrc", "# rc", "evil")),
              Outcome::error(protected_text(h + "/.bashrc")));
    // A folder that would bring an autostart folder along.
    write_file(h + "/staged/autostart/x.desktop", "[Desktop Entry]");
    // The target .config is not a login location itself, but staged/autostart/x.desktop would
    // arrive as .config/autostart/x.desktop, which is one. The move has to be judged by what lies
    // below its target as well.
    EXPECT_EQ(outcome_of(user_files.fs_move(h + "/staged", h + "/.config")),
              Outcome::error(protected_text(h + "/.config")));
    EXPECT_EQ(read_file(h + "/.bashrc"), "# rc\n");
    EXPECT_EQ(read_file(answer), "answer");
    // Not even an empty folder may be left by the refused calls, although some of the commands
    // make missing parents.
    EXPECT_FALSE(fs::exists(xdg + "/autostart"));
    EXPECT_FALSE(fs::exists(xdg + "/systemd"));
    EXPECT_FALSE(fs::exists(h + "/.config"));
    EXPECT_FALSE(fs::exists(h + "/.profile"));

    EXPECT_EQ(outcome_of(user_files.fs_read_file(h + "/.bashrc")), Outcome::value("# rc\n"));
    // These share a prefix or a parent with a login location without lying in one:
    // .bashrc-answer.md is not .bashrc, and only systemd/user is kept, not systemd. The loop must
    // stay after the checks above, because its writes create xdg/systemd and the home's .config,
    // which those expect to be missing.
    for (const std::string& beside : {h + "/.bashrc-answer.md", xdg + "/autostart-notes/x.md",
                                      xdg + "/systemd/notes.md", h + "/.config/other/x.md"}) {
        SCOPED_TRACE(beside);
        EXPECT_EQ(outcome_of(user_files.write_text_file_with_dirs(beside, "x")), null_answer);
    }
}

// The login locations of the running process follow its XDG_CONFIG_HOME and its home.
TEST_F(FileCommandsTest, TheProcessesLoginLocationsFollowItsEnvironment) {
    // Puts one environment variable back when the test ends, also when it ends early. An empty
    // optional means the variable was not set, which is restored by unsetting it; that is not the
    // same as setting it to an empty text.
    struct Saved {
        const char* name;
        std::optional<std::string> value;
        ~Saved() {
            if (value) {
                ::setenv(name, value->c_str(), 1);
            } else {
                ::unsetenv(name);
            }
        }
    };
    auto saved = [](const char* name) {
        const char* value = std::getenv(name);
        // The value is copied at once, since the pointer from getenv may no longer be valid after
        // the variable is changed.
        return Saved{name, value ? std::optional<std::string>(value) : std::nullopt};
    };
    // Both variables are saved before either is changed. The objects need names to live until the
    // end of the test; as temporaries they would restore the value at once.
    const Saved home = saved("HOME");
    const Saved config = saved("XDG_CONFIG_HOME");
    ::setenv("HOME", at("home").c_str(), 1);
    ::setenv("XDG_CONFIG_HOME", at("xdg").c_str(), 1);
    // Must come after the two setenv calls, as the function takes no argument and reads the
    // environment of the process.
    const auto roots = login_locations_for_process().roots();
    const std::set<std::string> listed(roots.begin(), roots.end());
    // Only asks that these are among the roots; further entries do not fail the test. Both
    // autostart places are expected, below xdg and below the home's .config, although
    // XDG_CONFIG_HOME is set.
    for (const std::string& expected :
         {at("xdg/autostart"), at("xdg/systemd/user"), at("home/.config/autostart"),
          at("home/.bashrc"), at("home/.profile")}) {
        EXPECT_TRUE(listed.contains(expected)) << expected;
    }
}

// The program's working directory is nothing a caller chose: a relative path is refused by every
// file command, even where a file of that name lies right there.
TEST_F(FileCommandsTest, RelativePathsAreRefused) {
    const fs::path before = fs::current_path();
    // From here "plain.txt", "./plain.txt" and "../docs/plain.txt" do name an existing file. Were
    // a relative path let through, the reads would succeed and the writes would hit the fixture's
    // file, so the refusals cannot come from a missing file.
    fs::current_path(root() / "docs");
    // The working directory belongs to the whole process. It is put back however the test ends, so
    // later tests do not start in a scratch folder that may be gone.
    struct Restore {
        fs::path dir;
        ~Restore() { fs::current_path(dir); }
    } restore{before};

    // The last two also name nothing in docs, and a tilde is not expanded to the home. The empty
    // path gets the same text with nothing after the colon.
    for (const std::string path :
         {"plain.txt", "./plain.txt", "../docs/plain.txt", "~/plain.txt", "docs/plain.txt", ""}) {
        const std::string refused = "Path must be absolute: " + path;
        // One text holds for both families of commands, unlike the refusal of a protected
        // location. Commands with two paths get two rows, each with one relative and one valid
        // absolute path, so that either argument alone must cause the refusal.
        run({
            {"fs_read_file " + path, on<read>(path), Outcome::error(refused)},
            {"fs_get_info " + path, on<info>(path), Outcome::error(refused)},
            {"read_file_content " + path, on<content>(path), Outcome::error(refused)},
            {"read_file_bytes " + path, on<bytes>(path), Outcome::error(refused)},
            {"read_text_file_for_chat " + path, on<chat>(path), Outcome::error(refused)},
            {"fs_write_file " + path, on<fs_write>(path, "x"), Outcome::error(refused)},
            {"fs_append_file " + path, on<append>(path, "x"), Outcome::error(refused)},
            {"fs_create_directory " + path, on<&FileCommands::fs_create_directory>(path),
             Outcome::error(refused)},
            {"write_text_file " + path, on<write_text>(path, "x"), Outcome::error(refused)},
            {"write_text_file_with_dirs " + path, on<write_dirs>(path, "x"),
             Outcome::error(refused)},
            {"write_binary_file " + path, write_bytes(path, {1}), Outcome::error(refused)},
            {"fs_move from " + path, on<move>(path, at("docs/moved.txt")), Outcome::error(refused)},
            {"fs_move to " + path, on<move>(at("docs/plain.txt"), path), Outcome::error(refused)},
            {"fs_list_directory " + path,
             [path](const FileCommands& f) { return f.fs_list_directory(path, true, {}); },
             Outcome::error(refused)},
            {"fs_search_files " + path,
             [path](const FileCommands& f) { return f.fs_search_files(path, "", {}); },
             Outcome::error(refused)},
            {"fs_search_content " + path,
             [path](const FileCommands& f) { return f.fs_search_content(path, "", {}, {}); },
             Outcome::error(refused)},
            {"fs_edit_block " + path,
             [path](const FileCommands& f) { return f.fs_edit_block(path, "hello", "x"); },
             Outcome::error(refused)},
            {"fs_delete_path " + path, on<&FileCommands::fs_delete_path>(path),
             Outcome::error(refused)},
            {"fs_copy from " + path, on<&FileCommands::fs_copy>(path, at("docs/copied.txt")),
             Outcome::error(refused)},
            {"fs_copy to " + path, on<&FileCommands::fs_copy>(at("docs/plain.txt"), path),
             Outcome::error(refused)},
        });
    }
    // The list above includes overwriting, appending, editing, moving and deleting; an unchanged
    // "hello" shows that none of them reached the file. The missing docs/docs shows that no folder
    // was made for the relative "docs/plain.txt".
    EXPECT_EQ(read_file(root() / "docs" / "plain.txt"), "hello");
    EXPECT_FALSE(fs::exists(root() / "docs" / "moved.txt"));
    EXPECT_FALSE(fs::exists(root() / "docs" / "copied.txt"));
    EXPECT_FALSE(fs::exists(root() / "docs" / "docs"));
}

// A NUL byte in a path is shown as "\0", so that the reason after it still reaches the page
// (the text crosses the channel as a C string).
TEST_F(FileCommandsTest, ANulInAPathKeepsTheReason) {
    // The NUL is added as a string of length 1, because a plain literal would be taken as empty.
    // In the expected text it is replaced by two visible characters, a backslash and a zero.
    const std::string path = at("docs/a") + std::string("\0", 1) + "b.txt";
    const std::string shown = at("docs/a") + "\\0b.txt";
    run({
        {"fs_read_file", on<read>(path),
         Outcome::error("Cannot stat " + shown + ": Invalid argument")},
        {"read_text_file_for_chat", on<chat>(path),
         Outcome::error("Cannot resolve path " + shown + ": Invalid argument")},
    });
    for (const auto& c : {files().fs_read_file(path), files().read_text_file_for_chat(path)}) {
        ASSERT_FALSE(c);
        EXPECT_EQ(c.error().message.find('\0'), std::string::npos);
    }
}

// The bodies in the dispatcher's slots: decoding happens first, and the answers arrive
// unchanged.
TEST_F(FileCommandsTest, TheDispatcherRunsTheFileBodies) {
    // Declared before the dispatcher and so destroyed after it, because the installed bodies are
    // given a reference to it.
    gateway::EventSink events;
    CommandDispatcher dispatcher(DispatcherOptions{.workers = 1});
    // The bodies are not handed the fixture's FileCommands, so the scratch vault means nothing to
    // them. The refusals below therefore use paths under /etc.
    install_command_bodies(dispatcher, events);

    struct Case {
        std::string command;
        nlohmann::json args;
        // A value of json null is a success that answers null, as the writers do. Only an empty
        // optional means that a rejection with "text" is expected.
        std::optional<json> value;  // or the rejection
        std::string text;
    };
    const std::string missing = at("docs/missing.txt");
    const std::string out = at("docs/out.pdf");
    // "%PDF" is turned down while the arguments are decoded, since "%" is no Base64 character, so
    // out.pdf must not appear. "JVBERi0xLjQK" is valid: 12 characters become the 9 bytes of
    // "%PDF-1.4" and a line feed. "AQ==" decodes to a single byte, so that row gets past the
    // decoding and fails on the location.
    const Case cases[] = {
        {"fs_get_info",
         {{"path", missing}},
         json{{"path", missing},
              {"exists", false},
              {"is_dir", false},
              {"is_file", false},
              {"size", 0},
              {"modified", nullptr},
              {"readonly", false}},
         ""},
        {"fs_read_file", {{"path", "/etc/passwd"}}, std::nullopt, protected_text("/etc/passwd")},
        {"write_binary_file",
         {{"path", out}, {"contents", "%PDF"}},
         std::nullopt,
         "invalid args `contents` for command `write_binary_file`: invalid value: a string of 4 "
         "characters that is not Base64, expected a sequence or Base64 text"},
        {"read_file_content", {{"path", at("docs/notes.MD")}}, json("# notes\n"), ""},
        // The compact form: the same bytes as Base64 text, under the same guards.
        {"write_binary_file",
         {{"path", at("docs/b64.pdf")}, {"contents", "JVBERi0xLjQK"}},
         json(nullptr),
         ""},
        {"write_binary_file",
         {{"path", "/etc/tvq-none/b64.pdf"}, {"contents", "AQ=="}},
         std::nullopt,
         write_refusal_text("/etc/tvq-none/b64.pdf")},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.command);
        // The responder writes here through a reference. The variable is new for each case, so an
        // answer left from the case before cannot pass for this one.
        std::optional<shell::Answer> answer;
        shell::Call call{
            .window_label = "main",
            .origin = "tvq://localhost",
            .command = c.command,
            .args = c.args,
            .responder = shell::Responder([&answer](shell::Answer a) { answer = std::move(a); }),
        };
        ASSERT_TRUE(dispatcher.dispatch(call));
        ASSERT_TRUE(answer.has_value()) << "a synchronous command answers at once";
        if (c.value) {
            // Index 0 is an answer and 1 a rejection. The text streamed after the check is
            // evaluated only when the check fails, and then the other alternative is the one
            // present, so a wrong kind of result prints its content.
            ASSERT_EQ(answer->index(), 0u) << std::get<1>(*answer);
            EXPECT_EQ(std::get<0>(*answer), *c.value);
        } else {
            ASSERT_EQ(answer->index(), 1u) << std::get<0>(*answer);
            EXPECT_EQ(std::get<1>(*answer), c.text);
        }
    }
    EXPECT_FALSE(fs::exists(out));
    EXPECT_EQ(read_file(at("docs/b64.pdf")), "%PDF-1.4\n");
    // Stops the dispatcher while the event sink and the scratch directory still exist.
    dispatcher.shutdown();
}

}  // namespace
}  // namespace tvq::host
