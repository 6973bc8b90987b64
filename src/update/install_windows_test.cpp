/*
 * Tests taking the program out of zips and the two Windows install paths. make_zip builds real
 * archives with the zip tool, and central_records with put32 rewrite size fields to forge declared
 * sizes. The ZipExtract fixture writes each zip to a file, extracts from its descriptor and checks
 * that nothing else is left beside it. WindowsInstall serves a release from memory and points the
 * update's temporary folder at its own folder, so tests can check what an install leaves behind.
 * Some tests need zip or python3, and the bomb test runs only when SLX_FULL_SWEEPS is set.
 */
#include "update/install_windows.hpp"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>

#include "testing/temp_folder.hpp"
#include "testing/tool_output.hpp"
#include "testing/update_release.hpp"
#include "update/zip_extract.hpp"

namespace slx::update {
namespace {

namespace fs = std::filesystem;
using Bytes = std::vector<uint8_t>;

Bytes read_file(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    return Bytes(std::istreambuf_iterator<char>(in), {});
}

void write_file(const fs::path& path, const Bytes& bytes) {
    // Parents are made first so nested names such as "Solvane-1.0.1/SOLVANE.EXE" can be written
    // directly.
    fs::create_directories(path.parent_path());
    std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char*>(bytes.data()), bytes.size());
}

// A compressible program, so that its zip entry is deflated.
Bytes program_bytes() {
    Bytes bytes;
    // Byte i is character i % 11 of the text raised by (i / 997) % 3. For example, i = 997 gives
    // index 7, 'a', plus 1, which is 'b'. The repetition is what makes it compress.
    for (int i = 0; i < 20000; ++i) bytes.push_back(static_cast<uint8_t>("MZ solvane "[i % 11] + (i / 997) % 3));
    return bytes;
}

// The archive Debian's zip makes of `files` (relative paths, written under a
// fresh folder first; an empty content makes a folder, "->" a link).
Bytes make_zip(const std::vector<std::pair<std::string, std::string>>& files, std::vector<std::string> options = {}) {
    test::TempFolder work;
    const fs::path root = fs::path(work.path()) / "tree";
    fs::create_directories(root);
    std::vector<std::string> names;
    for (const auto& [name, content] : files) {
        const fs::path path = root / name;
        if (content.empty()) {
            fs::create_directories(path);
        } else if (content.starts_with("->")) {
            fs::create_directories(path.parent_path());
            fs::create_symlink(content.substr(2), path);
        } else {
            write_file(path, content == "program" ? program_bytes() : Bytes(content.begin(), content.end()));
        }
        names.push_back(name);
    }
    const std::string zip = work.path() + "/out.zip";
    // The root arrives in the shell as $0, so zip runs inside it and names stay relative. The
    // remaining arguments become "$@": options, then the zip path, then the names.
    std::vector<std::string> argv = {"sh", "-c", "cd \"$0\" && exec zip -q -D \"$@\"", root.string()};
    argv.insert(argv.end(), options.begin(), options.end());
    argv.push_back(zip);
    argv.insert(argv.end(), names.begin(), names.end());
    // EXPECT rather than ASSERT because this helper returns a value. A missing tool is reported
    // and the read that follows gives whatever exists.
    EXPECT_TRUE(test::tool_output(argv)) << "zip is needed";
    return read_file(zip);
}

// Offsets of every central directory record.
std::vector<size_t> central_records(const Bytes& zip) {
    std::vector<size_t> at;
    for (size_t i = 0; i + 4 <= zip.size(); ++i) {
        if (zip[i] == 0x50 && zip[i + 1] == 0x4B && zip[i + 2] == 0x01 && zip[i + 3] == 0x02) at.push_back(i);
    }
    return at;
}

void put32(Bytes& bytes, size_t at, uint32_t value) {
    // Little-endian, low byte first: 0x01020304 is written as 04 03 02 01.
    for (int i = 0; i < 4; ++i) bytes[at + i] = static_cast<uint8_t>(value >> (8 * i));
}

class ZipExtract : public ::testing::Test {
protected:
    std::expected<void, UpdateError> extract(const Bytes& zip) {
        write_file(zip_path_, zip);
        const int fd = ::open(zip_path_.c_str(), O_RDONLY | O_CLOEXEC);
        auto result = extract_zip_exe(fd, output_);
        ::close(fd);
        return result;
    }
    // Files in the output's folder besides the zip.
    std::vector<std::string> left() const {
        std::vector<std::string> names;
        for (const auto& entry : fs::directory_iterator(folder_.path())) {
            if (entry.path() != zip_path_) names.push_back(entry.path().filename().string());
        }
        return names;
    }

    test::TempFolder folder_;
    // These rely on folder_ being declared above them, so its path exists when they are
    // initialised.
    std::string zip_path_ = folder_.path() + "/release.zip";
    std::string output_ = folder_.path() + "/solvane.exe.new";
};

TEST_F(ZipExtract, FindsTheProgramWhereverItSits) {
    const struct {
        const char* name;
        std::vector<std::pair<std::string, std::string>> files;
    } cases[] = {
        {"in a folder, upper case", {{"Solvane-1.0.1/readme.txt", "hello"}, {"Solvane-1.0.1/SOLVANE.EXE", "program"}}},
        {"after a folder named like it", {{"solvane.exe", ""}, {"bin/solvane.exe", "program"}}},
        {"a climbing name", {{"a/solvane.exe", "program"}}},
    };
    for (const auto& c : cases) {
        const auto result = extract(make_zip(c.files));
        ASSERT_TRUE(result) << c.name << ": " << result.error().fmt();
        EXPECT_EQ(read_file(output_), program_bytes()) << c.name;
        EXPECT_EQ(left(), std::vector<std::string>{"solvane.exe.new"}) << c.name;
        // All cases share output_, so it is removed before the next case extracts.
        fs::remove(output_);
    }
}

TEST_F(ZipExtract, RefusesWhatIsNotTheProgram) {
    Bytes too_large = make_zip({{"solvane.exe", "program"}});
    // Offset 24 of a central directory record is the uncompressed size in the ZIP format. Only the
    // declared size grows; the data stays valid.
    for (const size_t record : central_records(too_large)) put32(too_large, record + 24, program_size_limit + 1);

    // A deflated stream damaged in its middle.
    Bytes corrupt = make_zip({{"solvane.exe", "program"}});
    // The local header is 30 bytes, then the 11-byte name "solvane.exe", then an extra field whose
    // 16-bit little-endian length sits at bytes 28 and 29. With no extra field, the data starts at
    // 41.
    const size_t data = 30 + 11 + (corrupt[28] | corrupt[29] << 8);
    // Only 20 bytes well inside the data are changed, so the headers still parse and the failure
    // has to come from inflating, reported as Io.
    for (size_t i = data + 40; i < data + 60; ++i) corrupt[i] ^= 0x5A;

    Bytes truncated = make_zip({{"solvane.exe", "program"}});
    // Cuts the last 30 bytes, where the archive's closing records sit.
    truncated.resize(truncated.size() - 30);

    const struct {
        const char* name;
        Bytes zip;
        UpdateError::Kind kind;
        std::string text;
    } cases[] = {
        {"a link only", make_zip({{"solvane.exe", "->elsewhere.exe"}}, {"-y"}), UpdateError::Kind::Damaged,
         "the zip has no solvane.exe"},
        {"declares 512 MiB and a byte", too_large, UpdateError::Kind::Damaged, "the program in the zip is too large"},
        {"corrupt deflate", corrupt, UpdateError::Kind::Io, ""},
        {"truncated", truncated, UpdateError::Kind::Damaged, "the zip is unreadable: "},
        {"not a zip", Bytes{'M', 'Z', 0, 0}, UpdateError::Kind::Damaged, "the zip is unreadable: "},
        {"encrypted", make_zip({{"solvane.exe", "program"}}, {"-P", "secret"}), UpdateError::Kind::Damaged, ""},
    };
    // Each case must fail with its kind and a text starting with its prefix. An empty prefix
    // checks the kind alone.
    for (const auto& c : cases) {
        const auto result = extract(c.zip);
        ASSERT_FALSE(result) << c.name << " wrote " << (fs::exists(output_) ? fs::file_size(output_) : 0);
        EXPECT_EQ(result.error().kind, c.kind) << c.name << ": " << result.error().fmt();
        EXPECT_TRUE(result.error().text.starts_with(c.text)) << c.name << ": " << result.error().text;
        // Nothing, not even a partial output, may be left beside the zip.
        EXPECT_TRUE(left().empty()) << c.name;
    }
}

TEST_F(ZipExtract, ABombIsStoppedAtTheLimitWhateverItDeclares) {
    if (std::getenv("SLX_FULL_SWEEPS") == nullptr) GTEST_SKIP() << "writes 512 MiB; set SLX_FULL_SWEEPS to run";
    // 512 MiB and a byte of zeros, deflated, declaring 100 bytes.
    const std::string zip = folder_.path() + "/bomb.zip";
    // 512 blocks of 1 MiB of zeros plus one byte, forced to zip64, so the true size is 512 MiB and
    // a byte.
    const auto made = test::tool_output({"python3", "-c",
                                         "import sys, zipfile\n"
                                         "with zipfile.ZipFile(sys.argv[1], 'w', zipfile.ZIP_DEFLATED) as z:\n"
                                         "    with z.open('solvane.exe', 'w', force_zip64=True) as f:\n"
                                         "        for _ in range(512): f.write(bytes(1 << 20))\n"
                                         "        f.write(b'x')\n",
                                         zip});
    ASSERT_TRUE(made) << "python3 is needed";
    Bytes bomb = read_file(zip);
    fs::remove(zip);
    // Declaring only 100 bytes means the declared size alone can't reveal the excess; it has to be
    // caught while inflating.
    for (const size_t record : central_records(bomb)) put32(bomb, record + 24, 100);
    const auto result = extract(bomb);
    ASSERT_FALSE(result);
    EXPECT_EQ(result.error(), UpdateError::damaged("the program in the zip is too large"));
    EXPECT_TRUE(left().empty());
}

// A copy on Windows, installed from a release served from memory.
class WindowsInstall : public ::testing::Test {
protected:
    std::expected<ApplyAction, UpdateError> install(InstallKind kind, const FileEntry& entry) {
        auto context = release_.context(std::move(kind));
        // Redirected so temporary_files sees everything an install leaves in the temporary folder.
        context->temporary_folder = temporary_.path();
        const std::atomic<bool> cancel{false};
        return download_and_install(*context, entry, cancel, [](uint64_t, uint64_t) {});
    }
    // The installer test passes true and the portable tests pass false. The existence check given
    // to detect looks at the real file system.
    InstallKind detect(bool with_uninstaller) {
        InstallProbe probe;
        probe.platform = Platform::Windows;
        probe.program_path = program_;
        if (with_uninstaller) std::ofstream(folder_.path() + "/unins000.exe") << "u";
        return InstallKind::detect(probe, [](const std::string& path) { return fs::exists(path); });
    }
    // Recursive, so files inside a leftover folder count too.
    std::vector<fs::path> temporary_files() const {
        std::vector<fs::path> found;
        for (const auto& entry : fs::recursive_directory_iterator(temporary_.path())) found.push_back(entry.path());
        return found;
    }

    test::TempFolder folder_;
    test::TempFolder temporary_;
    test::UpdateRelease release_;
    std::string program_ = folder_.path() + "/solvane.exe";
};

TEST_F(WindowsInstall, TheInstallerWaitsInAFolderOnlyWeCanEnter) {
    const Bytes installer = {'M', 'Z', 1, 2, 3};
    const FileEntry entry = release_.add_file("Solvane-setup.exe", installer);
    const auto action = install(detect(true), entry);
    ASSERT_TRUE(action) << action.error().fmt();
    const auto& run = std::get<ApplyAction::RunInstaller>(action->kind);
    const fs::path path(run.path);
    EXPECT_EQ(path.filename(), "Solvane-setup.exe");
    // The installer must sit exactly one folder below the temporary folder.
    EXPECT_EQ(path.parent_path().parent_path(), fs::path(temporary_.path()));
    EXPECT_TRUE(path.parent_path().filename().string().starts_with("solvane-update-"));
    struct stat info {};
    // lstat, so a link in the folder's place is seen as a link rather than followed.
    ASSERT_EQ(::lstat(path.parent_path().c_str(), &info), 0);
    // Only the mode bits are compared, and they must be exactly 0700.
    EXPECT_EQ(info.st_mode & 0777, 0700u);
    EXPECT_EQ(read_file(path), installer);
}

TEST_F(WindowsInstall, APortableCopyGetsItsProgramBesideIt) {
    std::ofstream(program_) << "old";
    const FileEntry entry = release_.add_file("Solvane-portable.zip", make_zip({{"Solvane/Solvane.exe", "program"}}));
    const auto action = install(detect(false), entry);
    ASSERT_TRUE(action) << action.error().fmt();
    // Actions are compared through their formatted text.
    EXPECT_EQ(action->fmt(), (ApplyAction{ApplyAction::SwapExe{program_ + ".new", program_}}.fmt()));
    EXPECT_EQ(read_file(program_ + ".new"), program_bytes());
    // The zip and its folder are gone.
    EXPECT_TRUE(temporary_files().empty());
}

TEST_F(WindowsInstall, FailuresLeaveNothingBehind) {
    std::ofstream(program_) << "old";
    const Bytes bad_zip = {'P', 'K', 0, 0, 1};
    const FileEntry entry = release_.add_file("Solvane-portable.zip", bad_zip);
    FileEntry damaged = entry;
    // A second entry whose declared size is one byte off from what is served. Both entries must
    // end as Damaged with nothing left behind.
    damaged.size += 1;
    for (const auto& e : {entry, damaged}) {
        const auto action = install(detect(false), e);
        ASSERT_FALSE(action);
        EXPECT_EQ(action.error().kind, UpdateError::Kind::Damaged) << action.error().fmt();
        EXPECT_TRUE(temporary_files().empty());
        EXPECT_FALSE(fs::exists(program_ + ".new"));
    }
}

TEST_F(WindowsInstall, AProgramFolderWeCannotWriteIsNamed) {
    // Root ignores mode bits, so the refusal this test needs would not happen.
    if (::geteuid() == 0) GTEST_SKIP() << "root writes everywhere";
    std::ofstream(program_) << "old";
    const FileEntry entry = release_.add_file("p.zip", make_zip({{"solvane.exe", "program"}}));
    // Read and enter only, so no ".new" file can be created beside the program.
    fs::permissions(folder_.path(), fs::perms::owner_read | fs::perms::owner_exec);
    const auto action = install(detect(false), entry);
    // Write access is restored before any assertion, so the folder can still be cleaned up if one
    // fails.
    fs::permissions(folder_.path(), fs::perms::owner_all);
    ASSERT_FALSE(action);
    EXPECT_EQ(action.error(), UpdateError::no_permission(folder_.path()));
}

}  // namespace
}  // namespace slx::update
