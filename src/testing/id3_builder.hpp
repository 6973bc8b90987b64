#pragma once

// ID3 tags built byte by byte for the tests of the readers and writers.

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "testing/core_support.hpp"

namespace slx::test::id3 {

using Bytes = std::vector<uint8_t>;

inline Bytes synchsafe(uint32_t v) {
    return {uint8_t(v >> 21 & 0x7F), uint8_t(v >> 14 & 0x7F), uint8_t(v >> 7 & 0x7F), uint8_t(v & 0x7F)};
}

// A frame of an ID3v2.4, 2.3 or 2.2 tag.
inline Bytes frame24(std::string_view id, const Bytes& body, uint16_t flags = 0) {
    return cat({bytes(id), synchsafe(static_cast<uint32_t>(body.size())), be(flags, 2), body});
}
inline Bytes frame23(std::string_view id, const Bytes& body, uint16_t flags = 0) {
    return cat({bytes(id), be(body.size(), 4), be(flags, 2), body});
}
inline Bytes frame22(std::string_view id, const Bytes& body) { return cat({bytes(id), be(body.size(), 3), body}); }

// Text frame bodies.
inline Bytes latin1(std::string_view text) { return cat({Bytes{0}, bytes(text)}); }
inline Bytes utf8(std::string_view text) { return cat({Bytes{3}, bytes(text)}); }

// An "APIC" body of a PNG picture.
inline Bytes picture(uint8_t type, std::string_view description, std::string_view data) {
    return cat({Bytes{0}, bytes("image/png"), Bytes{0, type}, bytes(description), Bytes{0}, bytes(data)});
}

// A "TXXX" body.
inline Bytes user_text(uint8_t encoding, std::string_view description, std::string_view value) {
    return cat({Bytes{encoding}, bytes(description), Bytes{0}, bytes(value)});
}

inline Bytes tag(uint8_t version, uint8_t flags, const Bytes& body) {
    return cat({bytes("ID3"), Bytes{version, 0, flags}, synchsafe(static_cast<uint32_t>(body.size())), body});
}

// The kinds of frame a tag of many frames is made of.
enum class ManyFrames {
    Texts,      // text frames of distinct ids: "T" and three letters or digits
    Lyrics,     // lyrics in English without a description
    UserTexts,  // user texts of distinct descriptions: "KEY" and the number
};

// `count` ID3v2.3 frames of one kind (at most 46,656 text frames), each with
// a value of its own: "value", "words" or "text" and the number.
inline Bytes many_frames(ManyFrames kind, uint32_t count) {
    constexpr std::string_view digits = "0123456789ABCDEFGHIJKLMNOPQRSTUVWXYZ";
    Bytes frames;
    for (uint32_t n = 0; n < count; ++n) {
        const std::string number = std::to_string(n);
        Bytes frame;
        switch (kind) {
            case ManyFrames::Texts:
                frame = frame23(std::string{'T', digits[n / 1296 % 36], digits[n / 36 % 36], digits[n % 36]},
                                latin1("value " + number));
                break;
            case ManyFrames::Lyrics:
                frame = frame23("USLT", cat({Bytes{0}, bytes("eng"), Bytes{0}, bytes("words " + number)}));
                break;
            case ManyFrames::UserTexts: frame = frame23("TXXX", user_text(0, "KEY" + number, "text " + number)); break;
        }
        frames.insert(frames.end(), frame.begin(), frame.end());
    }
    return frames;
}

}  // namespace slx::test::id3
