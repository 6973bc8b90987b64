/*
 * Checks that the libavcodec the program was built against loads with all its entry points, that
 * api() keeps answering one table, and that bind turns down both a missing library and one without
 * the entry points as Unsupported.
 */
#include "core/decoder/libav.hpp"

#include <gtest/gtest.h>

#include <string>

namespace slx::libav {
namespace {

TEST(Libav, LoadsEveryEntryPoint) {
    const auto loaded = api();
    ASSERT_TRUE(loaded.has_value()) << loaded.error().to_string();
    EXPECT_NE((*loaded)->avcodec_find_decoder_by_name("vp9"), nullptr);
    // api() opens the library once, so a second call gives the same table pointer.
    EXPECT_EQ(api().value(), *loaded);
}

TEST(Libav, RefusesWhatCannotServe) {
    struct Case {
        const char* library;
        std::string message_start;
    };
    // libc.so.6 loads but holds none of the libavcodec symbols, so bind stops at the first one in
    // the list.
    const Case cases[] = {
        {"libslx-absent.so.0", "libslx-absent.so.0 could not be loaded: "},
        {"libc.so.6", "libc.so.6 lacks avcodec_find_decoder"},
    };
    for (const Case& c : cases) {
        const auto bound = bind(c.library);
        ASSERT_FALSE(bound.has_value()) << c.library;
        EXPECT_EQ(bound.error().kind(), MediaError::Kind::Unsupported);
        EXPECT_TRUE(bound.error().message().starts_with(c.message_start)) << bound.error().message();
    }
}

}  // namespace
}  // namespace slx::libav
