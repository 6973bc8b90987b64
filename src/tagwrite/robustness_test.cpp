// Every fixture cut short and with flipped bytes goes through the writer:
// each answer is an error or a file the writer itself reads again, never a
// read outside the input (the sanitizers watch). SLX_TAGWRITE_CUT_STEP=1 and
// a large SLX_TAGWRITE_FLIP_RUNS make the full sweeps.

#include <gtest/gtest.h>

#include <cstdlib>
#include <random>

#include "tagwrite/tag_edit.hpp"
#include "testing/core_support.hpp"

namespace slx {
namespace {

struct Fixture {
    std::string name;
    TagFileKind kind;
    std::vector<uint8_t> bytes;
};

const std::vector<Fixture>& fixtures() {
    static const std::vector<Fixture> all = [] {
        std::vector<Fixture> out;
        for (const char* name :
             {"plain.mp3", "tagged.mp3", "v23.mp3", "v23-unsync.mp3", "v22.mp3", "v24-footer.mp3", "pictures.flac",
              "id3.flac", "vorbis.ogg", "big-comments.ogg", "tail.opus", "chained.ogg", "faststart.m4a",
              "moov-at-end.m4a", "co64.m4a", "frag-relative.m4a", "frag-absolute.m4a", "frag-mfra.m4a"}) {
            auto bytes = test::read_testdata(std::string("tagwrite/") + name);
            const auto kind = tagwrite::detect_kind(name, std::span(bytes).first(16));
            EXPECT_TRUE(kind) << name;
            if (kind) out.push_back({name, *kind, std::move(bytes)});
        }
        return out;
    }();
    return all;
}

size_t env_number(const char* name, size_t otherwise) {
    const char* text = std::getenv(name);
    return text ? std::strtoul(text, nullptr, 10) : otherwise;
}

TagEdit fixed_edit() {
    TagEdit edit;
    edit.title = Edit<std::string>::set(std::string(300, 't'));
    edit.artist = Edit<std::string>::clear();
    edit.track_no = Edit<uint32_t>::set(7);
    edit.year = Edit<int32_t>::set(2024);
    edit.cover = Edit<CoverPicture>::set({"image/png", std::vector<uint8_t>(600, 0x89)});
    return edit;
}

void write_checked(const Fixture& f, std::span<const uint8_t> input, const std::string& where) {
    const TagEdit edit = fixed_edit();
    const auto out = tagwrite::write_tags(f.kind, f.name, input, edit);
    if (!out) {
        EXPECT_FALSE(out.error().kind != TagWriteError::Kind::TooBig && out.error().message.empty()) << where;
        return;
    }
    const auto again = tagwrite::write_tags(f.kind, f.name, *out, edit);
    EXPECT_TRUE(again) << where << ": " << (again ? "" : tagwrite::error_text(again.error()));
}

TEST(Robustness, EveryPrefix) {
    const size_t step = std::max<size_t>(1, env_number("SLX_TAGWRITE_CUT_STEP", 13));
    for (const Fixture& f : fixtures()) {
        // Every cut inside the first kilobyte, where the tags are; sparser after it.
        for (size_t length = 0; length <= f.bytes.size(); length += length < 1024 ? 1 : step)
            write_checked(f, std::span(f.bytes).first(length), f.name + " cut at " + std::to_string(length));
    }
}

TEST(Robustness, FlippedBytes) {
    const size_t runs = env_number("SLX_TAGWRITE_FLIP_RUNS", 6000);
    for (size_t seed = 0; seed < runs; ++seed) {
        const Fixture& f = fixtures()[seed % fixtures().size()];
        std::mt19937 random(static_cast<uint32_t>(seed));
        std::vector<uint8_t> bytes = f.bytes;
        // Most flips land in the first kilobytes, where every structure the writer reads is.
        const size_t reach = seed % 3 == 0 ? bytes.size() : std::min<size_t>(bytes.size(), 4096);
        for (size_t k = 1 + random() % 4; k > 0; --k)
            bytes[random() % reach] ^= static_cast<uint8_t>(1 + random() % 255);
        write_checked(f, bytes, f.name + " seed " + std::to_string(seed));
    }
}

}  // namespace
}  // namespace slx
