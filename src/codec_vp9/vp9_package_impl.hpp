#pragma once

// The VP9 decoder underneath the adapter: libavcodec's VP9 decoder on one
// thread, answering frames with owned, packed planes.

#include <array>
#include <cstdint>
#include <expected>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "core/error.hpp"

struct AVCodecContext;
struct AVFrame;
struct AVPacket;

namespace slx::libav {
struct Api;
}

namespace slx::vp9 {

struct PackageError {
    enum class Kind : uint8_t { NotImplemented, Eof, Again, InvalidData, Unsupported };
    Kind kind;
    std::string text;  // for NotImplemented, InvalidData and Unsupported
};

struct DecodedVp9Frame {
    std::array<std::vector<uint8_t>, 3> planes;
    std::array<size_t, 3> strides{};
    size_t plane_count = 0;
    uint32_t width = 0;
    uint32_t height = 0;
    uint32_t bit_depth = 0;
    bool subsampled_x = false;
    bool subsampled_y = false;
    std::optional<int64_t> pts;
};

class Vp9Package {
public:
    // A fresh decoder state.
    static std::expected<std::unique_ptr<Vp9Package>, PackageError> open();
    ~Vp9Package();
    Vp9Package(const Vp9Package&) = delete;
    Vp9Package& operator=(const Vp9Package&) = delete;

    std::expected<void, PackageError> decode(std::span<const uint8_t> bytes, int64_t pts);
    std::expected<DecodedVp9Frame, PackageError> next_frame();

private:
    Vp9Package() = default;

    const libav::Api* av_ = nullptr;
    AVCodecContext* context_ = nullptr;
    AVPacket* packet_ = nullptr;
    AVFrame* frame_ = nullptr;
};

// "Eof", "Again", or "InvalidData" and the message quoted in parentheses.
std::string describe_package_error(const PackageError& error);

// NotImplemented and Unsupported become Unsupported with the error's text,
// the rest InvalidData "vp9: " and the description.
MediaError map_package_error(const PackageError& error);

}  // namespace slx::vp9
