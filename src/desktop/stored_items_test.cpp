/*
 * Tests the stored window and roots text: which window texts are accepted or rejected, the exact
 * written form, and that roots are read as raw bytes and round-trip through roots_text and
 * parse_roots.
 */
#include "desktop/stored_items.hpp"
#include "host/walk.hpp"

#include <gtest/gtest.h>

namespace slx::desktop {
namespace {

// Views the text's bytes in place, so the span is valid only while the text lives.
std::span<const uint8_t> bytes(std::string_view text) {
    return {reinterpret_cast<const uint8_t*>(text.data()), text.size()};
}

TEST(StoredWindow, ReadBack) {
    const struct {
        std::string text;
        std::optional<StoredWindow> expected;
    } cases[] = {
        {"1280 720 0", StoredWindow{1280, 720, false}},
        {"1920 1080 1", StoredWindow{1920, 1080, true}},
        {"1920 1080 1 x", StoredWindow{1920, 1080, true}},
        {"160 90 2", StoredWindow{160, 90, false}},
        {"16384 16384 1", StoredWindow{16384, 16384, true}},
        {"\u2003+640\u00A0480\n0", StoredWindow{640, 480, false}},
        {"1920 1080", std::nullopt},
        {"100 1080 0", std::nullopt},
        {"1920 89 0", std::nullopt},
        {"16385 600 0", std::nullopt},
        {"-5 600 1", std::nullopt},
        {"++5 600 1", std::nullopt},
        {"1920x1080 1", std::nullopt},
        {"1920 1080 \xFF", std::nullopt},
        {std::string(1 << 20, '9') + " 600 0", std::nullopt},
        {"", std::nullopt},
    };
    // Failure output is cut to 40 characters because one case is a megabyte of nines.
    for (const auto& c : cases) EXPECT_EQ(parse_stored_window(bytes(c.text)), c.expected) << c.text.substr(0, 40);
}

TEST(StoredWindow, Text) {
    EXPECT_EQ(stored_window_text({1280, 720, false}), "1280 720 0");
    EXPECT_EQ(stored_window_text({1920, 1040, true}), "1920 1040 1");
}

TEST(StoredRoots, ReadAsBytes) {
    using Paths = std::vector<std::string>;
    EXPECT_EQ(parse_roots(bytes("/a\r\n\r\n\n/b\n")), (Paths{"/a", "/b"}));
    EXPECT_EQ(parse_roots(bytes("/last")), (Paths{"/last"}));
    // Non-UTF-8 bytes are kept, and only the last carriage return before a line feed is dropped.
    EXPECT_EQ(parse_roots(bytes("/caf\xE9\n/x\r\r\n")), (Paths{"/caf\xE9", "/x\r"}));
    // A line holding a NUL is skipped whole rather than cut at the NUL.
    EXPECT_EQ(parse_roots(bytes(std::string("/nul\0x\nrel", 10))), (Paths{"rel"}));
    EXPECT_EQ(parse_roots(bytes("")), Paths{});
}

TEST(StoredRoots, WrittenInKeyOrderWithoutUnsafePaths) {
    std::map<std::string, std::string> roots;
    for (std::string path : {"/music", "/caf\xE9", "/a\nb", "/cr\r", "", "/in\rside"})
        roots[walk::host_key(path)] = path;
    // Output follows the map's order of host_key keys. The paths with a line feed, a trailing
    // carriage return, or nothing at all are left out, while an inner carriage return is kept.
    EXPECT_EQ(roots_text(roots), "/caf\xE9\n/in\rside\n/music");
    EXPECT_EQ(roots_text({}), "");
    // What is written reads back as the same folders.
    EXPECT_EQ(parse_roots(bytes(roots_text(roots))), (std::vector<std::string>{"/caf\xE9", "/in\rside", "/music"}));
}

}  // namespace
}  // namespace slx::desktop
