/*
 * Round-trips random pixels through write_rgba and libpng's simplified reader and checks the chunk
 * order, then checks that a folder, a missing parent, mismatched sizes and a full device each give
 * an error text.
 */
#include "host/png_write.hpp"

#include <gtest/gtest.h>
#include <png.h>

#include <random>

#include "testing/core_support.hpp"
#include "testing/temp_folder.hpp"

namespace slx {
namespace {

// Returns an empty vector when libpng cannot read the file, which then fails the comparison with
// the written bytes.
std::vector<uint8_t> read_back(const std::string& path, uint32_t& w, uint32_t& h) {
    png_image image{};
    image.version = PNG_IMAGE_VERSION;
    if (!png_image_begin_read_from_file(&image, path.c_str())) return {};
    image.format = PNG_FORMAT_RGBA;
    std::vector<uint8_t> out(PNG_IMAGE_SIZE(image));
    if (!png_image_finish_read(&image, nullptr, out.data(), 0, nullptr)) return {};
    w = image.width;
    h = image.height;
    return out;
}

std::vector<std::string> chunk_names(const std::vector<uint8_t>& file) {
    std::vector<std::string> names;
    // Skips the 8-byte signature; each chunk is a 4-byte big-endian length, a 4-byte name, the
    // data and a 4-byte CRC, hence the step of 12 plus the length.
    for (size_t at = 8; at + 12 <= file.size();) {
        const uint32_t len =
            uint32_t(file[at]) << 24 | uint32_t(file[at + 1]) << 16 | uint32_t(file[at + 2]) << 8 | file[at + 3];
        names.emplace_back(reinterpret_cast<const char*>(&file[at + 4]), 4);
        at += 12 + size_t(len);
    }
    return names;
}

TEST(PngWrite, ReadsBackTheSameBytes) {
    test::TempFolder folder;
    std::mt19937 rng(2);
    // Includes 1280x720 so the image data may span several IDAT chunks, which the loop below
    // accepts.
    for (auto [w, h] : {std::pair{1u, 1u}, {3u, 2u}, {1280u, 720u}}) {
        std::vector<uint8_t> rgba(size_t(w) * h * 4);
        for (uint8_t& b : rgba) b = uint8_t(rng());
        const std::string path = folder.path() + "/p.png";
        ASSERT_FALSE(png::write_rgba(path, w, h, rgba));
        uint32_t rw = 0, rh = 0;
        EXPECT_EQ(read_back(path, rw, rh), rgba) << w << "x" << h;
        EXPECT_EQ(rw, w);
        EXPECT_EQ(rh, h);
        const auto names = chunk_names(test::read_file(path));
        ASSERT_GE(names.size(), 3u);
        EXPECT_EQ(names.front(), "IHDR");
        EXPECT_EQ(names.back(), "IEND");
        for (size_t i = 1; i + 1 < names.size(); ++i) EXPECT_EQ(names[i], "IDAT");
    }
}

TEST(PngWrite, ErrorsAreTexts) {
    test::TempFolder folder;
    const std::vector<uint8_t> pixel(4, 9);
    const auto folder_error = png::write_rgba(folder.path(), 1, 1, pixel);
    ASSERT_TRUE(folder_error);
    EXPECT_EQ(*folder_error, "Is a directory (os error 21)");
    EXPECT_TRUE(png::write_rgba(folder.path() + "/missing/p.png", 1, 1, pixel));
    EXPECT_TRUE(png::write_rgba(folder.path() + "/p.png", 2, 1, pixel));  // size does not match
    EXPECT_TRUE(png::write_rgba(folder.path() + "/p.png", 0, 1, {}));
    // /dev/full accepts the open but fails every write with ENOSPC, so the failure has to surface
    // from a write or the flush.
    if (::access("/dev/full", W_OK) == 0) {
        EXPECT_TRUE(png::write_rgba("/dev/full", 1, 1, pixel));
    }
}

}  // namespace
}  // namespace slx
