#include "core/plane_bytes.hpp"

#include <gtest/gtest.h>

#include <memory>
#include <vector>

namespace slx {
namespace {

// A shared window reads the block; writing through any mutating call makes
// the bytes the frame's own and leaves the block as it was.
TEST(PlaneBytes, WritingASharedWindowCopiesItFirst) {
    const struct {
        const char* what;
        void (*write)(PlaneBytes&);
        std::vector<uint8_t> expected;
    } cases[] = {
        {"bytes", [](PlaneBytes& p) { p.bytes()[1] = 9; }, {2, 9, 4}},
        {"resize", [](PlaneBytes& p) { p.resize(2); }, {2, 3}},
        {"assign", [](PlaneBytes& p) { p.assign(2, 7); }, {7, 7}},
        {"pop_back", [](PlaneBytes& p) { p.pop_back(); }, {2, 3}},
        {"erase", [](PlaneBytes& p) { p.erase(p.begin(), p.begin() + 2); }, {4}},
        {"clear", [](PlaneBytes& p) { p.clear(); }, {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        auto block = std::make_shared<std::vector<uint8_t>>(std::vector<uint8_t>{1, 2, 3, 4, 5});
        PlaneBytes plane = PlaneBytes::shared(block, block->data() + 1, 3);
        ASSERT_TRUE(plane.is_shared());
        EXPECT_EQ(plane, PlaneBytes(std::vector<uint8_t>{2, 3, 4}));
        EXPECT_EQ(block.use_count(), 2);
        c.write(plane);
        EXPECT_FALSE(plane.is_shared());
        EXPECT_EQ(plane, PlaneBytes(c.expected));
        EXPECT_EQ(*block, (std::vector<uint8_t>{1, 2, 3, 4, 5}));
        EXPECT_EQ(block.use_count(), 1);
    }
}

// Copies of a frame share its window; the block lives while any does.
TEST(PlaneBytes, CopiesShareTheBlock) {
    std::weak_ptr<std::vector<uint8_t>> watch;
    PlaneBytes copy;
    {
        auto block = std::make_shared<std::vector<uint8_t>>(4, uint8_t{6});
        watch = block;
        const PlaneBytes plane = PlaneBytes::shared(block, block->data(), 4);
        copy = plane;
        EXPECT_EQ(copy.data(), plane.data());
    }
    EXPECT_FALSE(watch.expired());
    EXPECT_EQ(copy[3], 6);
    copy = PlaneBytes();
    EXPECT_TRUE(watch.expired());
}

}  // namespace
}  // namespace slx
