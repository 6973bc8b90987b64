/*
 * Tests download_to_file and download_entry against a local HTTPS server that serves one
 * 40000-byte file from a temporary folder, and tests OwnedFile's refusal to follow or remove what
 * it did not create. The served content and the server are built once for the whole suite. Each
 * test gets its own empty target folder, a fetcher that trusts the server's certificate, a cancel
 * flag and a record of every progress call. Failure tests check both the error kind and that the
 * target folder is empty afterwards, which proves the partial file was removed.
 */
#include "update/download.hpp"

#include <gtest/gtest.h>
#include <openssl/sha.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>

#include "core/hex.hpp"
#include "testing/https_server.hpp"
#include "testing/temp_folder.hpp"

namespace slx::update {
namespace {

using namespace std::chrono_literals;
namespace fs = std::filesystem;

// Both the content length and the default cap, so a download exactly at the cap passes while one
// byte less fails.
constexpr size_t file_size = 40000;

// Digest computed in one pass by OpenSSL, to compare with the one the download computes piece by
// piece.
std::string sha256_hex(const std::vector<uint8_t>& bytes) {
    uint8_t sum[SHA256_DIGEST_LENGTH];
    SHA256(bytes.data(), bytes.size(), sum);
    return to_hex(sum);
}

class DownloadTest : public ::testing::Test {
protected:
    // Bytes follow i * 7 + 3 truncated to eight bits (i = 0 gives 3, i = 37 gives 262, stored as
    // 6), so the file is not all one value.
    static void SetUpTestSuite() {
        served_ = new test::TempFolder();
        for (size_t i = 0; i < file_size; ++i) content_.push_back(static_cast<uint8_t>(i * 7 + 3));
        std::ofstream(served_->path() + "/file.bin", std::ios::binary)
            .write(reinterpret_cast<const char*>(content_.data()), static_cast<std::streamsize>(content_.size()));
        server_ = new test::FolderServer(served_->path());
    }
    static void TearDownTestSuite() {
        delete server_;
        delete served_;
    }
    // Each test stops here when the helper server could not start, instead of failing later with a
    // network error.
    void SetUp() override { ASSERT_TRUE(server_->running()) << "openssl and python3 are needed"; }

    // Short timeouts, so a stalled transfer fails within a few seconds.
    HttpFetcher fetcher() const {
        auto agent = std::make_shared<HttpAgent>();
        agent->extra_ca_file = server_->ca_file();
        agent->connect_timeout = 5s;
        agent->stall_timeout = 2s;
        return HttpFetcher(agent);
    }

    // Every target is created in folder_, so files_left counts only what the downloads leave
    // behind.
    OwnedFile fresh_file() { return *OwnedFile::create(folder_.path(), ".part-"); }

    // Every progress call is appended to calls_, in order, for the tests to check its first and
    // last values.
    std::expected<DownloadResult, UpdateError> download(std::string_view path, OwnedFile& file,
                                                        uint64_t cap = file_size) {
        return download_to_file(fetcher(), server_->url(path), file, cap, cancel_,
                                [&](uint64_t done, uint64_t total) { calls_.emplace_back(done, total); });
    }

    // Counts the entries in folder_; after any failed download it must be zero.
    size_t files_left() const { return static_cast<size_t>(std::distance(fs::directory_iterator(folder_.path()), {})); }

    static test::TempFolder* served_;
    static test::FolderServer* server_;
    static std::vector<uint8_t> content_;
    test::TempFolder folder_;
    std::atomic<bool> cancel_{false};
    std::vector<std::pair<uint64_t, uint64_t>> calls_;
    // A proxy set for the machine must not stand between the test and its server.
    struct NoProxy {
        // The overwrite flag of 1 replaces any value already set, and the member is built with the
        // fixture, before any request is made.
        NoProxy() { ::setenv("no_proxy", "127.0.0.1", 1); }
    } no_proxy_;
};

test::TempFolder* DownloadTest::served_ = nullptr;
test::FolderServer* DownloadTest::server_ = nullptr;
std::vector<uint8_t> DownloadTest::content_;

// Progress must start at (0, 40000) and end at (40000, 40000), and the file on disk must hold
// every byte.
TEST_F(DownloadTest, StreamsTheFileWithItsDigestAndProgress) {
    OwnedFile file = fresh_file();
    const auto result = download("/file.bin", file);
    ASSERT_TRUE(result) << result.error().fmt();
    EXPECT_EQ(result->bytes, file_size);
    EXPECT_EQ(result->sha256, sha256_hex(content_));
    ASSERT_FALSE(calls_.empty());
    EXPECT_EQ(calls_.front(), std::make_pair(uint64_t{0}, uint64_t{file_size}));
    EXPECT_EQ(calls_.back(), std::make_pair(uint64_t{file_size}, uint64_t{file_size}));
    EXPECT_EQ(fs::file_size(file.path()), file_size);
}

// Each case downloads into a fresh file. The third case serves the plain file under a cap of
// 39999, so it is refused as TooLarge even though the server does nothing unusual.
TEST_F(DownloadTest, FailuresLeaveNoFile) {
    const struct {
        std::string_view path;
        uint64_t cap;
        UpdateError::Kind kind;
    } cases[] = {
        {"/more/file.bin", file_size, UpdateError::Kind::TooLarge},
        {"/extra/file.bin", file_size, UpdateError::Kind::TooLarge},
        {"/file.bin", file_size - 1, UpdateError::Kind::TooLarge},
        {"/close/file.bin", file_size, UpdateError::Kind::Io},
        {"/stall/file.bin", file_size, UpdateError::Kind::Io},
        {"/to-http/file.bin", file_size, UpdateError::Kind::Io},
        {"/missing.bin", file_size, UpdateError::Kind::HttpStatus},
    };
    for (const auto& c : cases) {
        OwnedFile file = fresh_file();
        const auto result = download(c.path, file, c.cap);
        ASSERT_FALSE(result) << c.path;
        EXPECT_EQ(result.error().kind, c.kind) << c.path << ": " << result.error().fmt();
        EXPECT_EQ(files_left(), 0u) << c.path;
    }
}

// The test expects this to succeed, because a transfer is cut off only when bytes stop arriving,
// not when they arrive slowly.
TEST_F(DownloadTest, ASlowServerIsNotAStalledOne) {
    OwnedFile file = fresh_file();
    const auto result = download("/slow/file.bin", file);
    ASSERT_TRUE(result) << result.error().fmt();
    EXPECT_EQ(result->sha256, sha256_hex(content_));
}

// The flag is raised before the call, so the download stops at its first check and the file is
// removed.
TEST_F(DownloadTest, ACancelStopsAndRemoves) {
    OwnedFile file = fresh_file();
    cancel_ = true;
    const auto result = download("/file.bin", file);
    ASSERT_FALSE(result);
    EXPECT_EQ(result.error(), UpdateError::cancelled());
    EXPECT_EQ(files_left(), 0u);
}

// Each case fails before the signature would be checked against a key, so an empty key is enough.
// An announced size of 40001 gives "40000 bytes instead of 40001". A size of 39999 is exceeded
// while receiving. Sixty-four zeros fail the digest check. The upper-case digest with a line feed
// passes the digest check and then fails on the signature URL, which answers 404.
TEST_F(DownloadTest, EntryChecksSizeAndDigestBeforeTheSignature) {
    const std::string digest = sha256_hex(content_);
    std::string upper = digest;
    // The cast to unsigned char keeps std::toupper defined for every char value.
    for (char& c : upper) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    const ReleaseKey empty_key;
    const struct {
        uint64_t size;
        std::string sha256;
        std::string signature_path;
        std::string expected;
    } cases[] = {
        {file_size + 1, digest, "/file.bin.asc",
         "the download is damaged (40000 bytes instead of 40001); nothing was changed"},
        {file_size - 1, digest, "/file.bin.asc",
         "the download is damaged (it is larger than announced); nothing was changed"},
        {file_size, std::string(64, '0'), "/file.bin.asc",
         "the download is damaged (its SHA-256 differs from the published one); nothing was changed"},
        // Upper case with a line feed passes the digest check and reaches the signature.
        {file_size, upper + "\n", "/file.bin.asc", "the update server answered 404; try again in a little while"},
    };
    for (const auto& c : cases) {
        OwnedFile file = fresh_file();
        const FileEntry entry{
            "", "file.bin", server_->url("/file.bin"), c.size, c.sha256, server_->url(c.signature_path), {}};
        const auto result = download_entry(fetcher(), empty_key, entry, file, cancel_, [](uint64_t, uint64_t) {});
        ASSERT_FALSE(result);
        EXPECT_EQ(result.error().fmt(), c.expected);
        EXPECT_EQ(files_left(), 0u);
    }
    OwnedFile file = fresh_file();
    // Only the signature URL is plain http, so this checks that it is refused on its own with
    // NotHttps.
    const FileEntry plain{"", "file.bin", server_->url("/file.bin"), file_size, digest, "http://127.0.0.1/file.bin.asc",
                          {}};
    const auto refused = download_entry(fetcher(), empty_key, plain, file, cancel_, [](uint64_t, uint64_t) {});
    ASSERT_FALSE(refused);
    EXPECT_EQ(refused.error(), UpdateError::not_https("http://127.0.0.1/file.bin.asc"));
}

TEST_F(DownloadTest, ALinkPlantedAtTheDownloadsNameIsNeverFollowed) {
    // The name is swapped for a link to another file after it was created:
    // the download writes through its descriptor, and a failure leaves the
    // link and its target alone.
    const std::string victim = folder_.path() + "/victim";
    // The first path succeeds and the second fails, so the link must survive both outcomes.
    for (const std::string_view path : {"/file.bin", "/close/file.bin"}) {
        // Rewritten on each pass, so the check on the second pass does not depend on the first.
        std::ofstream(victim) << "theirs";
        OwnedFile file = fresh_file();
        const std::string planted = folder_.path() + "/planted";
        fs::create_symlink(victim, planted);
        // The rename puts the link under the name the OwnedFile was created with, while its
        // descriptor still refers to the original file.
        fs::rename(planted, file.path());
        const auto result = download(path, file);
        EXPECT_EQ(result.has_value(), path == "/file.bin") << path;
        EXPECT_TRUE(fs::is_symlink(file.path())) << path;
        std::ifstream read_back(victim);
        EXPECT_EQ(std::string(std::istreambuf_iterator<char>(read_back), {}), "theirs") << path;
        struct stat written {};
        // fstat on the descriptor shows where the bytes went: into the file that is held open, not
        // into the link's target.
        ASSERT_EQ(::fstat(file.descriptor(), &written), 0);
        if (result) {
            EXPECT_EQ(static_cast<size_t>(written.st_size), file_size);
        }
        // Removes the link itself, leaving victim in place, so the folder is empty for the next
        // pass.
        fs::remove(file.path());
    }
}

// Creating at a name where a symlink stands fails with EEXIST, whether the link leads to a file or
// nowhere. Neither the link nor its target is changed, and the dangling link's target is not
// created.
TEST(OwnedFile, RefusesANameALinkStandsAt) {
    test::TempFolder folder;
    const std::string existing = folder.path() + "/existing";
    std::ofstream(existing) << "theirs";
    const struct {
        const char* name;
        std::string target;
    } cases[] = {
        {"to-a-file", existing},
        {"dangling", folder.path() + "/not-yet"},
    };
    for (const auto& c : cases) {
        const std::string link = folder.path() + "/" + c.name;
        fs::create_symlink(c.target, link);
        const auto file = OwnedFile::create_at(link);
        ASSERT_FALSE(file) << c.name;
        EXPECT_EQ(file.error(), EEXIST) << c.name;
        EXPECT_TRUE(fs::is_symlink(link)) << c.name;
    }
    std::ifstream read_back(existing);
    EXPECT_EQ(std::string(std::istreambuf_iterator<char>(read_back), {}), "theirs");
    EXPECT_FALSE(fs::exists(folder.path() + "/not-yet"));
}

// A created file has permissions 0600. Once another file is renamed over its name, still_ours
// reports false and remove leaves that other file in place.
TEST(OwnedFile, NeverFollowsOrRemovesWhatIsNotOurs) {
    test::TempFolder folder;
    auto file = OwnedFile::create(folder.path(), "x-");
    ASSERT_TRUE(file);
    struct stat info {};
    ASSERT_EQ(::stat(file->path().c_str(), &info), 0);
    EXPECT_EQ(info.st_mode & 0777, 0600u);
    // Another file put in its place stays.
    const std::string other = folder.path() + "/other";
    std::ofstream(other) << "theirs";
    fs::rename(other, file->path());
    EXPECT_FALSE(file->still_ours());
    file->remove();
    EXPECT_TRUE(fs::exists(file->path()));
}

}  // namespace
}  // namespace slx::update
