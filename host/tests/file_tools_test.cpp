// The file tools on real directory trees in a scratch directory: the listing's bound, depths and
// records, the searches' levels, limits and matching, protected locations met on the way,
// links never entered nor written through, the edit's occurrence counts, delete and copy.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <condition_variable>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "command_table.hpp"
#include "commands.hpp"
#include "event_sink.hpp"
#include "file_commands.hpp"
#include "path_access.hpp"
#include "body_outcome.hpp"
#include "test_files.hpp"

namespace tvq::host {
namespace {

namespace fs = std::filesystem;
using json = nlohmann::ordered_json;
using test_support::read_file;
using test_support::ScratchDirTest;
using test_support::write_file;

using test_support::null_answer;
using test_support::Outcome;
using test_support::outcome_of;
using test_support::protected_text;

// U+FFFD, the marker of an escaped byte in a path text.
const std::string fffd = "\xEF\xBF\xBD";

// Acts on a link itself because of AT_SYMLINK_NOFOLLOW, so a test can give a link a time its
// target does not have. The ASSERT inside only leaves this helper; the calling test goes on after
// a failure.
void set_mtime(const fs::path& path, time_t seconds) {
    // The first element is the access time and the second the modification time. Seconds may be
    // negative, for a time before 1970.
    const struct timespec times[2] = {{seconds, 0}, {seconds, 0}};
    ASSERT_EQ(::utimensat(AT_FDCWD, path.c_str(), times, AT_SYMLINK_NOFOLLOW), 0) << path;
}

// Every test works in the scratch directory with its "vault" protected (as the user's secrets
// and the system's locations are in the program).
class FileToolsTest : public ScratchDirTest {
  protected:
    // The order matters: the base class sets up first, then m_real is filled, and only then may
    // at("vault") be called, because at() builds its text from m_real.
    void SetUp() override {
        ScratchDirTest::SetUp();
        // canonical() resolves links and fails on a path that does not exist. With the resolved
        // text, the tests can compare answered paths by their plain prefix even if the scratch
        // directory itself is reached through a link.
        m_real = fs::canonical(root()).string();
        m_files = std::make_unique<FileCommands>(
            ProtectedLocations({"/proc", "/sys", "/dev", "/etc", "/usr", at("vault")}));
    }

    // Joins plain text rather than fs::path parts, so a trailing separator, a ".." or an escape
    // marker reaches the tool just as the test wrote it. at("") is the scratch directory without a
    // trailing separator.
    [[nodiscard]] std::string at(std::string_view rel) const {
        return rel.empty() ? m_real : m_real + "/" + std::string(rel);
    }
    [[nodiscard]] const FileCommands& files() const { return *m_files; }

    // The answered list's paths relative to the scratch directory, in answer order.
    [[nodiscard]] std::vector<std::string> relative(const BodyResult& answer,
                                                    const char* field = nullptr) const {
        // The streamed message is evaluated only when the check fails, so error() is not asked of
        // a successful answer.
        EXPECT_TRUE(answer) << answer.error().message;
        std::vector<std::string> out;
        // EXPECT does not stop the function, and a failed answer has no list to walk, so the
        // helper leaves with an empty result.
        if (!answer) {
            return out;
        }
        for (const json& item : *answer) {
            // With a field name the items are records and the path is read from that field, as for
            // listings and content searches; without one the item is itself the path text, as for
            // name searches.
            const std::string path =
                field ? item.at(field).get<std::string>() : item.get<std::string>();
            EXPECT_TRUE(path.starts_with(m_real + "/")) << path;
            // The extra 1 drops the separator: with m_real "/tmp/s", the path "/tmp/s/dir/x"
            // becomes "dir/x".
            out.push_back(path.substr(m_real.size() + 1));
        }
        return out;
    }
    // For answers whose order is not part of the rule under test. A set also folds repeated paths
    // into one, so a test that cares about order or repeats has to use relative() instead.
    [[nodiscard]] std::set<std::string> relative_set(const BodyResult& answer,
                                                     const char* field = nullptr) const {
        const auto list = relative(answer, field);
        return {list.begin(), list.end()};
    }

    // The scratch directory's real path, without a trailing separator. Expected texts are built
    // from it by at(), and relative() cuts it off again.
    std::string m_real;
    // Held by pointer because the protected list needs the scratch path, which is known only once
    // SetUp runs.
    std::unique_ptr<FileCommands> m_files;
};

// A chain of directories d1/d2/.../dN below `base`, with a file "hitK.txt" holding "needle" in
// each (hit0.txt in base itself).
void make_chain(const fs::path& base, int levels) {
    fs::path dir = base;
    // The bound is included, so levels = 7 writes eight files, hit0.txt to hit7.txt. The step down
    // comes after the write, so the last name appended, d8, is never created; folders come into
    // being only through write_file.
    for (int k = 0; k <= levels; ++k) {
        write_file(dir / ("hit" + std::to_string(k) + ".txt"), "a needle here\n");
        dir /= "d" + std::to_string(k + 1);
    }
}

// ---- fs_list_directory ----

TEST_F(FileToolsTest, AListingOf12000EntriesStopsAt5000WithEachEntryBeforeItsContents) {
    // 100 folders of 119 files: 12000 entries in all.
    for (int d = 0; d < 100; ++d) {
        const fs::path dir = root() / "tree" / ("folder" + std::to_string(d));
        fs::create_directories(dir);
        // Each folder accounts for 120 entries, itself and its 119 files, and 100 such folders
        // give 12000, well above the bound of 5000.
        for (int f = 0; f < 119; ++f) {
            const UniqueFd fd(::open((dir / ("f" + std::to_string(f))).c_str(),
                                     O_WRONLY | O_CREAT | O_CLOEXEC, 0644));
            ASSERT_TRUE(fd);
        }
    }
    // The order of the answer is needed below, so this takes the list and not the set. The tree is
    // only two levels deep, which leaves the entry bound as the limit that cuts the listing short.
    const auto listed = relative(files().fs_list_directory(at("tree"), true, std::nullopt), "path");
    EXPECT_EQ(listed.size(), 5000u);
    // The same count after folding repeats shows that no entry was listed twice.
    EXPECT_EQ(std::set<std::string>(listed.begin(), listed.end()).size(), 5000u);
    // Holds the paths met so far in answer order. "tree/folder3/f7" passes only if "tree/folder3"
    // is already in it, so a cut at the bound can never leave a file whose folder is not listed.
    std::set<std::string> seen;
    for (const std::string& path : listed) {
        const std::string parent = fs::path(path).parent_path().string();
        // The starting directory is not an entry of its own listing, so its direct children have
        // no listed parent to look for.
        if (parent != "tree") {
            EXPECT_TRUE(seen.contains(parent)) << path << " came before its folder";
        }
        seen.insert(path);
    }
}

TEST_F(FileToolsTest, TheListingDescendsAsFarAsItsDepthAllows) {
    make_chain(root() / "chain", 7);
    // The entries of the folder at depth n: hit<n>.txt and, above the deepest folder d7,
    // d<n+1>.
    auto levels = [](int deepest) {
        std::set<std::string> out;
        std::string dir = "chain";
        // levels(0) gives chain/hit0.txt and chain/d1: a folder at the last permitted depth is
        // still named, only its contents are left out.
        for (int n = 0; n <= deepest; ++n) {
            out.insert(dir + "/hit" + std::to_string(n) + ".txt");
            dir += "/d" + std::to_string(n + 1);
            // make_chain(…, 7) ends at d7, so no d8 is expected even when the depth would allow
            // it.
            if (n < 7) {
                out.insert(dir);
            }
        }
        return out;
    };
    const struct {
        const char* name;
        std::optional<bool> recursive;
        // Counts the folders entered below the start: 0 lists the start's own entries, 2 also
        // enters d1 and d2. The largest u32 value is tried as well, where a depth calculation that
        // wrapped round would stop the walk too early.
        std::optional<std::uint32_t> max_depth;
        int deepest;
    } cases[] = {
        {"not recursive", std::nullopt, std::nullopt, 0},
        {"recursive false ignores maxDepth", false, 3, 0},
        {"recursive, maxDepth 0", true, 0, 0},
        {"recursive, maxDepth 2", true, 2, 2},
        {"recursive, maxDepth absent: 5", true, std::nullopt, 5},
        {"recursive, maxDepth beyond the tree", true, 4294967295U, 7},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // The comparison is of whole sets, so a walk that goes one level too far fails just as one
        // that stops too early.
        EXPECT_EQ(
            relative_set(files().fs_list_directory(at("chain"), c.recursive, c.max_depth), "path"),
            levels(c.deepest));
    }
}

TEST_F(FileToolsTest, ListedRecordsDescribeTheEntryItselfNeverALinksTarget) {
    write_file(root() / "dir" / "notes.txt", "12345");
    // The time is set after the write, since writing the file would set it anew.
    set_mtime(root() / "dir" / "notes.txt", 1700000000);
    write_file(root() / "dir" / "old.txt", "");
    // One day before the start of 1970, a negative count of seconds.
    set_mtime(root() / "dir" / "old.txt", -86400);
    fs::create_directories(root() / "dir" / "sub");
    write_file(root() / "dir" / "sub" / "inside.txt", "x");
    // The bytes FF and FE never occur in UTF-8, so this name can reach a JSON text only in escaped
    // form.
    write_file(root() / "dir" / "\xff\xfe.txt", "odd");
    write_file(root() / "outside" / "kept.txt", "x");
    // A relative link target is resolved from the folder that holds the link, so this leads from
    // dir to its sibling "outside".
    fs::create_symlink("../outside", root() / "dir" / "to-outside");
    // Gives the link a time of its own, so that a record taken from the target folder would show a
    // different one.
    set_mtime(root() / "dir" / "to-outside", 1600000000);

    // Given with a trailing separator, the paths have just one.
    const auto answer = files().fs_list_directory(at("dir") + "/", false, std::nullopt);
    ASSERT_TRUE(answer) << answer.error().message;
    std::map<std::string, json> by_name;
    for (const json& entry : *answer) {
        // The records are ordered_json, which keeps keys in the order they were inserted;
        // comparing the key list therefore fixes the order of the fields as well as their names.
        std::vector<std::string> keys;
        for (const auto& item : entry.items()) {
            keys.push_back(item.key());
        }
        EXPECT_EQ(keys, (std::vector<std::string>{"name", "path", "is_dir", "size", "modified"}));
        by_name[entry.at("name").get<std::string>()] = entry;
    }
    // Stops here on a wrong count, before the lookups below: operator[] on a std::map would
    // quietly add an empty record for a missing name.
    ASSERT_EQ(by_name.size(), 5u);
    // The size is the five bytes of "12345", and the time is a text, "@" followed by whole seconds
    // since 1970.
    EXPECT_EQ(by_name["notes.txt"], (json{{"name", "notes.txt"},
                                          {"path", at("dir/notes.txt")},
                                          {"is_dir", false},
                                          {"size", 5},
                                          {"modified", "@1700000000"}}));
    EXPECT_EQ(by_name["old.txt"].at("modified"), nullptr);  // before 1970
    EXPECT_EQ(by_name["sub"].at("is_dir"), true);
    // Each byte that is not UTF-8 becomes the marker and two capital hex digits: FF FE gives
    // marker, "FF", marker, "FE", and the readable ".txt" stays as it is.
    const std::string odd = fffd + "FF" + fffd + "FE.txt";
    EXPECT_EQ(by_name[odd].at("path"), at("dir/" + odd));
    const json& link = by_name["to-outside"];
    EXPECT_EQ(link.at("is_dir"), false);
    // The size of a symbolic link is the length of the target text it stores, here the 10
    // characters of "../outside".
    EXPECT_EQ(link.at("size"), std::string("../outside").size());
    EXPECT_EQ(link.at("modified"), "@1600000000");

    // Recursive: the folder is entered, the link to a folder never.
    EXPECT_EQ(relative_set(files().fs_list_directory(at("dir"), true, std::nullopt), "path"),
              (std::set<std::string>{"dir/notes.txt", "dir/old.txt", "dir/sub",
                                     "dir/sub/inside.txt", "dir/" + odd, "dir/to-outside"}));
}

// Two names that a lossy listing once showed alike: each is listed as its own path text, and
// that text, given back, reads and deletes that very entry and never the other one.
TEST_F(FileToolsTest, NamesThatAreNotUtf8AreListedAsTextsThatLeadBackToThem) {
    write_file(root() / "n" / "a\xff.txt", "byte FF");
    // This name is valid UTF-8 but holds the marker character itself, the one case where a
    // readable name could be mistaken for an escaped one.
    write_file(root() / "n" / ("a" + fffd + ".txt"), "marker");
    write_file(root() / "n" / "d\xfe" / "inside.txt", "deep needle");
    const std::string byte_name = "n/a" + fffd + "FF.txt";
    // A marker that belongs to the name is escaped too, byte by byte as EF, BF and BD. Without
    // that, a file named with a marker and "FF" would have the same text as one with the raw byte
    // FF.
    const std::string marker_name = "n/a" + fffd + "EF" + fffd + "BF" + fffd + "BD.txt";
    const std::string folder = "n/d" + fffd + "FE";

    EXPECT_EQ(relative_set(files().fs_list_directory(at("n"), true, std::nullopt), "path"),
              (std::set<std::string>{byte_name, marker_name, folder, folder + "/inside.txt"}));
    // The "a" is found in the two file names only; neither the folder "d" with its escaped byte
    // nor "inside.txt" has one.
    EXPECT_EQ(relative_set(files().fs_search_files(at("n"), "a", std::nullopt)),
              (std::set<std::string>{byte_name, marker_name}));
    EXPECT_EQ(
        relative(files().fs_search_content(at("n"), "needle", std::nullopt, std::nullopt), "path"),
        (std::vector<std::string>{folder + "/inside.txt"}));
    const struct {
        std::string path;
        std::string content;
    } reads[] = {
        {byte_name, "byte FF"},
        {marker_name, "marker"},
        {folder + "/inside.txt", "deep needle"},
    };
    // Both reading tools must turn the listed text back into the raw bytes, for an escape in a
    // folder's name as well as in the file's own.
    for (const auto& r : reads) {
        SCOPED_TRACE(r.path);
        EXPECT_EQ(outcome_of(files().fs_read_file(at(r.path))), Outcome::value(r.content));
        EXPECT_EQ(outcome_of(files().read_file_content(at(r.path))), Outcome::value(r.content));
    }

    // The lossy text names neither of them.
    const std::string lossy = at("n/a" + fffd + ".txt");
    // A marker must be followed by two hex digits. Here ".t" follows, so the path is refused,
    // although a file with exactly these raw bytes exists on disk.
    EXPECT_EQ(outcome_of(files().fs_delete_path(lossy)),
              Outcome::error("Invalid byte escape in path: " + lossy));
    // The destination of a copy is decoded by the same rule; taken literally, it would have
    // overwritten the marker file.
    EXPECT_EQ(outcome_of(files().fs_copy(at(byte_name), lossy)),
              Outcome::error("Invalid byte escape in path: " + lossy));
    EXPECT_EQ(read_file(root() / "n" / ("a" + fffd + ".txt")), "marker");

    EXPECT_EQ(outcome_of(files().fs_delete_path(at(byte_name))), null_answer);
    EXPECT_FALSE(fs::exists(root() / "n" / "a\xff.txt"));
    EXPECT_EQ(read_file(root() / "n" / ("a" + fffd + ".txt")), "marker");
    // The marker file goes only now, by its own text; the check before this shows that deleting
    // its neighbour left it alone.
    EXPECT_EQ(outcome_of(files().fs_delete_path(at(marker_name))), null_answer);
    EXPECT_FALSE(fs::exists(root() / "n" / ("a" + fffd + ".txt")));
    EXPECT_EQ(outcome_of(files().fs_delete_path(at(folder))), null_answer);
    EXPECT_TRUE(fs::is_empty(root() / "n"));
}

TEST_F(FileToolsTest, OnlyTheStartingDirectoryOfAListingReportsAFailure) {
    write_file(root() / "file.txt", "x");
    fs::create_directories(root() / "dir" / "locked");
    write_file(root() / "dir" / "locked" / "hidden.txt", "x");
    fs::permissions(root() / "dir" / "locked", fs::perms::none);
    // Gives the permissions back when the test function is left, also by a failed ASSERT. With no
    // rights on the folder, its contents could not be removed by an ordinary user afterwards.
    struct Unlock {
        fs::path path;
        ~Unlock() { fs::permissions(path, fs::perms::owner_all); }
    } unlock{root() / "dir" / "locked"};

    // The start can fail by being missing, a file, protected or relative. System failures carry
    // the system's own wording after the path; the refusals have texts of their own.
    const struct {
        std::string path;
        Outcome expected;
    } cases[] = {
        {at("missing"),
         Outcome::error("Cannot read directory " + at("missing") + ": No such file or directory")},
        {at("file.txt"),
         Outcome::error("Cannot read directory " + at("file.txt") + ": Not a directory")},
        {at("vault"), Outcome::error(protected_text(at("vault")))},
        {"/etc", Outcome::error(protected_text("/etc"))},
        {"dir", Outcome::error("Path must be absolute: dir")},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.path);
        EXPECT_EQ(outcome_of(files().fs_list_directory(c.path, true, std::nullopt)), c.expected);
    }
    if (::geteuid() != 0) {  // root reads the locked folder all the same
        EXPECT_EQ(
            outcome_of(files().fs_list_directory(at("dir/locked"), false, std::nullopt)),
            Outcome::error("Cannot read directory " + at("dir/locked") + ": Permission denied"));
        // As a start the locked folder is a failure; met on the way it is listed as an entry, its
        // contents are left out, and the listing still succeeds.
        EXPECT_EQ(relative_set(files().fs_list_directory(at("dir"), true, std::nullopt), "path"),
                  (std::set<std::string>{"dir/locked"}));
    }
}

// ---- Protected locations met by a walk ----

TEST_F(FileToolsTest, AProtectedFolderIsListedButNotEnteredAndNeverSearched) {
    // The names contain "vault" and the contents "needle", so each of these files would turn up in
    // both searches if the walk entered the folder.
    write_file(root() / "vault" / "vault-key.txt", "needle");
    write_file(root() / "vault" / "inner" / "vault-deep.txt", "needle");
    write_file(root() / "open" / "vault-notes.txt", "needle");
    fs::create_symlink("vault", root() / "vault-link");
    // The link lies outside the vault and leads into it: its name may be reported, but its
    // contents must not be read.
    fs::create_symlink("../vault/vault-key.txt", root() / "open" / "vault-key-link.txt");
    write_file(root() / "open" / "plain.txt", "needle");
    fs::create_symlink("plain.txt", root() / "open" / "plain-link.txt");

    // at("") starts at the folder that holds the vault. The vault appears as an entry without its
    // two files, and vault-link is listed but not followed.
    EXPECT_EQ(relative_set(files().fs_list_directory(at(""), true, std::nullopt), "path"),
              (std::set<std::string>{"vault", "vault-link", "open", "open/vault-notes.txt",
                                     "open/vault-key-link.txt", "open/plain.txt",
                                     "open/plain-link.txt"}));
    // Neither reported (though its name matches) nor entered; links are names like any other.
    EXPECT_EQ(
        relative_set(files().fs_search_files(at(""), "VAULT", std::nullopt)),
        (std::set<std::string>{"vault-link", "open/vault-notes.txt", "open/vault-key-link.txt"}));
    // A link is read through only where it does not lead into the vault.
    EXPECT_EQ(
        relative_set(files().fs_search_content(at(""), "needle", std::nullopt, std::nullopt),
                     "path"),
        (std::set<std::string>{"open/vault-notes.txt", "open/plain.txt", "open/plain-link.txt"}));
    // Reached by "..", the vault is refused as a start.
    const std::string around = at("open/../vault");
    // The text begins in an open folder, so a comparison of texts alone would let it pass. The
    // refusal quotes the path as it was given, not the resolved one.
    EXPECT_EQ(outcome_of(files().fs_search_files(around, "", std::nullopt)),
              Outcome::error(protected_text(around)));
    EXPECT_EQ(outcome_of(files().fs_search_content(around, "", std::nullopt, std::nullopt)),
              Outcome::error(protected_text(around)));
    EXPECT_EQ(outcome_of(files().fs_search_files("/usr/bin", "", std::nullopt)),
              Outcome::error(protected_text("/usr/bin")));
}

// A walk tests the real path of every folder it meets, not the text it was started from: from a
// roundabout start ("open/.." or a link to the folder that holds the vault) the vault is listed
// but never entered, and never searched.
TEST_F(FileToolsTest, AWalkFromARoundaboutStartStillKeepsOutOfAProtectedFolder) {
    write_file(root() / "vault" / "vault-key.txt", "needle");
    write_file(root() / "open" / "plain.txt", "needle");
    // Points at the scratch directory itself. As a start it is followed; met again inside the walk
    // it is a link like others and is not entered, which keeps the walk from going round in
    // circles.
    fs::create_symlink(".", root() / "here");
    for (const std::string start : {"open/..", "here"}) {
        SCOPED_TRACE(start);
        // Answers keep the text of the start in front, so the vault shows up as "open/../vault" or
        // "here/vault" and not under its real path.
        const std::string vault = start + "/vault";
        const auto listed =
            relative_set(files().fs_list_directory(at(start), true, std::nullopt), "path");
        // The vault and the open file must both be present, otherwise an empty answer would
        // satisfy the check that the key file is absent.
        EXPECT_TRUE(listed.contains(vault));
        EXPECT_TRUE(listed.contains(start + "/open/plain.txt"));
        EXPECT_FALSE(listed.contains(vault + "/vault-key.txt"));
        const auto names = relative_set(files().fs_search_files(at(start), "vault", std::nullopt));
        // In a name search even the folder's own name is held back, unlike in the listing above.
        EXPECT_FALSE(names.contains(vault));
        EXPECT_FALSE(names.contains(vault + "/vault-key.txt"));
        const auto lines = relative_set(
            files().fs_search_content(at(start), "needle", std::nullopt, std::nullopt), "path");
        EXPECT_TRUE(lines.contains(start + "/open/plain.txt"));
        EXPECT_FALSE(lines.contains(vault + "/vault-key.txt"));
    }
}

// ---- fs_search_files ----

TEST_F(FileToolsTest, SearchingNamesKeepsToItsLevelsAndLimits) {
    // Writes hit0.txt to hit8.txt, two levels more than the search may reach.
    make_chain(root() / "chain", 8);
    for (int i = 0; i < 250; ++i) {
        write_file(root() / "many" / ("Report-" + std::to_string(i) + ".txt"), "");
    }
    write_file(root() / "many" / "other.md", "");
    std::set<std::string> seven_levels;
    std::string dir = "chain";
    // The start counts as the first of the seven levels, so hit0.txt to hit6.txt are expected and
    // hit7.txt is not.
    for (int n = 0; n < 7; ++n) {
        seven_levels.insert(dir + "/hit" + std::to_string(n) + ".txt");
        dir += "/d" + std::to_string(n + 1);
    }

    // The capital pattern against names in small letters also shows that case is ignored.
    EXPECT_EQ(relative_set(files().fs_search_files(at("chain"), "HIT", std::nullopt)),
              seven_levels);
    const struct {
        const char* name;
        std::string pattern;
        std::optional<std::uint32_t> max_results;
        // Only a number, because which 200 of the 250 matching names are found first depends on
        // the order in which the directory is read. The 251 of the empty pattern are the 250
        // reports and other.md.
        std::size_t found;
    } cases[] = {
        {"maxResults 0", "report", 0, 0},
        {"the default bound of 200", "report", std::nullopt, 200},
        {"maxResults above the matches", "REPORT-", 1000, 250},
        {"an empty pattern takes every entry", "", 1000, 251},
        {"an empty pattern, bounded", "", 7, 7},
        {"no match", "zebra", std::nullopt, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const auto found = files().fs_search_files(at("many"), c.pattern, c.max_results);
        ASSERT_TRUE(found) << found.error().message;
        EXPECT_EQ(found->size(), c.found);
    }
    // A missing or unreadable root answers nothing, without a failure.
    EXPECT_EQ(outcome_of(files().fs_search_files(at("missing"), "", std::nullopt)),
              Outcome::value(json::array()));
}

// ---- fs_search_content ----

TEST_F(FileToolsTest, SearchingContentsMatchesLinesOfTheFilesItMayRead) {
    // 200 + 6 + 794 characters make 1000. The word ends at character 206, inside the 300 that are
    // answered.
    const std::string long_line = std::string(200, 'x') + "Needle" + std::string(794, 'y');
    std::string wide_line;  // 1000 two-byte characters
    for (int i = 0; i < 1000; ++i) {
        // The single "n" stands after 500 two-byte characters, so the match lies beyond the part
        // that is answered: the whole line is searched, and only then shortened. 300 characters of
        // it are 600 bytes, and a cut at 300 bytes would keep just half.
        wide_line += i == 500 ? "n" : "\xc3\xb8";
    }
    write_file(root() / "c" / "a.md", "first\r\nthe NEEDLE\r\nlast needle");
    write_file(root() / "c" / "b.txt", "needle in a text file\n");
    write_file(root() / "c" / "Makefile", "needle: all\n");
    write_file(root() / "c" / "long.log", long_line + "\n");
    write_file(root() / "c" / "wide.log", wide_line);
    // These bytes are not valid UTF-8. The file has the extension txt and a matching line, yet it
    // is missing from the expected answers, so such a file is passed over without a failure.
    write_file(root() / "c" / "latin1.txt", "needle \xe6\xf8\xe5\n");
    write_file(root() / "c" / "empty.txt", "");
    write_file(root() / "c" / "lines.txt", "one\n\ntwo\n");
    // Opening a pipe for reading normally blocks until a writer comes. Its name ends in .txt so
    // that the extension filter lets it through and the search itself has to leave it out.
    ASSERT_EQ(::mkfifo((root() / "c" / "pipe.txt").c_str(), 0600), 0);  // never waited on
    std::string at_limit(5242880, 'z');
    // Replaces six bytes by six, so the size stays exactly at the limit of 5242880 bytes, which is
    // 5 × 1024 × 1024.
    at_limit.replace(0, 6, "needle");
    write_file(root() / "big" / "at-limit.txt", at_limit);
    // One byte over the limit, with the same word at the start, so only the size can keep this
    // file out of the answer.
    write_file(root() / "big" / "over-limit.txt", at_limit + "z");
    make_chain(root() / "chain", 8);

    auto match = [&](const std::string& rel, std::uint32_t line, std::string content) {
        // The keys stand in the order of the answered records: two ordered_json objects with the
        // same keys in another order are not equal.
        return json{{"path", at(rel)}, {"line", line}, {"content", std::move(content)}};
    };
    const auto c = [&](std::string_view rel) { return at("c") + std::string(rel); };
    const struct {
        const char* name;
        std::string root;
        std::string query;
        std::optional<std::uint32_t> max_results;
        // Left out, files are searched whatever their extension. Given, an extension is compared
        // without regard to case and without its dot, so "MD" finds a.md and ".md" finds nothing.
        std::optional<std::vector<std::string>> extensions;
        std::vector<json> expected;  // in any order
    } cases[] = {
        {"extensions in capitals",
         c(""),
         "needle",
         std::nullopt,
         std::vector<std::string>{"MD"},
         {match("c/a.md", 2, "the NEEDLE"), match("c/a.md", 3, "last needle")}},
        {"an extension with its dot matches nothing",
         c(""),
         "needle",
         std::nullopt,
         std::vector<std::string>{".md"},
         {}},
        {"the empty text stands for no extension",
         c(""),
         "needle",
         std::nullopt,
         std::vector<std::string>{""},
         {match("c/Makefile", 1, "needle: all")}},
        {"a long line: its first 300 characters",
         c(""),
         "needle",
         std::nullopt,
         std::vector<std::string>{"log"},
         {match("c/long.log", 1, long_line.substr(0, 300))}},
        {"characters, not bytes",
         c(""),
         "N",
         std::nullopt,
         std::vector<std::string>{"log"},
         {match("c/long.log", 1, long_line.substr(0, 300)),
          match("c/wide.log", 1, wide_line.substr(0, 600))}},
        {"an empty query takes every line; an empty last line is none",
         c(""),
         "",
         std::nullopt,
         std::vector<std::string>{"txt"},
         {match("c/b.txt", 1, "needle in a text file"), match("c/lines.txt", 1, "one"),
          match("c/lines.txt", 2, ""), match("c/lines.txt", 3, "two")}},
        {"maxResults 0", c(""), "needle", 0, std::nullopt, {}},
        {"maxResults bounds the lines, not the files",
         c(""),
         "needle",
         1,
         std::vector<std::string>{"md"},
         {match("c/a.md", 2, "the NEEDLE")}},
        {"5242880 bytes are searched, 5242881 are not",
         at("big"),
         "NEEDLE",
         std::nullopt,
         std::nullopt,
         {match("big/at-limit.txt", 1, at_limit.substr(0, 300))}},
    };
    for (const auto& t : cases) {
        SCOPED_TRACE(t.name);
        const auto found = files().fs_search_content(t.root, t.query, t.max_results, t.extensions);
        ASSERT_TRUE(found) << found.error().message;
        std::vector<json> got(found->begin(), found->end());
        // Files are met in no fixed order, so both lists are sorted by their JSON text before they
        // are compared. A line too many or too few still shows.
        auto order = [](const json& a, const json& b) { return a.dump() < b.dump(); };
        std::vector<json> want = t.expected;
        std::sort(got.begin(), got.end(), order);
        std::sort(want.begin(), want.end(), order);
        EXPECT_EQ(got, want);
    }

    // The default bound of 100 lines, and the seven levels of the name search.
    std::string hundreds;
    for (int i = 0; i < 150; ++i) {
        hundreds += "needle\n";
    }
    write_file(root() / "hundreds" / "n.txt", hundreds);
    const auto bounded =
        files().fs_search_content(at("hundreds"), "needle", std::nullopt, std::nullopt);
    ASSERT_TRUE(bounded);
    EXPECT_EQ(bounded->size(), 100u);
    EXPECT_EQ(bounded->back().at("line"), 100);
    // The chain has nine files with the word, hit0.txt to hit8.txt, and the two deepest lie beyond
    // the seventh level.
    EXPECT_EQ(
        relative_set(files().fs_search_content(at("chain"), "needle", std::nullopt, std::nullopt),
                     "path")
            .size(),
        7u);
}

// ---- fs_edit_block ----

TEST_F(FileToolsTest, AnEditReplacesExactlyOneOccurrenceOrWritesNothing) {
    const struct {
        const char* name;
        std::string before;
        std::string old_text;
        std::string new_text;
        // The path is known only at run time, so the table holds {} in its place and the loop
        // below fills it in.
        std::string expected;  // failure text with {} for the path, or empty for success
        // The whole content of the file afterwards. In the failing cases it equals "before", which
        // shows that nothing was written.
        std::string after;
    } cases[] = {
        {"one occurrence", "alpha beta gamma", "beta", "BETA", "", "alpha BETA gamma"},
        {"twice", "beta and beta", "beta", "x",
         "old_text occurs 2 times in {} \u2014 make it more specific", "beta and beta"},
        {"occurrences do not overlap", "aaa", "aa", "b", "", "ba"},
        {"four overlapping starts, two occurrences", "aaaa", "aa", "b",
         "old_text occurs 2 times in {} \u2014 make it more specific", "aaaa"},
        {"none", "alpha", "omega", "x", "old_text not found in {}", "alpha"},
        {"an empty old text in an empty file", "", "", "new", "", "new"},
        {"an empty old text at every character boundary", "a\xc3\xb8z", "", "x",
         "old_text occurs 4 times in {} \u2014 make it more specific", "a\xc3\xb8z"},
        {"not UTF-8", "beta \xff", "beta", "x", "Failed to read {}: Not valid UTF-8", "beta \xff"},
        {"a multi-line block", "one\r\ntwo\r\nthree", "two\r\nthree", "2", "", "one\r\n2"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const fs::path file = root() / "edit.txt";
        // The cases share one file, so it is written afresh before each edit.
        write_file(file, c.before);
        std::string expected = c.expected;
        // A success has an empty text without {}, so find() gives npos and the text stays empty,
        // which the check below takes as the sign for a null answer.
        if (const auto hole = expected.find("{}"); hole != std::string::npos) {
            expected.replace(hole, 2, at("edit.txt"));
        }
        EXPECT_EQ(outcome_of(files().fs_edit_block(at("edit.txt"), c.old_text, c.new_text)),
                  expected.empty() ? null_answer : Outcome::error(expected));
        // Counting goes on after the end of a match: in "aaa" the text "aa" is found at 0 and the
        // search resumes at 2, one occurrence, giving "ba"; in "aaaa" it is found at 0 and 2, so
        // nothing is written. An empty text is counted between characters: "aøz" has 4 places,
        // though it has 4 bytes and so 5 byte positions.
        EXPECT_EQ(read_file(file), c.after);
    }

    // Through a link, the target is edited and the link stays.
    write_file(root() / "target.txt", "keep this line");
    fs::create_symlink("target.txt", root() / "edit-link.txt");
    EXPECT_EQ(outcome_of(files().fs_edit_block(at("edit-link.txt"), "this", "that")), null_answer);
    EXPECT_EQ(read_file(root() / "target.txt"), "keep that line");
    // An edit that put a new file in place of the path it was given would have turned the link
    // into a regular file.
    EXPECT_TRUE(fs::is_symlink(root() / "edit-link.txt"));

    write_file(root() / "vault" / "key.txt", "secret");
    // The link itself lies in an open place; the refusal depends on where it leads, and its text
    // names the link and not the target.
    fs::create_symlink("vault/key.txt", root() / "key-link.txt");
    const struct {
        std::string path;
        std::string expected;
    } refused[] = {
        {at("missing.txt"), "Failed to read " + at("missing.txt") + ": No such file or directory"},
        {at("vault/key.txt"), protected_text(at("vault/key.txt"))},
        {at("key-link.txt"), protected_text(at("key-link.txt"))},
        {"/etc/hosts", protected_text("/etc/hosts")},
    };
    for (const auto& r : refused) {
        SCOPED_TRACE(r.path);
        // The old text "secret" occurs exactly once in the vault's file, so without the refusal
        // the edit would succeed and the check after the loop would see the change.
        EXPECT_EQ(outcome_of(files().fs_edit_block(r.path, "secret", "x")),
                  Outcome::error(r.expected));
    }
    EXPECT_EQ(read_file(root() / "vault" / "key.txt"), "secret");
}

// ---- fs_delete_path ----

TEST_F(FileToolsTest, DeletingRemovesTheEntryItselfAndNeverALinksTarget) {
    // Rebuilds the whole tree before each case, since every case removes part of it. remove_all
    // deletes links without following them and accepts a folder that is not there yet.
    auto lay_out = [&] {
        fs::remove_all(root() / "w");
        write_file(root() / "w" / "file.txt", "x");
        write_file(root() / "w" / "tree" / "a" / "b" / "deep.txt", "x");
        write_file(root() / "w" / "target" / "kept.txt", "x");
        write_file(root() / "w" / "target-file.txt", "x");
        fs::create_symlink("target", root() / "w" / "folder-link");
        fs::create_symlink("target-file.txt", root() / "w" / "file-link");
        fs::create_symlink("nowhere", root() / "w" / "dangling");
        // Inside the tree: a link out of it, removed as a link.
        fs::create_symlink("../target", root() / "w" / "tree" / "out");
    };
    const struct {
        const char* name;
        std::string path;
        // Kept apart from the path because of the trailing separator: looking up "folder-link/"
        // would go through the link to its target, while this names the link itself.
        std::string gone;
        std::vector<std::string> kept;
    } cases[] = {
        {"a file", "w/file.txt", "w/file.txt", {"w/tree"}},
        {"a folder with everything in it", "w/tree", "w/tree", {"w/target/kept.txt", "w/file.txt"}},
        {"a link to a folder, as a link", "w/folder-link", "w/folder-link", {"w/target/kept.txt"}},
        {"a link to a folder with a trailing separator, as a link",
         "w/folder-link/",
         "w/folder-link",
         {"w/target/kept.txt"}},
        {"a link to a file, as a link", "w/file-link", "w/file-link", {"w/target-file.txt"}},
        {"a dangling link", "w/dangling", "w/dangling", {"w/file.txt"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        lay_out();
        EXPECT_EQ(outcome_of(files().fs_delete_path(at(c.path))), null_answer);
        // symlink_status looks at the entry without following it. A plain exists(path) is false
        // for a dangling link even while the link is still there, so it could not show that the
        // link was removed.
        EXPECT_FALSE(fs::exists(fs::symlink_status(root() / c.gone)));
        for (const std::string& kept : c.kept) {
            // For the links this is the file at or below the target, which would be gone had the
            // deletion gone through the link.
            EXPECT_TRUE(fs::exists(root() / kept)) << kept;
        }
    }

    lay_out();
    write_file(root() / "vault" / "key.txt", "secret");
    write_file(root() / "holder" / "vault2" / "x", "x");
    // A list of its own, with one protected location nested in an open folder. It names neither
    // "/" nor /etc: "/" is refused as a folder that holds the vaults, and /etc/hosts is expected
    // to be refused although this list does not name it.
    const FileCommands guarded(ProtectedLocations({at("vault"), at("holder/vault2")}));
    const struct {
        std::string path;
        std::string expected;
    } refused[] = {
        {at("w/missing"), "Cannot stat " + at("w/missing") + ": No such file or directory"},
        {at("w/none/x"), "Cannot stat " + at("w/none/x") + ": No such file or directory"},
        {at("w/file.txt/x"), "Cannot stat " + at("w/file.txt/x") + ": Not a directory"},
        {at("w/target/."), "Failed to remove dir " + at("w/target/.") + ": Invalid argument"},
        {at("vault"), protected_text(at("vault"))},
        {at("vault/key.txt"), protected_text(at("vault/key.txt"))},
        // A folder that holds a protected location would take it along.
        {at("holder"), protected_text(at("holder"))},
        {"/", protected_text("/")},
        {"/etc/hosts", protected_text("/etc/hosts")},
    };
    for (const auto& r : refused) {
        SCOPED_TRACE(r.path);
        EXPECT_EQ(outcome_of(guarded.fs_delete_path(r.path)), Outcome::error(r.expected));
    }
    EXPECT_EQ(read_file(root() / "vault" / "key.txt"), "secret");
    EXPECT_TRUE(fs::exists(root() / "holder" / "vault2" / "x"));
    // Belongs to the case "w/target/.": the system does not remove a directory by the name ".",
    // and the failure must come before the folder has been emptied.
    EXPECT_TRUE(fs::exists(root() / "w" / "target" / "kept.txt"));
}

TEST_F(FileToolsTest, ADeleteThatFailsPartWayLeavesWhatItCouldNotRemove) {
    if (::geteuid() == 0) {
        GTEST_SKIP() << "root removes from a read-only folder all the same";
    }
    write_file(root() / "tree" / "locked" / "stuck.txt", "x");
    // Without the write permission the folder can still be read and entered, but nothing in it can
    // be removed, so the deletion gets as far as stuck.txt and fails there.
    fs::permissions(root() / "tree" / "locked", fs::perms::owner_read | fs::perms::owner_exec);
    // Returns the write permission when the test is left, so that the scratch tree can be removed.
    struct Unlock {
        fs::path path;
        ~Unlock() { fs::permissions(path, fs::perms::owner_all); }
    } unlock{root() / "tree" / "locked"};
    // The failure names the path the caller gave, not the file deep inside that caused it.
    EXPECT_EQ(outcome_of(files().fs_delete_path(at("tree"))),
              Outcome::error("Failed to remove dir " + at("tree") + ": Permission denied"));
    EXPECT_TRUE(fs::exists(root() / "tree" / "locked" / "stuck.txt"));
}

// ---- fs_copy ----

TEST_F(FileToolsTest, ACopyReplacesAFileAtomicallyAndNeverWritesThroughALink) {
    write_file(root() / "src.txt", "twelve bytes");
    write_file(root() / "script.sh", "#!/bin/sh\n");
    fs::permissions(root() / "script.sh", fs::perms::owner_all);
    write_file(root() / "existing.txt", "old content");
    // The mode 0600 is set on the destination beforehand so that the check after the loop can tell
    // a kept mode from a newly chosen one.
    fs::permissions(root() / "existing.txt", fs::perms::owner_read | fs::perms::owner_write);
    write_file(root() / "link-target.txt", "untouched");
    fs::create_symlink("link-target.txt", root() / "dst-link.txt");
    fs::create_symlink("src.txt", root() / "src-link.txt");
    fs::create_directories(root() / "folder");
    write_file(root() / "vault" / "key.txt", "secret");

    // The cases run one after another on the same tree without a fresh start. "copied" and
    // "stolen.txt" appear only as destinations of failing copies, so they must not exist at the
    // end.
    const struct {
        const char* name;
        std::string src;
        std::string dst;
        // A success answers the number of bytes copied: "twelve bytes" is 12 long. "Too many
        // levels of symbolic links" is what the system reports when a file is opened with the
        // order not to follow a link and the name turns out to be one.
        Outcome expected;
        std::string dst_after;  // empty: dst not checked
    } cases[] = {
        {"a new file", "src.txt", "new.txt", Outcome::value(12), "twelve bytes"},
        {"over an existing file", "src.txt", "existing.txt", Outcome::value(12), "twelve bytes"},
        {"from a link: its target's bytes", "src-link.txt", "from-link.txt", Outcome::value(12),
         "twelve bytes"},
        {"onto a link", "src.txt", "dst-link.txt",
         Outcome::error("Failed to copy " + at("src.txt") + " \u2192 " + at("dst-link.txt") +
                        ": Too many levels of symbolic links"),
         ""},
        {"a folder as the source", "folder", "copied",
         Outcome::error("Failed to copy " + at("folder") + " \u2192 " + at("copied") +
                        ": Is a directory"),
         ""},
        {"onto a folder", "src.txt", "folder",
         Outcome::error("Failed to copy " + at("src.txt") + " \u2192 " + at("folder") +
                        ": Is a directory"),
         ""},
        {"a missing source", "missing.txt", "copied",
         Outcome::error("Failed to copy " + at("missing.txt") + " \u2192 " + at("copied") +
                        ": No such file or directory"),
         ""},
        {"into a missing folder", "src.txt", "none/copied",
         Outcome::error("Failed to copy " + at("src.txt") + " \u2192 " + at("none/copied") +
                        ": No such file or directory"),
         ""},
        {"out of the vault", "vault/key.txt", "stolen.txt",
         Outcome::error(protected_text(at("vault/key.txt"))), ""},
        {"into the vault", "src.txt", "vault/key.txt",
         Outcome::error(protected_text(at("vault/key.txt"))), ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(outcome_of(files().fs_copy(at(c.src), at(c.dst))), c.expected);
        if (!c.dst_after.empty()) {
            EXPECT_EQ(read_file(root() / c.dst), c.dst_after);
        }
    }
    // Together with the next line: the refused copy neither wrote to the link's target nor put a
    // file in the link's place.
    EXPECT_EQ(read_file(root() / "link-target.txt"), "untouched");
    EXPECT_TRUE(fs::is_symlink(root() / "dst-link.txt"));
    EXPECT_EQ(read_file(root() / "vault" / "key.txt"), "secret");
    EXPECT_FALSE(fs::exists(root() / "copied"));
    EXPECT_FALSE(fs::exists(root() / "stolen.txt"));
    // An existing file keeps its mode; a new one takes the source's.
    EXPECT_EQ(fs::status(root() / "existing.txt").permissions(),
              fs::perms::owner_read | fs::perms::owner_write);
    // The script is 9 characters and a line end, hence 10.
    EXPECT_EQ(outcome_of(files().fs_copy(at("script.sh"), at("script-copy.sh"))),
              Outcome::value(10));
    // Only the owner's execute bit is compared, so the other mode bits do not decide the result.
    EXPECT_EQ(fs::status(root() / "script-copy.sh").permissions() & fs::perms::owner_exec,
              fs::perms::owner_exec);
    // Nothing but the files the cases named is left in the folder (no temporary files).
    std::set<std::string> names;
    // Looks at the top level only, so "folder" and "vault" count as one name each, whatever they
    // hold.
    for (const auto& entry : fs::directory_iterator(root())) {
        names.insert(entry.path().filename().string());
    }
    EXPECT_EQ(names,
              (std::set<std::string>{"src.txt", "script.sh", "existing.txt", "link-target.txt",
                                     "dst-link.txt", "src-link.txt", "folder", "vault", "new.txt",
                                     "from-link.txt", "script-copy.sh"}));
}

// ---- Through the dispatcher ----

// The walks answer from a worker, the other tools at once; the camelCase keys are decoded with
// their types and ranges checked.
TEST_F(FileToolsTest, TheDispatcherDecodesTheArgumentsAndRunsTheWalksOnAWorker) {
    write_file(root() / "d" / "a.md", "Needle\n");
    write_file(root() / "d" / "sub" / "b.txt", "x");
    // Declared before the dispatcher, whose command bodies are installed with it, and therefore
    // destroyed after it.
    gateway::EventSink events;
    CommandDispatcher dispatcher(DispatcherOptions{.workers = 1});
    install_command_bodies(dispatcher, events);

    struct Case {
        std::string command;
        nlohmann::json args;
        // True means that the answer may come later, from the worker. It is not checked to be
        // late, since a quick worker can answer before the test looks.
        bool async;
        Outcome expected;
    };
    const std::string d = at("d");
    // The order is part of the test: the searches need "Needle" in a.md before the edit makes it
    // "Pin", the copy then counts the 4 bytes of "Pin" and its line end, and "sub" is deleted last
    // because earlier cases list and search it. 4294967296 is one more than a u32 can hold, and a
    // null maxResults counts as absent.
    const Case cases[] = {
        {"fs_list_directory",
         {{"path", d + "/sub"}, {"recursive", true}, {"maxDepth", 0}},
         true,
         Outcome::value(json::array({json{{"name", "b.txt"},
                                          {"path", d + "/sub/b.txt"},
                                          {"is_dir", false},
                                          {"size", 1},
                                          {"modified", nullptr}}}))},
        {"fs_list_directory",
         {{"path", d}, {"maxDepth", -1}},
         true,
         Outcome::error("invalid args `maxDepth` for command `fs_list_directory`: invalid value: "
                        "integer `-1`, expected u32")},
        {"fs_search_files",
         {{"root", d}, {"pattern", "B.TXT"}, {"maxResults", nullptr}},
         true,
         Outcome::value(json::array({d + "/sub/b.txt"}))},
        {"fs_search_files",
         {{"root", d}, {"pattern", "b"}, {"maxResults", 4294967296}},
         true,
         Outcome::error("invalid args `maxResults` for command `fs_search_files`: invalid value: "
                        "integer `4294967296`, expected u32")},
        {"fs_search_content",
         {{"root", d}, {"query", "needle"}, {"maxResults", 5}, {"extensions", {"MD"}}},
         true,
         Outcome::value(
             json::array({json{{"path", d + "/a.md"}, {"line", 1}, {"content", "Needle"}}}))},
        {"fs_search_content",
         {{"root", d}, {"query", "needle"}, {"extensions", "md"}},
         true,
         Outcome::error("invalid args `extensions` for command `fs_search_content`: invalid "
                        "type: string \"md\", expected a sequence")},
        {"fs_edit_block",
         {{"path", d + "/a.md"}, {"oldText", "Needle"}, {"newText", "Pin"}},
         false,
         null_answer},
        {"fs_edit_block",
         {{"path", d + "/a.md"}, {"old_text", "Pin"}, {"newText", "x"}},
         false,
         Outcome::error("invalid args `oldText` for command `fs_edit_block`: command "
                        "fs_edit_block missing required key oldText")},
        {"fs_copy", {{"src", d + "/a.md"}, {"dst", d + "/c.md"}}, false, Outcome::value(4)},
        {"fs_delete_path", {{"path", d + "/sub"}}, false, null_answer},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.command + " " + c.args.dump());
        // The mutex, condition variable and answer belong to one call and are captured by
        // reference in its responder, so the loop must not move on before the answer has arrived.
        std::mutex mutex;
        std::condition_variable answered;
        std::optional<shell::Answer> answer;
        shell::Call call{
            .window_label = "main",
            .origin = "tvq://localhost",
            .command = c.command,
            .args = c.args,
            .responder = shell::Responder([&](shell::Answer a) {
                const std::lock_guard lock(mutex);
                answer = std::move(a);
                // Notified while the mutex is still held: the waiting test cannot go on, and so
                // cannot destroy the condition variable, until the callback has finished with it.
                answered.notify_all();
            }),
        };
        ASSERT_TRUE(dispatcher.dispatch(call));
        // Taken only after dispatch() has returned. A synchronous command runs the responder on
        // this same thread, and holding the mutex during the call would block it for good.
        std::unique_lock lock(mutex);
        if (!c.async) {
            EXPECT_TRUE(answer.has_value()) << "a synchronous command answers at once";
        }
        // The predicate covers an answer that came before the wait began, as with the synchronous
        // commands, as well as a wake-up without an answer.
        answered.wait(lock, [&] { return answer.has_value(); });
        // The first alternative of the answer holds the value of a success, the second the text of
        // a failure; both become an Outcome so that one comparison serves either.
        const Outcome got = answer->index() == 0 ? Outcome::value(json(std::get<0>(*answer)))
                                                 : Outcome::error(std::get<1>(*answer));
        // A listing that failed has no records to adjust and is compared as it is in the other
        // branch.
        if (c.command == "fs_list_directory" && got.ok) {
            // The modified time is the file's own; the rest is as written.
            json without_time = got.answer;
            for (json& entry : without_time) {
                // The time of a file just written cannot be put in the table, so only its form is
                // checked and the value is replaced by the null that the expected record holds.
                EXPECT_TRUE(entry.at("modified").get<std::string>().starts_with("@"));
                entry["modified"] = nullptr;
            }
            EXPECT_EQ(Outcome::value(without_time), c.expected);
        } else {
            EXPECT_EQ(got, c.expected);
        }
    }
    // c.md was copied after both edits, so its content shows that the first took effect and that
    // the one with the wrong key wrote nothing.
    EXPECT_EQ(read_file(root() / "d" / "c.md"), "Pin\n");
    EXPECT_FALSE(fs::exists(root() / "d" / "sub"));
    // Called while the event sink and the scratch tree still exist, before the locals are
    // destroyed.
    dispatcher.shutdown();
}

}  // namespace
}  // namespace tvq::host
