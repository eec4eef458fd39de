// The installer download against the stand-in portal over TLS, into a scratch directory.
#include "update_download.hpp"

#include <gtest/gtest.h>
#include <openssl/evp.h>

#include <algorithm>
#include <array>
#include <cstdint>
#include <limits>
#include <string>
#include <vector>

#include "pending_update.hpp"
#include "test_files.hpp"
#include "tvq/build_values.hpp"

namespace tvq::host {
namespace {

namespace fs = std::filesystem;
using test_support::read_file;
using test_support::ScratchDirTest;
using test_support::write_file;

std::string portal(std::string_view path) {
    return std::string(build::site_origin) + std::string(path);
}

std::string sha256_hex(std::string_view data) {
    std::array<unsigned char, EVP_MAX_MD_SIZE> md{};
    unsigned int size = 0;
    EVP_Digest(data.data(), data.size(), md.data(), &size, EVP_sha256(), nullptr);
    std::string out;
    for (unsigned int i = 0; i < size; ++i) {
        static constexpr char digits[] = "0123456789abcdef";
        out += digits[md[i] >> 4];
        out += digits[md[i] & 0x0f];
    }
    return out;
}

std::string upper(std::string text) {
    for (char& c : text) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    return text;
}

// Entries of the directory besides those named.
std::vector<std::string> listing(const fs::path& dir) {
    std::vector<std::string> names;
    for (const auto& entry : fs::directory_iterator(dir)) names.push_back(entry.path().filename());
    std::sort(names.begin(), names.end());
    return names;
}

// The portal's origin with plain http.
std::string http_origin() {
    return "http://" + std::string(build::site_origin).substr(std::string_view("https://").size());
}

class DownloadUpdate : public ScratchDirTest {
  protected:
    const std::string body = std::string(100000, 'a');
    const std::string url = portal("/__echo/bytes/100000");
};

TEST_F(DownloadUpdate, AnUpperCaseDigestWithALineFeedMatchesAndWritesInstallerAndMarker) {
    const auto done = download_update(root(), url, upper(sha256_hex(body)) + "\n", "1.54.0");
    ASSERT_TRUE(done.has_value()) << done.error().message;
    const fs::path installer = installer_path(root(), "1.54.0");
    EXPECT_EQ(read_file(installer), body);
    EXPECT_EQ(read_file(marker_path(root())),
              R"({"installer":")" + installer.string() + R"(","version":"1.54.0"})");
    EXPECT_EQ(listing(root()), (std::vector<std::string>{"Tarvo-TVQ-Update-1.54.0.deb",
                                                         "tarvo-tvq-pending-update.json"}));
    const auto pending = read_pending_update(root(), "1.53.133");
    ASSERT_TRUE(pending.has_value());
    EXPECT_EQ(pending->installer, installer);
}

TEST_F(DownloadUpdate, FailuresWriteNothingAndKeepAnEarlierPendingUpdate) {
    write_file(installer_path(root(), "1.53.200"), "earlier installer");
    const std::string earlier_marker =
        R"({"installer":")" + installer_path(root(), "1.53.200").string() +
        R"(","version":"1.53.200"})";
    write_file(marker_path(root()), earlier_marker);
    const std::string good = sha256_hex(body);
    const std::string wrong = sha256_hex("something else");
    const std::string unanswered = "https://portal.localhost:1/__echo/bytes/3";
    const std::string plain_http =
        "http%3A%2F%2F" + http_origin().substr(7) + "%2F__echo%2Fbytes%2F3";
    const std::string with_user = "https%3A%2F%2Fu%3Ap%40" + portal("/__echo/bytes/3").substr(8);
    const struct {
        const char* name;
        std::string url;
        std::string digest;
        std::string version;
        std::string expected;
    } cases[] = {
        {"a wrong digest", url, wrong, "1.54.0",
         "SHA-256 mismatch \u2014 refusing update (expected " + wrong + ", got " + good + ")"},
        {"not modified", portal("/__echo/status/304"), good, "1.54.0",
         "download failed: HTTP 304 Not Modified"},
        {"not found", portal("/__echo/status/404"), good, "1.54.0",
         "download failed: HTTP 404 Not Found"},
        {"no reason phrase", portal("/__echo/status/599"), good, "1.54.0",
         "download failed: HTTP 599 <unknown status code>"},
        // Refused before any request: nothing listens at the address.
        {"a slash in the version", unanswered, good, "../1.54.0",
         "invalid version for the installer's file name: ../1.54.0"},
        {"a backslash in the version", unanswered, good, "1\\54",
         "invalid version for the installer's file name: 1\\54"},
        {"an empty version", unanswered, good, "", "download refused: the version text is empty"},
        {"a user name and password in the address", "https://user:secret@portal.localhost:1/x",
         good, "1.54.0",
         "download refused: the address holds a user name or password: "
         "https://portal.localhost:1/x"},
        {"a user name alone", "https://user@portal.localhost:1/x", good, "1.54.0",
         "download refused: the address holds a user name or password: "
         "https://portal.localhost:1/x"},
        {"a redirect to plain http", portal("/__echo/redirect/1?to=" + plain_http), good, "1.54.0",
         "download refused: redirected to an address that is not https: " + http_origin() +
             "/__echo/bytes/3"},
        {"a redirect to a user name and password",
         portal("/__echo/redirect/2?status=307&to=" + with_user), good, "1.54.0",
         "download refused: redirected to an address with a user name or password: " +
             portal("/__echo/bytes/3")},
        {"plain http", "http://portal.localhost:47443/__echo/bytes/3", good, "1.54.0",
         "download refused: not an absolute https address: "
         "http://portal.localhost:47443/__echo/bytes/3"},
        {"a relative address", "/__echo/bytes/3", good, "1.54.0",
         "download refused: not an absolute https address: /__echo/bytes/3"},
        {"a short digest", url, good.substr(1), "1.54.0",
         "download refused: the announced SHA-256 digest is not 64 hexadecimal digits"},
        {"nothing listening", "https://portal.localhost:1/x", good, "1.54.0", "download failed: "},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const auto done = download_update(root(), c.url, c.digest, c.version);
        ASSERT_FALSE(done.has_value());
        if (std::string_view(c.name) == "nothing listening")
            EXPECT_TRUE(done.error().message.starts_with(c.expected)) << done.error().message;
        else
            EXPECT_EQ(done.error().message, c.expected);
        EXPECT_EQ(listing(root()), (std::vector<std::string>{"Tarvo-TVQ-Update-1.53.200.deb",
                                                             "tarvo-tvq-pending-update.json"}));
        EXPECT_EQ(read_file(marker_path(root())), earlier_marker);
    }
}

// Each held body stays open after its bytes: only a download that stops by itself answers.
TEST_F(DownloadUpdate, ABodyOverTheLimitsIsRefusedAsSoonAsThatIsKnown) {
    const DownloadLimits one_mib{.max_bytes = 1 << 20};
    const DownloadLimits unlimited{.max_bytes = std::numeric_limits<std::uint64_t>::max()};
    const std::string too_large = "download refused: the installer is larger than 1048576 bytes";
    const std::string no_room =
        "download refused: the installer does not fit in the free space of " + root().string() +
        " (";
    const struct {
        const char* name;
        std::string path;
        DownloadLimits limits;
        std::string refusal;  // the whole text, or its beginning for no_room
    } cases[] = {
        {"a declared length one over the limit", "/__echo/held/65536?length=1048577", one_mib,
         too_large},
        {"a declared length beyond 64 bits", "/__echo/held/65536?length=99999999999999999999",
         one_mib, too_large},
        {"more bytes than the limit and no declared length", "/__echo/held/4194304", one_mib,
         too_large},
        {"a declared length beyond the free space", "/__echo/held/65536?length=9000000000000000000",
         unlimited, no_room},
    };
    const std::string digest = sha256_hex(body);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const auto done = download_update(root(), portal(c.path), digest, "1.54.0", c.limits);
        ASSERT_FALSE(done.has_value());
        if (c.refusal == no_room)
            EXPECT_TRUE(done.error().message.starts_with(c.refusal)) << done.error().message;
        else
            EXPECT_EQ(done.error().message, c.refusal);
        EXPECT_TRUE(listing(root()).empty());
    }
    // Exactly the limit is taken.
    const std::string mib(1 << 20, 'a');
    const auto done = download_update(root(), portal("/__echo/bytes/1048576"), sha256_hex(mib),
                                      "1.54.0", one_mib);
    ASSERT_TRUE(done.has_value()) << done.error().message;
    EXPECT_EQ(read_file(installer_path(root(), "1.54.0")), mib);
}

TEST_F(DownloadUpdate, StoringAnInstallerRemovesEveryOtherInstaller) {
    write_file(installer_path(root(), "1.53.200"), "superseded");
    write_file(installer_path(root(), "1.55.0"), "no longer named by the marker");
    write_file(root() / "notes.txt", "not an installer");
    write_file(root() / "Tarvo-TVQ-Update-1.53.300.part", "another download on its way");
    const auto done = download_update(root(), url, sha256_hex(body), "1.54.0");
    ASSERT_TRUE(done.has_value()) << done.error().message;
    std::vector<std::string> expected = {installer_path(root(), "1.54.0").filename(), "notes.txt",
                                         "Tarvo-TVQ-Update-1.53.300.part",
                                         std::string(pending_marker_name)};
    std::sort(expected.begin(), expected.end());
    EXPECT_EQ(listing(root()), expected);
}

TEST(ReasonPhrase, KnownAndUnknownStatuses) {
    EXPECT_EQ(reason_phrase(304), "Not Modified");
    EXPECT_EQ(reason_phrase(503), "Service Unavailable");
    EXPECT_EQ(reason_phrase(299), "<unknown status code>");
}

}  // namespace
}  // namespace tvq::host
