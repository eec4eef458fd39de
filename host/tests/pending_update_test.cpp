/*
 * Follows an update from the marker that announces it to the restarted program, and checks the
 * directory it is kept in. A marker in the temporary directory names a version and a package;
 * reading it either answers a pending update or clears up what is stale, and the start-up
 * functions delete it before they hand the package to a launcher. The installation waits for the
 * running program to end, runs the installer, writes a result record and starts the program again,
 * and the record is consumed by the first reader. The tests share no objects but work on real
 * files below root(), so the order of writing, calling and checking matters in each of them.
 */
#include "pending_update.hpp"

#include <dirent.h>
#include <signal.h>
#include <sys/wait.h>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <cstdint>
#include <fstream>
#include <functional>
#include <limits>
#include <optional>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "package_installer.hpp"
#include "startup.hpp"
#include "test_files.hpp"
#include "temp_dir.hpp"

namespace tvq::host {
namespace {

namespace fs = std::filesystem;

using test_support::read_file;
using test_support::write_file;
using TempRoot = test_support::ScratchDirTest;

// Continues the search behind the inserted text, so a replacement that contains `from` is not
// expanded again: "a" to "aa" in "aba" gives "aabaa" and ends. `from` must not be empty, because
// an empty text is found at every position and the loop would not finish.
std::string replace_all(std::string text, std::string_view from, std::string_view to) {
    for (std::size_t at = text.find(from); at != std::string::npos;
         at = text.find(from, at + to.size())) {
        text.replace(at, from.size(), to);
    }
    return text;
}

// Waits for a condition, giving up after a generous bound.
bool eventually(const std::function<bool()>& condition) {
    // The steady clock keeps the bound independent of changes to the system time.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    // The condition is tested before the deadline, so one that already holds returns true without
    // sleeping, and it is tried at least once however slow the machine is.
    while (!condition()) {
        if (std::chrono::steady_clock::now() > deadline) {
            return false;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    return true;
}

// Children of this process that have ended but were not reaped.
int zombie_children() {
    int zombies = 0;
    const std::string parent = std::to_string(::getpid());
    DIR* proc = ::opendir("/proc");
    if (proc == nullptr) {
        // Without /proc nothing can be counted, and the answer is the same as for no zombies.
        return 0;
    }
    while (const dirent* entry = ::readdir(proc)) {
        // Copied out of the entry, since the next readdir may overwrite it.
        const std::string name = entry->d_name;
        // Only the entries of /proc whose names are all digits stand for processes.
        if (name.find_first_not_of("0123456789") != std::string::npos) {
            continue;
        }
        // The process may end between the listing and this read, so the text can turn out
        // unusable; an entry without a ')' is passed over below.
        const std::string stat = read_file(fs::path("/proc") / name / "stat");
        // pid (comm) state ppid ...; comm may hold blanks, so read after the last ')'.
        const std::size_t close = stat.rfind(')');
        if (close == std::string::npos) {
            continue;
        }
        // For "42 (a b) Z 17 1" the rest is " Z 17 1", which gives the state "Z" and the parent
        // "17". Counting fields from the start would go wrong on the blank inside the parentheses.
        std::istringstream rest(stat.substr(close + 1));
        std::string state;
        std::string ppid;
        rest >> state >> ppid;
        // The parent is compared as text, and the filter is needed because /proc lists the
        // processes of the whole system.
        if (state == "Z" && ppid == parent) {
            ++zombies;
        }
    }
    ::closedir(proc);
    return zombies;
}

// --- Version numbers ------------------------------------------------------------------------

TEST(ParseVersionParts, ReadsEachPartOrZero) {
    constexpr std::uint64_t max = std::numeric_limits<std::uint64_t>::max();
    // The rules these rows fix: split at each '.', trim Unicode white space, allow one leading
    // '+', then accept decimal digits only. A part that breaks a rule or exceeds 64 bits counts as
    // 0 and does not spoil its neighbours, so 18446744073709551615 is kept and one more gives 0.
    // An empty text is one part, not none. Literals such as "\xC2\xA0" "3" are split because a hex
    // escape would swallow the digit that follows it.
    const struct {
        const char* text;
        std::vector<std::uint64_t> parts;
    } cases[] = {
        {"1.53.133", {1, 53, 133}},
        {" 2 . 0 ", {2, 0}},
        {"1.54.0-beta", {1, 54, 0}},
        {"v1.2", {0, 2}},
        {"", {0}},
        {"+5", {5}},
        {"+", {0}},
        {"++5", {0}},
        {"-1", {0}},
        {"007.010", {7, 10}},
        {"1..2", {1, 0, 2}},
        {"1.", {1, 0}},
        {".", {0, 0}},
        {"1 2", {0}},
        {"18446744073709551615", {max}},
        {"18446744073709551616", {0}},
        {"99999999999999999999999.1", {0, 1}},
        {"\t4\n.\r5", {4, 5}},
        {"\xC2\xA0"
         "3\xE3\x80\x80",
         {3}},              // no-break space, ideographic space
        {"\xD9\xA3", {0}},  // a digit, but not a decimal one of ours
        {"\xE2\x80\x8B"
         "3",
         {0}},         // zero-width space is no white space
        {"+ 5", {0}},  // the sign comes after trimming
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(parse_version_parts(c.text), c.parts);
    }
}

// Each candidate is compared with 1.53.133, and the first differing part decides. "1.53.133.0.0.1"
// is newer through its sixth part, 1 against a missing 0. "1.53.133-hotfix.1" is not: "133-hotfix"
// is no number and counts as 0, so the parts are 1, 53, 0, 1 and the third loses against 133.
TEST(IsNewerVersion, ComparesPartByPartWithMissingPartsAsZero) {
    const struct {
        const char* candidate;
        bool newer;
    } cases[] = {
        {"1.53.133", false},  {"1.53.133.0", false}, {"1.53.133.0.0.1", true},
        {"1.53.133.1", true}, {"1.53.134", true},    {"1.54", true},
        {"2", true},          {"1.53.132.9", false}, {"1.52.999", false},
        {"1.53", false},      {"", false},           {"1.53.133-hotfix.1", false},
        {"1.53.0133", false}, {" 1.53.134 ", true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.candidate);
        EXPECT_EQ(is_newer_version(c.candidate, "1.53.133"), c.newer);
    }
}

// --- The marker --------------------------------------------------------------------------------

struct MarkerCase {
    const char* name;
    // The marker's bytes; "@T@" stands for the temporary directory, "@R@" for the test root.
    // Nothing: a directory stands where the marker would be.
    std::optional<std::string> marker;
    std::vector<std::string> files;  // created before, relative to the test root
    // The version that must be reported as pending, or nothing if no update may be offered.
    std::optional<std::string> answered_version;
    // True in two situations only: the update is still pending, or the marker could not be read as
    // text. A marker that was read and found useless is deleted.
    bool marker_kept;
    std::vector<std::string> kept;  // files that must still exist afterwards
    std::vector<std::string> gone;  // files that must be gone
};

class ReadPendingUpdate : public TempRoot {};

TEST_F(ReadPendingUpdate, FollowsTheMarker) {
    // The package of a stale marker is deleted only if it is the file that belongs to the marker's
    // own version in the temporary directory; other files named there stay. The last row tests
    // this hardest: its version has no numeric part and so counts as old, and its path matches its
    // version, yet tmp/Tarvo-TVQ-Update-x/../../victim.deb leads to victim.deb in the test root.
    // The placeholder file makes the intermediate directory exist, so that the path really
    // resolves.
    const MarkerCase cases[] = {
        {"marker for the running version",
         R"({"installer":"@T@/Tarvo-TVQ-Update-1.53.133.deb","version":"1.53.133"})",
         {"tmp/Tarvo-TVQ-Update-1.53.133.deb"},
         std::nullopt,
         false,
         {},
         {"tmp/Tarvo-TVQ-Update-1.53.133.deb"}},
        {"newer version whose installer is missing",
         R"({"installer":"@T@/Tarvo-TVQ-Update-1.53.134.deb","version":"1.53.134"})",
         {},
         std::nullopt,
         false,
         {},
         {}},
        {"one more part is newer",
         R"({"installer":"@T@/Tarvo-TVQ-Update-1.53.133.1.deb","version":"1.53.133.1"})",
         {"tmp/Tarvo-TVQ-Update-1.53.133.1.deb"},
         "1.53.133.1",
         true,
         {"tmp/Tarvo-TVQ-Update-1.53.133.1.deb"},
         {}},
        {"a trailing zero part is not newer",
         R"({"installer":"@T@/Tarvo-TVQ-Update-1.53.133.0.deb","version":"1.53.133.0"})",
         {"tmp/Tarvo-TVQ-Update-1.53.133.0.deb"},
         std::nullopt,
         false,
         {},
         {"tmp/Tarvo-TVQ-Update-1.53.133.0.deb"}},
        {"major version 2 is newer",
         R"({"installer":"@T@/Tarvo-TVQ-Update-2.deb","version":"2"})",
         {"tmp/Tarvo-TVQ-Update-2.deb"},
         "2",
         true,
         {"tmp/Tarvo-TVQ-Update-2.deb"},
         {}},
        {"older version",
         R"({"installer":"@T@/Tarvo-TVQ-Update-1.52.999.deb","version":"1.52.999"})",
         {"tmp/Tarvo-TVQ-Update-1.52.999.deb"},
         std::nullopt,
         false,
         {},
         {"tmp/Tarvo-TVQ-Update-1.52.999.deb"}},
        {"other keys are ignored",
         R"({"installer":"@T@/Tarvo-TVQ-Update-2.deb","note":[1],"version":"2"})",
         {"tmp/Tarvo-TVQ-Update-2.deb"},
         "2",
         true,
         {"tmp/Tarvo-TVQ-Update-2.deb"},
         {}},
        {"not JSON",
         R"({"installer":"@T@/Tarvo-TVQ-Update-2.deb","version":)",
         {"tmp/Tarvo-TVQ-Update-2.deb"},
         std::nullopt,
         false,
         {"tmp/Tarvo-TVQ-Update-2.deb"},
         {}},
        {"not UTF-8 is unreadable and kept",
         "{\"installer\":\"@T@/Tarvo-TVQ-Update-2.deb\",\"version\":\"2\xFF\"}",
         {"tmp/Tarvo-TVQ-Update-2.deb"},
         std::nullopt,
         true,
         {"tmp/Tarvo-TVQ-Update-2.deb"},
         {}},
        {"a directory in the marker's place is unreadable and kept",
         std::nullopt,
         {},
         std::nullopt,
         true,
         {},
         {}},
        {"JSON but not an object", "[]", {}, std::nullopt, false, {}, {}},
        {"no installer",
         R"({"version":"2"})",
         {"tmp/Tarvo-TVQ-Update-2.deb"},
         std::nullopt,
         false,
         {"tmp/Tarvo-TVQ-Update-2.deb"},
         {}},
        {"installer not a string",
         R"({"installer":5,"version":"2"})",
         {"tmp/Tarvo-TVQ-Update-2.deb"},
         std::nullopt,
         false,
         {"tmp/Tarvo-TVQ-Update-2.deb"},
         {}},
        {"empty version",
         R"({"installer":"@T@/Tarvo-TVQ-Update-.deb","version":""})",
         {"tmp/Tarvo-TVQ-Update-.deb"},
         std::nullopt,
         false,
         {},
         {"tmp/Tarvo-TVQ-Update-.deb"}},
        {"version not a string counts as empty",
         R"({"installer":"@T@/Tarvo-TVQ-Update-.deb","version":2})",
         {"tmp/Tarvo-TVQ-Update-.deb"},
         std::nullopt,
         false,
         {},
         {"tmp/Tarvo-TVQ-Update-.deb"}},
        {"empty installer",
         R"({"installer":"","version":"2"})",
         {"tmp/Tarvo-TVQ-Update-2.deb"},
         std::nullopt,
         false,
         {"tmp/Tarvo-TVQ-Update-2.deb"},
         {}},
        {"newer, but the installer lies outside the directory",
         R"({"installer":"@R@/outside/run-me","version":"2"})",
         {"outside/run-me"},
         std::nullopt,
         false,
         {"outside/run-me"},
         {}},
        {"stale, naming a file of the user's: the file stays",
         R"({"installer":"@R@/outside/thesis.odt","version":"1.0"})",
         {"outside/thesis.odt"},
         std::nullopt,
         false,
         {"outside/thesis.odt"},
         {}},
        {"installer named for another version",
         R"({"installer":"@T@/Tarvo-TVQ-Update-3.deb","version":"2"})",
         {"tmp/Tarvo-TVQ-Update-3.deb"},
         std::nullopt,
         false,
         {"tmp/Tarvo-TVQ-Update-3.deb"},
         {}},
        {"a version that climbs out of the directory",
         R"({"installer":"@T@/Tarvo-TVQ-Update-x/../../victim.deb","version":"x/../../victim"})",
         {"tmp/Tarvo-TVQ-Update-x/placeholder", "victim.deb"},
         std::nullopt,
         false,
         {"victim.deb"},
         {}},
    };
    for (const MarkerCase& c : cases) {
        SCOPED_TRACE(c.name);
        const fs::path temp = root() / "tmp";
        // The rows share one test root, so the leftovers of the previous row go first; a kept
        // marker or package would otherwise change the outcome of this one.
        fs::remove_all(temp);
        fs::remove_all(root() / "outside");
        fs::create_directories(temp);
        // Created before the marker is read, because whether the installer exists is part of the
        // decision. The "outside" directory was just removed, so write_file has to create missing
        // parents.
        for (const std::string& file : c.files) {
            write_file(root() / file, "installer bytes");
        }
        const fs::path marker = marker_path(temp);
        if (c.marker) {
            // The real directories are known only at run time, so the placeholders are filled in
            // here, just before the marker is written.
            std::string text = replace_all(*c.marker, "@T@", temp.string());
            write_file(marker, replace_all(text, "@R@", root().string()));
        } else {
            // A directory can be neither read nor parsed as a marker, which gives a read error
            // even when the test runs as root, where taking away permissions would not.
            fs::create_directory(marker);
        }

        const auto pending = read_pending_update(temp, "1.53.133");

        if (c.answered_version) {
            ASSERT_TRUE(pending.has_value());
            EXPECT_EQ(pending->version, *c.answered_version);
            // The path must be the one derived from the version, so the marker cannot steer the
            // caller to another file.
            EXPECT_EQ(pending->installer, installer_path(temp, *c.answered_version));
        } else {
            EXPECT_FALSE(pending.has_value());
        }
        // What is left on disk is checked in every row, as the same "nothing pending" answer can
        // come with the marker kept or deleted.
        EXPECT_EQ(fs::exists(marker), c.marker_kept);
        for (const std::string& file : c.kept) {
            EXPECT_TRUE(fs::exists(root() / file)) << file;
        }
        for (const std::string& file : c.gone) {
            EXPECT_FALSE(fs::exists(root() / file)) << file;
        }
    }
}

TEST_F(ReadPendingUpdate, NoMarkerMeansNothingPending) {
    EXPECT_FALSE(read_pending_update(root(), "1.53.133").has_value());
}

// --- Installing the package ----------------------------------------------------------------------

// A program that runs until it is ended, standing for the running version; reaped by the test.
class RunningProgram {
  public:
    // After fork the child sees 0 and stays in this branch for good: it sleeps until a signal
    // arrives and leaves through _exit, so it neither returns into the test nor runs the parent's
    // exit handlers. If fork fails, m_pid is -1 and end() does nothing.
    RunningProgram() {
        m_pid = ::fork();
        if (m_pid == 0) {
            ::pause();
            ::_exit(0);
        }
    }
    // Ends the child even when an ASSERT leaves the test before its own call of end().
    ~RunningProgram() { end(); }
    // A copy would kill and reap the same process id a second time, when it may already belong to
    // another process.
    RunningProgram(const RunningProgram&) = delete;
    RunningProgram& operator=(const RunningProgram&) = delete;
    [[nodiscard]] pid_t pid() const { return m_pid; }
    // Killing is not enough: until it is reaped the child remains a zombie, for which `kill -0`
    // still succeeds, so the installer script would report it as running. Afterwards pid() answers
    // 0, so a test that needs the id later must take it first.
    void end() {
        // Makes a second call harmless to others: kill with 0 would signal the test's own process
        // group, and with -1 every process it may signal.
        if (m_pid > 0) {
            ::kill(m_pid, SIGKILL);
            ::waitpid(m_pid, nullptr, 0);
            m_pid = 0;
        }
    }

  private:
    pid_t m_pid = 0;
};

class InstallPackage : public TempRoot {
  protected:
    // An installer that records its arguments, and whether `waited_for` still ran, then prints
    // `output` and exits with `status`; and a program that records that it was started.
    PackageInstall stand_ins(pid_t waited_for, std::string_view output, int status) {
        // The script stands for the system's installer. `kill -0` sends no signal and only asks
        // whether the process exists. The record is written under another name and then moved, so
        // installed.txt is complete as soon as it appears. `output` ends up between single quotes,
        // so it must not contain one.
        const fs::path installer = root() / "bin" / "installer";
        std::string script = R"(#!/bin/sh
if kill -0 @PID@ 2>/dev/null; then state=running; else state=ended; fi
{ echo "$state"; printf '%s\n' "$@"; } > '@DIR@/installed.part'
mv '@DIR@/installed.part' '@DIR@/installed.txt'
printf '%s\n' '@OUTPUT@'
exit @STATUS@
)";
        script = replace_all(script, "@PID@", std::to_string(waited_for));
        script = replace_all(script, "@DIR@", root().string());
        script = replace_all(script, "@OUTPUT@", output);
        write_file(installer, replace_all(script, "@STATUS@", std::to_string(status)));
        // The file this program touches is what the tests wait for: it shows that the installation
        // has come to its last step.
        const fs::path restart = root() / "bin" / "program";
        write_file(restart, "#!/bin/sh\ntouch '" + (root() / "restarted").string() + "'\n");
        // Both files are run as programs, so they need the execute permission, which writing them
        // does not provide.
        fs::permissions(installer, fs::perms::owner_all);
        fs::permissions(restart, fs::perms::owner_all);
        // The command is given without the package, which is added behind it as the last argument;
        // then come the process to wait for and the program to start afterwards.
        return {{installer.string(), "--yes"}, waited_for, restart};
    }
    // The directory is separate from the scripts, and the result record is looked for beside the
    // package. The version 2 in the file name is what a failure message later names.
    fs::path package() {
        const fs::path path = installer_path(root() / "private", "2");
        write_file(path, "package bytes");
        return path;
    }
};

TEST_F(InstallPackage, WaitsForTheProgramThenInstallsRecordsAndStartsItAgain) {
    RunningProgram program;
    const fs::path deb = package();
    // The program still runs at this point, so the call has to return without waiting for it; the
    // waiting happens outside this process's control flow.
    const auto started = start_package_install(deb, stand_ins(program.pid(), "Setting up", 0));
    ASSERT_TRUE(started.has_value()) << started.error().message;
    program.end();

    // The restart comes last, so once its trace exists the installer's record and the result file
    // can be read without further waiting.
    ASSERT_TRUE(eventually([&] { return fs::exists(root() / "restarted"); }));
    // "ended" is the proof of the order: had the installer started before the program was gone,
    // the first line would be "running". The two arguments follow, one on each line.
    EXPECT_EQ(read_file(root() / "installed.txt"), "ended\n--yes\n" + deb.string() + "\n");
    // Installed: the package is gone, and the record says nothing went wrong.
    EXPECT_FALSE(fs::exists(deb));
    // Checked before reading, since a missing record would also give nullopt and hide that nothing
    // had been written.
    ASSERT_TRUE(fs::exists(deb.parent_path() / install_result_name));
    EXPECT_EQ(take_install_failure(deb.parent_path(), "1.53.133"), std::nullopt);
    EXPECT_FALSE(fs::exists(deb.parent_path() / install_result_name));
    // Whatever the installation started must not stay behind as an unreaped child of this process.
    // It is polled, because the restart can be seen before the last helper has ended.
    EXPECT_TRUE(eventually([] { return zombie_children() == 0; }));
}

TEST_F(InstallPackage, AFailedInstallationIsRecordedAndTheProgramStillStarts) {
    RunningProgram program;
    // Taken before end(), which resets it to 0. The process is then already gone when the
    // installation begins, so there is nothing left to wait for.
    const pid_t ended = program.pid();
    program.end();
    const fs::path deb = package();
    const auto started = start_package_install(
        deb, stand_ins(ended, "E: Sub-process /usr/bin/dpkg returned an error code (1)", 100));
    ASSERT_TRUE(started.has_value()) << started.error().message;

    ASSERT_TRUE(eventually([&] { return fs::exists(root() / "restarted"); }));
    // Unlike after a success, the package stays in place when the installer reports an error.
    EXPECT_TRUE(fs::exists(deb));
    // The reason is the installer's line without its "E: " mark, and the version comes from the
    // package's name.
    EXPECT_EQ(take_install_failure(deb.parent_path(), "1.53.133"),
              "Tarvoline 2 could not be installed: Sub-process /usr/bin/dpkg returned an error "
              "code (1). You are still using version 1.53.133.");
    // The first call consumed the record, so the same failure is not told twice.
    EXPECT_EQ(take_install_failure(deb.parent_path(), "1.53.133"), std::nullopt);
}

TEST_F(InstallPackage, TheRecordTellsWhyTheInstallationFailed) {
    const std::string deb = installer_path(root(), "1.54.0").string();
    // A record holds the status, the package's path and then the installer's output. Status 0
    // tells nothing, and 126 has its own text whatever the output says. Otherwise the last "E: "
    // line is used, then the last line that is not blank, then the bare status. So "E: first", "E:
    // Invalid archive signature", "more" gives the second. "garbage" has no path line and no
    // number, hence the empty version and the -1.
    const struct {
        const char* name;
        std::optional<std::string> record;
        std::optional<std::string> told;
    } cases[] = {
        {"no record", std::nullopt, std::nullopt},
        {"installed", "0\n" + deb + "\nSetting up tarvoline\n", std::nullopt},
        {"the last of apt's errors",
         "100\n" + deb + "\nE: first\nW: warned\nE: Invalid archive signature\nmore\n",
         "Tarvoline 1.54.0 could not be installed: Invalid archive signature. You are still using "
         "version 1.53.133."},
        {"the password dialog dismissed", "126\n" + deb + "\nError executing command\n",
         "Tarvoline 1.54.0 could not be installed: the administrator's authorisation was not "
         "given. You are still using version 1.53.133."},
        {"no error line: the last line", "1\n" + deb + "\nsomething broke\n\n",
         "Tarvoline 1.54.0 could not be installed: something broke. You are still using version "
         "1.53.133."},
        {"no output", "2\n" + deb + "\n",
         "Tarvoline 1.54.0 could not be installed: the package installer ended with status 2. You "
         "are still using version 1.53.133."},
        {"unreadable status", "garbage\n",
         "Tarvoline  could not be installed: the package installer ended with status -1. You are "
         "still using version 1.53.133."},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // The row without a record writes nothing and relies on the directory being free of one,
        // which the check at the end of each round ensures for later rows.
        if (c.record)
            write_file(root() / install_result_name, *c.record);
        EXPECT_EQ(take_install_failure(root(), "1.53.133"), c.told);
        EXPECT_FALSE(fs::exists(root() / install_result_name));
    }
}

TEST_F(InstallPackage, TheSystemInstallerIsAptGetThroughPkexecUnlessRoot) {
    const std::vector<std::string> apt = {
        "/usr/bin/apt-get",        "install", "--yes",
        "--no-install-recommends", "-o",      "DPkg::Lock::Timeout=300"};
    // As root the command needs no search, so an empty search path must not matter.
    const auto as_root = system_package_installer(true, "");
    ASSERT_TRUE(as_root.has_value());
    EXPECT_EQ(*as_root, apt);

    const fs::path bin = root() / "bin";
    write_file(bin / "pkexec", "#!/bin/sh\n");
    fs::permissions(bin / "pkexec", fs::perms::owner_all);
    // The expected command is the same one with the full path of pkexec in front, not just its
    // name.
    std::vector<std::string> through_pkexec = apt;
    through_pkexec.insert(through_pkexec.begin(), (bin / "pkexec").string());
    // The entries before the right one are a relative path and a directory that does not exist;
    // the search has to pass both and find pkexec in the third.
    const auto as_user = system_package_installer(
        false, "relative:" + (root() / "none").string() + ":" + bin.string());
    ASSERT_TRUE(as_user.has_value());
    EXPECT_EQ(*as_user, through_pkexec);

    const auto missing = system_package_installer(false, (root() / "none").string());
    ASSERT_FALSE(missing.has_value());
    EXPECT_EQ(missing.error().message, "pkexec is not installed");
}

TEST_F(InstallPackage, ALaunchWithoutThePackageFileFailsAtOnce) {
    // The package is never written here. The error has to come back from the call itself, not from
    // a result record read at a later start.
    const auto launched = launch_installer(installer_path(root(), "2"));
    ASSERT_FALSE(launched.has_value());
    EXPECT_EQ(launched.error().message, "failed to launch installer: No such file or directory");
}

// --- Start-up ----------------------------------------------------------------------------------

class PendingUpdateAtStartup : public TempRoot {
  protected:
    // The JSON is put together without escaping, so neither the version nor the test root may
    // contain a quote or a backslash.
    void write_marker(const std::string& version) {
        write_file(marker_path(root()), R"({"installer":")" +
                                            installer_path(root(), version).string() +
                                            R"(","version":")" + version + R"("})");
    }
    // Stands in for the system's installer: records the packages it was given, or fails.
    InstallerLauncher recording_launcher(std::optional<std::string> failure = std::nullopt) {
        // The failure is captured by value, so the launcher can outlive the argument it was made
        // from, but it uses the fixture through `this` and must not outlive the test. A failing
        // launcher returns before it records anything, so `launched` lists successful starts only.
        return [this, failure](const fs::path& installer) -> Result<void> {
            if (failure)
                return tvq::unexpected(*failure);
            // The marker is gone before the installer starts.
            EXPECT_FALSE(fs::exists(marker_path(root())));
            launched.push_back(installer);
            return {};
        };
    }
    // In order of starting, so comparing the whole list catches a second start as well as a wrong
    // path.
    std::vector<fs::path> launched;
};

TEST_F(PendingUpdateAtStartup, StartsANewerInstallerAfterDeletingTheMarker) {
    write_marker("2");
    write_file(installer_path(root(), "2"), "package bytes");

    // True means that an installer was started. No running version is passed here, in contrast to
    // apply_pending_update_now, so the marker names a version well above the program's own.
    EXPECT_TRUE(apply_pending_update_at_startup(root(), recording_launcher()));

    EXPECT_FALSE(fs::exists(marker_path(root())));
    EXPECT_EQ(launched, std::vector<fs::path>{installer_path(root(), "2")});
}

TEST_F(PendingUpdateAtStartup, AnInstallerThatCannotStartIsNotPickedUpAgain) {
    write_marker("2");
    write_file(installer_path(root(), "2"), "package bytes");

    // Deleting the marker first is what prevents a loop in which each start tries the same broken
    // installer again.
    EXPECT_FALSE(apply_pending_update_at_startup(
        root(), recording_launcher("failed to launch installer: pkexec is not installed")));

    EXPECT_FALSE(fs::exists(marker_path(root())));
    // Only the marker is given up; the package itself remains, and the checks below show that it
    // is not found again without one.
    EXPECT_TRUE(fs::exists(installer_path(root(), "2")));
    EXPECT_FALSE(read_pending_update(root(), "1.53.133").has_value());
    // This launcher would succeed, so the empty list shows that it was not called, rather than
    // that it failed again.
    EXPECT_FALSE(apply_pending_update_at_startup(root(), recording_launcher()));
    EXPECT_TRUE(launched.empty());
}

TEST_F(PendingUpdateAtStartup, ApplyNowTwiceStartsTheInstallerOnceThenFindsNothing) {
    // Newer than 1.53.133 only through its fourth part, 1 against a missing 0.
    write_marker("1.53.133.1");
    write_file(installer_path(root(), "1.53.133.1"), "package bytes");

    const auto first = apply_pending_update_now(root(), "1.53.133", recording_launcher());
    ASSERT_TRUE(first.has_value()) << first.error().message;
    EXPECT_FALSE(fs::exists(marker_path(root())));
    const auto second = apply_pending_update_now(root(), "1.53.133", recording_launcher());
    ASSERT_FALSE(second.has_value());
    EXPECT_EQ(second.error().message, "no pending update");
    EXPECT_EQ(launched, std::vector<fs::path>{installer_path(root(), "1.53.133.1")});
}

TEST_F(PendingUpdateAtStartup, ApplyNowReportsAnInstallerThatCannotStart) {
    write_marker("2");
    write_file(installer_path(root(), "2"), "package bytes");
    const auto applied = apply_pending_update_now(
        root(), "1.53.133",
        recording_launcher("failed to launch installer: pkexec is not installed"));
    ASSERT_FALSE(applied.has_value());
    // The launcher's message must reach the caller unchanged, and the marker is gone all the same.
    EXPECT_EQ(applied.error().message, "failed to launch installer: pkexec is not installed");
    EXPECT_FALSE(fs::exists(marker_path(root())));
}

TEST_F(PendingUpdateAtStartup, NothingPendingGoesOn) {
    // The launcher is able to succeed, so a false answer together with an empty list means that it
    // was not asked at all.
    EXPECT_FALSE(apply_pending_update_at_startup(root(), recording_launcher()));
    EXPECT_TRUE(launched.empty());
}

// --- The temporary directory ---------------------------------------------------------------------

class TempDirLocation : public TempRoot {};

TEST_F(TempDirLocation, PrefersAUsableRuntimeDirectory) {
    const bool root_user = ::geteuid() == 0;
    // The runtime directory is taken if it is an absolute path to an existing directory that
    // others cannot write to, and the result is the id below it. Otherwise an absolute cache home
    // is used, then .cache in the home directory, both with "tmp" below the id. With none of them
    // the answer is an error.
    const struct {
        const char* name;
        // Prepares the disk for its row and returns the environment that goes with it: runtime
        // directory, cache home and home, in this order.
        std::function<TempDirEnv(const fs::path&)> env;
        std::optional<std::string> expected;  // relative to the test root; nothing: an error
    } cases[] = {
        {"runtime directory",
         [](const fs::path& r) {
             fs::create_directories(r / "run");
             // Set explicitly, because the mode of a new directory depends on the umask of whoever
             // runs the test.
             fs::permissions(r / "run", fs::perms::owner_all);
             return TempDirEnv{r / "run", r / "cache", r / "home"};
         },
         "run/app.id"},
        {"runtime directory readable by others is still private enough",
         [](const fs::path& r) {
             fs::create_directories(r / "run");
             fs::permissions(r / "run", fs::perms::owner_all | fs::perms::group_read |
                                            fs::perms::group_exec | fs::perms::others_read |
                                            fs::perms::others_exec);
             return TempDirEnv{r / "run", std::nullopt, r / "home"};
         },
         "run/app.id"},
        {"runtime directory writable by others",
         [](const fs::path& r) {
             fs::create_directories(r / "run");
             // Mode 0777: in contrast to 0755 in the row before, others could now replace files in
             // the directory, so the cache is chosen.
             fs::permissions(r / "run", fs::perms::all);
             return TempDirEnv{r / "run", r / "cache", r / "home"};
         },
         "cache/app.id/tmp"},
        {"runtime directory missing",
         [](const fs::path& r) {
             return TempDirEnv{r / "no-run", r / "cache", r / "home"};
         },
         "cache/app.id/tmp"},
        {"runtime directory is a file",
         [](const fs::path& r) {
             write_file(r / "run", "");
             return TempDirEnv{r / "run", r / "cache", r / "home"};
         },
         "cache/app.id/tmp"},
        {"relative runtime directory",
         [](const fs::path& r) {
             return TempDirEnv{"run", r / "cache", r / "home"};
         },
         "cache/app.id/tmp"},
        {"relative cache home",
         [](const fs::path& r) {
             return TempDirEnv{std::nullopt, "cache", r / "home"};
         },
         "home/.cache/app.id/tmp"},
        {"home only",
         [](const fs::path& r) {
             return TempDirEnv{std::nullopt, std::nullopt, r / "home"};
         },
         "home/.cache/app.id/tmp"},
        {"nothing at all", [](const fs::path&) { return TempDirEnv{}; }, std::nullopt},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        std::error_code ec;
        // The previous row may have left a directory or a plain file under this name, with its own
        // mode. The error_code overload keeps a failed removal from throwing.
        fs::remove_all(root() / "run", ec);
        const auto location = temp_dir_location(c.env(root()), "app.id");
        if (c.expected) {
            ASSERT_TRUE(location.has_value()) << location.error().message;
            EXPECT_EQ(*location, root() / *c.expected);
        } else {
            EXPECT_FALSE(location.has_value());
        }
    }
    // Only root may give a directory away, so this case is tried only then and is silently left
    // out for other users.
    if (root_user) {
        SCOPED_TRACE("runtime directory of another user");
        fs::create_directories(root() / "run");
        // Private and otherwise acceptable, so that the foreign owner alone can be the reason for
        // falling back to the cache.
        fs::permissions(root() / "run", fs::perms::owner_all);
        ASSERT_EQ(::chown((root() / "run").c_str(), 4242, 4242), 0);
        const auto location =
            temp_dir_location(TempDirEnv{root() / "run", root() / "cache", std::nullopt}, "app.id");
        ASSERT_TRUE(location.has_value());
        EXPECT_EQ(*location, root() / "cache/app.id/tmp");
    }
}

class EnsurePrivateDir : public TempRoot {};

TEST_F(EnsurePrivateDir, CreatesOrChecksTheDirectory) {
    const struct {
        const char* name;
        // Puts something at the path, or nothing, before the directory is requested.
        std::function<void(const fs::path&)> make;
        std::optional<std::string> error;  // nothing: accepted, with mode 0700
        // For the row that changes the owner, which an ordinary user is not permitted to do.
        bool needs_root = false;
    } cases[] = {
        {"missing, parents too", [](const fs::path&) {}, std::nullopt},
        {"ours and private", [](const fs::path& d) { ::mkdir(d.c_str(), 0700); }, std::nullopt},
        {"ours, readable by others: tightened",
         [](const fs::path& d) {
             // Created first and then given its mode with chmod, because a mode passed at creation
             // would be reduced by the umask.
             fs::create_directories(d);
             ::chmod(d.c_str(), 0755);
         },
         std::nullopt},
        {"writable by the group",
         [](const fs::path& d) {
             fs::create_directories(d);
             ::chmod(d.c_str(), 0770);
         },
         "temporary directory @D@ is writable by other users"},
        {"writable by everyone, sticky like /tmp",
         [](const fs::path& d) {
             fs::create_directories(d);
             ::chmod(d.c_str(), 01777);
         },
         "temporary directory @D@ is writable by other users"},
        {"a symbolic link to a private directory",
         [](const fs::path& d) {
             // The target is private and would pass by itself, so the refusal can only come from
             // the link.
             fs::create_directories(d.parent_path() / "elsewhere");
             ::chmod((d.parent_path() / "elsewhere").c_str(), 0700);
             fs::create_directory_symlink(d.parent_path() / "elsewhere", d);
         },
         "temporary directory @D@ is a symbolic link"},
        {"a file", [](const fs::path& d) { write_file(d, "x"); },
         "temporary directory @D@ is not a directory"},
        {"owned by another user",
         [](const fs::path& d) {
             ::mkdir(d.c_str(), 0700);
             // ASSERT_EQ leaves only this lambda, not the test, and is allowed here because the
             // lambda returns void.
             ASSERT_EQ(::chown(d.c_str(), 4242, 4242), 0);
         },
         "temporary directory @D@ is not owned by the current user", true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        if (c.needs_root && ::geteuid() != 0) {
            continue;
        }
        // A directory of its own for each row, so none has to be cleaned up. The names must not
        // begin with '/', as an absolute right-hand side would replace root(). The one that ends
        // in "/tmp" merely becomes two levels.
        const fs::path base = root() / c.name;
        const fs::path dir = base / "cache" / "tmp";
        // Needed by the row that uses mkdir, which does not create parents.
        fs::create_directories(dir.parent_path());
        c.make(dir);

        const auto ensured = ensure_private_dir(dir);
        if (c.error) {
            ASSERT_FALSE(ensured.has_value());
            EXPECT_EQ(ensured.error().message, replace_all(*c.error, "@D@", dir.string()));
        } else {
            ASSERT_TRUE(ensured.has_value()) << ensured.error().message;
            // lstat does not follow a link, so the checks below apply to the path itself.
            struct stat st {};
            ASSERT_EQ(::lstat(dir.c_str(), &st), 0);
            EXPECT_TRUE(S_ISDIR(st.st_mode));
            // The mask also covers the setuid, setgid and sticky bits. A directory that began as
            // 0755 must therefore end as exactly 0700.
            EXPECT_EQ(st.st_mode & 07777, 0700u);
        }
    }
}

}  // namespace
}  // namespace tvq::host
