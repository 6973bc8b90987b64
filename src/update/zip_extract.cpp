/*
 * Takes the program out of a zip read through a caller's descriptor and writes it to a part file,
 * which is renamed to the output only after the whole entry has been read. extract_zip_exe gives
 * libzip a duplicate of the descriptor, picks the first entry is_program accepts, and enforces
 * program_size_limit twice: first against the entry's recorded size, then against the bytes
 * actually read. Once the part file exists, every failure removes it, so the output name never
 * holds partial data. The archive is closed with zip_discard, so nothing is written back to the
 * zip.
 */
#include "update/zip_extract.hpp"

#include <errno.h>
#include <fcntl.h>
#include <stdio.h>
#include <unistd.h>
#include <zip.h>

#include <memory>
#include <vector>

#include "core/ascii.hpp"
#include "update/owned_file.hpp"

namespace slx::update {
namespace {

constexpr std::string_view program_name = "solvane.exe";
// Unix file-type bits of a symbolic link, as found in the upper 16 bits of a Unix entry's external
// attributes.
constexpr mode_t link_bits = 0120000;

struct ArchiveClose {
    void operator()(zip_t* archive) const { zip_discard(archive); }
};
struct EntryClose {
    void operator()(zip_file_t* entry) const { zip_fclose(entry); }
};

std::string describe_zip_error(int code) {
    zip_error_t error;
    zip_error_init_with_code(&error, code);
    std::string text = zip_error_strerror(&error);
    zip_error_fini(&error);
    return text;
}

bool is_program(zip_t* archive, zip_uint64_t index) {
    // ZIP_FL_ENC_RAW returns the name bytes as stored, with no encoding conversion.
    const char* raw = zip_get_name(archive, index, ZIP_FL_ENC_RAW);
    if (raw == nullptr) return false;
    const std::string_view name(raw);
    if (name.empty() || name.ends_with('/') || name.ends_with('\\')) return false;
    zip_uint8_t system = 0;
    zip_uint32_t attributes = 0;
    // Only entries made on Unix carry a mode; for entries from other systems the link test is
    // skipped.
    if (zip_file_get_external_attributes(archive, index, 0, &system, &attributes) == 0 && system == ZIP_OPSYS_UNIX) {
        const auto mode = static_cast<mode_t>(attributes >> 16);
        if ((mode & link_bits) == link_bits) return false;
    }
    const size_t slash = name.find_last_of("/\\");
    // Compares the last path component without regard to case, splitting on either slash, so
    // "bin\Solvane.EXE" matches.
    return ascii::iequals(slash == std::string_view::npos ? name : name.substr(slash + 1), program_name);
}

std::unexpected<UpdateError> too_large() {
    return std::unexpected(UpdateError::damaged("the program in the zip is too large"));
}

}  // namespace

std::expected<void, UpdateError> extract_zip_exe(int zip_descriptor, const std::string& output) {
    // The archive owns the descriptor it is given; the caller keeps its own.
    const int descriptor = ::fcntl(zip_descriptor, F_DUPFD_CLOEXEC, 0);
    // A duplicate shares its file offset with the caller's descriptor, so the seek rewinds that
    // shared offset before libzip reads.
    if (descriptor < 0 || ::lseek(descriptor, 0, SEEK_SET) != 0) {
        const int error = errno;
        if (descriptor >= 0) ::close(descriptor);
        return std::unexpected(UpdateError::from_errno(error));
    }
    int open_error = 0;
    const std::unique_ptr<zip_t, ArchiveClose> archive(zip_fdopen(descriptor, 0, &open_error));
    // Opening failed, so the duplicate descriptor is still this function's to close.
    if (!archive) {
        ::close(descriptor);
        return std::unexpected(UpdateError::damaged("the zip is unreadable: " + describe_zip_error(open_error)));
    }
    const zip_int64_t count = zip_get_num_entries(archive.get(), 0);
    zip_int64_t found = -1;
    for (zip_int64_t index = 0; index < count && found < 0; ++index) {
        if (is_program(archive.get(), static_cast<zip_uint64_t>(index))) found = index;
    }
    if (found < 0) return std::unexpected(UpdateError::damaged("the zip has no " + std::string(program_name)));
    const auto index = static_cast<zip_uint64_t>(found);

    const std::unique_ptr<zip_file_t, EntryClose> entry(zip_fopen_index(archive.get(), index, 0));
    if (!entry) return std::unexpected(UpdateError::damaged(zip_strerror(archive.get())));
    zip_stat_t stat;
    zip_stat_init(&stat);
    // The recorded size allows an early refusal; the read loop still counts bytes, because the
    // recorded size is only checked when present.
    if (zip_stat_index(archive.get(), index, 0, &stat) == 0 && (stat.valid & ZIP_STAT_SIZE) != 0 &&
        stat.size > program_size_limit) {
        return too_large();
    }

    // The data goes to a file of its own beside `output`, which takes the
    // name only once the entry's checksum held at its end.
    const size_t slash = output.find_last_of('/');
    // Example: "/a/x.exe" gives folder "/a", "/x.exe" gives "/", and "x.exe" gives "." with npos +
    // 1 wrapping to 0, which keeps the whole name.
    const std::string folder = slash == std::string::npos ? "." : slash == 0 ? "/" : output.substr(0, slash);
    // Creating the part file in the output's own folder keeps the later rename within one
    // filesystem.
    auto created = OwnedFile::create(folder, "." + output.substr(slash + 1) + ".part-");
    if (!created) return std::unexpected(UpdateError::from_errno(created.error()));
    OwnedFile part = std::move(*created);
    const auto fail = [&](UpdateError error) {
        part.remove();
        return std::unexpected(std::move(error));
    };
    std::vector<uint8_t> buffer(65536);
    uint64_t total = 0;
    for (;;) {
        const zip_int64_t got = zip_fread(entry.get(), buffer.data(), buffer.size());
        // A negative count covers read errors, including the checksum mismatch libzip reports at
        // the entry's end; the part file is removed.
        if (got < 0) return fail(UpdateError::io(zip_file_strerror(entry.get())));
        if (got == 0) break;
        total += static_cast<uint64_t>(got);
        // The total is checked before the chunk is written, so no more than program_size_limit
        // bytes ever reach the part file.
        if (total > program_size_limit) return fail(too_large().error());
        if (auto written = part.write_all(std::span(buffer).first(static_cast<size_t>(got))); !written) {
            return fail(std::move(written.error()));
        }
    }
    if (!part.still_ours()) return fail(UpdateError::io(part.path() + " was replaced during the update"));
    // rename replaces any existing output in one step, so the output is either the old file or the
    // complete new one.
    if (::rename(part.path().c_str(), output.c_str()) != 0) return fail(UpdateError::from_errno(errno));
    return {};
}

}  // namespace slx::update
