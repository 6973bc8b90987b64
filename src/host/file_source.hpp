#pragma once

// The desktop's media byte source: an open file read with positioned reads.

#include <cstdint>
#include <expected>
#include <memory>
#include <string>
#include <string_view>
#include <variant>

#include "demux/media_source.hpp"

namespace slx {

class FileSource final : public MediaSource {
public:
    // Takes ownership of the open descriptor `fd`.
    FileSource(std::string name, uint64_t len, int fd) : name_(std::move(name)), len_(len), fd_(fd) {}
    ~FileSource() override;
    FileSource(const FileSource&) = delete;
    FileSource& operator=(const FileSource&) = delete;

    // The item's name: the path's last component as text, or the whole path
    // when it has none.
    const std::string& name() const { return name_; }

    std::expected<size_t, std::string> read_at(uint64_t offset, std::span<uint8_t> dst) override;
    // The size recorded at opening; later growth is not seen.
    std::optional<uint64_t> length() override { return len_; }

private:
    std::string name_;
    uint64_t len_;
    uint64_t pos_ = 0;  // where the descriptor's position stands
    int fd_;
};

namespace source {

// Opens a file (or a folder, whose reads then fail) for reading. Errors are
// texts for the user: the path, ": " and the system's reason.
std::expected<std::unique_ptr<FileSource>, std::string> open_file(const std::string& path);

// The name a path's item shows: its last component, or the whole path when
// it has none ("/", a path ending in ".."), invalid UTF-8 replaced.
std::string display_name(const std::string& path);

// The system's text for an error number: its description and " (os error N)".
std::string os_error_text(int error_number);
// Whether an error text of these functions tells of a refusal for lack of
// permission.
bool is_permission_refusal(std::string_view error);

}  // namespace source

// A file path, kept as bytes.
struct MediaPath {
    std::string path;
};

// Media that another kind of host refers to in its own way (a handle its
// file dialog gives, say), carried as that host's token.
struct ForeignMedia {
    std::string token;
};

// What the application hands the host to open.
using MediaRef = std::variant<MediaPath, ForeignMedia>;

namespace host {

// Opens media for reading. Paths open as files (errors as source::open_file);
// this host opens nothing else, as it shows the file dialog itself.
std::expected<std::unique_ptr<FileSource>, std::string> open_media(MediaRef ref);

}  // namespace host
}  // namespace slx
