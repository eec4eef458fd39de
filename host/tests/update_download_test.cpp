// The installer download against the stand-in portal over TLS, into a scratch directory.
#include "update_download.hpp"

#include <gtest/gtest.h>
#include <openssl/evp.h>

#include <array>
#include <string>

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
        {"a slash in the version", url, good, "../1.54.0",
         "invalid version for the installer's file name: ../1.54.0"},
        {"a backslash in the version", url, good, "1\\54",
         "invalid version for the installer's file name: 1\\54"},
        {"plain http", "http://portal.localhost:47443/__echo/bytes/3", good, "1.54.0",
         "download refused: not an absolute https address: http://portal.localhost:47443/__echo/bytes/3"},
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

TEST(ReasonPhrase, KnownAndUnknownStatuses) {
    EXPECT_EQ(reason_phrase(304), "Not Modified");
    EXPECT_EQ(reason_phrase(503), "Service Unavailable");
    EXPECT_EQ(reason_phrase(299), "<unknown status code>");
}

}  // namespace
}  // namespace tvq::host
