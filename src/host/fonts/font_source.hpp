#pragma once

// What the drawing layer asks the host for when none of its own faces has a
// character: a whole font file and the face within it.

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace slx {

struct FallbackFont {
    // The whole font file (or collection) holding the face.
    std::vector<uint8_t> data;
    // The face's index within the file; non-zero only for collections.
    uint32_t index = 0;
    // Where the bytes came from, for listings; empty for data in memory.
    std::string path;
};

// A source of faces for characters the built-in faces lack. The fonts own
// their source and call it on the UI thread only.
class FontLoader {
public:
    virtual ~FontLoader() = default;
    // A face covering `ch`, or nothing.
    virtual std::optional<FallbackFont> load(char32_t ch) = 0;
};

}  // namespace slx
