#include "pending_update.hpp"

#include <dirent.h>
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

#include "startup.hpp"
#include "test_files.hpp"
#include "temp_dir.hpp"

namespace tvq::host {
namespace {

namespace fs = std::filesystem;

using test_support::read_file;
using test_support::write_file;
using TempRoot = test_support::ScratchDirTest;

std::string replace_all(std::string text, std::string_view from, std::string_view to) {
    for (std::size_t at = text.find(from); at != std::string::npos;
         at = text.find(from, at + to.size())) {
        text.replace(at, from.size(), to);
    }
    return text;
}

// Waits for a condition, giving up after a generous bound.
bool eventually(const std::function<bool()>& condition) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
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
        return 0;
    }
    while (const dirent* entry = ::readdir(proc)) {
        const std::string name = entry->d_name;
        if (name.find_first_not_of("0123456789") != std::string::npos) {
            continue;
        }
        const std::string stat = read_file(fs::path("/proc") / name / "stat");
        // pid (comm) state ppid ...; comm may hold blanks, so read after the last ')'.
        const std::size_t close = stat.rfind(')');
        if (close == std::string::npos) {
            continue;
        }
        std::istringstream rest(stat.substr(close + 1));
        std::string state;
        std::string ppid;
        rest >> state >> ppid;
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
    std::optional<std::string> answered_version;
    bool marker_kept;
    std::vector<std::string> kept;  // files that must still exist afterwards
    std::vector<std::string> gone;  // files that must be gone
};

class ReadPendingUpdate : public TempRoot {};

TEST_F(ReadPendingUpdate, FollowsTheMarker) {
    const MarkerCase cases[] = {
        {"marker for the running version",
         R"({"installer":"@T@/Tarvo-TVQ-Update-1.53.133.exe","version":"1.53.133"})",
         {"tmp/Tarvo-TVQ-Update-1.53.133.exe"},
         std::nullopt,
         false,
         {},
         {"tmp/Tarvo-TVQ-Update-1.53.133.exe"}},
        {"newer version whose installer is missing",
         R"({"installer":"@T@/Tarvo-TVQ-Update-1.53.134.exe","version":"1.53.134"})",
         {},
         std::nullopt,
         false,
         {},
         {}},
        {"one more part is newer",
         R"({"installer":"@T@/Tarvo-TVQ-Update-1.53.133.1.exe","version":"1.53.133.1"})",
         {"tmp/Tarvo-TVQ-Update-1.53.133.1.exe"},
         "1.53.133.1",
         true,
         {"tmp/Tarvo-TVQ-Update-1.53.133.1.exe"},
         {}},
        {"a trailing zero part is not newer",
         R"({"installer":"@T@/Tarvo-TVQ-Update-1.53.133.0.exe","version":"1.53.133.0"})",
         {"tmp/Tarvo-TVQ-Update-1.53.133.0.exe"},
         std::nullopt,
         false,
         {},
         {"tmp/Tarvo-TVQ-Update-1.53.133.0.exe"}},
        {"major version 2 is newer",
         R"({"installer":"@T@/Tarvo-TVQ-Update-2.exe","version":"2"})",
         {"tmp/Tarvo-TVQ-Update-2.exe"},
         "2",
         true,
         {"tmp/Tarvo-TVQ-Update-2.exe"},
         {}},
        {"older version",
         R"({"installer":"@T@/Tarvo-TVQ-Update-1.52.999.exe","version":"1.52.999"})",
         {"tmp/Tarvo-TVQ-Update-1.52.999.exe"},
         std::nullopt,
         false,
         {},
         {"tmp/Tarvo-TVQ-Update-1.52.999.exe"}},
        {"other keys are ignored",
         R"({"installer":"@T@/Tarvo-TVQ-Update-2.exe","note":[1],"version":"2"})",
         {"tmp/Tarvo-TVQ-Update-2.exe"},
         "2",
         true,
         {"tmp/Tarvo-TVQ-Update-2.exe"},
         {}},
        {"not JSON",
         R"({"installer":"@T@/Tarvo-TVQ-Update-2.exe","version":)",
         {"tmp/Tarvo-TVQ-Update-2.exe"},
         std::nullopt,
         false,
         {"tmp/Tarvo-TVQ-Update-2.exe"},
         {}},
        {"not UTF-8 is unreadable and kept",
         "{\"installer\":\"@T@/Tarvo-TVQ-Update-2.exe\",\"version\":\"2\xFF\"}",
         {"tmp/Tarvo-TVQ-Update-2.exe"},
         std::nullopt,
         true,
         {"tmp/Tarvo-TVQ-Update-2.exe"},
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
         {"tmp/Tarvo-TVQ-Update-2.exe"},
         std::nullopt,
         false,
         {"tmp/Tarvo-TVQ-Update-2.exe"},
         {}},
        {"installer not a string",
         R"({"installer":5,"version":"2"})",
         {"tmp/Tarvo-TVQ-Update-2.exe"},
         std::nullopt,
         false,
         {"tmp/Tarvo-TVQ-Update-2.exe"},
         {}},
        {"empty version",
         R"({"installer":"@T@/Tarvo-TVQ-Update-.exe","version":""})",
         {"tmp/Tarvo-TVQ-Update-.exe"},
         std::nullopt,
         false,
         {},
         {"tmp/Tarvo-TVQ-Update-.exe"}},
        {"version not a string counts as empty",
         R"({"installer":"@T@/Tarvo-TVQ-Update-.exe","version":2})",
         {"tmp/Tarvo-TVQ-Update-.exe"},
         std::nullopt,
         false,
         {},
         {"tmp/Tarvo-TVQ-Update-.exe"}},
        {"empty installer",
         R"({"installer":"","version":"2"})",
         {"tmp/Tarvo-TVQ-Update-2.exe"},
         std::nullopt,
         false,
         {"tmp/Tarvo-TVQ-Update-2.exe"},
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
         R"({"installer":"@T@/Tarvo-TVQ-Update-3.exe","version":"2"})",
         {"tmp/Tarvo-TVQ-Update-3.exe"},
         std::nullopt,
         false,
         {"tmp/Tarvo-TVQ-Update-3.exe"},
         {}},
        {"a version that climbs out of the directory",
         R"({"installer":"@T@/Tarvo-TVQ-Update-x/../../victim.exe","version":"x/../../victim"})",
         {"tmp/Tarvo-TVQ-Update-x/placeholder", "victim.exe"},
         std::nullopt,
         false,
         {"victim.exe"},
         {}},
    };
    for (const MarkerCase& c : cases) {
        SCOPED_TRACE(c.name);
        const fs::path temp = root() / "tmp";
        fs::remove_all(temp);
        fs::remove_all(root() / "outside");
        fs::create_directories(temp);
        for (const std::string& file : c.files) {
            write_file(root() / file, "installer bytes");
        }
        const fs::path marker = marker_path(temp);
        if (c.marker) {
            std::string text = replace_all(*c.marker, "@T@", temp.string());
            write_file(marker, replace_all(text, "@R@", root().string()));
        } else {
            fs::create_directory(marker);
        }

        const auto pending = read_pending_update(temp, "1.53.133");

        if (c.answered_version) {
            ASSERT_TRUE(pending.has_value());
            EXPECT_EQ(pending->version, *c.answered_version);
            EXPECT_EQ(pending->installer, installer_path(temp, *c.answered_version));
        } else {
            EXPECT_FALSE(pending.has_value());
        }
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

// --- Starting the installer ----------------------------------------------------------------------

// An "installer" that writes the arguments it was given, one a line, next to itself.
constexpr std::string_view recording_installer = R"(#!/bin/sh
d=$(dirname "$0")
{ printf '%s\n' "$0"; for a in "$@"; do printf '%s\n' "$a"; done; } > "$d/argv.part"
mv "$d/argv.part" "$d/argv.txt"
)";

class LaunchInstaller : public TempRoot {};

TEST_F(LaunchInstaller, StartsTheFileWithTheSilentSwitchesAndReapsIt) {
    const fs::path dir = root() / "with blank";
    const fs::path installer = installer_path(dir, "2");
    write_file(installer, recording_installer);
    fs::permissions(installer, fs::perms::owner_read | fs::perms::owner_write);  // as downloaded

    const auto launched = launch_installer(installer);
    ASSERT_TRUE(launched.has_value()) << launched.error().message;

    ASSERT_TRUE(eventually([&] { return fs::exists(dir / "argv.txt"); }));
    EXPECT_EQ(read_file(dir / "argv.txt"),
              installer.string() + "\n/VERYSILENT\n/SUPPRESSMSGBOXES\n/NORESTART\n");
    EXPECT_NE(fs::status(installer).permissions() & fs::perms::owner_exec, fs::perms::none);
    EXPECT_TRUE(eventually([] { return zombie_children() == 0; }));
}

TEST_F(LaunchInstaller, ReportsWhyItCouldNotStart) {
    const struct {
        const char* name;
        std::function<void(const fs::path&)> make;
        const char* expected;
    } cases[] = {
        {"missing file", [](const fs::path&) {},
         "failed to launch installer: No such file or directory"},
        // No "#!" line: a shell is never asked to run it.
        {"not a program", [](const fs::path& p) { write_file(p, "touch ran\n"); },
         "failed to launch installer: Exec format error"},
        {"a directory", [](const fs::path& p) { fs::create_directories(p); },
         "failed to launch installer: Permission denied"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const fs::path installer = root() / c.name / "Tarvo-TVQ-Update-2.exe";
        fs::create_directories(installer.parent_path());
        c.make(installer);
        const auto launched = launch_installer(installer);
        ASSERT_FALSE(launched.has_value());
        EXPECT_EQ(launched.error().message, c.expected);
    }
}

// --- Start-up ----------------------------------------------------------------------------------

class PendingUpdateAtStartup : public TempRoot {
  protected:
    void write_marker(const std::string& version) {
        write_file(marker_path(root()), R"({"installer":")" +
                                            installer_path(root(), version).string() +
                                            R"(","version":")" + version + R"("})");
    }
};

TEST_F(PendingUpdateAtStartup, StartsANewerInstallerAfterDeletingTheMarker) {
    write_marker("2");
    write_file(installer_path(root(), "2"), recording_installer);

    EXPECT_TRUE(apply_pending_update_at_startup(root()));

    EXPECT_FALSE(fs::exists(marker_path(root())));
    ASSERT_TRUE(eventually([&] { return fs::exists(root() / "argv.txt"); }));
    EXPECT_EQ(read_file(root() / "argv.txt"), installer_path(root(), "2").string() +
                                                  "\n/VERYSILENT\n/SUPPRESSMSGBOXES\n/NORESTART\n");
}

TEST_F(PendingUpdateAtStartup, AnInstallerThatCannotStartIsNotPickedUpAgain) {
    write_marker("2");
    write_file(installer_path(root(), "2"), "not a program");

    EXPECT_FALSE(apply_pending_update_at_startup(root()));

    EXPECT_FALSE(fs::exists(marker_path(root())));
    EXPECT_TRUE(fs::exists(installer_path(root(), "2")));
    EXPECT_FALSE(read_pending_update(root(), "1.53.133").has_value());
    EXPECT_FALSE(apply_pending_update_at_startup(root()));
}

TEST_F(PendingUpdateAtStartup, ApplyNowTwiceStartsTheInstallerOnceThenFindsNothing) {
    write_marker("1.53.133.1");
    write_file(installer_path(root(), "1.53.133.1"), recording_installer);

    const auto first = apply_pending_update_now(root(), "1.53.133");
    ASSERT_TRUE(first.has_value()) << first.error().message;
    EXPECT_FALSE(fs::exists(marker_path(root())));
    const auto second = apply_pending_update_now(root(), "1.53.133");
    ASSERT_FALSE(second.has_value());
    EXPECT_EQ(second.error().message, "no pending update");

    ASSERT_TRUE(eventually([&] { return fs::exists(root() / "argv.txt"); }));
    EXPECT_EQ(read_file(root() / "argv.txt"),
              installer_path(root(), "1.53.133.1").string() +
                  "\n/VERYSILENT\n/SUPPRESSMSGBOXES\n/NORESTART\n");
}

TEST_F(PendingUpdateAtStartup, ApplyNowReportsAnInstallerThatCannotStart) {
    write_marker("2");
    write_file(installer_path(root(), "2"), "not a program");
    const auto applied = apply_pending_update_now(root(), "1.53.133");
    ASSERT_FALSE(applied.has_value());
    EXPECT_EQ(applied.error().message, "failed to launch installer: Exec format error");
    EXPECT_FALSE(fs::exists(marker_path(root())));
}

TEST_F(PendingUpdateAtStartup, NothingPendingGoesOn) {
    EXPECT_FALSE(apply_pending_update_at_startup(root()));
}

// --- The temporary directory ---------------------------------------------------------------------

class TempDirLocation : public TempRoot {};

TEST_F(TempDirLocation, PrefersAUsableRuntimeDirectory) {
    const bool root_user = ::geteuid() == 0;
    const struct {
        const char* name;
        std::function<TempDirEnv(const fs::path&)> env;
        std::optional<std::string> expected;  // relative to the test root; nothing: an error
    } cases[] = {
        {"runtime directory",
         [](const fs::path& r) {
             fs::create_directories(r / "run");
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
        fs::remove_all(root() / "run", ec);
        const auto location = temp_dir_location(c.env(root()), "app.id");
        if (c.expected) {
            ASSERT_TRUE(location.has_value()) << location.error().message;
            EXPECT_EQ(*location, root() / *c.expected);
        } else {
            EXPECT_FALSE(location.has_value());
        }
    }
    if (root_user) {
        SCOPED_TRACE("runtime directory of another user");
        fs::create_directories(root() / "run");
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
        std::function<void(const fs::path&)> make;
        std::optional<std::string> error;  // nothing: accepted, with mode 0700
        bool needs_root = false;
    } cases[] = {
        {"missing, parents too", [](const fs::path&) {}, std::nullopt},
        {"ours and private", [](const fs::path& d) { ::mkdir(d.c_str(), 0700); }, std::nullopt},
        {"ours, readable by others: tightened",
         [](const fs::path& d) {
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
             ASSERT_EQ(::chown(d.c_str(), 4242, 4242), 0);
         },
         "temporary directory @D@ is not owned by the current user", true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        if (c.needs_root && ::geteuid() != 0) {
            continue;
        }
        const fs::path base = root() / c.name;
        const fs::path dir = base / "cache" / "tmp";
        fs::create_directories(dir.parent_path());
        c.make(dir);

        const auto ensured = ensure_private_dir(dir);
        if (c.error) {
            ASSERT_FALSE(ensured.has_value());
            EXPECT_EQ(ensured.error().message, replace_all(*c.error, "@D@", dir.string()));
        } else {
            ASSERT_TRUE(ensured.has_value()) << ensured.error().message;
            struct stat st {};
            ASSERT_EQ(::lstat(dir.c_str(), &st), 0);
            EXPECT_TRUE(S_ISDIR(st.st_mode));
            EXPECT_EQ(st.st_mode & 07777, 0700u);
        }
    }
}

}  // namespace
}  // namespace tvq::host
